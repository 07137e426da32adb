"""A Python client drives the simulated mount of mount_peer.py, in another process,
through its commands and reads its reports."""
import pytest

import mount_peer as peer
import peers

NAME = "mount.az-el_1"


@peers.forwarding(["ReportMountSettings", "ReportMountStatus", "ReportMountPosition",
                   "ReportTgtAssignmentSearchOffset", "ReportTgtAssignmentPosition",
                   "ReportTgtAssignmentVelocity"], to="record")
class Client(peers.Recorder, peer.vp.M_Mount_IClient):
    """Keeps a copy of every report, in arrival order."""

    def take(self, *ops, timeout=20.0):
        """The next reports, which must be of the operations named, in order."""
        got = peers.take(self.calls, len(ops), timeout)
        assert [op for op, _ in got] == list(ops)
        return [args for _, args in got]


@pytest.fixture
def mount(vp, domain, start_peer):
    proc, _ = start_peer("mount_peer.py", NAME)
    handler = Client()
    client = vp.M_Mount_Client.create(domain, NAME, handler)
    client.setName("console")
    client.waitUntilConnected()
    yield client.send(), handler, proc
    client.invalidate()
    code, err = peers.finish(proc)
    assert code == 0, err


def status_after(handler, *ops):
    """The status that ends a command's answer (after the other reports named)."""
    return handler.take(*ops, "ReportMountStatus")[-1][0]


def test_settings_input_source_and_angle_notifications(vp, mount):
    mnt, handler, _ = mount
    mnt.ConfigInputSource(True, ["console", "tracker"])
    settings, (status, removed) = handler.take("ReportMountSettings", "ReportMountStatus")
    assert settings[0].OperatorEqual(peer.settings())
    assert settings[0].SupportedSearchActions.IsAutomatichSearchSupported is True
    assert settings[0].IsNotifyTgtAssignmentCartSupported is False
    assert list(settings[0].HardLimits.MaximumAzimuth) == [170.0]
    assert (status.InputSourceClientId, list(status.AvailableInputSources), removed) == \
        ("console", ["console", "tracker"], False)
    assert status.OperationStageName == "ConfigInputSource:bool,tuple"

    # Angles of a client that is not the input source are ignored.
    params = vp.M_Mount_MountAngleParamsType(2, vp.M_Common_HorizontalDirectionOptionalType(), [], [1.5])
    mnt.NotifyAngle("tracker", 1.0, 2.0, params)
    mnt.NotifyAngle("console", 45.5, -3.25, params)
    (pos,), = handler.take("ReportMountPosition")
    assert repr(pos) == ("[Azimuth: [45.5], Elevation: [-3.25], AzimuthNorth: [], ElevationHorizon: [], "
                         "AzimuthRate: [], ElevationRate: []]")

    # Scaled rates are scaled by the configured maximum rates.
    mnt.ConfigMaximumRate([40.0], (20,))
    status = status_after(handler)
    assert (list(status.MaximumAzimuthRate), list(status.MaximumElevationRate)) == ([40.0], [20.0])
    assert status.OperationStageName == "ConfigMaximumRate:tuple,tuple"
    mnt.NotifyRateScaled("console", [vp.M_Mount_ScaledRateType(0.5, -0.25)])
    (pos,), = handler.take("ReportMountPosition")
    assert (list(pos.Azimuth), list(pos.AzimuthRate), list(pos.ElevationRate)) == ([45.5], [20.0], [-5.0])


def test_stored_positions(vp, mount):
    mnt, handler, _ = mount
    mnt.ConfigStorePosition("Home", 12.5, -3, False)
    mnt.ConfigStorePosition("Park, west]", 270.0, 0.0, False)
    mnt.ConfigStorePosition("Gate", 90.0, 10.0, False)
    mnt.ConfigStorePosition("Gate", 0, 0, True)
    statuses = [args[0] for args in handler.take(*["ReportMountStatus"] * 4)]
    assert [len(s.StoredPositionList) for s in statuses] == [1, 2, 3, 2]
    assert statuses[0].OperationStageName == "ConfigStorePosition:str,float,float,bool"
    listed = statuses[-1].StoredPositionList
    assert [(p.Id, p.Azimuth, p.Elevation) for p in listed] == [("Home", 12.5, -3.0), ("Park, west]", 270.0, 0.0)]
    assert "StoredPositionList: [[Id: Home, Azimuth: 12.5, Elevation: -3], " \
           "[Id: Park, west], Azimuth: 270, Elevation: 0]], AvailableInputSources: []" in repr(statuses[-1])

    mnt.CmdMoveToStoredPosition("Home")
    (pos,), (status, _) = handler.take("ReportMountPosition", "ReportMountStatus")
    assert (list(pos.Azimuth), list(pos.Elevation)) == ([12.5], [-3.0])
    assert list(status.PositionState) == [0]
    # A removed or unknown position is not reached, and the mount stays where it is.
    mnt.CmdMoveToStoredPosition("Gate")
    status = status_after(handler)
    assert list(status.PositionState) == [1] and "PositionState: [Type::Position_Not_Reached]" in repr(status)


def test_target_assignment_search(vp, mount):
    mnt, handler, _ = mount
    # Without a pattern the search does not start.
    mnt.CmdTgtAssignmentSearchAction(0)
    assert status_after(handler).TgtAssignmentSearchState == 0

    pos = vp.M_Common_SphericalPositionType
    pattern = vp.M_Mount_TgtAssignmentSearchPatternType(
        pos(-10, 5, []), pos(10, -5, [100, 200]), pos(2, 1, []), 1, 1, 3, 2, 2,
        vp.M_Common_SphericalPositionRateType(2, 1, []), 0.5)
    mnt.ConfigTgtAssignmentSearchPattern(pattern)
    status = status_after(handler)
    assert len(status.TgtAssignmentSearchPattern) == 1
    assert status.TgtAssignmentSearchPattern[0].OperatorEqual(pattern)
    assert f"TgtAssignmentSearchPattern: [{pattern!r}], LeadingDeviceId" in repr(status)

    for action, state, name in ((0, 3, "Automatic_Search"), (1, 2, "Manual_Search")):
        mnt.CmdTgtAssignmentSearchAction(action)
        (offset,), (status, _) = handler.take("ReportTgtAssignmentSearchOffset", "ReportMountStatus")
        assert (offset.Azimuth, offset.Elevation, list(offset.Range)) == (2.0, 1.0, [])
        assert status.TgtAssignmentSearchState == state and list(status.NumberOfSearchCycles) == [0]
        assert f"TgtAssignmentSearchState: Type::{name}, " in repr(status)
    mnt.CmdTgtAssignmentSearchAction(2)
    assert status_after(handler).TgtAssignmentSearchState == 0
    # A search action outside the enumeration reaches the mount, which ignores it.
    mnt.CmdTgtAssignmentSearchAction(99)
    assert status_after(handler).TgtAssignmentSearchState == 0


def test_target_assignment_notification(vp, mount):
    mnt, handler, _ = mount
    position = vp.M_Common_PositionType()
    velocities = [vp.M_Common_LinearVelocityType(), vp.M_Common_LinearVelocityType()]
    params = vp.M_Mount_MountAngleParamsType()
    mnt.NotifyTgtAssignment("radar", position, velocities, vp.M_Common_TimeType(1700000000, 5), params)
    (got_position,), (got_velocity,) = handler.take("ReportTgtAssignmentPosition", "ReportTgtAssignmentVelocity")
    assert got_position.OperatorEqual(position)
    assert len(got_velocity) == 2 and all(v.OperatorEqual(velocities[0]) for v in got_velocity)


@pytest.mark.parametrize("mode,stab,ctrl", [
    (5, "Stab", "Controlled_By_Rate"),
    (3, "Deselecting", "Controlled_By_Rate"),
    (9, "Motor_Off", "Slaved_To_Leading_Device"),
    (10, "Motor_Off", "Wide_Area_Scan"),
])
def test_modes(vp, mount, mode, stab, ctrl):
    mnt, handler, _ = mount
    mnt.CmdMode(mode)
    text = repr(status_after(handler))
    assert "OperationStageName: CmdMode:int, " in text
    assert f"StabState: [Type::{stab}], CtrlState: [Type::{ctrl}]," in text


def test_limits_drift_rate_aid_and_leading_device(vp, mount):
    mnt, handler, _ = mount
    mnt.ConfigSlewLimits(vp.M_Mount_AngularLimitType([-90], [90], [], [45]))
    status = status_after(handler)
    assert "SlewLimits: [MinimumAzimuth: [-90], MaximumAzimuth: [90], MinimumElevation: [], " \
           "MaximumElevation: [45]]" in repr(status)
    assert status.OperationStageName == "ConfigSlewLimits:M_Mount_AngularLimitType"
    mnt.CmdManualDriftCompensation(0.01, -0.02, True)
    status = status_after(handler)
    assert "DriftCompensationMode: [Type::Manual], IsExternalDriftCompensationAllowed: 0, " \
           "DriftCompensationOffsetAzimuthRate: [0.01], DriftCompensationOffsetElevationRate: [-0.02], " in repr(status)
    mnt.CmdSetOperationalModeRateAid(True)
    assert "RateAidState: Type::Available, IsModeRateAidActive: 1" in repr(status_after(handler))
    mnt.ConfigLeadingDevice((5,))
    assert list(status_after(handler).LeadingDeviceId) == [5]
