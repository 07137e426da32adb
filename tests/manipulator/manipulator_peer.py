"""The M_Manipulator service of the two-process tests. Run as
`manipulator_peer.py DOMAIN SERVICENAME`: serves until stdin closes.
It overrides one or two operations of each base and answers them with the
base's reports and its own; the rest run the library's base implementations."""
import peers
import vantrelpython as vp


def link_status(mass):
    inertia = vp.M_Manipulator_InertiaType([], [mass], vp.M_Manipulator_InertiaTensorOptionalType())
    return vp.M_Manipulator_LinkStatusType(inertia)


class Arm(vp.M_Manipulator_IService):
    def __init__(self):
        super().__init__()
        self.endpoint = None

    # M_CoordinateFrame
    def NotifyPosition(self, KeyId, Position):
        self.endpoint.send().ReportPositions(KeyId, [Position], False)

    # M_KinematicChain
    def NotifyAxisRotations(self, InputSourceClientId, AxisRotations):
        self.endpoint.send().ReportAxisRotations(list(AxisRotations))
        for r in AxisRotations:
            self.endpoint.send().ReportLinkStatus(r.AxisId, link_status(len(r.Angle) + 0.5))

    # M_ActuationCtrl
    def CmdIsActuationAlive(self):
        self.endpoint.send().ReportManipulatorStatus(vp.M_Manipulator_ManipulatorStatusType(), False)
        self.endpoint.send().ReportActuationCtrlSettings(vp.M_ActuationCtrl_ActuationCtrlSettingsType())

    def ConfigActuationComponentReference(self, KeyId, ReferenceState, StorePersistently, IsRemoved):
        status = vp.M_ActuationCtrl_ActuationStatusType()
        status.ReferenceState = peers.seq(vp.M_ActuationCtrl_ActuationStateOptionalType, [
            vp.M_ActuationCtrl_ActuationStateType([], list(ReferenceState.ScaledCommand), [], [], [],
                                                  ReferenceState.PulseWidth)])
        self.endpoint.send().ReportActuationComponentStatus(KeyId, status, IsRemoved)


if __name__ == "__main__":
    peers.serve(Arm(), vp.M_Manipulator_Service)
