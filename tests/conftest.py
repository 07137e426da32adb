import os
import sys

import pytest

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
