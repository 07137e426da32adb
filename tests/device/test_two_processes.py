"""A Python client and a Python service in two processes exchange every
M_Device operation over DDS."""
import os
import queue
import subprocess
import sys
import time

import pytest

import peer

HERE = os.path.dirname(os.path.abspath(__file__))


class Client(peer.vp.M_Device_IClient):
    def __init__(self):
        super().__init__()
        self.calls = queue.Queue()

    def record(self, op, *args):
        info = peer.vp.quarnix_actors_CallbackInfo.current()
        copies = tuple(a.clone() if hasattr(a, "clone") else a for a in args)
        self.calls.put((op, copies, info.operationName, info.isFromService, info.isToClient))

    def ReportDeviceSettings(self, Settings):
        self.record("ReportDeviceSettings", Settings)

    def ReportDeviceStatus(self, Status, IsRemoved):
        self.record("ReportDeviceStatus", Status, IsRemoved)

    def ReportValue(self, KeyId, Value, IsRemoved):
        self.record("ReportValue", KeyId, Value, IsRemoved)

    def ResponseValue(self, Id, Value):
        self.record("ResponseValue", Id, Value)

    def take(self, n, timeout=20.0):
        deadline = time.monotonic() + timeout
        return [self.calls.get(timeout=max(0.0, deadline - time.monotonic())) for _ in range(n)]


@pytest.fixture
def service(domain):
    proc = subprocess.Popen([sys.executable, os.path.join(HERE, "peer.py"), str(domain), "dev.1-A_b"],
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


def wait_for(predicate, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    return predicate()


def test_every_operation_crosses_with_equal_records(vp, domain, service):
    proc, service_id = service
    handler = Client()
    client = vp.M_Device_Client.create(domain, "dev.1-A_b", handler)
    client.setName("tester")
    client.waitUntilConnected()

    session = client.getSession()
    found = wait_for(lambda: session.findServices("M_Device"))
    assert [(i.actorId, i.config.serviceName, i.processId) for i in found] == \
        [(service_id, "dev.1-A_b", proc.pid)]

    sender = client.send()
    calls = peer.service_calls()
    for op, args in calls:
        getattr(sender, op)(*args)

    # Each command is answered in send order with what the service saw; the
    # answer to the raising CmdRestartDevice comes before its error, and
    # delivery goes on after it.
    answers = handler.take(len(calls))
    assert [(a[0], a[1][0]) for a in answers] == [("ReportValue", op) for op, _ in calls]
    assert [a[1][1].StrValue for a in answers] == \
        [f"True|{op}|dev.1-A_b|True|True|tester" for op, _ in calls]

    # RequestValue("reports") is answered by every client operation.
    reports = handler.take(4)
    expected = peer.client_calls()
    assert [r[0] for r in reports] == [op for op, _ in expected]
    for (op, args, info_op, from_service, to_client), (_, want) in zip(reports, expected):
        assert peer.same(args, want), op
        assert (info_op, from_service, to_client) == (op, True, True)

    proc.stdin.close()
    assert proc.wait(timeout=20) == 0
    err = proc.stderr.read()
    assert err.count("handler of CmdRestartDevice failed: SWIG director method error. "
                     "Error detected when calling 'M_Device_IService.CmdRestartDevice'") == 1, err
    assert wait_for(lambda: not session.findServices("M_Device"))
    del client


def test_a_burst_of_commands_arrives_complete_and_in_order(vp, domain, service):
    handler = Client()
    client = vp.M_Device_Client.create(domain, "dev.1-A_b", handler)
    client.waitUntilConnected()
    sender = client.send()
    n = 10000
    for i in range(n):
        sender.RequestValue(str(i))
    answers = handler.take(n, timeout=60.0)
    assert [a[1][1].Name for a in answers] == [str(i) for i in range(n)]
    del client


def test_killed_service_drops_out_of_the_finds(vp, domain, service):
    proc, service_id = service
    handler = Client()
    client = vp.M_Device_Client.create(domain, "dev.1-A_b", handler)
    client.waitUntilConnected()
    session = client.getSession()
    assert [i.actorId for i in session.findServices("M_Device")] == [service_id]
    proc.kill()
    proc.wait(timeout=10)
    assert wait_for(lambda: not session.findServices("M_Device"), timeout=15)
    # The client goes on: sending to nobody is no error.
    client.send().CmdIsDeviceAlive()
    assert client.isValid()
