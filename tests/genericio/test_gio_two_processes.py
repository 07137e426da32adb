"""A generic I/O client writes data and registers through the loopback device of
gio_peer.py in another process and reads them back."""
import pytest

import peers

NAME = "gio.serial-0"
OPS = ["ReportInputOutputSettings", "ReportInputOutputStatus", "ReportRegister", "ReportActiveErrors",
       "EventDataReceived"]


@pytest.fixture
def device(vp, domain, start_peer):
    @peers.forwarding(OPS, to="record")
    class Client(peers.Recorder, vp.M_GenericInputOutput_IClient):
        def take(self, *ops, timeout=20.0):
            got = peers.take(self.calls, len(ops), timeout)
            assert [op for op, _ in got] == list(ops)
            return [args for _, args in got]

    proc, _ = start_peer("gio_peer.py", NAME)
    handler = Client()
    client = vp.M_GenericInputOutput_Client.create(domain, NAME, handler)
    client.waitUntilConnected()
    yield client.send(), handler
    client.invalidate()
    code, err = peers.finish(proc)
    assert code == 0, err


def data(vp, raw):
    return vp.M_GenericInputOutput_InputOutputData(raw, [], [])


def test_reads_and_writes_through_the_service(vp, device):
    io, handler = device
    io.CmdWriteData(data(vp, b"\x00\x01AT\r\n"))
    io.CmdWriteData(data(vp, bytes([255, 128])))
    io.CmdRead()
    (received,), = handler.take("EventDataReceived")
    assert bytes(received.Data) == b"\x00\x01AT\r\n\xff\x80"
    assert received.Timestamp[0].Nanoseconds == 8
    assert repr(received).startswith("[Data: [\x00, \x01, A, T, \r, \n, \udcff, \udc80], Timestamp: [[Seconds: 1700000000")

    io.CmdWriteRegister("baud", vp.M_Common_PropertyType("baud", "", [], [115200], 3))
    io.CmdReadRegister("baud")
    io.CmdReadRegister("parity")
    (k1, v1, r1), (k2, v2, r2), (k3, _, r3) = handler.take("ReportRegister", "ReportRegister", "ReportRegister")
    assert (k1, list(v1.LongValue), r1, k2, list(v2.LongValue), r2) == ("baud", [115200], False, "baud", [115200],
                                                                        False)
    assert (k3, r3) == ("parity", True)

    config = vp.M_GenericInputOutput_InputOutputConfiguration(True, [vp.M_Common_PropertyType("mode", "8N1", [], [],
                                                                                              3)])
    io.ConfigInterfaceProperties("console", config, False)
    (status, removed), = handler.take("ReportInputOutputStatus")
    assert status.IsOpen is True and list(status.ActiveConfigurationSources) == ["console"] and removed is False
    assert status.ActiveConfiguration.OperatorEqual(config)
    assert status.ActiveConfiguration.InterfaceConfiguration[0].StrValue == "8N1"

    io.CmdStopWriting()
    io.CmdWriteData(data(vp, b"late"))
    (errors, _), (refused, _) = handler.take("ReportActiveErrors", "ReportActiveErrors")
    assert errors == ("writing stopped",) and refused == ("write refused: writing stopped",)
