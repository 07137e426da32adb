import pytest

import closed
import peers


@pytest.fixture(scope="session")
def layers(tmp_path_factory):
    """Security layers (URIs of configuration files) by identity:
    service and client: members of the closed domain;
    reader: a member whose grant is read-only (reports, actor topics);
    stranger: certified by another CA, with its own signed documents;
    forger: the reader's certificate with a full grant signed by a CA of its own."""
    base = tmp_path_factory.mktemp("closed-domain")
    layers = closed.make_domain(base / "domain", "service", "client", client_only=["reader"])
    other = closed.make_domain(base / "other", "stranger", "reader")
    layers["stranger"] = other["stranger"]
    domain_dir, other_dir = base / "domain", base / "other"
    forger = (domain_dir / "reader.xml").read_text()
    for element, doc in (("Governance", "governance.p7s"), ("PermissionsCA", "ca.pem"),
                         ("Permissions", "permissions.p7s")):
        mine = f"<{element}>file:{domain_dir}/{doc}<"
        assert mine in forger
        forger = forger.replace(mine, f"<{element}>file:{other_dir}/{doc}<")
    (base / "forger.xml").write_text(forger)
    layers["forger"] = "file://" + str(base / "forger.xml")
    layers["plain"] = None
    return layers


@pytest.fixture
def spawn():
    """spawn(script, domain, config, *words, netns=None) starts the device peer
    or a member; the ones still running at teardown are finished, with a bound."""
    procs = []

    def start(*args, **kwargs):
        proc = closed.start(*args, **kwargs)
        procs.append(proc)
        return proc

    yield start
    peers.finish_all(procs)
