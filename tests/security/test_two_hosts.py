"""Two hosts: network namespaces made here, joined by a veth pair, each with
its loopback up and no route out. A service on one and a client on the other
exchange every M_Device operation, on a plain and on a closed domain."""
import collections
import os
import shutil
import subprocess

import pytest

import closed
import peers
from closed import DEVICE_PEER, FOUND, MEMBER, ask, uri

Host = collections.namedtuple("Host", "netns config")


def ip(*args):
    return subprocess.run(["ip", *args], capture_output=True, text=True, timeout=30)


def host_config(path, interface, peer):
    """The project's loopback configuration, moved to interface with the other host as its peer."""
    with open(os.path.join(closed.ROOT, "config", "cyclonedds-loopback.xml")) as f:
        text = f.read()
    moved = text.replace('<NetworkInterface name="lo"/>', f'<NetworkInterface name="{interface}"/>') \
                .replace('<Peer address="127.0.0.1"/>', f'<Peer address="{peer}"/>')
    assert moved.count(interface) == 1 and moved.count(peer) == 1, "the loopback configuration changed shape"
    path.write_text(moved)
    return "file://" + str(path)


@pytest.fixture(scope="module")
def hosts(tmp_path_factory):
    if shutil.which("ip") is None:
        pytest.skip("two hosts: iproute2's ip is missing")
    if os.geteuid() != 0:
        pytest.skip("two hosts: making network namespaces needs root")
    tag = f"vt{os.getpid()}"
    names = [f"{tag}a", f"{tag}b"]
    addresses = ["10.77.0.1", "10.77.0.2"]
    made = []
    try:
        for n in names:
            ip("netns", "del", n)  # left over from a killed run
            step = ip("netns", "add", n)
            if step.returncode:
                pytest.skip(f"two hosts: network namespaces cannot be made here: {step.stderr.strip()}")
            made.append(n)
        steps = [("link", "add", f"{names[0]}0", "netns", names[0], "type", "veth",
                  "peer", "name", f"{names[1]}0", "netns", names[1])]
        for n, a in zip(names, addresses):
            # Cyclone participants hang at exit in a namespace whose lo is down.
            steps += [("-n", n, "link", "set", "lo", "up"), ("-n", n, "addr", "add", f"{a}/24", "dev", f"{n}0"),
                      ("-n", n, "link", "set", f"{n}0", "up"), ("netns", "exec", n, "true")]
        for args in steps:
            step = ip(*args)
            if step.returncode:
                pytest.skip(f"two hosts: 'ip {' '.join(args)}' failed here: {step.stderr.strip()}")
        for n in names:
            assert ip("-n", n, "route", "get", "192.0.2.1").returncode != 0, f"{n} has a route out"
        directory = tmp_path_factory.mktemp("hosts")
        yield [Host(n, host_config(directory / f"{n}.xml", f"{n}0", other))
               for n, other in zip(names, reversed(addresses))]
    finally:
        for n in made:
            ip("netns", "del", n)


@pytest.mark.parametrize("secured", [False, True], ids=["plain", "closed"])
def test_service_and_client_on_two_hosts(hosts, layers, domain, spawn, secured):
    a, b = hosts
    service = spawn(DEVICE_PEER, domain, uri(layers["service"] if secured else None, a.config), netns=a.netns)
    member = spawn(MEMBER, domain, uri(layers["client"] if secured else None, b.config), "client=member",
                   netns=b.netns)
    assert ask(member, "connect") is None
    assert closed.wait_finds(member, FOUND) == FOUND
    closed.check_exchange(member)
    code, err = peers.finish(service)
    assert code == 0, err
