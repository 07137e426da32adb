"""A peer that speaks for another: a raw DDS participant (the hostile peer)
writes calls claiming a real endpoint's actor id, announcements or
withdrawals of a real endpoint's actor, and a service's greeting. Each is
dropped with one log line naming the forgery (a flood of forged calls with one
line and a count), and the real endpoints go on as before: their calls and
reports arrive, the finds list them as they announced themselves, and a new
client connects; a forged greeting connects no client. A flood of
announcements leaves a waiting client idle."""
import os
import re
import sys
import threading
import time

import pytest

import peers
from peers import finish

DEVICE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "device")
sys.path.insert(0, DEVICE)

import peer  # noqa: E402

NAME = "forgery-target"
REQUEST_VALUE = 8
LAST = 2**64 - 1
WAITER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "waiting_program.py")


class Answers(peer.vp.M_Device_IClient):
    """The client's handler: the Ids of the ReportValue answers."""

    def __init__(self):
        super().__init__()
        self.got = []
        self.cv = threading.Condition()

    def ReportValue(self, KeyId, Value, IsRemoved):
        with self.cv:
            self.got.append(Value.Name)
            self.cv.notify_all()

    def wait(self, n, timeout=20.0):
        with self.cv:
            self.cv.wait_for(lambda: len(self.got) >= n, timeout)
            return list(self.got)


def connects(vp, domain, timeout=10.0):
    """A new client of NAME returns from waitUntilConnected() within timeout."""
    client = vp.M_Device_Client.create(domain, NAME, Answers())
    t = threading.Thread(target=client.waitUntilConnected)
    t.start()
    t.join(timeout)
    ok = not t.is_alive()
    client.invalidate()   # ends a wait still going (RuntimeError in that thread)
    t.join()
    return ok


class Pair:
    """The real service (another process) and client (this one), and the checks
    that they go on as before."""

    def __init__(self, vp, domain, start_peer):
        self.vp, self.domain = vp, domain
        self.service, self.service_id = start_peer(os.path.join(DEVICE, "peer.py"), NAME)
        self.answers = Answers()
        self.client = vp.M_Device_Client.create(domain, NAME, self.answers)
        self.client.waitUntilConnected()
        self.client_id = self.client.actorInfo().actorId
        self.sent = 0

    def exchange(self, n=5):
        """n requests of the client, each answered by a report of the service."""
        expected = [f"after {self.sent + i}" for i in range(n)]
        for text in expected:
            self.client.send().RequestValue(text)
        self.sent += n
        assert self.answers.wait(self.sent)[-n:] == expected

    def all_well(self):
        self.exchange()
        session = self.vp.quarnix_actors_SessionFactory.instance().getSession(self.domain)
        listed = [(a.actorId, a.config.serviceName, a.procName) for a in session.findServices("M_Device")
                  if a.actorId == self.service_id]
        assert listed == [(self.service_id, NAME, os.path.basename(sys.executable))], listed
        assert [a.clientName for a in session.findActorInfo(self.client_id)] == [""]
        assert connects(self.vp, self.domain)

    def end(self):
        self.client.invalidate()
        code, err = finish(self.service)
        assert code == 0, err
        return err


def start_hostile(domain):
    proc = peers.start([peers.HOSTILE_PEER, str(domain), "M_Device", NAME])[0]
    return proc, command(proc, "id")


def command(hostile, line):
    hostile.stdin.write(line + "\n")
    hostile.stdin.flush()
    return hostile.stdout.readline().strip()


def forged_call(topic, target="-", service=NAME, op=REQUEST_VALUE):
    def send(hostile, pair):
        sender = pair.client_id if topic == "toService" else pair.service_id
        assert command(hostile, f"call {topic} {sender} {target} {LAST} {service} {op} 00000000") == "sent"
        return sender
    return send


@pytest.mark.parametrize("topic, forge", [
    ("toService", forged_call("toService")),
    ("toService", forged_call("toService", target="nobody")),
    ("toService", forged_call("toService", service="elsewhere")),
    ("toService", forged_call("toService", op=99)),
    ("toClient", forged_call("toClient")),
    ("toClient", forged_call("toClient", target="nobody")),
], ids=["command", "command to nobody", "command of another name", "unknown command",
        "report", "report to nobody"])
def test_a_call_claiming_another_sender_is_dropped(vp, domain, start_peer, topic, forge):
    with peers.StderrLog() as log:
        pair = Pair(vp, domain, start_peer)
        hostile, hostile_id = start_hostile(domain)
        try:
            pair.exchange()
            claimed = forge(hostile, pair)
            pair.all_well()
        finally:
            assert finish(hostile)[0] == 0
        pair.all_well()
        err = pair.end()
        here = log.text()
    # Logged once, by the endpoint it was written to, naming both actors.
    line = f"dropped a call from actor '{claimed}' written by actor '{hostile_id}'"
    assert (err.count(line), here.count(line)) == ((1, 0) if topic == "toService" else (0, 1)), (err, here)


@pytest.mark.parametrize("forgery, line", [
    ("dispose {svc}", "ignored a withdrawal of actor '{svc}'"),
    ("announce {svc} M_Device service renamed", "ignored an announcement of actor '{svc}'"),
    ("announce {svc} M_Device client " + NAME, "ignored an announcement of actor '{svc}'"),
    ("dispose {cli}", "ignored a withdrawal of actor '{cli}'"),
], ids=["service withdrawn", "service renamed", "service turned client", "client withdrawn"])
def test_an_announcement_of_another_actor_is_ignored(vp, domain, start_peer, forgery, line):
    with peers.StderrLog() as log:
        pair = Pair(vp, domain, start_peer)
        hostile, _ = start_hostile(domain)
        try:
            assert command(hostile, "readers 2") == "sent"
            ids = {"svc": pair.service_id, "cli": pair.client_id}
            assert command(hostile, forgery.format(**ids)) == "sent"
            time.sleep(0.2)
            pair.all_well()
        finally:
            assert finish(hostile)[0] == 0
        time.sleep(0.5)   # its leaving is seen everywhere
        pair.all_well()
        err = pair.end()
        here = log.text()
    # Once in each process that has a session.
    line = "WARNING quarnix: " + line.format(**ids)
    assert (err.count(line), here.count(line)) == (1, 1), (err, here)


def test_a_flood_of_forged_calls_is_logged_in_a_few_lines(vp, domain, start_peer):
    with peers.StderrLog() as log:
        pair = Pair(vp, domain, start_peer)
        hostile, hostile_id = start_hostile(domain)
        try:
            sent = command(hostile, f"calls 20000 toClient {pair.service_id} - {NAME} {REQUEST_VALUE} 00000000")
            assert sent == "sent"
            pair.all_well()
        finally:
            assert finish(hostile)[0] == 0
        # The count follows once the writer is gone.
        counted = f"more calls written by actor '{hostile_id}' for another sender"
        assert peers.wait_for(lambda: counted in log.text())
        pair.all_well()
        pair.end()
        lines = [l for l in log.text().splitlines() if hostile_id in l]
    assert 2 <= len(lines) <= 4, lines
    assert f"dropped a call from actor '{pair.service_id}' written by actor '{hostile_id}'" in lines[0], lines
    assert sum(int(re.search(r"dropped (\d+) more calls", l).group(1)) for l in lines[1:]) == 19999, lines


def test_a_flood_of_bad_calls_in_a_peers_own_name_is_logged_in_a_few_lines(vp, domain, start_peer):
    # Reports of an operation no client has, from the hostile peer as itself.
    with peers.StderrLog() as log:
        pair = Pair(vp, domain, start_peer)
        hostile, hostile_id = start_hostile(domain)
        try:
            assert command(hostile, f"calls 20000 toClient {hostile_id} - {NAME} 99") == "sent"
            pair.all_well()
        finally:
            assert finish(hostile)[0] == 0
        pair.end()
        lines = [l for l in log.text().splitlines() if hostile_id in l]
    # One line each for the first 16, then a count at most every 10 s.
    assert 16 <= len(lines) <= 18, lines
    assert all("dropped a call of unknown operation 99" in l for l in lines[:16]), lines


GREETED = "greeted-service"


@pytest.mark.parametrize("service", ["killed", "write-only"])
def test_a_forged_greeting_connects_no_write_only_client(vp, domain, service):
    # The hostile peer's count writer carries the service's id and greets the
    # client as that service would; with a live write-only service it also
    # opens a reader of the client's calls claiming the service's id.
    session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
    with peers.StderrLog() as log:
        live = None
        if service == "killed":
            proc, words = peers.start([sys.executable, os.path.join(DEVICE, "peer.py"), str(domain), GREETED],
                                      env={"QUARNIX_PARTICIPANT_LEASE_MS": "20000"})
            service_id = words[0]
            assert peers.wait_for(lambda: [a for a in session.findServices("M_Device") if a.actorId == service_id])
            proc.kill()
            proc.wait()
        else:
            live = vp.M_Device_Service.createWriteOnly(domain, GREETED)
            service_id = live.actorInfo().actorId
        client = vp.M_Device_Client.createWriteOnly(session, GREETED)

        def wait():
            try:
                client.waitUntilConnected()
            except RuntimeError:   # invalidated while it waits
                pass
        waited = threading.Thread(target=wait)
        hostile = peers.start([peers.HOSTILE_PEER, "taken", str(domain), "M_Device", GREETED, "toService",
                               service_id])[0]
        try:
            if live is not None:
                assert command(hostile, "reader") == "sent"
            assert command(hostile, f"{service_id} {client.actorInfo().actorId} 0") == "sent"
            # Still listed: only the greeting could connect the client.
            assert [a.actorId for a in session.findServices("M_Device") if a.actorId == service_id] == [service_id]
            waited.start()
            waited.join(1.5)
            assert waited.is_alive(), "the forged greeting connected the client"
        finally:
            client.invalidate()   # ends the wait
            if waited.ident is not None:
                waited.join()
            assert finish(hostile)[0] == 0
            if live is not None:
                live.invalidate()
        text = log.text()
    assert text.count(f"dropped a greeting naming receiver '{service_id}' from a writer that is not that "
                      f"receiver's") == 1, text


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


@pytest.mark.parametrize("prefix", ["own", "0123456789abcdef0123456789abcdef"],
                         ids=["its own actors", "actors of another participant"])
def test_a_flood_of_announcements_leaves_a_waiting_client_idle(vp, domain, prefix):
    # The hostile peer writes to a service of this process; the client of the
    # other process waits for a service nobody serves.
    handler = vp.M_Device_IService()
    service = vp.M_Device_Service.create(domain, "flood-target", handler)
    waiter = peers.start([sys.executable, WAITER, str(domain), "nobody-serves-this"])[0]
    hostile = peers.start([peers.HOSTILE_PEER, str(domain), "M_Device", "flood-target"])[0]
    try:
        if prefix == "own":
            prefix = command(hostile, "id").rsplit("-", 1)[0]
        assert command(hostile, "readers 2") == "sent"
        assert command(hostile, f"flood 20000 {prefix} M_Flood") == "sent"
        time.sleep(1.0)   # taken in by every reader
        before, start = cpu_seconds(waiter.pid), time.monotonic()
        time.sleep(2.0)
        used = (cpu_seconds(waiter.pid) - before) / (time.monotonic() - start)
    finally:
        assert finish(hostile)[0] == 0
        waiter.kill()
        waiter.wait()
        service.invalidate()
    assert used < 0.1, f"the waiting client used {used:.0%} of a core"
