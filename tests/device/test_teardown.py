"""What an endpoint sent before its end reaches the peers in another process,
whether the end is invalidate(), delete_ or dropping the last reference; the
end waits for the peers a bounded time only."""
import os
import signal
import sys
import threading
import time

import pytest

import peers

NAME = "burst"
BURST = 20000
HOWS = ["invalidate", "delete", "drop"]
PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "burst_peer.py")


def start(domain, role):
    proc, _ = peers.start([sys.executable, PEER, str(domain), NAME, role])
    return proc


def ask(proc, line):
    proc.stdin.write(line + "\n")
    proc.stdin.flush()
    return proc.stdout.readline().split()


def end(vp, endpoint, how):
    if how == "invalidate":
        endpoint.invalidate()
    elif how == "delete":
        vp._vantrelpython.delete_M_Device_Client(endpoint)


@pytest.mark.parametrize("how", HOWS)
def test_reports_sent_before_the_service_ends_all_arrive(vp, domain, how):
    class Counter(vp.M_Device_IClient):
        count = 0

        def ReportDeviceStatus(self, Status, IsRemoved):
            self.count += 1

    proc = start(domain, "sender")
    try:
        counter = Counter()
        client = vp.M_Device_Client.create(domain, NAME, counter)
        client.waitUntilConnected()
        assert ask(proc, f"{BURST} {how}")[0] == "ended"
        assert peers.wait_for(lambda: counter.count >= BURST, timeout=30)
        time.sleep(0.2)
        assert counter.count == BURST
        client.invalidate()
    finally:
        code, err = peers.finish(proc)
    assert code == 0, err


@pytest.mark.parametrize("how", HOWS)
def test_commands_sent_before_the_client_ends_all_arrive(vp, domain, how):
    proc = start(domain, "counter")
    try:
        client = vp.M_Device_Client.createWriteOnly(domain, NAME)
        client.waitUntilConnected()
        sender = client.send()
        for _ in range(BURST):
            sender.CmdEnableDevice(True)
        del sender
        end(vp, client, how)
        del client
        assert ask(proc, str(BURST)) == [str(BURST)]
    finally:
        code, err = peers.finish(proc)
    assert code == 0, err


def test_the_end_waits_a_bounded_time_for_a_peer_that_does_not_answer(vp, domain):
    proc = start(domain, "counter")
    try:
        client = vp.M_Device_Client.createWriteOnly(domain, NAME)
        client.waitUntilConnected()
        proc.send_signal(signal.SIGSTOP)
        try:
            for _ in range(100):
                client.send().CmdEnableDevice(True)
            start_end = time.monotonic()
            ended = threading.Thread(target=client.invalidate)
            ended.start()
            ended.join(10)
            took = time.monotonic() - start_end
        finally:
            proc.send_signal(signal.SIGCONT)
        assert not ended.is_alive() and 0.5 < took < 5, took
    finally:
        code, err = peers.finish(proc)
    assert code == 0, err
