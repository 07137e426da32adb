"""What the two-process tests share: starting and finishing peer processes,
bounded waits, and the pieces of the peer scripts and their handlers.

A peer script defines its handler and ends with
`peers.serve(Handler(), vp.M_X_Service)`; a test starts it through the
`start_peer` fixture of tests/conftest.py.
"""
import os
import queue
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ.get("VANTREL_BUILD", os.path.join(HERE, "..", "build"))
HOSTILE_PEER = os.path.join(BUILD, "tests", "vantrel_hostile_peer")   # writes raw calls and announcements
# Under the address sanitizer (scripts/asan.sh) a failed allocation ends the
# process instead of raising, and memory figures include its shadow.
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")


def wait_for(predicate, timeout=10.0):
    """The first true value of predicate() within timeout seconds, else its last value."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    return predicate()


class StderrLog:
    """with StderrLog() as log: everything written to stderr in the block, by
    fd 2 or by sys.stderr, whole. fd 2 appends to a file of its own that is
    read by offset and never emptied (a capture that is emptied between reads
    loses a line another thread writes meanwhile). Opened inside the test's
    body: the test runner's capture re-points fd 2 between a test's phases."""

    def __enter__(self):
        fd, path = tempfile.mkstemp(prefix="vantrel-stderr-")
        os.close(fd)
        self._fd = os.open(path, os.O_RDWR | os.O_APPEND)
        os.unlink(path)
        sys.stderr.flush()
        self._saved_fd, self._saved_file = os.dup(2), sys.stderr
        os.dup2(self._fd, 2)
        sys.stderr = open(2, "w", buffering=1, closefd=False)
        return self

    def text(self):
        sys.stderr.flush()
        return os.pread(self._fd, os.fstat(self._fd).st_size, 0).decode(errors="replace")

    def __exit__(self, *exc):
        text = self.text()
        sys.stderr.close()
        sys.stderr = self._saved_file
        os.dup2(self._saved_fd, 2)
        os.close(self._saved_fd)
        os.close(self._fd)
        sys.stderr.write(text)  # into the test's report


def environment(extra=None):
    """The environment of a peer process: this one's, with the shared test
    modules on its path, and the variables of extra."""
    env = dict(os.environ, **(extra or {}))
    env["PYTHONPATH"] = os.pathsep.join(p for p in (HERE, env.get("PYTHONPATH")) if p)
    return env


def start(args, env=None):
    """Starts a process that says "ready [words]" once it serves; returns it and those words.
    env: variables to set in its environment besides this process's."""
    proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, encoding="utf-8", env=environment(env))
    line = proc.stdout.readline().split()
    if not line or line[0] != "ready":
        proc.kill()
        err = proc.communicate()[1]
        raise AssertionError(f"{args[:2]} did not start: {line}\n{err}")
    return proc, line[1:]


def start_python(script, domain, name):
    """Starts a peer script as `script DOMAIN SERVICENAME`; returns it and its service's actorId."""
    proc, words = start([sys.executable, script, str(domain), name])
    assert len(words) == 1, words
    return proc, words[0]


def finish(proc, timeout=20):
    """Closes the process's stdin and waits for it, killing it if it outlives timeout.
    Returns its exit code and what it wrote to stderr."""
    proc.stdin.close()
    try:
        code = proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        raise
    return code, proc.stderr.read()


def finish_all(procs):
    """Finishes the processes of procs still running (see finish), killing
    every one that is left if one of them fails to end."""
    try:
        for proc in procs:
            if proc.poll() is None:
                finish(proc)
    finally:
        for proc in procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()


def send_raw(writer, op, payload):
    """Has the raw-call writer (HOSTILE_PEER) write one call of operation number
    op with the encoded arguments payload, and waits until it is sent."""
    writer.stdin.write(f"{op} {payload.hex()}\n")
    writer.stdin.flush()
    assert writer.stdout.readline() == "sent\n"


def raw_id(writer):
    """The actor id the raw-call writer (HOSTILE_PEER) writes and sends as."""
    writer.stdin.write("id\n")
    writer.stdin.flush()
    return writer.stdout.readline().strip()


def serve(handler, service):
    """The main of a peer script run as `script DOMAIN SERVICENAME`: creates the
    handler's endpoint with service.create, says "ready <actorId>" and serves
    until stdin closes. The handler sends through handler.endpoint."""
    handler.endpoint = service.create(int(sys.argv[1]), sys.argv[2], handler)
    print("ready", handler.endpoint.actorInfo().actorId, flush=True)
    sys.stdin.read()
    handler.endpoint = None


def forwarding(ops, to):
    """Class decorator: each operation of ops that the class does not define
    itself calls self.<to>(op, *args)."""
    def forwarder(op):
        def method(self, *args):
            getattr(self, to)(op, *args)
        method.__name__ = op
        return method

    def decorate(cls):
        for op in ops:
            if op not in cls.__dict__:
                setattr(cls, op, forwarder(op))
        return cls
    return decorate


def copies(args):
    """Record views are valid during the call only: copies of them, other values as they are."""
    return tuple(a.clone() if hasattr(a, "clone") else a for a in args)


def take(calls, n, timeout=20.0):
    """The next n items of the queue calls, all within timeout seconds."""
    deadline = time.monotonic() + timeout
    return [calls.get(timeout=max(0.0, deadline - time.monotonic())) for _ in range(n)]


class Recorder:
    """Mixin of a handler (listed before its interface class) that keeps what
    its operations get, in arrival order, in the queue self.calls."""

    def __init__(self):
        super().__init__()
        self.calls = queue.Queue()

    def record(self, op, *args):
        self.calls.put((op, copies(args)))

    def take(self, n, timeout=20.0):
        return take(self.calls, n, timeout)

    def expect(self, *ops, timeout=20.0):
        """The arguments of the next calls, which must be of the operations ops, in order."""
        got = self.take(len(ops), timeout)
        assert [op for op, _ in got] == list(ops)
        return [args for _, args in got]


def drive(start_peer, domain, script, name, client_cls, handler):
    """The body of a fixture that starts the peer script serving name, connects a
    client endpoint of client_cls with handler to it, yields (its sender,
    handler) and at the end finishes the peer, which must exit with 0."""
    proc, _ = start_peer(script, name)
    client = client_cls.create(domain, name, handler)
    client.waitUntilConnected()
    yield client.send(), handler
    client.invalidate()
    code, err = finish(proc)
    assert code == 0, err


def send_all(sender, calls):
    """Sends each (operation, arguments) of calls, in order."""
    for op, args in calls:
        getattr(sender, op)(*args)


def seq(cls, items):
    """A sequence of class cls holding items."""
    out = cls()
    for x in items:
        out.append(x)
    return out

