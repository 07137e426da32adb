"""A common video tracker client drives the tracker of vtc_peer.py, in another
process, through its own and inherited sensor operations, and receives the
inherited sensor reports and its own processing statistics."""
import pytest

import peers
import vtc_peer as peer

NAME = "vt.main"


@peers.forwarding(["ReportSensorSettings", "ReportSensorStatus", "ReportSensorCoverage", "EventSensorDetection",
                   "ReportSensorTrack", "ReportVtProcessingStat"], to="record")
class Client(peers.Recorder, peer.vp.M_VideoTrackerCommon_IClient):
    """Keeps a copy of every report, in arrival order."""


@pytest.fixture
def tracker(vp, domain, start_peer):
    yield from peers.drive(start_peer, domain, "vtc_peer.py", NAME, vp.M_VideoTrackerCommon_Client, Client())


def test_own_and_inherited_operations(vp, tracker):
    send, handler = tracker
    send.CmdIsSensorAlive()
    (settings,), = handler.expect("ReportSensorSettings")
    assert (settings.SensorName, settings.IsSensorTrackingSupported) == ("vt-1", True)

    send.CmdLoadParameterSet("night")
    (status, removed), = handler.expect("ReportSensorStatus")
    assert (list(status.ActivePreset), removed) == (["night"], False)

    horizontal = peers.seq(vp.M_Common_HorizontalDirectionOptionalType, [1])
    send.CmdSelectObject(horizontal, vp.M_Common_VerticalDirectionOptionalType(),
                         [vp.M_Common_SphericalPositionType(12.5, -1.0, [])])
    (chain, stat, removed), = handler.expect("ReportVtProcessingStat")
    assert (chain, stat.FrameDrops, stat.ProcessingTimeSec, removed) == (4294967295, 101, 12.5, False)
    assert stat.OperatorEqual(peer.stat(101, 12.5))

    detection = vp.M_Sensor_SensorDetectionType()
    detection.Identity = 9
    detection.RangeMeasurementList = peers.seq(vp.M_LaserRangeFinder_RangeMeasurementListType,
                                               [vp.M_LaserRangeFinder_RangeMeasurementType(640.0, vp.M_LaserRangeFinder_MeasurementStrengthOptionalType())])
    send.ConfigVtTrackInfo("T9", detection, False)
    vp.M_Sensor_IService.CmdDeleteTracks(send, ["T9", "T10"])
    (k1, t1, r1), (k2, _, r2), (k3, _, r3) = handler.expect(*["ReportSensorTrack"] * 3)
    assert (k1, r1, k2, r2, k3, r3) == ("T9", False, "T9", True, "T10", True)
    assert t1.OperatorEqual(detection) and t1.RangeMeasurementList[0].Range == 640.0
