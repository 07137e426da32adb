"""Sends are batched: a handler's sends go out when its run of calls ends, or
soon after when the handler goes on waiting, and every other send before it
returns. A handler that sends and then waits gets the answer, one that sends
far more than the receivers' window from inside one call gets every report
through, the finds see what a process announces once its writers batch, in
one process and across two."""
import queue
import sys
import threading
import time

import pytest

import flood_peer
import peer
import peers
from peers import wait_for

vp = peer.vp
NAME = "batched"
TRIGGER = "batched-trigger"
PAUSE = 1.0


class Answers(vp.M_Device_IClient):
    """Client of the answering service: what each ReportValue answers, and when it arrived."""

    def __init__(self):
        super().__init__()
        self.got = queue.Queue()

    def ReportValue(self, KeyId, Value, IsRemoved):
        self.got.put((KeyId, Value.Name, time.monotonic()))


class Waiter(vp.M_Device_IService):
    """CmdSetValue(Id, ...) sends RequestValue(Id) to the answering service, then
    waits for its answer in the way self.how names, on the delivery thread."""

    def __init__(self, sender, answers):
        super().__init__()
        self.sender, self.answers = sender, answers
        self.how = None
        self.outcome = queue.Queue()

    def CmdSetValue(self, Id, Value):
        self.sender.RequestValue(Id)
        if self.how == "blocks":
            got = self.answers.got.get(timeout=10)
        else:
            end = time.monotonic() + PAUSE
            if self.how == "sleeps":
                time.sleep(PAUSE)
            else:  # spins, keeping the interpreter lock but for its switches
                while time.monotonic() < end:
                    pass
            got = self.answers.got.get(timeout=10)
            # The request left while the handler was still waiting.
            got = got + (got[2] < end,)
        self.outcome.put(got)


@pytest.fixture(params=["one process", "two processes"])
def answering(request, vp, domain, start_peer):
    """The name of a running peer.Service: in this process or in a peer process."""
    if request.param == "two processes":
        start_peer("peer.py", NAME)
        yield NAME
        return
    service = peer.Service()
    service.endpoint = vp.M_Device_Service.create(domain, NAME, service)
    yield NAME
    service.endpoint.invalidate()


@pytest.mark.parametrize("how", ["blocks", "sleeps", "spins"])
def test_handler_that_sends_then_waits_gets_the_answer(vp, domain, answering, how):
    answers = Answers()
    to_service = vp.M_Device_Client.create(domain, answering, answers)
    to_service.waitUntilConnected()
    waiter = Waiter(to_service.send(), answers)
    waiter.how = how
    trigger_service = vp.M_Device_Service.create(domain, TRIGGER, waiter)
    trigger = vp.M_Device_Client.create(domain, TRIGGER, Answers())
    trigger.waitUntilConnected()

    for i in range(2):
        trigger.send().CmdSetValue(f"{how}{i}", peer.prop())
        got = waiter.outcome.get(timeout=30)
        assert got[:2] == ("RequestValue", f"{how}{i}")
        if how != "blocks":
            assert got[3], "the request was held back until the handler returned"
    for ep in (trigger, trigger_service, to_service):
        ep.invalidate()


class Counter(vp.M_Device_IClient):
    def __init__(self):
        super().__init__()
        self.count = 0

    def ReportDeviceStatus(self, Status, IsRemoved):
        self.count += 1


@pytest.mark.parametrize("where", ["one process", "two processes"])
def test_a_handler_sending_100000_reports_gets_every_one_through(vp, domain, start_peer, where):
    # Far more than the window of calls a receiver may be behind (4096 + 65536
    # by default): the handler's sends wait for the client to take, inside the call.
    name, n = "batched-flood", 100000
    if where == "two processes":
        start_peer("flood_peer.py", name)
    else:
        flooder = flood_peer.Flooder()
        flooder.endpoint = vp.M_Device_Service.create(domain, name, flooder)
    counter = Counter()
    client = vp.M_Device_Client.create(domain, name, counter)
    client.waitUntilConnected()
    client.send().CmdSetValue("flood", vp.M_Common_PropertyType("flood", "", [], [n], 0))
    assert wait_for(lambda: counter.count >= n, timeout=60), counter.count
    time.sleep(0.5)
    assert counter.count == n
    client.invalidate()
    if where == "one process":
        flooder.endpoint.invalidate()


def test_sends_of_other_threads_arrive_complete_and_in_order(vp, domain, answering):
    # Two threads at once, besides the delivery threads answering them.
    answers = Answers()
    client = vp.M_Device_Client.create(domain, answering, answers)
    client.waitUntilConnected()
    sender, n = client.send(), 3000

    def burst(tag):
        for i in range(n):
            sender.RequestValue(f"{tag}{i}")

    threads = [threading.Thread(target=burst, args=(tag,)) for tag in "ab"]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    got = [answers.got.get(timeout=30)[1] for _ in range(2 * n)]
    for tag in "ab":
        assert [g for g in got if g.startswith(tag)] == [f"{tag}{i}" for i in range(n)]
    assert answers.got.empty()
    client.invalidate()


ANNOUNCER = """
import sys
import vantrelpython as vp

domain = int(sys.argv[1])
first = vp.M_Device_Client.create(domain, "batched-first", vp.M_Device_IClient())
# Writers made from here on batch, the middleware's of a session made now too.
later = vp.quarnix_actors_Session(domain)
client = vp.M_Device_Client.create(later, "batched-client", vp.M_Device_IClient())
print("ready", flush=True)
endpoints = {}
for line in sys.stdin:
    word, name = line.split()
    if word == "open":
        endpoints[name] = vp.M_Device_Service.create(later, name, vp.M_Device_IService())
    elif word == "name":
        client.setName(name)
    else:
        endpoints.pop(name).invalidate()
    print("done", flush=True)
"""


def test_announcements_of_a_batching_process_reach_the_finds(vp, domain, tmp_path):
    script = tmp_path / "announcer.py"
    script.write_text(ANNOUNCER)
    proc, _ = peers.start([sys.executable, str(script), str(domain)])
    session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
    try:
        def do(word, name):
            proc.stdin.write(f"{word} {name}\n")
            proc.stdin.flush()
            assert proc.stdout.readline() == "done\n"

        def services():
            return sorted(i.config.serviceName for i in session.findServices("M_Device") if i.processId == proc.pid)

        do("open", "s1")
        do("open", "s2")
        assert wait_for(lambda: services() == ["s1", "s2"]), services()
        do("name", "renamed")
        assert wait_for(lambda: sorted(i.clientName for i in session.findClients("M_Device")
                                       if i.processId == proc.pid) == ["", "renamed"])
        # Withdrawn while the process lives: no lease has to end first.
        do("close", "s1")
        assert wait_for(lambda: services() == ["s2"]), services()
    finally:
        code, err = peers.finish(proc)
    assert code == 0, err
