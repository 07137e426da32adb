"""A teleoperation client in this process and the service of teleop_peer.py in
another: the service's interface has no operation, its endpoint still needs a
handler, and the client gets the battery and radio reports."""
import os

import peers
import teleop_peer as peer

NAME = "teleop.ugv-7"


@peers.forwarding(["ReportTeleoperationCtrlSettings", "ReportBatteryStatus", "ReportRadioConnectionStatus"],
                  to="record")
class Client(peers.Recorder, peer.vp.M_Teleoperation_IClient):
    """Keeps a copy of every report, in arrival order."""


def say(proc, line):
    proc.stdin.write(line + "\n")
    proc.stdin.flush()
    assert proc.stdout.readline() == "sent\n"


def phase(settings):
    return settings.AdditionalInfo[0].StrValue


def test_client_connects_and_gets_battery_and_radio_reports(vp, domain):
    proc, service_id = peers.start_python(os.path.join(os.path.dirname(__file__), "teleop_peer.py"), domain, NAME)
    try:
        handler = Client()
        client = vp.M_Teleoperation_Client.create(domain, NAME, handler)
        client.setName("operator")
        client.waitUntilConnected()
        session = client.getSession()
        assert [i.actorId for i in session.findServices("M_Teleoperation")] == [service_id]
        assert peers.wait_for(lambda: [i.clientName for i in session.findClients(NAME, "M_Teleoperation")]) \
            == ["operator"]
        # The client's send() gives the service interface, which has no operation.
        proxy = client.send()
        assert type(proxy) is vp.M_Teleoperation_IService
        assert not [n for n in vars(vp.M_Teleoperation_IService) if n[0].isupper()]

        # Reports sent before the service's writer has met this client's reader
        # are not kept for it: probe until one arrives, then run the reports.
        probes = 0
        while handler.calls.empty() and probes < 100:
            say(proc, "probe")
            probes += 1
            peers.wait_for(lambda: not handler.calls.empty(), timeout=0.1)
        assert not handler.calls.empty()
        say(proc, "go")
        got = []
        while len(got) < len(peer.REPORTS):
            op, args = handler.take(1)[0]
            if op == "ReportTeleoperationCtrlSettings" and phase(args[0]) == "probe":
                continue
            got.append((op, args))
        for (op, args), (want_op, want) in zip(got, peer.REPORTS):
            assert op == want_op
            assert args[0] == want[0] if op != "ReportTeleoperationCtrlSettings" else phase(args[0]) == "go"
            if len(want) == 3:
                assert args[1].OperatorEqual(want[1]) and repr(args[1]) == repr(want[1])
                assert args[2] is want[2]
        assert repr(got[4][1][1]) == (
            "[SignalStrength: [87.5], CurrentDropRate: [], AvailableBandwidth: [], MaxBandwidth: [2e+07], "
            "LinkConnectionState: Type::Connected, Jitter: [0.002], "
            "RoundTripTime: [[Seconds: 0, Nanoseconds: 25000000]]]")
        assert list(got[1][1][1].Voltage) == [24.5] and got[1][1][1].OperationStatus.Mode[0].Name == "Operate"
        client.invalidate()
    finally:
        code, err = peers.finish(proc)
    assert code == 0, err
    assert "handler called" not in err
