"""Human interface services in another process (hmi_peer.py): an HMI application
control client drives its service, an auth client sees a login and its status
report, a joystick service reports its elements to a client."""
import os
import sys

import pytest

import hmi_peer as peer
import peers


def start(kind, domain, name):
    return peers.start([sys.executable, os.path.join(os.path.dirname(__file__), "hmi_peer.py"), kind, str(domain),
                        name])[0]


def recorder(vp, cls, ops):
    @peers.forwarding(ops, to="record")
    class Client(peers.Recorder, getattr(vp, cls)):
        def take(self, *names, timeout=20.0):
            got = peers.take(self.calls, len(names), timeout)
            assert [op for op, _ in got] == list(names)
            return [args for _, args in got]
    return Client()


@pytest.fixture
def peer_of(vp, domain):
    procs = []

    def make(kind, name, module, ops):
        procs.append(start(kind, domain, name))
        handler = recorder(vp, module + "_IClient", ops)
        client = getattr(vp, module + "_Client").create(domain, name, handler)
        client.waitUntilConnected()
        procs[-1].client = client
        return procs[-1], client, handler
    yield make
    for proc in procs:
        proc.client.invalidate()
        code, err = peers.finish(proc)
        assert code == 0, err


def test_hmi_application_control(vp, peer_of):
    _, client, handler = peer_of("hmi", "hmi.main", "M_HmiAppCtrl",
                                 ["ReportView", "ReportManagedApps", "ReportAppState", "ReportActiveContexts"])
    hmi = client.send()
    area = vp.M_HmiAppCtrl_FunctionalAreaOptionalType()
    area.append(1)
    restart = vp.M_HmiAppCtrl_RestartOnFailureOptionalType()
    restart.append(vp.M_HmiAppCtrl_RestartOnFailureType(True, 500))
    app = vp.M_HmiAppCtrl_ApplicationDescriptionType("map", True, "/opt/map", ["-f"], [], ["Map"], area, restart,
                                                     [], [])
    hmi.CmdInstallApp("map", app)
    hmi.CmdRunApp("map")
    hmi.CmdRunApp("radio")
    (apps,), (key, state, removed), (key2, state2, removed2) = handler.take(
        "ReportManagedApps", "ReportAppState", "ReportAppState")
    assert type(apps) is tuple and len(apps) == 1 and apps[0].OperatorEqual(app)
    assert tuple(apps[0].AssociatedFunctionalArea) == (1,) and apps[0].RestartOnFailure[0].DelayInMilliseconds == 500
    assert (key, state.IsInstalled, state.IsRunning, list(state.IsActive), removed) == ("map", True, True, [True],
                                                                                         False)
    assert (key2, state2.IsRunning, removed2) == ("radio", False, True)
    rules = vp.M_HmiAppCtrl_ViewRuleListType()
    rules.append(vp.M_HmiAppCtrl_ViewRuleType(1, True, "top", 2, [True], [0], [0], [800], [600], 2))
    hmi.ConfigView("v1", vp.M_HmiAppCtrl_ViewDescriptionType(True, rules), False)
    hmi.CmdActivateContext("night", True)
    (vkey, view, _), (contexts,) = handler.take("ReportView", "ReportActiveContexts")
    assert vkey == "v1" and "UiRegionAlwaysOnTop: Type::SET_ALWAYS_ON_TOP" in repr(view) and contexts == ("night",)


def test_auth_login_and_status(vp, peer_of):
    proc, client, handler = peer_of("auth", "auth.station", "M_Auth", ["EventLogin", "ReportAuthStatus"])

    def say(line):
        proc.stdin.write(line + "\n")
        proc.stdin.flush()
        assert proc.stdout.readline() == "sent\n"

    # The service's first reports may precede its writer meeting this client.
    seen = False
    for _ in range(100):
        say("fail probe")
        if peers.wait_for(lambda: not handler.calls.empty(), timeout=0.1):
            seen = True
            break
    assert seen
    say("login alice 1 7")
    got = []
    while len(got) < 2:
        op, args = peers.take(handler.calls, 1)[0]
        if args[0] != "probe":
            got.append((op, args))
    (op1, (user, event)), (op2, (user2, status, removed)) = got
    assert (op1, user, event.Result, len(event.FailureReason)) == ("EventLogin", "alice", 1, 0)
    assert (op2, user2, status.State, removed) == ("ReportAuthStatus", "alice", 1, False)
    assert status.UserIdentity[0].Username == "alice" and list(status.UserIdentity[0].Roles) == [1, 7]
    client.send().CmdLogoutUser("alice")
    while True:
        op, args = peers.take(handler.calls, 1)[0]
        if args[0] == "alice":
            break
    assert op == "ReportAuthStatus" and args[1].State == 0 and args[2] is True


def test_joystick_reports_to_a_client(vp, peer_of):
    _, client, handler = peer_of("joystick", "hid.stick-1", "M_HidJoystick",
                                 ["EventButton", "EventIncrement", "ReportJoystickSettings", "ReportAxis",
                                  "ReportInputValue", "ReportMenuStatus", "ReportJoystickCurve"])
    client.send().CmdIsJoystickAlive()
    (settings,), *reports = handler.take("ReportJoystickSettings", *[op for op, _ in peer.JOYSTICK_REPORTS])
    assert repr(settings) == repr(peer.joystick_settings())
    assert settings.Buttons[0].Name == "Fire" and list(settings.Buttons[0].HardwareAddress) == [0x2a]
    assert reports[0] == (3, "Fire", True) and reports[1] == (2, -5) and reports[2] == (0, -0.75, False)
    assert list(reports[3][1].DoubleValue) == [0.5] and reports[4] == (4, True, False)
    client.send().ConfigJoystickCurve(2**32 - 1, "s-curve", False)
    assert handler.take("ReportJoystickCurve") == [(4294967295, "s-curve", False)]
