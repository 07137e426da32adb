import os
import sys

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
def raw():
    import _vantrelpython
    return _vantrelpython


@pytest.fixture
def domain(worker_id="master"):
    """A DDS domain of this test process, so parallel runs do not meet."""
    return 1 + os.getpid() % 200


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
