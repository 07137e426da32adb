"""A manipulator client calls operations inherited from each of the three
bases on a service in another process whose handler overrides some of them,
and receives its own and inherited reports."""
import pytest

import manipulator_peer as peer
import peers

NAME = "arm.left"
REPORTS = ["ReportCoordinateFrameSettings", "ReportCoordinateFrameStatus", "ReportCoordinateTransformations",
           "ReportPositions", "ReportAttitudes", "ReportLinearVelocities", "ReportAngularVelocities",
           "ReportLinearAccelerations", "ReportAngularAccelerations", "ReportKinematicChainSettings",
           "ReportKinematicChainStatus", "ReportAxisRotationConstraints", "ReportAxisRotations",
           "ReportActuationCtrlSettings", "ReportActuationComponentStatus", "ReportManipulatorSettings",
           "ReportManipulatorStatus", "ReportLinkStatus"]


@peers.forwarding(REPORTS, to="record")
class Console(peers.Recorder, peer.vp.M_Manipulator_IClient):
    """Keeps a copy of every report, in arrival order."""


@pytest.fixture
def arm(vp, domain, start_peer):
    yield from peers.drive(start_peer, domain, "manipulator_peer.py", NAME, vp.M_Manipulator_Client, Console())


def test_operations_of_every_base(vp, arm):
    send, console = arm
    # Inherited from M_CoordinateFrame, overridden.
    pos = vp.M_Common_PositionType()
    pos.CoordinateFrame = "base"
    send.NotifyPosition("tip", pos)
    (key, positions, removed), = console.expect("ReportPositions")
    assert (key, len(positions), removed) == ("tip", 1, False)
    assert positions[0].OperatorEqual(pos)

    # Not overridden: the base implementation runs, nothing is reported; the
    # next call shows the order kept.
    send.CmdApplyStoredAxisRotation("park")
    rotation = vp.M_KinematicChain_AxisRotationType("shoulder", [30.0], [], [], [50.0],
                                                    vp.M_KinematicChain_AxisControlOptionalType())
    send.NotifyAxisRotations("console", [rotation])
    (rotations,), (link, status) = console.expect("ReportAxisRotations", "ReportLinkStatus")
    assert [r.AxisId for r in rotations] == ["shoulder"] and rotations[0].OperatorEqual(rotation)
    assert (link, list(status.Inertia.Mass)) == ("shoulder", [1.5])

    # Inherited from M_ActuationCtrl.
    vp.M_ActuationCtrl_IService.CmdIsActuationAlive(send)
    (status, removed), (settings,) = console.expect("ReportManipulatorStatus", "ReportActuationCtrlSettings")
    assert removed is False and settings.ActuationComponentList.size() == 0
    pulse = peers.seq(vp.M_ActuationCtrl_PulseWidthOptionalType, [vp.M_ActuationCtrl_PulseWidthType(0.25, 0.75)])
    command = vp.M_ActuationCtrl_ActuationCommandType([], [40.0], [], [], [], pulse)
    send.ConfigActuationComponentReference("grip", command, True, False)
    (key, astatus, removed), = console.expect("ReportActuationComponentStatus")
    ref = astatus.ReferenceState[0]
    assert (key, list(ref.Scaled), ref.PulseWidth[0].HighInterval, removed) == ("grip", [40.0], 0.75, False)
