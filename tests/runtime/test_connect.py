"""Connecting, with a real service in another process: what a client sends at
once after waitUntilConnected() reaches the service, and what the service
sends at once back reaches the client, for new clients one after another and
for a service restarted after a SIGKILL (its dead announcement still there);
and the end of a client while another thread waits in waitUntilConnected()."""
import os
import queue
import select
import subprocess
import sys
import textwrap
import time

import pytest

import peers

HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, "connect_peer.py")
NOT_VALID = "vantrel: the M_Device::Client endpoint is not valid (invalidated or destroyed)"


def start_service(domain, name, mode):
    proc, words = peers.start([sys.executable, PEER, str(domain), name, mode])
    return proc, words[0]


def reports_handler(vp):
    class Handler(peers.Recorder, vp.M_Device_IClient):
        def ReportDeviceStatus(self, Status, IsRemoved):
            self.calls.put(("ReportDeviceStatus", None))

        def ReportValue(self, KeyId, Value, IsRemoved):
            self.calls.put(("ReportValue", KeyId))
    return Handler()


@pytest.mark.timeout(400)
@pytest.mark.parametrize("mode, clients", [("answer", 1000), ("first", 200)])
def test_what_the_service_sends_at_once_reaches_each_new_client(vp, raw, domain, mode, clients):
    # "answer": each new client's first command is answered at once; "first":
    # the service reports to each client as soon as its first call came in.
    proc, _ = start_service(domain, f"connect-{mode}", mode)
    lost = []
    try:
        for i in range(clients):
            handler = reports_handler(vp)
            client = vp.M_Device_Client.create(domain, f"connect-{mode}", handler)
            client.waitUntilConnected()
            client.send().CmdIsDeviceAlive()
            me = client.actorInfo().actorId
            want = ("ReportDeviceStatus", None) if mode == "answer" else ("ReportValue", me)
            deadline = time.monotonic() + 2
            while True:
                try:
                    got = handler.calls.get(timeout=max(0.0, deadline - time.monotonic()))
                except queue.Empty:
                    lost.append(i)
                    break
                if got == want:
                    break
            raw.delete_M_Device_Client(client)
    finally:
        code, err = peers.finish(proc)
    assert lost == [], f"{len(lost)} of {clients} lost"
    assert code == 0, err


@pytest.mark.parametrize("factory", ["create", "createWriteOnly"])
def test_the_first_call_reaches_a_service_restarted_after_a_kill(vp, raw, domain, factory):
    name = f"restarted-{factory}"
    session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
    lost = []
    for round_ in range(6):
        proc, _ = start_service(domain, name, "print")
        try:
            if factory == "create":
                client = vp.M_Device_Client.create(session, name, reports_handler(vp))
            else:
                client = vp.M_Device_Client.createWriteOnly(session, name)
            client.waitUntilConnected()
            client.send().CmdSetValue(f"round {round_}", vp.M_Common_PropertyType())
            ready = select.select([proc.stdout], [], [], 3)[0]
            if not ready or proc.stdout.readline() != f"got round {round_}\n":
                lost.append(round_)
            raw.delete_M_Device_Client(client)
        finally:
            proc.kill()
            proc.wait()
    assert lost == []


# A client endpoint whose waitUntilConnected() runs on another thread, with
# no service of its name, ended by each way in turn; prints the rounds that
# did not end within a second.
ENDED_WHILE_WAITING = textwrap.dedent("""
    import sys, threading, time
    import _vantrelpython as raw
    import vantrelpython as vp
    domain, how = int(sys.argv[1]), sys.argv[2]
    slow = []
    for k in range(4):
        client = vp.M_Device_Client.create(domain, f"nobody-{k}", vp.M_Device_IClient())
        got = []
        def wait():
            try:
                client.waitUntilConnected()
                got.append("returned")
            except RuntimeError as e:
                got.append(str(e))
        t = threading.Thread(target=wait)
        t.start()
        time.sleep(0.2)
        t0 = time.monotonic()
        if how == "delete":
            raw.delete_M_Device_Client(client)
        else:
            moved = vp.M_Device_Client(client)
        t.join(5)
        took = time.monotonic() - t0
        if how == "move":
            assert moved.isValid()
            moved.invalidate()
        if took > 1 or got != [sys.argv[3]]:
            slow.append((k, round(took, 2), got))
    print(slow)
""")


@pytest.mark.parametrize("how", ["delete", "move"])
def test_ending_a_client_while_another_thread_waits_to_connect(domain, how):
    proc = subprocess.run([sys.executable, "-c", ENDED_WHILE_WAITING, str(domain), how, NOT_VALID],
                          capture_output=True, text=True, timeout=60)
    assert proc.returncode == 0, proc.stderr[-3000:]
    assert proc.stdout.splitlines()[-1] == "[]", proc.stdout
