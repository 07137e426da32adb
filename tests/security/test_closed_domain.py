"""A closed domain, by configuration only: members exchange every M_Device
operation as on a plain domain; participants without this domain's
credentials see and receive nothing, and the read-only subject reads reports
but can never command."""
import os
import subprocess

import pytest

import closed
import peers
from closed import DEVICE_PEER, FOUND, MEMBER, NAME, answer, ask, uri

def test_members_exchange_every_operation(layers, domain, spawn):
    service = spawn(DEVICE_PEER, domain, uri(layers["service"]))
    member = spawn(MEMBER, domain, uri(layers["client"]), "client=member")
    assert ask(member, "connect") is None
    assert closed.wait_finds(member, FOUND) == FOUND
    closed.check_exchange(member)
    code, err = peers.finish(service)
    assert code == 0, err


@pytest.mark.parametrize("outsider", [
    "plain",      # no credentials at all
    "stranger",   # a certificate of another CA
    "forger",     # the read-only subject, granting itself everything
])
def test_outsiders_see_and_receive_nothing(layers, domain, spawn, outsider):
    # The outsider is there first, with a client and monitors of both directions.
    other = spawn(MEMBER, domain, uri(layers[outsider]), "client=outsider", "reports", "commands")
    spawn(DEVICE_PEER, domain, uri(layers["service"]))
    member = spawn(MEMBER, domain, uri(layers["client"]), "client=member")
    assert ask(member, "connect") is None

    assert ask(other, "send outsider-1") is None    # sending to nobody is no error
    assert ask(member, "send member-1") is None
    closed.wait_seen(member, 1)
    assert ask(other, "send outsider-2") is None
    assert ask(member, "send member-2") is None
    closed.wait_seen(member, 2)
    closed.settle()

    assert ask(member, "seen") == [answer("member-1"), answer("member-2")]
    assert ask(member, "finds") == FOUND
    # Its command monitor works: it sees its own commands, and nothing else.
    assert ask(other, "seen") == [["RequestValue", "outsider-1"], ["RequestValue", "outsider-2"]]
    assert ask(other, "finds") == {"services": [], "clients": ["outsider"]}


def test_read_only_subject_reads_reports_and_cannot_command(layers, domain, spawn):
    reader_config = uri(layers["reader"])
    spawn(DEVICE_PEER, domain, uri(layers["service"]))
    member = spawn(MEMBER, domain, uri(layers["client"]), "client=member")
    reader = spawn(MEMBER, domain, reader_config, "reports")
    assert ask(member, "connect") is None
    assert closed.wait_finds(reader, FOUND) == FOUND
    assert closed.wait_matched(member, reader)
    assert ask(member, "send member-1") is None
    assert peers.wait_for(lambda: answer("member-1") in ask(reader, "seen"))

    # Its own participant refuses the command topic, which the grant does not
    # name: to a client endpoint, a command monitor, and a raw writer.
    refusal = "vantrel: creating topic vantrel/M_Device/toService failed: Not Allowed By Security"
    for words in ("client=reader", "commands"):
        assert refusal in closed.refused(MEMBER, domain, reader_config, words).splitlines()
    raw = subprocess.run([peers.HOSTILE_PEER, str(domain), "M_Device", NAME], timeout=30,
                         env=dict(os.environ, CYCLONEDDS_URI=reader_config),
                         stdin=subprocess.DEVNULL, capture_output=True, text=True)
    assert raw.returncode == 1 and "hostile peer: topic: Not Allowed By Security" in raw.stderr.splitlines()
    # The service answered the member's requests only.
    assert {what[1] for _, what in ask(member, "seen")} == {"probe", "member-1"}


def test_a_member_cannot_send_as_another(layers, domain, spawn):
    # A raw participant with the client's own credentials names the client as
    # the sender of a call numbered as high as numbers go.
    service = spawn(DEVICE_PEER, domain, uri(layers["service"]))
    member = spawn(MEMBER, domain, uri(layers["client"]), "client=member")
    assert ask(member, "connect") is None
    member_id = ask(member, "actor")
    raw = peers.start([peers.HOSTILE_PEER, str(domain), "M_Device", NAME],
                      env={"CYCLONEDDS_URI": uri(layers["client"])})[0]
    try:
        raw.stdin.write(f"call toService {member_id} - {2**64 - 1} {NAME} 8 00000000\n")
        raw.stdin.flush()
        assert raw.stdout.readline() == "sent\n"
        raw_id = peers.raw_id(raw)
    finally:
        assert peers.finish(raw)[0] == 0
    for i in (1, 2):
        assert ask(member, f"send member-{i}") is None
        closed.wait_seen(member, i)
    assert ask(member, "seen") == [answer("member-1"), answer("member-2")]
    code, err = peers.finish(service)
    assert code == 0, err
    assert err.count(f"dropped a call from actor '{member_id}' written by actor '{raw_id}'") == 1, err
