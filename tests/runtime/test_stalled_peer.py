"""Flow control with peers that stop: a stopped client costs a service and its
other clients nothing while it is less than a window behind; a pair of
processes with different windows exchanges calls; the error names the
receiver that holds a send and why. The peers are stall_program.py."""
import os
import re
import select
import signal
import sys
import time

import pytest

import peers

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.path.join(HERE, "stall_program.py")
WINDOW_32 = {"VANTREL_READER_DEPTH": "16", "VANTREL_QUEUE_CALLS": "16"}
# A stopped process stays matched, so that the wait ends by the window rule, not by its lease.
LONG_LEASE = {"QUARNIX_PARTICIPANT_LEASE_MS": "20000"}


def start(domain, name, *args, env=None):
    proc, words = peers.start([sys.executable, PROGRAM, str(domain), name, *args], env=env)
    return proc, words[0]


def count(proc, expected):
    """The client's count of "r-" reports once it is `expected` (or after 20 s)."""
    os.kill(proc.pid, signal.SIGCONT)
    proc.stdin.write(f"expect {expected}\n")
    proc.stdin.flush()
    return int(proc.stdout.readline().split()[1])


def finish_all(procs):
    for proc in procs:
        if proc.poll() is None:
            os.kill(proc.pid, signal.SIGCONT)
    peers.finish_all(procs)


def connect_clients(vp, svc, clients):
    """Reports until every client has had one, so that the service's writer matches them all."""
    sender = svc.send()
    for proc in clients:
        for _ in range(400):
            sender.ReportValue("probe", vp.M_Common_PropertyType(), False)
            if select.select([proc.stdout], [], [], 0.05)[0]:
                assert proc.stdout.readline() == "got\n"
                break
        else:
            raise AssertionError("a client got no report")


PROP_ARGS = ("k", "", [], [1], 0)


@pytest.mark.parametrize("client_env, reports, waits", [
    ({}, 5000, False),               # far less than a window: no send waits
    (WINDOW_32, 300, True),          # many windows: one send waits for the stopped client, once
])
def test_a_stopped_client_holds_back_neither_the_service_nor_the_other_client(vp, domain, client_env, reports,
                                                                             waits):
    name = f"stall-{reports}"
    svc = vp.M_Device_Service.create(domain, name, vp.M_Device_IService())
    env = dict(client_env, **LONG_LEASE)
    stopped, stopped_id = start(domain, name, "client", env=env)
    healthy, _ = start(domain, name, "client", env=env)
    try:
        connect_clients(vp, svc, [stopped, healthy])
        os.kill(stopped.pid, signal.SIGSTOP)
        sender, prop = svc.send(), vp.M_Common_PropertyType(*PROP_ARGS)
        with peers.StderrLog() as log:
            started = time.monotonic()
            for i in range(reports):
                sender.ReportValue(f"r-{i}", prop, False)  # none fails
            took = time.monotonic() - started
            text = log.text()
        left_behind = [l for l in text.splitlines() if stopped_id in l]
        if waits:
            assert len(left_behind) == 1, text
            assert re.search(r"receiver '%s' has taken calls only up to \d+, and call \d+ is more than its window "
                             r"of 32 calls ahead; it acknowledged nothing within 2000 ms \(stopped, gone or cut "
                             r"off\); the calls go on to the other receivers without it until it is back within "
                             r"its window" % re.escape(stopped_id), left_behind[0]), left_behind[0]
            assert took < 10, took
        else:
            assert left_behind == [], text
            assert took < 1.5, took  # no send waited for the stopped client
        assert count(healthy, reports) == reports
        if not waits:
            # Within the window nothing is lost for the stopped client either.
            assert count(stopped, reports) == reports
    finally:
        finish_all([stopped, healthy])
        svc.invalidate()


@pytest.mark.parametrize("client_env, service_env", [(WINDOW_32, {}), ({}, WINDOW_32)],
                         ids=["small client", "small service"])
def test_endpoints_of_different_windows_exchange_calls(domain, client_env, service_env):
    name = "windows"
    service, _ = start(domain, name, "service", "0", env=service_env)
    client, _ = start(domain, name, "exchange", "300", env=client_env)
    try:
        assert client.stdout.readline() == "ok\n"
    finally:
        peers.finish_all([client, service])


@pytest.mark.parametrize("mode, why", [
    ("stop", "it acknowledged nothing within 2000 ms (stopped, gone or cut off)"),
    ("block", "it is alive but took too few calls within 2000 ms"),
])
def test_the_error_names_the_receiver_that_holds_a_send_and_why(vp, domain, mode, why):
    name = f"holds-{mode}"
    svc = vp.M_Device_Service.create(domain, name, vp.M_Device_IService())
    client, client_id = start(domain, name, "client", *(["block"] if mode == "block" else []),
                              env=dict(WINDOW_32, **LONG_LEASE))
    try:
        connect_clients(vp, svc, [client])
        if mode == "stop":
            os.kill(client.pid, signal.SIGSTOP)
        sender, prop = svc.send(), vp.M_Common_PropertyType(*PROP_ARGS)
        with pytest.raises(RuntimeError) as failed:
            for i in range(200):
                sender.ReportValue(f"r-{i}", prop, False)
        assert re.fullmatch(
            r"vantrel: M_Device::IClient \(service '%s'\): operation \d+ not sent: receiver '%s' has taken calls "
            r"only up to \d+, and call (\d+) is more than its window of 32 calls ahead; %s"
            % (name, re.escape(client_id), re.escape(why)), str(failed.value)), str(failed.value)
        # It failed at the window, not before (the probes count as far as they were said).
        assert i >= 32 - 8
    finally:
        finish_all([client])
        svc.invalidate()


def last(proc):
    """The stopped-or-not client's last "r-" report and its count, at once."""
    proc.stdin.write("last\n")
    proc.stdin.flush()
    _, k, n = proc.stdout.readline().split()
    return int(k), int(n)


def test_a_client_stopped_past_its_lease_says_how_many_calls_it_lost(vp, domain):
    # DDS drops the stopped client 0.5 s into the stop; what the service sends
    # from then until it has found the client again never reaches it.
    name = "stall-lease"
    svc = vp.M_Device_Service.create(domain, name, vp.M_Device_IService())
    service_id = svc.actorInfo().actorId
    env = {"QUARNIX_PARTICIPANT_LEASE_MS": "500"}
    stopped, stopped_id = start(domain, name, "client", env=env)
    healthy, _ = start(domain, name, "client", env=env)
    sender, prop = svc.send(), vp.M_Common_PropertyType(*PROP_ARGS)
    sent = 0

    def send(n):
        nonlocal sent
        for _ in range(n):
            sender.ReportValue(f"r-{sent}", prop, False)
            sent += 1

    try:
        connect_clients(vp, svc, [stopped, healthy])
        with peers.StderrLog() as log:
            send(300)
            assert peers.wait_for(lambda: last(stopped)[0] == sent - 1)
            os.kill(stopped.pid, signal.SIGSTOP)
            send(1000)            # within the lease: waits in the client's socket
            time.sleep(1.5)
            send(1000)            # past it: no reader of the client's matched
            os.kill(stopped.pid, signal.SIGCONT)
            resumed = sent
            deadline = time.monotonic() + 20
            while last(stopped)[0] < resumed and time.monotonic() < deadline:
                send(10)
                time.sleep(0.01)
            send(100)
            assert peers.wait_for(lambda: last(stopped)[0] == sent - 1), (last(stopped), sent)
            assert count(healthy, sent) == sent
            got = last(stopped)[1]
            here = log.text()
        code, err = peers.finish(stopped)
        assert code == 0, err
    finally:
        finish_all([stopped, healthy])
        svc.invalidate()
    lost = [int(n) for n in re.findall(r"lost (\d+) calls? of actor '%s'" % re.escape(service_id), err)]
    assert sent - got >= 1000 and sum(lost) == sent - got and len(lost) == 1, (sent, got, err)
    # The service says once that it lost the client, with calls it had not taken.
    lines = [l for l in here.splitlines() if f"lost receiver '{stopped_id}'" in l]
    assert len(lines) == 1, here
    assert "DDS dropped it at the end of its lease" in lines[0], lines[0]
