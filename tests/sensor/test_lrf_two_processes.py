"""A range finder client drives the simulated range finder of lrf_peer.py, in
another process, through inherited sensor commands and its own commands, and
receives inherited and own reports; detections carry range measurements."""
import pytest

import lrf_peer as peer
import peers

NAME = "lrf.front_1"
REPORTS = ["ReportSensorSettings", "ReportSensorStatus", "ReportSensorCoverage", "EventSensorDetection",
           "ReportSensorTrack", "ReportLrfSettings", "ReportLrfStatus"]


@peers.forwarding(REPORTS, to="record")
class Client(peers.Recorder, peer.vp.M_LaserRangeFinder_IClient):
    """Keeps a copy of every report, in arrival order."""


@pytest.fixture
def lrf(vp, domain, start_peer):
    yield from peers.drive(start_peer, domain, "lrf_peer.py", NAME, vp.M_LaserRangeFinder_Client, Client())


def test_firing_reports_detections_with_range_measurements(vp, lrf):
    send, handler = lrf
    send.CmdSingleFireLaser()
    send.CmdSingleFireLaser()
    (key, det), (status, removed), (key2, det2), (status2, _) = handler.expect(
        "EventSensorDetection", "ReportLrfStatus", "EventSensorDetection", "ReportLrfStatus")
    assert (key, key2, removed) == ("shot-1", "shot-2", False)
    assert det.OperatorEqual(peer.detection(1)) and det2.OperatorEqual(peer.detection(2))
    assert [(m.Range, list(m.Strength)) for m in det.RangeMeasurementList] == [(1234.5, [1]), (1500.0, [])]
    child = det.ChildDetections[0]
    assert (child.Identity, repr(child.RangeMeasurementList[0])) == (101, "[Range: 80.25, Strength: [Type::Weak]]")
    assert (list(status.LaserFireCountTotal), list(status2.LaserFireCountTotal), status.State) == ([1], [2], 2)


def test_own_configuration_commands(vp, lrf):
    send, handler = lrf
    send.CmdMultiFireLaser(True)
    send.ConfigSetFirstOrLastMeasurement(2)
    send.ConfigSetUserRange([50.0], (4000,))
    send.ConfigMultiFireFrequency(12.5)
    send.ConfigInhibitLaserFiring("turret", False)
    send.ConfigInhibitLaserFiring("turret", True)
    got = [args[0] for args in handler.expect(*["ReportLrfStatus"] * 6)]
    assert got[0].State == 3 and got[1].StrongestMeasurement == 2
    assert (list(got[2].UserDefinedMinimumRange), list(got[2].UserDefinedMaximumRange)) == ([50.0], [4000.0])
    assert list(got[3].MultiFireFrequency) == [12.5]
    assert (list(got[4].FiringInhibitingComponentIds), got[4].State) == (["turret"], 1)
    assert (list(got[5].FiringInhibitingComponentIds), got[5].State) == ([], 2)


def test_inherited_sensor_commands(vp, lrf):
    send, handler = lrf
    # The inherited operations are sent through the sensor module's functions.
    vp.M_Sensor_IService.CmdIsSensorAlive(send)
    send.CmdDeactivateSensor(True)
    send.CmdSetPreset(["far"])
    (st1, _), (st2, _), (st3, removed) = handler.expect(*["ReportSensorStatus"] * 3)
    assert (st1.IsDeactivated, st2.IsDeactivated, list(st3.ActivePreset), removed) == (False, True, ["far"], False)

    send.CmdDeleteAllTracks()
    (settings,), = handler.expect("ReportSensorSettings")
    assert settings.OperatorEqual(peer.settings()) and settings.Presets[0].Name == "Far range"

    send.CmdDeleteTracks("ab")          # a str is an iterable of one-character keys
    send.CmdLockOnTracks(["T17"])
    (k1, _, r1), (k2, _, r2), (k3, track, r3) = handler.expect(*["ReportSensorTrack"] * 3)
    assert (k1, r1, k2, r2, k3, r3) == ("a", True, "b", True, "T17", False)
    assert list(track.IsLockedOn) == [True] and track.RangeMeasurementList.size() == 2

    channels = peers.seq(vp.M_Sensor_ChannelListType, [vp.M_Sensor_ChannelType(3)])
    coverage = vp.M_Sensor_SensorCoverageType(3, channels, [])
    send.ConfigSensorCoverage("north", coverage, True)
    (key, got, removed), = handler.expect("ReportSensorCoverage")
    assert (key, got.OperatorEqual(coverage), removed) == ("north", True, True)
