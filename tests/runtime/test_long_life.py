"""A long-lived process: endpoints made and ended on a live session leave
nothing behind, the limits of a session say what they are, and a forked child
neither uses nor ends what it inherited from its parent. Each case runs in a
child process with a timeout."""
import os
import re
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import peers

HERE = os.path.dirname(os.path.abspath(__file__))

HEAP = textwrap.dedent("""
    import ctypes, gc
    class _Mallinfo(ctypes.Structure):
        _fields_ = [(n, ctypes.c_size_t) for n in
                    "arena ordblks smblks hblks hblkhd usmblks fsmblks uordblks fordblks keepcost".split()]
    _libc = ctypes.CDLL(None)
    _libc.mallinfo2.restype = _Mallinfo
    def heap():
        gc.collect()
        m = _libc.mallinfo2()
        return m.uordblks + m.hblkhd
""")

CHURN = HEAP + textwrap.dedent("""
    import sys, time
    import vantrelpython as vp
    domain, kind, count = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    factory = vp.quarnix_actors_SessionFactory.instance()
    session, monitors = factory.getSession(domain), factory.getMonitorSession(domain)
    service, client = vp.M_Device_IService(), vp.M_Device_IClient()
    make = {
        "service": lambda: vp.M_Device_Service.create(session, "churn", service),
        "client": lambda: vp.M_Device_Client.create(session, "churn", client),
        "write-only": lambda: vp.M_Device_Client.createWriteOnly(session, "churn"),
        "monitor": lambda: vp.M_Device_Client.createMonitor(monitors, "churn", client),
    }[kind]
    # A live peer of each side, so that the session sees others come and go.
    peers = [vp.M_Device_Service.create(session, "churn", service), vp.M_Device_Client.create(session, "churn", client)]
    def batch(n):
        t0 = time.perf_counter()
        for _ in range(n):
            e = make()
            e.invalidate()
            del e
        return time.perf_counter() - t0
    batch(100)  # the caches of DDS, the allocator and the interpreter
    before, mapped = heap(), _libc.mallinfo2().hblkhd
    times = [batch(10) for _ in range(count // 10)]
    time.sleep(0.5)
    grown = heap() - before
    # The best batch of the second third (once the first hundreds have
    # settled the caches) and of the last third.
    third = len(times) // 3
    print(grown, _libc.mallinfo2().hblkhd - mapped, min(times[third:2 * third]), min(times[2 * third:]), flush=True)
""")


# Cyclone DDS 0.10.2 keeps about 0.5 kB for every reader or writer ever made on
# a domain and about 0.35 kB for every instance key written there, until the
# domain's last participant ends (measured with a bare DDS program); all the
# rest an endpoint holds goes with it. kind: (its readers and writers, the
# keys written for it: its announcement and the greetings it exchanges with a
# peer of the other side). The bound allows half as much again, and 2 MB for
# what DDS holds in flight (its receive buffers grow by 1 MB blocks).
KINDS = {"service": (4, 3), "client": (4, 3), "write-only": (2, 2), "monitor": (2, 1)}


@pytest.mark.parametrize("kind", KINDS)
def test_endpoints_made_and_ended_leave_nothing_behind(domain, kind):
    proc = subprocess.run([sys.executable, "-c", CHURN, str(domain), kind, "3000"], capture_output=True,
                          text=True, timeout=300)
    assert proc.returncode == 0, proc.stderr[-3000:]
    grown, mapped, middle, last = proc.stdout.split()
    entities, keys = KINDS[kind]
    bound = (2 << 20) + 3000 * (750 * entities + 525 * keys)
    assert int(grown) < bound, \
        f"{kind}: the heap grew by {int(grown)} bytes over 3,000 endpoints ({int(mapped)} of them in mapped blocks)"
    # The cost of making one does not grow with those made before.
    assert float(last) < 2 * float(middle) + 0.005, proc.stdout


SERVICE = HEAP + textwrap.dedent("""
    import sys
    import vantrelpython as vp
    class Svc(vp.M_Device_IService):
        def CmdIsDeviceAlive(self):
            self.ep.send().ReportDeviceStatus(vp.M_Device_DeviceStatusType(), False)
    h = Svc()
    h.ep = vp.M_Device_Service.create(int(sys.argv[1]), "comers", h)
    print("ready", flush=True)
    for line in sys.stdin:
        time.sleep(1.0)  # the last clients' ends have arrived
        print(heap(), flush=True)
""").replace("import sys\n", "import sys, time\n", 1)

CLIENTS = textwrap.dedent("""
    import sys, threading
    import vantrelpython as vp
    domain, count = int(sys.argv[1]), int(sys.argv[2])
    class Cli(vp.M_Device_IClient):
        def __init__(self):
            super().__init__()
            self.got = threading.Event()
        def ReportDeviceStatus(self, status, removed):
            self.got.set()
    session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
    answered = 0
    for i in range(count):
        h = Cli()
        c = vp.M_Device_Client.create(session, "comers", h)
        c.setName(f"comer {i}")
        c.waitUntilConnected()
        c.send().CmdIsDeviceAlive()
        answered += h.got.wait(5)
        c.invalidate()
    print(answered, flush=True)
""")


@pytest.mark.timeout(900)
def test_a_service_keeps_nothing_of_the_clients_that_came_and_went(domain):
    service = subprocess.Popen([sys.executable, "-c", SERVICE, str(domain)], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert service.stdout.readline() == "ready\n", service.stderr.read()

        def clients(count):
            proc = subprocess.run([sys.executable, "-c", CLIENTS, str(domain), str(count)], capture_output=True,
                                  text=True, timeout=800)
            assert proc.returncode == 0, proc.stderr[-3000:]
            # An answer to a call made at once after the connection may be lost.
            assert int(proc.stdout) > count // 2
            service.stdin.write("heap\n")
            service.stdin.flush()
            return int(service.stdout.readline())

        before = clients(100)
        after = clients(1500)
        # What DDS keeps of the keys the clients wrote (above), no more.
        # Cyclone keeps the key of the greeting written to each (about 0.35 kB).
        assert after - before < 1500 * 1200, f"the service kept {after - before} bytes for 1,500 clients"
        service.stdin.close()
        assert service.wait(timeout=30) == 0, service.stderr.read()
    finally:
        if service.poll() is None:
            service.kill()
        service.wait()


@pytest.mark.timeout(120)
def test_a_service_answering_calls_keeps_no_more_than_it_needs(domain):
    # The soak bench, briefly: calls all the time, a client that comes and goes.
    soak = os.path.join(os.path.dirname(os.path.dirname(HERE)), "bench", "soak.py")
    proc = subprocess.run([sys.executable, soak, "--seconds", "12", "--every", "4", "--warmup", "4",
                           "--domain", str(domain)], capture_output=True, text=True, timeout=100)
    assert proc.returncode == 0, proc.stderr[-3000:]
    rows = [line.split() for line in proc.stdout.splitlines() if line.split()[:1] and line.split()[0].isdigit()]
    service_heap_kb, calls = int(rows[-1][1]), int(rows[-1][3])
    assert calls > 10000, proc.stdout
    # The answers are kept until acknowledged, not for long after.
    assert service_heap_kb < 64 << 10, proc.stdout


LIMIT = textwrap.dedent("""
    import sys
    import vantrelpython as vp
    domain = int(sys.argv[1])
    session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
    made = []
    try:
        while True:
            made.append(vp.M_Device_Client.createWriteOnly(session, "many"))
    except RuntimeError as e:
        print(len(made))
        print(e)
    # Room for part of a service only.
    for e in made[-2:]:
        e.invalidate()
    try:
        vp.M_Device_Service.create(session, "many", vp.M_Device_IService())
        sys.exit("a service was made")
    except RuntimeError as e:
        print(e)
    # Another session has room of its own.
    other = vp.quarnix_actors_Session(domain)
    vp.M_Device_Client.createWriteOnly(other, "many").invalidate()
""")


@pytest.mark.timeout(600)
def test_a_session_full_of_endpoints_says_it_is_a_limit(domain):
    proc = subprocess.run([sys.executable, "-c", LIMIT, str(domain)], capture_output=True, text=True, timeout=540)
    assert proc.returncode == 0, proc.stderr[-3000:]
    count, *texts = proc.stdout.splitlines()
    assert int(count) > 5000  # three entities each: its publisher, its subscriber, its Taken topic
    # Each fails at one of the entities of the endpoint that does not fit.
    limit = re.compile(r"vantrel: creating a [a-z ]+ failed: a limit of the session was reached: one session "
                       r"holds at most 16383 DDS entities \(a service or client endpoint uses 7 of them, a "
                       r"write-only client 3, a monitor 6; a topic is shared\); "
                       r"end some endpoints or use another session")
    assert len(texts) == 2 and all(limit.fullmatch(t) for t in texts), texts


def test_client_names_are_bounded(vp, domain):
    cli = vp.M_Device_Client.createWriteOnly(domain, "named")
    try:
        cli.setName("n" * 128)
        assert cli.actorInfo().clientName == "n" * 128
        for name in ["n" * 129, "\u00e9" * 65, "x" * (20 << 20)]:
            with pytest.raises(RuntimeError) as e:
                cli.setName(name)
            size = len(name.encode())
            assert str(e.value) == (f"invalid client name '{name[:160]}{'...' if size > 160 else ''}': "
                                    f"longer than 128 bytes ({size})")
        assert cli.actorInfo().clientName == "n" * 128
    finally:
        cli.invalidate()


FORK = textwrap.dedent("""
    import gc, os, sys, time, warnings
    import vantrelpython as vp
    warnings.simplefilter("ignore", DeprecationWarning)  # fork() of a process with threads
    domain, case, calls = int(sys.argv[1]), sys.argv[2], sys.argv[3] == "calls"
    class Reports(vp.M_Device_IClient):
        def __init__(self):
            super().__init__()
            self.got = 0
        def ReportDeviceStatus(self, status, removed):
            self.got += 1
    def send(client, tag, n):
        for i in range(n):
            client.send().CmdSetValue(f"{tag}:{i}", vp.M_Common_PropertyType())
    CHILD_REFUSED = ("quarnix: no session can be made in this process: it is a child of fork() of a process "
                     "that had started DDS, whose state (left as the parent's threads had it) a child cannot "
                     "use; start worker processes with multiprocessing's 'spawn' or 'forkserver' method, or "
                     "fork before the first session")
    reports = Reports()
    client = vp.M_Device_Client.create(domain, "forked", reports)
    client.waitUntilConnected()
    if calls:
        client.send().CmdIsDeviceAlive()
        deadline = time.monotonic() + 10
        while not reports.got and time.monotonic() < deadline:
            time.sleep(0.01)
        send(client, "parent", 5)
    pid = os.fork()
    if pid == 0:
        def refused(call):
            try:
                call()
            except RuntimeError as e:
                assert "forked" in str(e), str(e)
                return str(e)
            raise AssertionError("no error")
        if case == "send":
            refused(lambda: client.send().CmdSetValue("child:0", vp.M_Common_PropertyType()))
            refused(client.actorInfo)
            assert not client.isValid()
        elif case == "new-client":
            session = client.getSession()
            text = refused(lambda: vp.M_Device_Client.create(session, "forked", Reports()))
            assert text.startswith("quarnix: this session was made before"), text
            refused(lambda: session.findServices("M_Device"))
            # Nor can it make sessions of its own: DDS's state is the parent's.
            factory = vp.quarnix_actors_SessionFactory.instance()
            for make in [lambda: factory.getSession(domain), lambda: factory.getMonitorSession(domain),
                         lambda: vp.M_Device_Client.create(domain, "forked", Reports())]:
                try:
                    make()
                    raise AssertionError("a session was made")
                except RuntimeError as e:
                    assert str(e) == CHILD_REFUSED, str(e)
        elif case == "invalidate":
            client.invalidate()
            client.invalidate()
        elif case == "drop":
            del client
            gc.collect()
        sys.exit(7)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        time.sleep(0.01)
    else:
        os.kill(pid, 9)
        sys.exit("the child did not end")
    print(os.waitstatus_to_exitcode(status), flush=True)
    assert client.isValid()
    send(client, "parent", 5)
    print(client.actorInfo().actorId, flush=True)
    sys.stdin.readline()
    client.invalidate()
""")


@pytest.mark.parametrize("calls", ["calls", "no-calls"])
@pytest.mark.parametrize("case", ["send", "new-client", "exit", "invalidate", "drop"])
def test_a_forked_child_neither_uses_nor_ends_what_it_inherited(vp, domain, case, calls):
    got, lock = [], threading.Lock()

    class Svc(vp.M_Device_IService):
        def CmdIsDeviceAlive(self):
            self.ep.send().ReportDeviceStatus(vp.M_Device_DeviceStatusType(), False)

        def CmdSetValue(self, Id, Value):
            with lock:
                got.append((vp.quarnix_actors_CallbackInfo.current().sendingActor, Id))

    svc = Svc()
    svc.ep = vp.M_Device_Service.create(domain, "forked", svc)
    parent = subprocess.Popen([sys.executable, "-c", FORK, str(domain), case, calls], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        code = parent.stdout.readline()
        assert code == "7\n", (code, parent.stderr.read() if parent.poll() is not None else "")
        actor = parent.stdout.readline().strip()
        session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
        # The parent's client is still there for everyone, and all its calls came.
        expected = [f"parent:{i}" for i in range(5)] * (2 if calls == "calls" else 1)
        assert peers.wait_for(lambda: sum(1 for a, _ in got if a == actor) >= len(expected))
        time.sleep(0.2)
        assert [i for a, i in got if a == actor] == expected
        assert [c.actorId for c in session.findClients("forked", "M_Device")] == [actor]
        assert [i for a, i in got if a != actor] == []
        out, err = parent.communicate("\n", timeout=30)
        assert parent.returncode == 0, err[-3000:]
        assert "Traceback" not in err, err[-3000:]
    finally:
        if parent.poll() is None:
            parent.kill()
        parent.wait()
        svc.ep.invalidate()


BUSY_FORKS = textwrap.dedent("""
    import os, sys, threading, time, warnings
    import vantrelpython as vp
    warnings.simplefilter("ignore", DeprecationWarning)  # fork() of a process with threads
    domain, kind, forks = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
    stop, done = threading.Event(), [0]
    if kind == "sending":
        handlers = vp.M_Device_IService(), vp.M_Device_IClient()
        service = vp.M_Device_Service.create(session, "busy", handlers[0])
        client = vp.M_Device_Client.create(session, "busy", handlers[1])
        client.waitUntilConnected()
        def work():
            while not stop.is_set():
                client.send().CmdSetValue("busy", vp.M_Common_PropertyType())
                done[0] += 1
    else:
        def work():
            while not stop.is_set():
                vp.M_Device_Client.createWriteOnly(session, "busy").invalidate()
                done[0] += 1
    def child(w, whole_end):
        try:
            vp.M_Device_Client.createWriteOnly(domain, "child").invalidate()
            text = "made"
        except RuntimeError as e:
            text = str(e)
        os.write(w, text.encode() + b"\\n")
        if whole_end:
            sys.exit(0)  # the interpreter's end, with what the child inherited (0.1 s)
        os._exit(0)
    worker = threading.Thread(target=work)
    worker.start()
    while not done[0]:
        time.sleep(0.001)
    texts, running = {}, []
    for i in range(forks):
        r, w = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(r)
            child(w, i % 10 == 0)
        os.close(w)
        running.append((pid, r, time.monotonic() + 20))
        # A few children at a time, each given 20 s.
        while len(running) >= 4 or (i == forks - 1 and running):
            pid, r, deadline = running[0]
            ended, status = os.waitpid(pid, os.WNOHANG)
            if not ended and time.monotonic() < deadline:
                time.sleep(0.001)
                continue
            if not ended:
                os.kill(pid, 9)
                os.waitpid(pid, 0)
                text = "hung"
            else:
                text = os.read(r, 65536).decode().strip() + (f" (status {status})" if status else "")
            texts[text] = texts.get(text, 0) + 1
            os.close(r)
            running.pop(0)
    hung = texts.pop("hung", 0)
    stop.set()
    worker.join()
    print(hung, done[0], flush=True)
    for text, n in texts.items():
        print(n, text, flush=True)
""")


@pytest.mark.timeout(300)
@pytest.mark.parametrize("kind", ["sending", "making-endpoints"])
def test_a_child_of_a_busy_parent_is_refused_a_session_at_once(domain, kind):
    # Whatever the parent's threads were doing in DDS at the fork, no child hangs.
    forks = 500
    proc = subprocess.run([sys.executable, "-c", BUSY_FORKS, str(domain), kind, str(forks)],
                          capture_output=True, text=True, timeout=280)
    assert proc.returncode == 0, proc.stderr[-3000:]
    first, *rest = proc.stdout.splitlines()
    hung, busy = map(int, first.split())
    assert hung == 0 and busy > 0, (first, rest)
    refused = ("quarnix: no session can be made in this process: it is a child of fork() of a process that had "
               "started DDS, whose state (left as the parent's threads had it) a child cannot use; start worker "
               "processes with multiprocessing's 'spawn' or 'forkserver' method, or fork before the first session")
    assert rest == [f"{forks} {refused}"], rest


EXIT_BESIDE_DAEMON = textwrap.dedent("""
    import sys, threading, time
    import vantrelpython as vp
    domain, work = int(sys.argv[1]), sys.argv[2]
    service = vp.M_Device_Service.create(domain, "daemon", vp.M_Device_IService())
    def sending():
        while True:
            service.send().ReportDeviceStatus(vp.M_Device_DeviceStatusType(), False)
    threading.Thread(target=sending if work == "sending" else lambda: time.sleep(100), daemon=True).start()
    print(service.actorInfo().actorId, flush=True)
    sys.stdin.readline()
    sys.exit(7)
""")


@pytest.mark.parametrize("work", ["sleeping", "sending"])
def test_an_exit_beside_a_daemon_thread_leaves_the_finds(vp, domain, work):
    session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
    proc = subprocess.Popen([sys.executable, "-c", EXIT_BESIDE_DAEMON, str(domain), work], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        actor = proc.stdout.readline().strip()
        assert actor, proc.stderr.read() if proc.poll() is not None else ""
        listed = lambda: [s.actorId for s in session.findServices("M_Device") if s.config.serviceName == "daemon"]
        assert peers.wait_for(lambda: listed() == [actor])
        proc.stdin.write("\n")
        proc.stdin.flush()
        assert proc.wait(timeout=30) == 7, proc.stderr.read()[-3000:]
        gone = time.monotonic() + 0.5
        while listed() and time.monotonic() < gone:
            time.sleep(0.01)
        assert listed() == []
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()


THREAD_LIMIT = textwrap.dedent("""
    import gc, os, resource, sys, time
    domain, how, where = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    if how == "cgroup":
        with open(os.path.join(where, "cgroup.procs"), "w") as f:
            f.write(str(os.getpid()))
    import vantrelpython as vp
    if how == "rlimit":
        # Once the interpreter has read what it needs, which may be where that user cannot read.
        import re, traceback
        os.setgroups([])
        os.setgid(int(where))
        os.setuid(int(where))
    def threads():
        return len(os.listdir("/proc/self/task"))
    def limit(spare):
        if how == "cgroup":
            with open(os.path.join(where, "pids.max"), "w") as f:
                f.write(str(threads() + spare) if spare is not None else "max")
        else:
            hard = resource.getrlimit(resource.RLIMIT_NPROC)[1]
            resource.setrlimit(resource.RLIMIT_NPROC, (threads() + spare if spare is not None else hard, hard))
    factory = vp.quarnix_actors_SessionFactory.instance()
    alone = threads()
    # Every number of threads to spare, short of what DDS starts and past it.
    for spare in range(12):
        limit(spare)
        try:
            session = factory.getSession(domain)
            print("made", spare, flush=True)
        except RuntimeError as e:
            session = None
            print("refused", spare, e, flush=True)
        limit(None)
        if session is not None:
            del session
            gc.collect()
            deadline = time.monotonic() + 10
            while threads() > alone and time.monotonic() < deadline:
                time.sleep(0.01)
    session = factory.getSession(domain)
    client, handler = vp.M_Device_Client.createWriteOnly(session, "limited"), vp.M_Device_IService()
    for spare in range(4):
        limit(spare)
        try:
            service = vp.M_Device_Service.create(session, "limited", handler)
            print("made", spare, flush=True)
            break
        except RuntimeError as e:
            print("refused", spare, e, flush=True)
        finally:
            limit(None)
    # The process goes on.
    client.waitUntilConnected()
    client.send().CmdIsDeviceAlive()
    service.invalidate()
    client.invalidate()
    print("ok", flush=True)
""")


def pids_cgroup():
    """A new pids cgroup of this machine (v2, or v1's pids hierarchy), or the reason there is none."""
    with open("/proc/self/cgroup") as f:
        lines = [line.rstrip("\n").split(":", 2) for line in f]
    for _, controllers, path in lines:
        if controllers == "pids" and os.path.isdir("/sys/fs/cgroup/pids"):
            base = "/sys/fs/cgroup/pids" + path
            break
        if controllers == "" and os.path.isfile("/sys/fs/cgroup/cgroup.controllers"):
            base = "/sys/fs/cgroup" + path
            break
    else:
        return None, "no pids cgroup controller"
    made = os.path.join(base, f"vantrel-test-{os.getpid()}")
    try:
        os.mkdir(made)
    except OSError as e:
        return None, f"cannot make a cgroup under {base}: {e}"
    if not os.path.isfile(os.path.join(made, "pids.max")):
        os.rmdir(made)
        return None, f"the cgroups under {base} have no pids controller"
    return made, None


@pytest.mark.timeout(180)
@pytest.mark.parametrize("how", ["cgroup", "rlimit"])
def test_a_process_out_of_threads_is_told_so_and_goes_on(domain, how):
    if os.geteuid() != 0:
        pytest.skip("limiting a process's threads alone needs root (a cgroup, or a user id of its own)")
    if how == "cgroup":
        where, reason = pids_cgroup()
        if where is None:
            pytest.skip(reason)
    else:
        # RLIMIT_NPROC counts the threads of every process of the user: a user id no process has.
        used = set()
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/status") as f:
                    used.update(line.split()[1] for line in f if line.startswith("Uid:"))
            except OSError:
                pass
        where = str(next(u for u in range(61000 + os.getpid() % 1000, 70000) if str(u) not in used))
    try:
        proc = subprocess.run([sys.executable, "-c", THREAD_LIMIT, str(domain), how, where], capture_output=True,
                              text=True, timeout=150)
    finally:
        if how == "cgroup":
            os.rmdir(where)
    assert proc.returncode == 0, (proc.stdout[-3000:], proc.stderr[-3000:])
    which = (r"the pids limit of its cgroup, pids\.max \d+ \(\d+ in use\)" if how == "cgroup" else
             r"its user's limit of processes and threads, RLIMIT_NPROC \d+")
    text = r"a limit of the process was reached: no more threads can be started \(" + which + \
           r": Resource temporarily unavailable\)"
    lines = proc.stdout.splitlines()
    sessions, endpoints = lines[:12], lines[12:]
    # A session is refused while DDS's threads cannot all start, and made once they can.
    made = [i for i, line in enumerate(sessions) if line.startswith("made")]
    assert made and made == list(range(made[0], 12)) and made[0] > 0, sessions
    for line in sessions[:made[0]]:
        assert re.fullmatch(rf"refused \d+ quarnix: making a session on domain {domain} failed: " + text, line), line
    # An endpoint whose threads cannot start says which, and which limit.
    assert endpoints[-2:] == [f"made {len(endpoints) - 2}", "ok"], endpoints
    starting = [re.fullmatch(r"refused \d+ vantrel: .*: starting its (drain|delivery) thread failed: " + text, line)
                for line in endpoints[:-2]]
    assert all(starting) and {m.group(1) for m in starting} == {"drain", "delivery"}, endpoints


ENDING = textwrap.dedent("""
    import sys
    import vantrelpython as vp
    domain, endpoint = int(sys.argv[1]), sys.argv[2] == "endpoint"
    session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
    if endpoint:
        service = vp.M_Device_Service.create(session, "ending", vp.M_Device_IService())
    print("ready", flush=True)
    sys.stdin.readline()
""")


def ip(*args):
    return subprocess.run(["ip", *args], capture_output=True, text=True, timeout=30)


@pytest.fixture
def netns(tmp_path):
    """A network namespace with its loopback up and a veth pair to a second one, no route
    out; yields its name, its interface and the DDS configuration bound to that."""
    if os.geteuid() != 0:
        pytest.skip("making network namespaces needs root")
    if subprocess.run(["sh", "-c", "command -v ip"], capture_output=True).returncode:
        pytest.skip("iproute2's ip is missing")
    tag = f"vl{os.getpid() % 100000}"
    names, made = [f"{tag}a", f"{tag}b"], []
    try:
        for n in names:
            ip("netns", "del", n)
            step = ip("netns", "add", n)
            if step.returncode:
                pytest.skip(f"network namespaces cannot be made here: {step.stderr.strip()}")
            made.append(n)
        steps = [("link", "add", f"{tag}a0", "netns", names[0], "type", "veth", "peer", "name", f"{tag}b0",
                  "netns", names[1])]
        for n, a in zip(names, ["10.78.0.1", "10.78.0.2"]):
            steps += [("-n", n, "link", "set", "lo", "up"), ("-n", n, "addr", "add", f"{a}/24", "dev", f"{n}0"),
                      ("-n", n, "link", "set", f"{n}0", "up")]
        for args in steps:
            step = ip(*args)
            if step.returncode:
                pytest.skip(f"'ip {' '.join(args)}' failed here: {step.stderr.strip()}")
        root = os.path.dirname(os.path.dirname(HERE))
        with open(os.path.join(root, "config", "cyclonedds-loopback.xml")) as f:
            text = f.read()
        moved = text.replace('<NetworkInterface name="lo"/>', f'<NetworkInterface name="{tag}a0"/>') \
                    .replace('<Peer address="127.0.0.1"/>', '<Peer address="10.78.0.2"/>')
        assert moved != text, "the loopback configuration changed shape"
        config = tmp_path / "ns.xml"
        config.write_text(moved)
        yield names[0], f"{tag}a0", "file://" + str(config)
    finally:
        for n in made:
            ip("netns", "del", n)


@pytest.mark.parametrize("removal", ["addr", "link"])
@pytest.mark.parametrize("held", ["endpoint", "session"])
def test_a_process_whose_interface_is_gone_still_ends(netns, domain, removal, held):
    ns, interface, config = netns
    env = dict(os.environ, CYCLONEDDS_URI=config)
    proc = subprocess.Popen(["ip", "netns", "exec", ns, sys.executable, "-c", ENDING, str(domain), held],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            env=env)
    try:
        assert proc.stdout.readline() == "ready\n", proc.stderr.read() if proc.poll() is not None else ""
        time.sleep(0.5)
        args = ("addr", "del", "10.78.0.1/24", "dev", interface) if removal == "addr" else ("link", "del", interface)
        step = ip("-n", ns, *args)
        assert step.returncode == 0, step.stderr
        time.sleep(0.5)
        t0 = time.monotonic()
        proc.stdin.write("end\n")
        proc.stdin.flush()
        try:
            code = proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            pytest.fail("the process did not end")
        took = time.monotonic() - t0
        err = proc.stderr.read()
        assert code == 0, err[-3000:]
        assert took < 6, (took, err[-3000:])
        # DDS could not end; the session left it behind and said so.
        assert "has not ended within 3 s (its network address or interface may be gone); left behind" in err
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()
