"""A hostile peer writes raw calls onto the M_Device command topic: the Python
service in another process drops each bad one with one fatal line and serves
the good call that follows it."""
import os
import queue
import struct
import sys

# The device peer (the service under attack) and its records.
DEVICE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "device")
sys.path.insert(0, DEVICE)

import peer  # noqa: E402
import peers  # noqa: E402
from peers import finish  # noqa: E402

HOSTILE = peers.HOSTILE_PEER
NAME = "hostile-target"

CMD_SET_VALUE, REQUEST_VALUE = 6, 8


def string(text):
    data = text.encode("utf-8")
    return struct.pack("<I", len(data)) + data


def prop():
    """peer.prop() as the wire carries it."""
    return (string("speed") + string("fast \u00e9") + struct.pack("<Idd", 2, 1.5, -0.25)
            + struct.pack("<Iii", 2, -3, 7) + struct.pack("<i", 3))


SET_VALUE = string("id \u00e9") + prop()

# (operation, payload, what the service logs; {me} the hostile peer's actor id)
BAD = [
    (99, b"", "dropped a call of unknown operation 99 from actor '{me}'"),
    (0, SET_VALUE, "dropped a call of unknown operation 0 from actor '{me}'"),
    (CMD_SET_VALUE, SET_VALUE[:len(SET_VALUE) // 2],
     "dropped a malformed CmdSetValue from actor '{me}': truncated value"),
    (CMD_SET_VALUE, SET_VALUE[:4], "dropped a malformed CmdSetValue from actor '{me}': "
     "sequence count exceeds the buffer"),
    (CMD_SET_VALUE, SET_VALUE + b"\0", "dropped a malformed CmdSetValue from actor '{me}': "
     "trailing bytes after value"),
    (REQUEST_VALUE, struct.pack("<I", 0xFFFFFFFF) + b"x",
     "dropped a malformed RequestValue from actor '{me}': sequence count exceeds the buffer"),
]


class Answers(peer.vp.M_Device_IClient):
    def __init__(self):
        super().__init__()
        self.got = queue.Queue()

    def ReportValue(self, KeyId, Value, IsRemoved):
        self.got.put((KeyId, Value.Name, Value.StrValue.split("|")[0]))

    def take(self, timeout=20.0):
        return self.got.get(timeout=timeout)


def start_hostile(domain):
    return peers.start([HOSTILE, str(domain), "M_Device", NAME])[0]


def test_hostile_calls_are_dropped_and_the_service_goes_on(vp, domain, start_peer):
    service, _ = start_peer(os.path.join(DEVICE, "peer.py"), NAME)
    hostile = None
    try:
        handler = Answers()
        client = vp.M_Device_Client.create(domain, NAME, handler)
        client.waitUntilConnected()
        hostile = start_hostile(domain)
        me = peers.raw_id(hostile)

        # The raw encoding is the generated one: a whole call arrives intact.
        peers.send_raw(hostile, CMD_SET_VALUE, SET_VALUE)
        assert handler.take() == ("CmdSetValue", "id \u00e9 " + repr(peer.prop()), "True")
        # Each bad call is dropped; the good one after it, on the same writer, is served.
        for i, (op, payload, _) in enumerate(BAD):
            peers.send_raw(hostile, op, payload)
            peers.send_raw(hostile, REQUEST_VALUE, string(f"after {i}"))
            assert handler.take() == ("RequestValue", f"after {i}", "False")
        assert handler.got.empty()
        client.invalidate()
    finally:
        if hostile is not None:
            assert finish(hostile)[0] == 0
        code, err = finish(service)
    assert code == 0, err
    dropped = [line for line in err.splitlines() if "quarnix: " in line]
    assert len(dropped) == len(BAD), err
    for line, (_, _, text) in zip(dropped, BAD):
        assert line.startswith("WARNING quarnix: ") and text.format(me=me) in line and "M_Device::IService" in line, line


class Ids(peer.vp.M_Device_IService):
    def __init__(self):
        super().__init__()
        self.got = queue.Queue()

    def RequestValue(self, Id):
        self.got.put(Id)


def test_strings_that_are_not_utf8_arrive_with_lone_surrogates(vp, domain):
    handler = Ids()
    svc = vp.M_Device_Service.create(domain, NAME, handler)
    hostile = start_hostile(domain)
    try:
        for raw in (b"id\xff\xfe", b"", b"caf\xc3\xa9", b"\xc3"):
            peers.send_raw(hostile, REQUEST_VALUE, struct.pack('<I', len(raw)) + raw)
            assert handler.got.get(timeout=20) == raw.decode("utf-8", "surrogateescape")
    finally:
        assert finish(hostile)[0] == 0
        svc.invalidate()
