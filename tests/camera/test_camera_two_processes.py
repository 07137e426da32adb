"""A Python camera client drives a Python camera service in another process
through every command; the settings, status and safety-code reports come back
equal."""
import queue
import struct

import pytest

import camera_peer as peer
import peers

NAME = "camera.front-IR"


@peers.forwarding(["ReportCameraSettings", "ReportCameraStatus", "EventSafetyCode"], to="record")
class Client(peers.Recorder, peer.vp.M_Camera_IClient):
    """Keeps a copy of every report, in arrival order."""


@pytest.fixture
def service(start_peer):
    return start_peer("camera_peer.py", NAME)


def test_every_command_and_report_crosses_with_equal_values(vp, domain, service):
    proc, service_id = service
    handler = Client()
    client = vp.M_Camera_Client.create(domain, NAME, handler)
    client.waitUntilConnected()
    assert [i.actorId for i in client.getSession().findServices("M_Camera")] == [service_id]

    sender = client.send()
    calls = peer.service_calls()
    peers.send_all(sender, calls)

    # Each command is answered in send order with what the service's handler
    # got: the same values, of the same Python types.
    answers = handler.take(len(calls))
    assert [(a[0], a[1][0].Preset) for a in answers] == [("ReportCameraStatus", op) for op, _ in calls]
    assert [a[1][0].FalseColorAlgorithmName for a in answers] == [peer.describe(args) for _, args in calls]
    assert [op for (op, _), a in zip(calls, answers) if a[1][1] is not True] == []

    # The reports: the large records and the safety codes arrive equal.
    reports = handler.take(4)
    expected = peer.client_calls()
    assert [r[0] for r in reports] == [op for op, _ in expected]
    for (op, args), (_, want) in zip(reports, expected):
        assert len(args) == len(want) and all(peer.same(a, b) for a, b in zip(args, want)), op
    settings, status, codes = reports[0][1][0], reports[1][1][0], reports[2][1][0]
    assert repr(settings) == repr(peer.settings()) and repr(status) == repr(peer.status())
    assert [repr(c) for c in codes] == [repr(c) for c in peer.safety_codes()]
    assert list(codes[0].DisplayMask) == [0, 200, 255]
    assert reports[3][1] == ((),)

    code, err = peers.finish(proc)
    assert code == 0, err
    assert err.count("handler of ConfigPolarity failed: SWIG director method error. "
                     "Error detected when calling 'M_Camera_IService.ConfigPolarity'") == 1, err
    del client


def test_a_string_without_utf8_form_reaches_the_handler_escaped(vp, domain):
    got = queue.Queue()

    class Camera(vp.M_Camera_IService):
        def ConfigSelectCameraPreset(self, Name):
            got.put(Name)

    camera = Camera()
    service = vp.M_Camera_Service.create(domain, NAME, camera)
    writer, words = peers.start([peers.HOSTILE_PEER, str(domain), "M_Camera", NAME])
    try:
        assert words == []
        # ConfigSelectCameraPreset is operation 35; its argument the bytes 0x41 0xFF.
        peers.send_raw(writer, 35, struct.pack("<I", 2) + b"A\xff")
        assert got.get(timeout=20) == "A\udcff"
    finally:
        assert peers.finish(writer)[0] == 0
        service.invalidate()
