"""Endpoints under churn and overload: services, clients and monitors made,
invalidated (also from inside a handler) and deleted at random while calls and
bursts flow, handler objects dropped, finds made; in one process and across
two with the peer killed by -9. The interpreter stays alive and every call
that was sent without error is accounted for (churn_program.py)."""
import os
import re
import select
import signal
import subprocess
import sys
import textwrap
import time

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.path.join(HERE, "churn_program.py")
# Small transport limits, so that the bursts run into the bounded send wait.
OVERLOAD = {"VANTREL_READER_DEPTH": "64", "VANTREL_QUEUE_CALLS": "256", "VANTREL_SEND_TIMEOUT_MS": "200",
            "QUARNIX_PARTICIPANT_LEASE_MS": "1000"}
GONE = re.compile(r"\(([^)]*)\): dropped a call of \w+: the handler object is gone")


def quiet(err):
    """The log without Cyclone's back-pressure warnings."""
    return "\n".join(l for l in err.splitlines() if "could not deliver data on time" not in l)[-3000:]


def check_log(err):
    assert "Traceback" not in err and "terminate" not in err, quiet(err)
    # Only handlers dropped while their endpoint lived are reported gone.
    assert {m.group(1) for m in GONE.finditer(err)} <= {"service 'churn-drop'"}, quiet(err)


def wait_line(proc, line, timeout):
    if not select.select([proc.stdout], [], [], timeout)[0]:
        return False
    return proc.stdout.readline() == line + "\n"


def run(domain, seed, steps, seconds, env):
    return subprocess.run([sys.executable, PROGRAM, str(domain), str(seed), str(steps), str(seconds)],
                          capture_output=True, text=True, timeout=seconds + 60, env=env)


@pytest.mark.parametrize("seed, overload", [(1, False), (2, True), (3, True)])
def test_churn_in_one_process(domain, seed, overload):
    env = dict(os.environ, **(OVERLOAD if overload else {}))
    proc = run(domain, seed, 300, 15, env)
    assert proc.returncode == 0, quiet(proc.stderr)
    assert proc.stdout.startswith("ok "), proc.stdout
    check_log(proc.stderr)


HELD_UP = textwrap.dedent("""
    import sys, threading, time
    import vantrelpython as vp
    release = threading.Event()
    class Svc(vp.M_Device_IService):
        def CmdIsDeviceAlive(self):
            release.wait()
    h = Svc()
    svc = vp.M_Device_Service.create(int(sys.argv[1]), "held-up", h)
    ch = vp.M_Device_IClient()
    cli = vp.M_Device_Client.create(int(sys.argv[1]), "held-up", ch)
    cli.waitUntilConnected()
    ticks = 0
    def tick():
        global ticks
        while not release.is_set():
            ticks += 1
            time.sleep(0.001)
    ticker = threading.Thread(target=tick)
    ticker.start()
    proxy = cli.send()
    for sent in range(10000):
        before, t0 = ticks, time.monotonic()
        try:
            proxy.CmdIsDeviceAlive()
        except RuntimeError:
            print(sent, round(time.monotonic() - t0, 3), ticks - before, flush=True)
            break
    release.set()
    ticker.join()
    svc.invalidate()
""")


def test_a_send_waiting_for_room_lets_the_other_threads_run(domain):
    """The handler that would make room needs the interpreter lock: a send
    waits for room without it."""
    env = dict(os.environ, VANTREL_READER_DEPTH="4", VANTREL_QUEUE_CALLS="4", VANTREL_SEND_TIMEOUT_MS="500")
    proc = subprocess.run([sys.executable, "-c", HELD_UP, str(domain)], capture_output=True, text=True,
                          timeout=60, env=env)
    assert proc.returncode == 0, quiet(proc.stderr)
    sent, waited, ticks = proc.stdout.split()
    assert 0.45 <= float(waited) < 5 and int(sent) >= 8, proc.stdout
    # About one tick a millisecond; none while the lock was held.
    assert int(ticks) >= 50, proc.stdout


FULL_READER = textwrap.dedent("""
    import sys, threading
    import vantrelpython as vp
    release = threading.Event()
    got = []
    class Fast(vp.M_Device_IService):
        def CmdSetValue(self, Id, Value):
            got.append(Id)
    class HeldUp(vp.M_Device_IService):
        def CmdSetValue(self, Id, Value):
            release.wait()
    fast, held = Fast(), HeldUp()
    eps = [vp.M_Device_Service.create(int(sys.argv[1]), "full-reader", h) for h in (fast, held)]
    print("ready", flush=True)
    sys.stdin.readline()
    release.set()
    sys.stdin.readline()
    print(" ".join(got), flush=True)
""")


def test_calls_offered_again_to_the_readers_of_another_process_arrive_once(vp, domain):
    """While one reader of a process is full, DDS offers each new sample
    again and again to the readers of that process; the others take it once."""
    # A queue of 2: the held-up service's queue is full while the calls come; its
    # window (30 + 2) holds them all, so no send waits for it.
    env = dict(os.environ, VANTREL_READER_DEPTH="30", VANTREL_QUEUE_CALLS="2")
    peer = subprocess.Popen([sys.executable, "-c", FULL_READER, str(domain)], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    try:
        assert wait_line(peer, "ready", 30), peer.stderr.read() if peer.poll() is not None else ""
        handler = vp.M_Device_IClient()
        cli = vp.M_Device_Client.create(domain, "full-reader", handler)
        cli.waitUntilConnected()
        time.sleep(0.5)  # both services matched
        for i in range(20):
            cli.send().CmdSetValue(str(i), vp.M_Common_PropertyType())
        time.sleep(0.5)  # the held-up reader is full meanwhile
        peer.stdin.write("release\n")
        peer.stdin.flush()
        time.sleep(1)
        out, err = peer.communicate("end\n", timeout=30)
    finally:
        if peer.poll() is None:
            peer.kill()
        peer.wait()
    assert peer.returncode == 0, quiet(err)
    assert out.split() == [str(i) for i in range(20)]


def test_churn_across_two_processes_with_the_peer_killed(domain):
    env = dict(os.environ, **OVERLOAD)
    peer = subprocess.Popen([sys.executable, PROGRAM, str(domain), "11", "0", "60", "peer"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    try:
        assert wait_line(peer, "ready", 30), peer.stderr.read() if peer.poll() is not None else ""
        main = subprocess.Popen([sys.executable, PROGRAM, str(domain), "12", "400", "15"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
        time.sleep(4)
        peer.send_signal(signal.SIGKILL)
        out, err = main.communicate(timeout=90)
    finally:
        if peer.poll() is None:
            peer.kill()
        peer.wait()
    assert main.returncode == 0, quiet(err)
    assert out.startswith("ok "), out
    check_log(err)
