"""A hostile peer writes counts of taken calls (vantrel_wire::Taken) for a real
receiver and sender: the sender believes none of them, logs the forgery once
per writer, and still holds a burst to the receiver's window; a flood of
counts for new receivers costs it bounded memory."""
import os
import sys
import threading
import time

import pytest

import peers

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.path.join(HERE, "stall_program.py")
WINDOW_32 = {"VANTREL_READER_DEPTH": "16", "VANTREL_QUEUE_CALLS": "16"}
BURST = 300


def rss_kib():
    with open("/proc/self/status") as f:
        return next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))


class Answers:
    """A client of the slow service whose handler counts its answers."""

    def __init__(self, vp, domain, name):
        self.count = 0
        outer = self

        class Handler(vp.M_Device_IClient):
            def ReportValue(self, KeyId, Value, IsRemoved):
                outer.count += 1

        self.handler = Handler()
        self.endpoint = vp.M_Device_Client.create(domain, name, self.handler)
        self.endpoint.waitUntilConnected()

    def burst(self):
        """Sends BURST commands; how many of them were not yet answered when the last send returned."""
        sender, base = self.endpoint.send(), self.count
        for _ in range(BURST):
            sender.CmdIsDeviceAlive()
        return BURST - (self.count - base)


def hostile_taken(domain, name, user_data):
    return peers.start([peers.HOSTILE_PEER, "taken", str(domain), "M_Device", name, "toService", user_data])[0]


def forge(hostile, line):
    hostile.stdin.write(line + "\n")
    hostile.stdin.flush()
    assert hostile.stdout.readline() == "sent\n"


@pytest.fixture
def slow_service(domain, request):
    """A service with a window of 32 calls that answers each command after 5 ms."""
    name = f"taken-{abs(hash(request.node.name)) % 10**6}"
    proc, words = peers.start([sys.executable, PROGRAM, str(domain), name, "service", "5"], env=WINDOW_32)
    yield name, words[0]
    peers.finish_all([proc])


@pytest.mark.parametrize("user_data", ["service", "hostile"], ids=["receiver id", "another id"])
def test_a_forged_count_of_taken_calls_changes_nothing(vp, domain, slow_service, user_data):
    name, service_id = slow_service
    client = Answers(vp, domain, name)
    hostile = hostile_taken(domain, name, service_id if user_data == "service" else user_data)
    try:
        client_id = client.endpoint.actorInfo().actorId
        with peers.StderrLog() as log:
            forge(hostile, f"{service_id} {client_id} {2**64 - 1}")
            forge(hostile, f"{service_id} {client_id} 100")
            time.sleep(0.5)
            # Held to the window as before: at most a window and a queue ahead, not the whole burst.
            assert client.burst() <= 32 + 16 + 8
            text = log.text()
        assert text.count(f"dropped a count of taken calls naming receiver '{service_id}' from a writer that "
                          f"is not that receiver's") == 1, text
    finally:
        peers.finish_all([hostile])
        client.endpoint.invalidate()


def test_a_flood_of_counts_for_new_receivers_costs_bounded_memory(vp, domain, slow_service):
    name, service_id = slow_service
    client = Answers(vp, domain, name)
    hostile = hostile_taken(domain, name, "hostile")
    try:
        client_id = client.endpoint.actorInfo().actorId
        before = rss_kib()
        forge(hostile, f"flood 200000 {client_id} {2**64 - 1}")
        time.sleep(2)
        grown = rss_kib() - before
        if not peers.SANITIZED:
            assert grown < 40 * 1024, f"{grown} KiB"
        assert client.burst() <= 32 + 16 + 8
    finally:
        peers.finish_all([hostile])
        client.endpoint.invalidate()
