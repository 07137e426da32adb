"""The flat functions of the M_Device interfaces and endpoints: docstrings,
method-table order, one-argument functions, explicit deletion, and the
interpreter lock released where endpoint calls block."""
import re
import subprocess
import sys
import textwrap

import pytest

SERVICE_OPS = [
    ("CmdIsDeviceAlive", []),
    ("CmdEnableDevice", [("IsEnabled", "bool")]),
    ("CmdShutdownDevice", []),
    ("CmdRestartDevice", []),
    ("CmdSetDeviceMode", [("Mode", "M_Common::OperationModeType const &")]),
    ("CmdSetValue", [("Id", "std::string const &"), ("Value", "M_Common::PropertyType const &")]),
    ("CmdSetValueIncrementally", [("Id", "std::string const &"), ("Value", "M_Common::PropertyType const &")]),
    ("RequestValue", [("Id", "std::string const &")]),
]
CLIENT_OPS = [
    ("ReportDeviceSettings", [("Settings", "M_Device::DeviceSettingsType const &")]),
    ("ReportDeviceStatus", [("Status", "M_Device::DeviceStatusType const &"), ("IsRemoved", "bool")]),
    ("ReportValue", [("KeyId", "std::string const &"), ("Value", "M_Common::PropertyType const &"),
                     ("IsRemoved", "bool")]),
    ("ResponseValue", [("Id", "std::string const &"), ("Value", "M_Common::PropertyType const &")]),
]
INTERFACES = {"IService": SERVICE_OPS, "IClient": CLIENT_OPS}


def py_type(cxx):
    """A parameter's type as the signature line shows it: records by their Python class."""
    if cxx.endswith(" const &") and cxx.startswith("M_"):
        return cxx[:-len(" const &")].replace("::", "_")
    return cxx


def doc(*overloads):
    """A docstring: each overload is (signature line, [(name, type), ...])."""
    if len(overloads) == 1 and not overloads[0][1]:
        return overloads[0][0]
    text = "\n"
    for sig, params in overloads:
        text += sig + "\n"
        if params:
            text += "\nParameters\n----------\n" + "".join(f"{n}: {t}\n" for n, t in params) + "\n"
    return text


def interface_docs(iface):
    cls = "M_Device_" + iface
    docs = {f"delete_{cls}": doc((f"delete_{cls}({cls} self)", []))}
    for op, params in INTERFACES[iface]:
        sig = f"{cls}_{op}({', '.join([f'{cls} self'] + [f'{py_type(t)} {n}' for n, t in params])})"
        docs[f"{cls}_{op}"] = doc((sig, params))
    docs[f"new_{cls}"] = doc((f"new_{cls}(PyObject * _self) -> {cls}", [("self", "PyObject *")]))
    return docs


def endpoint_docs(side):
    ep, handler, peer = (("Service", "IService", "IClient") if side == "Service"
                         else ("Client", "IClient", "IService"))
    cls = "M_Device_" + ep
    session = "std::shared_ptr< quarnix::actors::Session >"
    monitor = "std::shared_ptr< quarnix::actors::MonitorSession >"
    cb = ("callbacks", f"M_Device::{handler} &")
    name = ("serviceName", "std::string")

    def shown(n, t):
        return f"M_Device_{handler} {n}" if n == "callbacks" else f"{t} {n}"

    def forms(func, *param_lists):
        return doc(*[(f"{cls}_{func}({', '.join(shown(n, t) for n, t in ps)}) -> {cls}", ps) for ps in param_lists])

    docs = {
        f"new_{cls}": doc((f"{ep}()", []), (f"new_{cls}({cls} other) -> {cls}", [("other", f"M_Device::{ep} &&")])),
        f"delete_{cls}": doc((f"delete_{cls}({cls} self)", [])),
        f"{cls}_create": forms("create", [("domain", "int"), name, cb], [("session", session), name, cb]),
        f"{cls}_createWriteOnly": forms("createWriteOnly", [("domain", "int"), name], [("session", session), name]),
        f"{cls}_createMonitor": forms("createMonitor", [("domain", "int"), name, cb], [("domain", "int"), cb],
                                      [("session", monitor), name, cb], [("session", monitor), cb]),
        f"{cls}_send": doc((f"{cls}_send({cls} self) -> M_Device::{peer}Ptr", [])),
        f"{cls}_actorInfo": doc((f"{cls}_actorInfo({cls} self) -> quarnix_actors_ActorInfo", [])),
        f"{cls}_isValid": doc((f"{cls}_isValid({cls} self) -> bool", [])),
        f"{cls}_invalidate": doc((f"{cls}_invalidate({cls} self)", [])),
        f"{cls}_getSession": doc((f"{cls}_getSession({cls} self) -> {session}", [])),
        f"{cls}_getMonitorSession": doc((f"{cls}_getMonitorSession({cls} self) -> {monitor}", [])),
    }
    if side == "Client":
        docs[f"{cls}_setName"] = doc((f"{cls}_setName({cls} self, std::string clientName)",
                                      [("clientName", "std::string")]))
        docs[f"{cls}_waitUntilConnected"] = doc((f"{cls}_waitUntilConnected({cls} self)", []))
    return docs


DOCS = {**interface_docs("IService"), **interface_docs("IClient"),
        **endpoint_docs("Service"), **endpoint_docs("Client")}


def test_docstrings(raw):
    assert {n: getattr(raw, n).__doc__ for n in DOCS} == DOCS
    for cls in ("IService", "IClient", "Service", "Client"):
        names = [f"M_Device_{cls}_swigregister", f"M_Device_{cls}_swiginit"]
        if cls.startswith("I"):
            names.append(f"disown_M_Device_{cls}")
        assert [getattr(raw, n).__doc__ for n in names] == [None] * len(names)


def test_the_classes_have_exactly_their_functions(raw):
    extra = {f"M_Device_{c}_{f}" for c in ("IService", "IClient", "Service", "Client")
             for f in ("swigregister", "swiginit")} | {"disown_M_Device_IService", "disown_M_Device_IClient"}
    ours = {n for n in vars(raw) if re.search(r"M_Device_(IService|IClient|Service|Client)(_|$)", n)}
    assert ours == set(DOCS) | extra


def test_interface_functions_in_method_table_order(raw):
    expected = []
    for iface, ops in INTERFACES.items():
        cls = "M_Device_" + iface
        expected += [f"delete_{cls}"] + [f"{cls}_{op}" for op, _ in ops] + \
            [f"new_{cls}", f"disown_{cls}", f"{cls}_swigregister", f"{cls}_swiginit"]
    table = [n for n in vars(raw) if n in expected]
    assert table == expected
    # Contiguous: service class, then client class.
    start = list(vars(raw)).index(expected[0])
    assert list(vars(raw))[start:start + len(expected)] == expected


ONE_ARGUMENT = (
    [f"{p}M_Device_{i}" for i in ("IService", "IClient") for p in ("delete_", "new_", "disown_")]
    + [f"M_Device_{i}_{op}" for i, op in [("IService", "CmdIsDeviceAlive"), ("IService", "CmdShutdownDevice"),
                                          ("IService", "CmdRestartDevice")]]
    + [f"M_Device_{s}_{f}" for s in ("Service", "Client")
       for f in ("send", "actorInfo", "isValid", "invalidate", "getSession", "getMonitorSession", "swigregister")]
    + ["delete_M_Device_Service", "delete_M_Device_Client", "M_Device_Client_waitUntilConnected"])


@pytest.mark.parametrize("name", ONE_ARGUMENT)
def test_one_argument_functions_take_the_interpreters_arity_check(raw, name):
    with pytest.raises(TypeError) as info:
        getattr(raw, name)()
    assert str(info.value) == f"_vantrelpython.{name}() takes exactly one argument (0 given)"


def test_explicit_delete_leaves_an_object_that_refuses_use(vp, raw, domain):
    session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
    ep = vp.M_Device_Client.createWriteOnly(session, "deleted")
    assert len(session.findClients("M_Device")) == 1
    raw.delete_M_Device_Client(ep)
    assert session.findClients("M_Device") == ()
    with pytest.raises(ValueError, match="^invalid null reference in method 'M_Device_Client_isValid'"):
        ep.isValid()
    assert raw.delete_M_Device_Client(ep) is None

    h = vp.M_Device_IService()
    raw.delete_M_Device_IService(h)
    with pytest.raises(ValueError, match="^invalid null reference in method 'M_Device_IService_CmdIsDeviceAlive'"):
        h.CmdIsDeviceAlive()
    assert raw.delete_M_Device_IService(h) is None

    # A handler's own operations are Python methods and still run; the
    # library's raise as a plain interface object's do.
    class Handler(vp.M_Device_IService):
        def CmdEnableDevice(self, IsEnabled):
            return f"ran {IsEnabled}"
    h = Handler()
    raw.delete_M_Device_IService(h)
    assert h.CmdEnableDevice(True) == "ran True"
    with pytest.raises(ValueError, match="^invalid null reference in method 'M_Device_IService_CmdIsDeviceAlive'"):
        h.CmdIsDeviceAlive()
    with pytest.raises(ValueError, match="^invalid null reference in method 'M_Device_IService_CmdEnableDevice'"):
        vp.M_Device_IService.CmdEnableDevice(h, True)
    # The bare pointer object, not an instance of the class.
    assert type(raw.new_M_Device_IService(None)).__name__ == "SwigPyObject"


# Each script deadlocks if the endpoint call keeps the interpreter lock
# while it waits for something that needs it.
LOCK_RELEASED = {
    "waitUntilConnected": """
        # The service appears only once another Python thread has run.
        def later():
            time.sleep(0.3)
            made.append(vp.M_Device_Service.create(domain, "gil", vp.M_Device_IService()))
        made = []
        t = threading.Thread(target=later)
        t.start()
        cli = vp.M_Device_Client.create(domain, "gil", vp.M_Device_IClient())
        cli.waitUntilConnected()
        # The client may connect while create() is still returning there.
        t.join(10)
        assert made
    """,
    "invalidate": """
        # invalidate() waits for the handler call in progress, which needs the lock to end.
        busy, done = threading.Event(), []
        class Busy(vp.M_Device_IService):
            def CmdIsDeviceAlive(self):
                busy.set()
                time.sleep(0.3)
                done.append(sum(range(1000)))
        h = Busy()
        svc = vp.M_Device_Service.create(domain, "gil", h)
        cli = vp.M_Device_Client.create(domain, "gil", vp.M_Device_IClient())
        cli.waitUntilConnected()
        cli.send().CmdIsDeviceAlive()
        assert busy.wait(10)
        svc.invalidate()
        assert done == [499500]
    """,
}


@pytest.mark.parametrize("call", sorted(LOCK_RELEASED))
def test_blocking_endpoint_calls_release_the_interpreter_lock(domain, call):
    script = "import threading, time, sys\nimport vantrelpython as vp\ndomain = int(sys.argv[1])\n" + \
        textwrap.dedent(LOCK_RELEASED[call]) + "print('done')\n"
    proc = subprocess.run([sys.executable, "-c", script, str(domain)], capture_output=True, text=True, timeout=30)
    assert (proc.returncode, proc.stdout) == (0, "done\n"), proc.stderr
