"""Discovery across processes: an actor announced in one process is found in
another, and disappears when its process ends or dies."""
import os
import signal
import subprocess
import sys
import time

import pytest

import peers
from peers import wait_for

ANNOUNCE = os.path.join(peers.BUILD, "platform", "quarnix_announce")


@pytest.fixture
def announce(domain):
    procs = []

    def start(module, is_service, service_name, client_name=None):
        args = [ANNOUNCE, str(domain), module, "1" if is_service else "0", service_name]
        if client_name is not None:
            args.append(client_name)
        proc = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        procs.append(proc)
        line = proc.stdout.readline().split()
        assert line and line[0] == "ready", line
        return proc, line[1]

    yield start
    for proc in procs:
        if proc.poll() is None:
            proc.kill()
        proc.wait(timeout=10)


def test_service_found_from_another_process_until_it_ends(vp, domain, announce):
    session = vp.quarnix_actors_Session(domain)
    proc, actor_id = announce("M_Device", True, "dev1")
    found = wait_for(lambda: session.findServices("M_Device"))
    assert [i.actorId for i in found] == [actor_id]
    info = found[0]
    assert (info.config.module, info.config.isService, info.config.domain,
            info.config.serviceName, info.processId) == ("M_Device", True, domain, "dev1", proc.pid)
    assert session.findClients("M_Device") == ()
    assert [i.actorId for i in session.findActorInfo(actor_id)] == [actor_id]
    # The finds hand out copies.
    info.actorId = "changed"
    assert session.findServices("M_Device")[0].actorId == actor_id

    proc.send_signal(signal.SIGTERM)
    proc.wait(timeout=10)
    assert wait_for(lambda: not session.findServices("M_Device"))


def test_clients_filtered_by_service_name(vp, domain, announce):
    monitor = vp.quarnix_actors_MonitorSession(domain)
    _, a = announce("M_Camera", False, "cam1", "gui")
    _, b = announce("M_Camera", False, "cam2")
    assert wait_for(lambda: len(monitor.findClients("M_Camera")) == 2)
    assert [i.actorId for i in monitor.findClients("cam1", "M_Camera")] == [a]
    assert monitor.findClients("cam1", "M_Camera")[0].clientName == "gui"
    assert [i.actorId for i in monitor.findClients("cam2", "M_Camera")] == [b]
    assert monitor.findServices("M_Camera") == ()


def test_killed_process_drops_out_after_its_lease(vp, domain, announce):
    session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
    proc, _ = announce("M_Mount", True, "mount")
    assert wait_for(lambda: session.findServices("M_Mount"))
    proc.kill()
    proc.wait(timeout=10)
    start = time.monotonic()
    assert wait_for(lambda: not session.findServices("M_Mount"), timeout=15)
    assert time.monotonic() - start < 10


# A service in a process of its own, ended in each way; the end is measured
# from the moment the process ends it (its line, or its death).
LISTED = """
import os, signal, sys
import vantrelpython as vp
domain, end = int(sys.argv[1]), sys.argv[2]
handler = vp.M_Device_IService()
service = vp.M_Device_Service.create(domain, "listed", handler)
print("up", flush=True)
sys.stdin.readline()
if end == "invalidate":
    service.invalidate()
    print("ended", flush=True)
    sys.stdin.readline()
elif end == "exception":
    raise KeyError("the end")
elif end == "os._exit":
    os._exit(0)
elif end == "SIGTERM":
    os.kill(os.getpid(), signal.SIGTERM)
"""


@pytest.mark.parametrize("end, lease", [("invalidate", False), ("last line", False), ("exception", False),
                                        ("SIGKILL", True), ("SIGTERM", True), ("os._exit", True)])
def test_how_long_an_ended_actor_stays_listed(vp, domain, end, lease):
    session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
    client = vp.M_Device_Client.create(session, "listed", vp.M_Device_IClient())
    proc = subprocess.Popen([sys.executable, "-c", LISTED, str(domain), end], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=peers.environment())
    try:
        assert proc.stdout.readline() == "up\n"
        assert wait_for(lambda: session.findServices("M_Device"))
        client.waitUntilConnected()
        info, = session.findServices("M_Device")
        # A Python program's name is its interpreter's; its process id tells it apart.
        assert (info.procName, info.processId) == (os.path.basename(sys.executable), proc.pid)
        if end == "SIGKILL":
            proc.kill()
        else:
            proc.stdin.write("\n")
            proc.stdin.flush()
        if end == "invalidate":
            assert proc.stdout.readline() == "ended\n"
        else:
            proc.wait(timeout=20)
        ended = time.monotonic()
        sends = []
        while session.findServices("M_Device") and time.monotonic() - ended < 10:
            started = time.monotonic()
            client.send().CmdIsDeviceAlive()  # to a listed peer that is gone: no error, no wait
            sends.append(time.monotonic() - started)
            time.sleep(0.01)
        listed = time.monotonic() - ended
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait(timeout=20)
        client.invalidate()
    if lease:
        assert 2.5 < listed < 4.5 and len(sends) > 50 and max(sends) < 0.2, (listed, len(sends), max(sends))
    else:
        assert listed < 0.5, listed
