"""A Python client and a Python service in two processes exchange every
M_Device operation over DDS, and the client sees the service go when its
process ends, dies or deletes the endpoint."""
import select

import pytest

import peer
import peers
from peers import wait_for

NAME = "dev.1-A_b"


@peers.forwarding(["ReportDeviceSettings", "ReportDeviceStatus", "ReportValue", "ResponseValue"], to="record")
class Client(peers.Recorder, peer.vp.M_Device_IClient):
    def record(self, op, *args):
        info = peer.vp.quarnix_actors_CallbackInfo.current()
        self.calls.put((op, peers.copies(args), info.operationName, info.isFromService, info.isToClient))


@pytest.fixture
def service(start_peer):
    return start_peer("peer.py", NAME)


def test_every_operation_crosses_with_equal_records(vp, domain, service):
    proc, service_id = service
    handler = Client()
    client = vp.M_Device_Client.create(domain, NAME, handler)
    client.setName("tester")
    client.waitUntilConnected()

    session = client.getSession()
    found = wait_for(lambda: session.findServices("M_Device"))
    assert [(i.actorId, i.config.serviceName, i.processId) for i in found] == \
        [(service_id, NAME, proc.pid)]

    sender = client.send()
    calls = peer.service_calls()
    peers.send_all(sender, calls)

    # Each command is answered in send order with what the service saw; the
    # answer to the raising CmdRestartDevice comes before its error, and
    # delivery goes on after it.
    answers = handler.take(len(calls))
    assert [(a[0], a[1][0]) for a in answers] == [("ReportValue", op) for op, _ in calls]
    assert [a[1][1].StrValue for a in answers] == \
        [f"True|{op}|{NAME}|True|True|tester" for op, _ in calls]

    # RequestValue("reports") is answered by every client operation.
    reports = handler.take(4)
    expected = peer.client_calls()
    assert [r[0] for r in reports] == [op for op, _ in expected]
    for (op, args, info_op, from_service, to_client), (_, want) in zip(reports, expected):
        assert peer.same(args, want), op
        assert (info_op, from_service, to_client) == (op, True, True)

    code, err = peers.finish(proc)
    assert code == 0, err
    assert err.count("handler of CmdRestartDevice failed: SWIG director method error. "
                     "Error detected when calling 'M_Device_IService.CmdRestartDevice'") == 1, err
    assert wait_for(lambda: not session.findServices("M_Device"))
    del client


def test_a_burst_of_commands_arrives_complete_and_in_order(vp, domain, service):
    handler = Client()
    client = vp.M_Device_Client.create(domain, NAME, handler)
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
    client = vp.M_Device_Client.create(domain, NAME, handler)
    client.waitUntilConnected()
    session = client.getSession()
    assert [i.actorId for i in session.findServices("M_Device")] == [service_id]
    proc.kill()
    proc.wait(timeout=10)
    assert wait_for(lambda: not session.findServices("M_Device"), timeout=15)
    # The client goes on: sending to nobody is no error.
    client.send().CmdIsDeviceAlive()
    assert client.isValid()


def test_service_deleted_through_a_proxy_that_does_not_own_it_drops_out_of_the_finds(vp, domain, start_peer):
    proc, service_id = start_peer("unowned_peer.py", NAME)
    client = vp.M_Device_Client.create(domain, NAME, Client())
    client.waitUntilConnected()
    session = client.getSession()
    assert [i.actorId for i in session.findServices("M_Device")] == [service_id]
    client.send().CmdShutdownDevice()
    assert select.select([proc.stdout], [], [], 15)[0]
    assert proc.stdout.readline() == ("deleted: invalid null reference in method 'M_Device_Service_isValid', "
                                      "argument 1 of type 'M_Device::Service const *'\n")
    assert wait_for(lambda: not session.findServices("M_Device"), timeout=15)
    assert proc.poll() is None           # gone while its process runs on
    assert peers.finish(proc) == (0, "")
