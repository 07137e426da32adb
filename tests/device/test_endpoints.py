"""Endpoint functions: overload choice and texts, the forms of the factories,
ownership (move, delete), shared results, invalidation and process exit."""
import os
import subprocess
import sys
import textwrap

import pytest

NAME = "ep"

PROTO = {
    "create": "Wrong number or type of arguments for overloaded function 'M_Device_Service_create'.\n"
              "  Possible C/C++ prototypes are:\n"
              "    M_Device::Service::_internalSwigCreate(int,std::string,M_Device::IService &)\n"
              "    M_Device::Service::_internalSwigCreate(std::shared_ptr< quarnix::actors::Session >,"
              "std::string,M_Device::IService &)\n",
    "createWriteOnly": "Wrong number or type of arguments for overloaded function "
                       "'M_Device_Service_createWriteOnly'.\n"
                       "  Possible C/C++ prototypes are:\n"
                       "    M_Device::Service::_internalSwigCreateWriteOnly(int,std::string)\n"
                       "    M_Device::Service::_internalSwigCreateWriteOnly(std::shared_ptr< "
                       "quarnix::actors::Session >,std::string)\n",
    "createMonitor": "Wrong number or type of arguments for overloaded function 'M_Device_Service_createMonitor'.\n"
                     "  Possible C/C++ prototypes are:\n"
                     "    M_Device::Service::_internalSwigCreateMonitor(int,std::string,M_Device::IService &)\n"
                     "    M_Device::Service::_internalSwigCreateMonitor(int,M_Device::IService &)\n"
                     "    M_Device::Service::_internalSwigCreateMonitor(std::shared_ptr< "
                     "quarnix::actors::MonitorSession >,std::string,M_Device::IService &)\n"
                     "    M_Device::Service::_internalSwigCreateMonitor(std::shared_ptr< "
                     "quarnix::actors::MonitorSession >,M_Device::IService &)\n",
    "new": "Wrong number or type of arguments for overloaded function 'new_M_Device_Service'.\n"
           "  Possible C/C++ prototypes are:\n"
           "    M_Device::Service::Service()\n"
           "    M_Device::Service::Service(M_Device::Service &&)\n",
}


def client_side(text):
    return text.replace("Service", "Client")


# (function, arguments, exception, text); "h" is a handler of the side, "o" one of
# the other side, "s" a session, "m" a monitor session.
CASES = [
    ("create", (2**31, NAME, "h"), TypeError, PROTO["create"]),
    ("create", (5.0, NAME, "h"), TypeError, PROTO["create"]),
    ("create", ("m", NAME, "h"), TypeError, PROTO["create"]),
    ("create", (5, b"ep", "h"), TypeError, PROTO["create"]),
    ("create", (5, NAME, "o"), TypeError, PROTO["create"]),
    ("create", (5, NAME, object()), TypeError, PROTO["create"]),
    ("create", (5, NAME), TypeError, PROTO["create"]),
    ("create", (5, NAME, "h", 1), TypeError,
     "M_Device_Service_create expected at most 3 arguments, got 4\nAdditional information:\n" + PROTO["create"]),
    ("create", (5, None, "h"), TypeError, "in method 'M_Device_Service_create', argument 2 of type 'std::string'"),
    ("create", (5, NAME, None), ValueError,
     "invalid null reference in method 'M_Device_Service_create', argument 3 of type 'M_Device::IService &'"),
    ("createWriteOnly", (5, NAME, 3), TypeError,
     "M_Device_Service_createWriteOnly expected at most 2 arguments, got 3\nAdditional information:\n"
     + PROTO["createWriteOnly"]),
    ("createWriteOnly", (5, None), TypeError,
     "in method 'M_Device_Service_createWriteOnly', argument 2 of type 'std::string'"),
    ("createMonitor", ("s", "h"), TypeError, PROTO["createMonitor"]),
    ("createMonitor", (5, None, "h"), TypeError,
     "in method 'M_Device_Service_createMonitor', argument 2 of type 'std::string'"),
    ("createMonitor", (5, NAME, None), ValueError,
     "invalid null reference in method 'M_Device_Service_createMonitor', argument 3 of type 'M_Device::IService &'"),
    ("createMonitor", (5, None), ValueError,
     "invalid null reference in method 'M_Device_Service_createMonitor', argument 2 of type 'M_Device::IService &'"),
    ("new", (None,), TypeError, PROTO["new"]),
]


@pytest.mark.parametrize("side", ["Service", "Client"])
@pytest.mark.parametrize("func, args, exc, text", CASES, ids=[f"{c[0]}-{i}" for i, c in enumerate(CASES)])
def test_factory_argument_errors(vp, raw, side, func, args, exc, text):
    own, other = ("IService", "IClient") if side == "Service" else ("IClient", "IService")
    values = {"h": getattr(vp, "M_Device_" + own)(), "o": getattr(vp, "M_Device_" + other)(),
              "s": vp.quarnix_actors_SessionFactory.instance().getSession(5),
              "m": vp.quarnix_actors_SessionFactory.instance().getMonitorSession(5)}
    args = [values.get(a, a) if isinstance(a, str) and len(a) == 1 else a for a in args]
    name = f"new_M_Device_{side}" if func == "new" else f"M_Device_{side}_{func}"
    with pytest.raises(exc) as info:
        getattr(raw, name)(*args)
    assert str(info.value) == (text if side == "Service" else client_side(text))


def test_factory_forms(vp, domain):
    h = vp.M_Device_IService()
    session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
    monitor_session = vp.quarnix_actors_SessionFactory.instance().getMonitorSession(domain)

    by_session = vp.M_Device_Service.create(session, NAME, h)
    assert by_session.getSession().this != session.this  # a new object sharing the session
    assert by_session.actorInfo().config.domain == domain
    assert vp.M_Device_Service.create(True, NAME, h).actorInfo().config.domain == 1
    with pytest.raises(RuntimeError):
        vp.M_Device_Service.create(None, NAME, h)

    monitors = [vp.M_Device_Service.createMonitor(domain, h),
                vp.M_Device_Service.createMonitor(domain, NAME, h),
                vp.M_Device_Service.createMonitor(monitor_session, h),
                vp.M_Device_Service.createMonitor(monitor_session, NAME, h)]
    for m in monitors:
        assert (m.isValid(), m.send(), m.getSession()) == (True, None, None)
        assert m.getMonitorSession() is not None
    # Monitors are found by nobody; the ordinary and write-only endpoints are.
    writer = vp.M_Device_Client.createWriteOnly(session, NAME)
    assert writer.send() is not None
    found = {(i.config.isService, i.actorId) for i in session.findServices("M_Device")} | \
            {(i.config.isService, i.actorId) for i in session.findClients("M_Device")}
    assert (True, by_session.actorInfo().actorId) in found
    assert (False, writer.actorInfo().actorId) in found
    assert not {m.actorInfo().actorId for m in monitors} & {a for _, a in found}


def test_ownership_move_and_delete(vp, raw, domain):
    ep = vp.M_Device_Service.createWriteOnly(domain, NAME)
    sender = ep.send()
    moved = vp.M_Device_Service(ep)
    assert moved.isValid()
    # The object moved from keeps no sender.
    assert moved.send() is not None
    with pytest.raises(ValueError):
        ep.send()
    del sender
    with pytest.raises(ValueError) as info:
        ep.isValid()
    assert str(info.value) == ("invalid null reference in method 'M_Device_Service_isValid', "
                               "argument 1 of type 'M_Device::Service const *'")
    with pytest.raises(RuntimeError) as info:
        vp.M_Device_Service(ep)
    assert str(info.value) == ("in method 'new_M_Device_Service', cannot release ownership as memory is not "
                               "owned for argument 1 of type 'M_Device::Service &&'")
    del ep

    empty = vp.M_Device_Service()
    assert (empty.isValid(), empty.send(), empty.getSession(), empty.getMonitorSession()) == \
        (False, None, None, None)
    assert raw.delete_M_Device_Service(None) is None
    with pytest.raises(TypeError) as info:
        raw.M_Device_Service_isValid(vp.M_Device_Client())
    assert str(info.value) == "in method 'M_Device_Service_isValid', argument 1 of type 'M_Device::Service const *'"


@pytest.mark.parametrize("side", ["Service", "Client"])
def test_a_moved_from_endpoint_points_to_nothing(vp, raw, domain, side):
    """Every member of the object moved from raises the null-reference error; a
    sender taken from it before the move sends through the moved endpoint."""
    import threading
    cls = getattr(vp, f"M_Device_{side}")
    got = threading.Event()

    class Service(vp.M_Device_IService):
        def CmdIsDeviceAlive(self):
            got.set()

    class Client(vp.M_Device_IClient):
        def ReportDeviceStatus(self, Status, IsRemoved):
            got.set()

    receiver = Client() if side == "Service" else Service()
    peer = (vp.M_Device_Client if side == "Service" else vp.M_Device_Service).create(domain, "moved", receiver)
    ep = cls.createWriteOnly(domain, "moved")
    sender = ep.send()
    moved = cls(ep)
    members = {"isValid": (), "actorInfo": (), "invalidate": (), "send": (), "getSession": (), "getMonitorSession": ()}
    if side == "Client":
        members.update(setName=("x",), waitUntilConnected=())
    for name, args in members.items():
        const = " const" if name in ("isValid", "actorInfo") else ""
        with pytest.raises(ValueError) as info:
            getattr(raw, f"M_Device_{side}_{name}")(ep, *args)
        assert str(info.value) == (f"invalid null reference in method 'M_Device_{side}_{name}', "
                                   f"argument 1 of type 'M_Device::{side}{const} *'")
    assert moved.isValid() and moved.actorInfo().config.serviceName == "moved"
    (moved if side == "Client" else peer).waitUntilConnected()
    if side == "Client":
        sender.CmdIsDeviceAlive()
    else:
        sender.ReportDeviceStatus(vp.M_Device_DeviceStatusType(), False)
    assert got.wait(10)
    assert raw.__dict__[f"delete_M_Device_{side}"](ep) is None
    del ep
    assert moved.isValid()
    moved.invalidate()
    peer.invalidate()


def test_results_are_new_objects_and_copies(vp, raw, domain):
    ep = vp.M_Device_Service.createWriteOnly(domain, NAME)
    a, b = raw.M_Device_Service_send(ep), raw.M_Device_Service_send(ep)
    assert a is not b and a.this != b.this
    del a
    b.ReportValue("k", vp.M_Common_PropertyType(), False)
    # The proxy's send() makes one sender object per endpoint object.
    assert ep.send() is ep.send()

    info = ep.actorInfo()
    info.config.serviceName = "changed"
    assert ep.actorInfo().config.serviceName == NAME
    assert ep.actorInfo() is not ep.actorInfo()


def test_invalidated_endpoint_is_lost_and_its_sender_refuses(vp, domain):
    session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
    cli = vp.M_Device_Client.createWriteOnly(session, NAME)
    cli.setName("someone")
    assert cli.actorInfo().clientName == "someone"
    sender = cli.send()
    assert [i.clientName for i in session.findClients("M_Device")] == ["someone"]
    cli.invalidate()
    cli.invalidate()
    assert not cli.isValid()
    assert session.findClients("M_Device") == ()
    with pytest.raises(RuntimeError):
        sender.CmdIsDeviceAlive()
    del cli
    with pytest.raises(RuntimeError):
        sender.CmdEnableDevice(True)


EXIT_WITH_LIVE_ENDPOINTS = textwrap.dedent("""
    import sys, threading, time
    import vantrelpython as vp
    busy = threading.Event()
    class Slow(vp.M_Device_IService):
        def CmdIsDeviceAlive(self):
            busy.set()
            time.sleep(0.05)
    h = Slow()
    svc = vp.M_Device_Service.create(int(sys.argv[1]), "exit", h)
    cli = vp.M_Device_Client.create(int(sys.argv[1]), "exit", vp.M_Device_IClient())
    cli.waitUntilConnected()
    for _ in range(200):
        cli.send().CmdIsDeviceAlive()
    busy.wait(10)
    print("exiting", flush=True)
""")


def test_interpreter_exit_with_live_endpoints(domain):
    # The service's handler is busy with a backlog of calls at exit.
    proc = subprocess.run([sys.executable, "-c", EXIT_WITH_LIVE_ENDPOINTS, str(domain)],
                          capture_output=True, text=True, timeout=30)
    assert (proc.returncode, proc.stdout) == (0, "exiting\n"), proc.stderr
