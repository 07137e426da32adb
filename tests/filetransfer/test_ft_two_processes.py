"""A file transfer client requests transfers from the service of ft_peer.py in
another process and gets their status reports; the service copies inside its
root only, refuses what README's notes on file transfer services refuse, and
takes control commands only from the client that started a transfer."""
import os
import sys
import uuid

import pytest

import ft_peer as peer
import peers

NAME = "files.archive"


@peers.forwarding(["ReportFileTransferStatus"], to="record")
class Client(peers.Recorder, peer.vp.M_FileTransfer_IClient):
    """Keeps a copy of every report, in arrival order."""


@pytest.fixture
def service(vp, domain, tmp_path):
    root = tmp_path / "root"
    (root / "in").mkdir(parents=True)
    (root / "out").mkdir()
    (root / "in" / "data.bin").write_bytes(bytes(range(256)) * 40)
    (tmp_path / "secret").write_text("outside the root")
    os.symlink(tmp_path / "secret", root / "in" / "link")
    proc, _ = peers.start([sys.executable, os.path.join(os.path.dirname(__file__), "ft_peer.py"), str(domain), NAME,
                           str(root)])
    yield root, proc
    code, err = peers.finish(proc)
    assert code == 0, err


def client(vp, domain):
    handler = Client()
    endpoint = vp.M_FileTransfer_Client.create(domain, NAME, handler)
    endpoint.waitUntilConnected()
    return endpoint, handler


def info(vp, source, target, offset=(), size=()):
    return vp.M_FileTransfer_FileTransferInfoType(source, target, offset, size, [], [])


def status(handler):
    (key, st, infos, removed), = [args for _, args in handler.take(1)]
    return key, st.TransferStatus, st.TransferStatusDescription, list(st.CurrentBytes), list(st.TotalBytes), \
        infos, removed


def test_transfers_and_their_status_reports(vp, domain, service):
    root, _ = service
    endpoint, handler = client(vp, domain)
    sender = endpoint.send()
    key = str(uuid.uuid4())         # unguessable transfer keys
    request = info(vp, "file:///in/data.bin", "file:///out/part.bin", [100], [1000])
    sender.CmdStartFileTransfer(key, request)
    got_key, kind, text, done, total, infos, removed = status(handler)
    assert (got_key, kind, text, done, total, removed) == (key, peer.SUCCESS, "done", [1000], [1000], False)
    assert len(infos) == 1 and infos[0].OperatorEqual(request)
    data = (root / "out" / "part.bin").read_bytes()
    assert data == (bytes(range(256)) * 40)[100:1100]
    assert oct((root / "out" / "part.bin").stat().st_mode & 0o777) == "0o600"

    refused = {
        "file:///in/../../secret": "unsupported URL",                  # out of the root
        "file://user:pw@host/in/data.bin": "unsupported URL",           # credentials, a host
        "http://localhost/in/data.bin": "unsupported URL",
        "file:///in/%2e%2e/x": "unsupported URL",
        "file:///in/link": "no such file or not allowed",               # a link is not followed
        "file:///in": "source is no regular file",
    }
    for source, text in refused.items():
        sender.CmdStartFileTransfer(str(uuid.uuid4()), info(vp, source, "file:///out/x.bin"))
        assert status(handler)[1:3] == (peer.FAILED, text), source
    for offset, size in (([10241], []), ([10000], [241]), ([2**64 - 1], [2]), ([0, 1], [])):
        sender.CmdStartFileTransfer(str(uuid.uuid4()), info(vp, "file:///in/data.bin", "file:///out/y.bin",
                                                            offset, size))
        assert status(handler)[1] == peer.FAILED, (offset, size)
    sender.CmdStartFileTransfer(str(uuid.uuid4()), info(vp, "file:///in/data.bin", "file:///out/part.bin"))
    assert status(handler)[1:3] == (peer.FAILED, "no such file or not allowed")    # never overwritten
    assert (root / "out" / "part.bin").read_bytes() == data
    assert not (root / "out" / "x.bin").exists() and not (root / "out" / "y.bin").exists()

    # Another client cannot control this client's transfer.
    other, _ = client(vp, domain)
    other.send().CmdCancelFileTransfer(key)          # the answer goes to every client
    assert status(handler)[1:3] == (peer.FAILED, "not the owner of the transfer")
    sender.CmdPauseFileTransfer(key)
    assert status(handler)[1] == peer.PAUSED
    sender.CmdCancelFileTransfer(key)
    assert status(handler)[1:3] == (peer.UNKNOWN, "cancelled")
    other.invalidate()
    endpoint.invalidate()
