"""The M_ObjectManager service of the two-process tests: it keeps point and
multi-point objects by key, applies partial updates to them and reports every
change, with an EventObjectChanged naming the old and new trigger data of a
modified point.

Run as `objects_peer.py DOMAIN SERVICENAME`: serves until stdin closes.
"""
import peers
import vantrelpython as vp


def trigger(obj):
    return vp.M_ObjectManager_ChangeEventTriggerType(obj.Identity, obj.Classification, obj.ThreatLevel,
                                                     obj.AssignedTo)


def apply_common(obj, data):
    """The fields of a ModifyObjectType that hold a value, and its clear flags, applied to obj."""
    if len(data.Identity):
        obj.Identity = data.Identity[0]
    if data.ClearClassification:
        obj.Classification = vp.M_Common_ObjectClassificationOptionalType()
    elif len(data.Classification):
        obj.Classification = data.Classification
    if len(data.ThreatLevel):
        obj.ThreatLevel = data.ThreatLevel[0]
    if len(data.Description):
        obj.Description = data.Description[0]
    if data.ClearAssignedTo:
        obj.AssignedTo = vp.M_ObjectManager_AssignListType()
    elif len(data.AssignedTo):
        obj.AssignedTo = data.AssignedTo
    if len(data.OperatorAcknowledge):
        obj.OperatorAcknowledge = data.OperatorAcknowledge[0]


class Objects(vp.M_ObjectManager_IService):
    def __init__(self):
        super().__init__()
        self.endpoint = None
        self.points = {}
        self.multi = {}

    def client(self):
        return self.endpoint.send()

    def CmdAddUpdatePoint(self, KeyId, Obj):
        self.points[KeyId] = Obj.clone()
        self.client().ReportPoint(KeyId, Obj, False)

    def CmdModifyPoint(self, KeyId, Obj):
        point = self.points[KeyId]
        old = trigger(point)
        apply_common(point, Obj.Data)
        if len(Obj.SourcePosition):
            point.SourcePosition = Obj.SourcePosition[0]
        if Obj.ClearObjectDimensions:
            point.ObjectDimensions = vp.M_Common_ObjectDimensionsOptionalType()
        elif len(Obj.ObjectDimensions):
            point.ObjectDimensions = Obj.ObjectDimensions
        self.client().ReportPoint(KeyId, point, False)
        self.client().EventObjectChanged(KeyId, vp.M_ObjectManager_ParameterDifferenceType(old, trigger(point)))

    def CmdAddUpdateMultiPoint(self, KeyId, Obj):
        self.multi[KeyId] = Obj.clone()
        self.client().ReportMultiPoint(KeyId, Obj, False)

    def CmdModifyMultiPoint(self, KeyId, Obj):
        obj = self.multi[KeyId]
        apply_common(obj, Obj.Data)
        if len(Obj.IsClosed):
            obj.IsClosed = Obj.IsClosed[0]
        self.client().ReportMultiPoint(KeyId, obj, False)

    def CmdRemove(self, KeyId):
        if KeyId in self.points:
            self.client().ReportPoint(KeyId, self.points.pop(KeyId), True)
        else:
            self.client().ReportMultiPoint(KeyId, self.multi.pop(KeyId), True)

    def RequestPosition(self, PosId, SourcePosition, TargetCoordinateFrame):
        target = SourcePosition.clone()
        target.CoordinateFrame = TargetCoordinateFrame
        self.client().ResponsePosition(PosId, target)
        transform = vp.M_Common_CoordinateTransformationType()
        transform.Target = TargetCoordinateFrame
        transform.Source = vp.std_vector_string([SourcePosition.CoordinateFrame])
        self.client().ReportCoordinateTransformations([transform], False)
        own = vp.M_ObjectManager_OwnInfoType(target, vp.M_Common_AttitudeType(), [], [], "ship", ["own-1"])
        self.client().ReportOwnInfo("platform-1", own, False)
        self.client().ReportObjectManagerSettings(vp.M_ObjectManager_ObjectManagerSettingsType(
            [vp.M_Common_PropertyType("tracks", "", [], [len(self.points)], 1)]))


if __name__ == "__main__":
    peers.serve(Objects(), vp.M_ObjectManager_Service)
