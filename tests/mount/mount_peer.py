"""The M_Mount service of the two-process tests: a small simulated mount.

Run as `mount_peer.py DOMAIN SERVICENAME`: serves until stdin closes. The mount
keeps stored positions, slew limits, maximum rates, a search pattern and its
search state, its stabilisation and control state, and its pointing angles.
Every configuration and command is answered with a ReportMountStatus, whose
OperationStageName names the operation and the Python types of the arguments
that the handler received; commands that move the mount are also answered with
a ReportMountPosition.
ConfigInputSource is answered with ReportMountSettings first.
"""
import peers
import vantrelpython as vp

# M_Mount::ModeCommand value -> (StabState or None, ControlState or None)
MODES = {0: (0, None), 1: (1, None), 2: (6, None), 3: (7, None), 4: (2, None), 5: (3, None),
         6: (4, None), 7: (5, None), 8: (None, 2), 9: (None, 3), 10: (None, 4)}
# M_Mount::TgtAssignmentSearchCmdKind value -> TgtAssignmentSearchStateKind value
SEARCH = {0: 3, 1: 2, 2: 0}


def flags(cls, n, on=()):
    return cls(*[i in on for i in range(n)])


def settings():
    flag = [True] * 25
    flag[9] = False             # IsNotifyTgtAssignmentCartSupported
    args = ([flags(vp.M_Mount_ModeSupportedType, 9, range(9))] + flag[:11]
            + [flags(vp.M_Mount_RelativeToCoordSystemSupportedType, 3, (1, 2))] + flag[11:15]
            + [flags(vp.M_Mount_SearchActionSupportedType, 3, (0, 1, 2))] + flag[15:]
            + [vp.M_Mount_AngularLimitType([-170], [170], [-20], [60]),
               [vp.M_Common_TimeType(1700000000, 0)], vp.M_Common_CoordinateTransformationType(),
               [vp.M_Common_PropertyType("vendor", "sim", [], [], 1)]])
    return vp.M_Mount_MountSettingsType(*args)


def enum_seq(cls, value):
    out = cls()
    if value is not None:
        out.append(value)
    return out


class Mount(vp.M_Mount_IService):
    def __init__(self):
        super().__init__()
        self.endpoint = None
        self.status = vp.M_Mount_MountStatusType()
        self.status.StabState = enum_seq(vp.M_Mount_StabStateOptionalType, 0)
        self.status.CtrlState = enum_seq(vp.M_Mount_ControlStateOptionalType, 0)
        self.status.PositionState = enum_seq(vp.M_Mount_MovementStateOptionalType, 0)
        self.stored = {}
        self.azimuth = self.elevation = 0.0
        self.pattern = None

    def stage(self, op, *args):
        """Names the operation and the Python types its arguments arrived as."""
        self.status.OperationStageName = op + ":" + ",".join(type(a).__name__ for a in args)

    def report(self):
        self.status.StoredPositionList = vp.M_Mount_StoredPositionListType(
            [vp.M_Mount_StoredPositionType(k, a, e) for k, (a, e) in sorted(self.stored.items())])
        self.endpoint.send().ReportMountStatus(self.status, False)

    def point(self, azimuth, elevation, azimuth_rate=(), elevation_rate=()):
        self.azimuth, self.elevation = azimuth, elevation
        self.endpoint.send().ReportMountPosition(vp.M_Mount_MountPositionType(
            [azimuth], [elevation], [], [], azimuth_rate, elevation_rate))

    def ConfigMaximumRate(self, AzimuthRate, ElevationRate):
        self.stage("ConfigMaximumRate", AzimuthRate, ElevationRate)
        self.status.MaximumAzimuthRate = vp.std_vector_double(AzimuthRate)
        self.status.MaximumElevationRate = vp.std_vector_double(ElevationRate)
        self.report()

    def ConfigInputSource(self, IsClientIdFilterEnabled, ClientIds):
        self.stage("ConfigInputSource", IsClientIdFilterEnabled, ClientIds)
        self.endpoint.send().ReportMountSettings(settings())
        self.status.AvailableInputSources = vp.std_vector_string(ClientIds)
        self.status.InputSourceClientId = ClientIds[0] if IsClientIdFilterEnabled and ClientIds else ""
        self.report()

    def ConfigTgtAssignmentSearchPattern(self, SearchPatternParams):
        self.stage("ConfigTgtAssignmentSearchPattern", SearchPatternParams)
        self.pattern = SearchPatternParams.clone()
        self.status.TgtAssignmentSearchPattern = vp.M_Mount_TgtAssignmentSearchPatternOptionalType(
            [SearchPatternParams])
        self.report()

    def ConfigLeadingDevice(self, DeviceId):
        self.stage("ConfigLeadingDevice", DeviceId)
        self.status.LeadingDeviceId = vp.std_vector_int32_t(DeviceId)
        self.report()

    def ConfigSlewLimits(self, SlewLimits):
        self.stage("ConfigSlewLimits", SlewLimits)
        self.status.SlewLimits = SlewLimits
        self.report()

    def ConfigStorePosition(self, KeyId, Azimuth, Elevation, IsRemoved):
        self.stage("ConfigStorePosition", KeyId, Azimuth, Elevation, IsRemoved)
        if IsRemoved:
            self.stored.pop(KeyId, None)
        else:
            self.stored[KeyId] = (Azimuth, Elevation)
        self.report()

    def CmdMoveToStoredPosition(self, Id):
        self.stage("CmdMoveToStoredPosition", Id)
        reached = Id in self.stored
        self.status.PositionState = enum_seq(vp.M_Mount_MovementStateOptionalType, 0 if reached else 1)
        if reached:
            self.point(*self.stored[Id])
        self.report()

    def CmdMode(self, Mode):
        self.stage("CmdMode", Mode)
        stab, ctrl = MODES.get(Mode, (None, None))
        if stab is not None:
            self.status.StabState = enum_seq(vp.M_Mount_StabStateOptionalType, stab)
        if ctrl is not None:
            self.status.CtrlState = enum_seq(vp.M_Mount_ControlStateOptionalType, ctrl)
        self.report()

    def CmdTgtAssignmentSearchAction(self, Action):
        self.stage("CmdTgtAssignmentSearchAction", Action)
        state = SEARCH.get(Action)
        if state is not None and (self.pattern is not None or state == 0):
            self.status.TgtAssignmentSearchState = state
            if state:
                start = self.pattern.StartPosition
                self.status.NumberOfSearchCycles = vp.std_vector_uint16_t([0])
                self.endpoint.send().ReportTgtAssignmentSearchOffset(
                    vp.M_Common_SphericalPositionType(start.Azimuth - self.azimuth,
                                                      start.Elevation - self.elevation, []))
        self.report()

    def CmdManualDriftCompensation(self, OffsetAzimuthRate, OffsetElevationRate, IsRelative):
        self.stage("CmdManualDriftCompensation", OffsetAzimuthRate, OffsetElevationRate, IsRelative)
        self.status.DriftCompensationMode = enum_seq(vp.M_Mount_DriftCompensationKindOptionalType, 1)
        self.status.DriftCompensationOffsetAzimuthRate = vp.std_vector_double([OffsetAzimuthRate])
        self.status.DriftCompensationOffsetElevationRate = vp.std_vector_double([OffsetElevationRate])
        self.report()

    def CmdSetOperationalModeRateAid(self, Activate):
        self.stage("CmdSetOperationalModeRateAid", Activate)
        self.status.IsModeRateAidActive = Activate
        self.status.RateAidState = 1 if Activate else 3
        self.report()

    def NotifyAngle(self, InputSourceClientId, Azimuth, Elevation, AngleParams):
        if InputSourceClientId == self.status.InputSourceClientId:
            self.point(Azimuth, Elevation)

    def NotifyRateScaled(self, InputSourceClientId, ScaledRate):
        limits = (tuple(self.status.MaximumAzimuthRate), tuple(self.status.MaximumElevationRate))
        if ScaledRate and all(limits):
            rate = ScaledRate[0]
            self.point(self.azimuth, self.elevation, [rate.AzimuthScaledRate * limits[0][0]],
                       [rate.ElevationScaledRate * limits[1][0]])

    def NotifyTgtAssignment(self, InputSourceClientId, Position, Velocity, Timestamp, AngleParams):
        sender = self.endpoint.send()
        sender.ReportTgtAssignmentPosition(Position)
        sender.ReportTgtAssignmentVelocity(Velocity)


if __name__ == "__main__":
    peers.serve(Mount(), vp.M_Mount_Service)
