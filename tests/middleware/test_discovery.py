"""Discovery across processes: an actor announced in one process is found in
another, and disappears when its process ends or dies."""
import os
import signal
import subprocess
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
