import collections
import fcntl
import os
import re
import sys
import tempfile

import pytest

import peers

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LOOPBACK = "file://" + os.path.join(ROOT, "config", "cyclonedds-loopback.xml")

# Every DDS participant of the test run stays on loopback.
os.environ["CYCLONEDDS_URI"] = LOOPBACK


@pytest.fixture(scope="session")
def vp():
    import vantrelpython
    return vantrelpython


@pytest.fixture(scope="session")
def raw(vp):
    # With the proxy module loaded, so that objects the raw functions return
    # are of their registered classes whichever test runs first.
    import _vantrelpython
    return _vantrelpython


@pytest.fixture
def fatal_lines(capfd):
    """The "no such enum" fatal log lines written to stderr since the last call."""
    def read():
        return [l for l in capfd.readouterr().err.splitlines() if "no such enum" in l]
    return read


_claimed = {}


def _claim_domain():
    """A DDS domain no other test process on this machine uses: the first of
    1..200, from one picked by the process id, whose lock file this process
    can hold (it holds it until it ends)."""
    start = os.getpid() % 200
    for i in range(200):
        d = 1 + (start + i) % 200
        f = open(os.path.join(tempfile.gettempdir(), f"vantrel-test-domain-{d}.lock"), "a")
        try:
            fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            f.close()
            continue
        _claimed["lock"] = f
        return d
    return 1 + start


@pytest.fixture
def domain():
    """A DDS domain of this test process, so parallel runs do not meet."""
    if "domain" not in _claimed:
        _claimed["domain"] = _claim_domain()
    return _claimed["domain"]


@pytest.fixture
def start_peer(request, domain):
    """start_peer(script, name) starts the peer script, next to the test, serving
    service name in this test's domain; returns the process and its service's
    actorId. The ones still running at teardown are finished, with a bound."""
    procs = []

    def start(script, name):
        proc, actor_id = peers.start_python(os.path.join(request.path.parent, script), domain, name)
        procs.append(proc)
        return proc, actor_id

    yield start
    peers.finish_all(procs)


@pytest.fixture(scope="session")
def function_table(raw):
    """function_table(M): the flat functions of module M in table order, and
    their count per class (records, sequences, enumerations, IService,
    IClient, Service, Client)."""
    def table(module):
        names = [n for n in raw.__dict__
                 if re.match(rf"(new_|delete_|disown_)?{module}_", n)]
        per_class = collections.Counter(
            re.match(rf"(?:new_|delete_|disown_)?{module}_([A-Za-z0-9]+?)(?:_|$)", n).group(1) for n in names)
        return names, dict(per_class)
    return table


@pytest.fixture(scope="session")
def class_sizes():
    """class_sizes(records, sequences, enums, service, client): the flat
    functions per class that the patterns give: a record 2 per field and 8
    more, a sequence 35, an enumeration 2, an interface 5 more than its
    operations, the endpoints 13 and 15."""
    return _class_sizes


def _class_sizes(records={}, sequences=(), enums=(), service=None, client=None):
    sizes = {**{r: 2 * n + 8 for r, n in records.items()}, **{s: 35 for s in sequences}, **{e: 2 for e in enums}}
    if service is not None:
        sizes.update(IService=service + 5, IClient=client + 5, Service=13, Client=15)
    return sizes
