"""A Python camera client drives a Python camera service in another process
through every command; the settings, status and safety-code reports come back
equal."""
import os
import queue
import struct
import subprocess
import sys
import time

import pytest

import camera_peer as peer

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ.get("VANTREL_BUILD", os.path.join(HERE, "..", "..", "build"))
RAW_PEER = os.path.join(BUILD, "tests", "vantrel_hostile_peer")   # writes raw calls
NAME = "camera.front-IR"


class Client(peer.vp.M_Camera_IClient):
    def __init__(self):
        super().__init__()
        self.calls = queue.Queue()

    def record(self, op, *args):
        # Record views are valid during the call only: keep copies.
        self.calls.put((op, tuple(a.clone() if hasattr(a, "clone") else a for a in args)))

    def ReportCameraSettings(self, Settings):
        self.record("ReportCameraSettings", Settings)

    def ReportCameraStatus(self, Status, IsRemoved):
        self.record("ReportCameraStatus", Status, IsRemoved)

    def EventSafetyCode(self, SafetyCodeList):
        self.record("EventSafetyCode", SafetyCodeList)

    def take(self, n, timeout=20.0):
        deadline = time.monotonic() + timeout
        return [self.calls.get(timeout=max(0.0, deadline - time.monotonic())) for _ in range(n)]


@pytest.fixture
def service(domain):
    proc = subprocess.Popen([sys.executable, os.path.join(HERE, "camera_peer.py"), str(domain), NAME],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, encoding="utf-8")
    line = proc.stdout.readline().split()
    assert line and line[0] == "ready", (line, proc.stderr.read() if proc.poll() is not None else "")
    yield proc, line[1]
    if proc.poll() is None:
        proc.stdin.close()
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            raise


def test_every_command_and_report_crosses_with_equal_values(vp, domain, service):
    proc, service_id = service
    handler = Client()
    client = vp.M_Camera_Client.create(domain, NAME, handler)
    client.waitUntilConnected()
    assert [i.actorId for i in client.getSession().findServices("M_Camera")] == [service_id]

    sender = client.send()
    calls = peer.service_calls()
    for op, args in calls:
        getattr(sender, op)(*args)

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

    proc.stdin.close()
    assert proc.wait(timeout=20) == 0
    err = proc.stderr.read()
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
    writer = subprocess.Popen([RAW_PEER, str(domain), "M_Camera", NAME], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert writer.stdout.readline() == "ready\n", writer.stderr.read()
        # ConfigSelectCameraPreset is operation 35; its argument the bytes 0x41 0xFF.
        writer.stdin.write("35 " + (struct.pack("<I", 2) + b"A\xff").hex() + "\n")
        writer.stdin.flush()
        assert writer.stdout.readline() == "sent\n"
        assert got.get(timeout=20) == "A\udcff"
    finally:
        writer.stdin.close()
        assert writer.wait(timeout=20) == 0
        service.invalidate()
