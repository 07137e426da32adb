"""What the closed-domain tests share: the domain's files made by
scripts/secure-domain.sh, and the device peer and member processes that run
with one identity each."""
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
# The device peer and its records.
sys.path.insert(0, os.path.join(ROOT, "tests", "device"))

import peer  # noqa: E402,F401
import peers  # noqa: E402

SCRIPT = os.path.join(ROOT, "scripts", "secure-domain.sh")
LOOPBACK = "file://" + os.path.join(ROOT, "config", "cyclonedds-loopback.xml")
DEVICE_PEER = peer.__file__
MEMBER = os.path.join(HERE, "member.py")
NAME = "closed.dev-1"
# What a member of the closed domain finds.
FOUND = {"services": [NAME], "clients": ["member"]}
# The device peer's answers to peer.client_calls(), as a member records them.
CLIENT_CALLS = [["ReportDeviceSettings", True], ["ReportDeviceStatus", True],
                ["ReportValue", ["key", "speed", "fast \u00e9"]], ["ResponseValue", True]]


def make_domain(directory, *names, client_only=()):
    """Runs the script; returns {name: the URI of its security layer alone}."""
    args = ["bash", SCRIPT]
    for n in client_only:
        args += ["--client-only", n]
    out = subprocess.run(args + [str(directory), *names], check=True, capture_output=True, text=True,
                         timeout=60).stdout
    uris = {}
    for line in out.splitlines():
        name, _, uri = line.partition(" CYCLONEDDS_URI=")
        assert uri.startswith(LOOPBACK + ","), line
        uris[name] = uri[len(LOOPBACK) + 1:]
    return uris


def uri(layer, base=LOOPBACK):
    """The CYCLONEDDS_URI of a participant: base, with the security layer over it if any."""
    return f"{base},{layer}" if layer else base


def argv(script, domain, *words, netns=None):
    prefix = ["ip", "netns", "exec", netns] if netns else []
    return prefix + [sys.executable, script, str(domain), NAME, *words]


def start(script, domain, config, *words, netns=None):
    """Starts the device peer or a member with CYCLONEDDS_URI config."""
    return peers.start(argv(script, domain, *words, netns=netns), env={"CYCLONEDDS_URI": config})[0]


def refused(script, domain, config, *words):
    """Runs a member that must fail to open; returns its stderr."""
    run = subprocess.run(argv(script, domain, *words), env=peers.environment({"CYCLONEDDS_URI": config}),
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
    assert run.returncode == 3, (run.returncode, run.stdout, run.stderr)
    return run.stderr


def ask(member, line):
    member.stdin.write(line + "\n")
    member.stdin.flush()
    answer = member.stdout.readline()
    assert answer, f"member ended: {member.stderr.read()}"
    return json.loads(answer)


def wait_seen(member, n, timeout=15.0):
    """What the member saw, once it holds at least n items (or timeout passed)."""
    return peers.wait_for(lambda: len(s := ask(member, "seen")) >= n and s, timeout) or ask(member, "seen")


def wait_finds(member, expected, timeout=15.0):
    """The member's finds, once they are expected (or timeout passed)."""
    return peers.wait_for(lambda: (f := ask(member, "finds")) == expected and f, timeout) or ask(member, "finds")


def wait_matched(member, watcher, timeout=15.0):
    """Has member send RequestValue("probe") until watcher sees an answer: a
    monitor of watcher has then matched the device peer's writer. Returns
    what watcher saw."""
    def probe():
        ask(member, "send probe")
        return ask(watcher, "seen")
    return peers.wait_for(probe, timeout)


def answer(request_id):
    """The device peer's ReportValue for RequestValue(request_id) of the client
    "member", as a member records it ("False": not the peer's own sample value)."""
    return ["ReportValue", ["RequestValue", request_id, f"False|RequestValue|{NAME}|True|True|member"]]


def check_exchange(member):
    """Has member send every operation of the device peer; checks the answers
    and the reports that follow them."""
    assert ask(member, "exchange") is None
    calls = peer.service_calls()
    seen = wait_seen(member, len(calls) + len(CLIENT_CALLS))
    # Each command answered in order, the service having seen equal arguments.
    assert [[op, what[0], what[2]] for op, what in seen[:len(calls)]] == \
        [["ReportValue", op, f"True|{op}|{NAME}|True|True|member"] for op, _ in calls]
    assert seen[len(calls):] == CLIENT_CALLS


def settle(seconds=1.0):
    """Time for a participant that should not match to have matched, were it let in."""
    time.sleep(seconds)
