"""Handler bridges: the library's calls reach Python methods, the upcall rule,
failures of handlers, disown, and the operation functions' argument checks."""
import gc
import sys
import threading
import time
import weakref

import pytest

import peer
import peers

NAME = "bridge"


class Recorder:
    """Collects the calls that reach a handler, with bounded waits."""

    def __init__(self):
        self.calls = []
        self.cond = threading.Condition()

    def add(self, *call):
        with self.cond:
            self.calls.append(call)
            self.cond.notify_all()

    def wait_until(self, call, timeout=10.0):
        with self.cond:
            assert self.cond.wait_for(lambda: call in self.calls, timeout), self.calls

    def wait(self, n, timeout=10.0):
        with self.cond:
            assert self.cond.wait_for(lambda: len(self.calls) >= n, timeout), self.calls
            return list(self.calls)


@pytest.fixture
def pair(vp, domain):
    """pair(service_handler, client_handler) -> (service endpoint, client endpoint), connected."""
    made = []

    def make(service_handler, client_handler=None):
        if client_handler is None:
            client_handler = vp.M_Device_IClient()
        svc = vp.M_Device_Service.create(domain, NAME, service_handler)
        cli = vp.M_Device_Client.create(domain, NAME, client_handler)
        made.extend([cli, svc])
        cli.waitUntilConnected()
        return svc, cli

    yield make
    for ep in made:
        ep.invalidate()


def test_operations_not_overridden_upcall_to_the_base(vp, pair, capfd):
    rec = Recorder()

    class Partial(vp.M_Device_IService):
        def CmdEnableDevice(self, IsEnabled):
            rec.add("enable", IsEnabled)
            # Calling the interface's own method from an override reaches the base.
            vp.M_Device_IService.CmdEnableDevice(self, IsEnabled)
            return "ignored"

    h = Partial()
    assert h.CmdRestartDevice() is None
    assert vp.M_Device_IService().CmdSetValue("id", peer.prop()) is None

    _, cli = pair(h)
    cli.send().CmdRestartDevice()
    cli.send().CmdSetDeviceMode(peer.mode())
    cli.send().CmdEnableDevice(False)
    assert rec.wait(1) == [("enable", False)]
    assert "FATAL" not in capfd.readouterr().err


class Raising(peer.vp.M_Device_IService):
    def __init__(self, rec):
        super().__init__()
        self.rec = rec

    def CmdEnableDevice(self, IsEnabled):
        raise ValueError("refused")

    def RequestValue(self, Id):
        self.rec.add(Id)


class Unbound:
    """A bridge bound to an int: every call fails (the int has no such method)."""

    def __init__(self, rec):
        self.rec = rec
        self.ptr = peer.vp._vantrelpython.new_M_Device_IService(42)


@pytest.mark.parametrize("kind", [Raising, Unbound])
def test_failing_handler_is_logged_and_delivery_goes_on(vp, domain, kind):
    rec, seen = Recorder(), Recorder()
    h = kind(rec)
    svc = vp.M_Device_Service.create(domain, NAME, h.ptr if kind is Unbound else h)
    # A monitor of every service name of the module sees the same commands.
    watcher = Raising(seen)
    monitor = vp.M_Device_Service.createMonitor(domain, watcher)
    cli = vp.M_Device_Client.create(domain, NAME, vp.M_Device_IClient())
    cli.waitUntilConnected()
    text = ("handler of CmdEnableDevice failed: SWIG director method error. "
            "Error detected when calling 'M_Device_IService.CmdEnableDevice'")
    with peers.StderrLog() as log:
        try:
            deadline = time.monotonic() + 10
            while not seen.calls and time.monotonic() < deadline:  # until the monitor has matched
                cli.send().RequestValue("probe")
                time.sleep(0.05)
            cli.send().CmdEnableDevice(True)
            cli.send().RequestValue("after")
            seen.wait_until(("after",))
            if kind is Raising:
                rec.wait_until(("after",))
            peers.wait_for(lambda: log.text().count(text) >= 2)
        finally:
            for ep in (cli, svc, monitor):
                ep.invalidate()
        err = log.text()
    # An error line each, of the service and of the monitor, that names the Python error.
    lines = [line for line in err.splitlines() if text in line]
    assert len(lines) == 2 and all(line.startswith("ERROR quarnix: vantrel: M_Device::IService (")
                                   for line in lines), err
    said = {Raising: [" (ValueError: refused)"] * 2,
            Unbound: [" (AttributeError: 'int' object has no attribute 'CmdEnableDevice')",
                      " (ValueError: refused)"]}[kind]
    assert sorted(line.split(text, 1)[1] for line in lines) == said
    if kind is Unbound:
        assert "Error detected when calling 'M_Device_IService.RequestValue'" in err
    assert "Traceback" not in err and "FATAL" not in err


class Unprintable(Exception):
    def __str__(self):
        raise RuntimeError("no text")


# What a handler raises -> what its line says of it, after the operation's text.
RAISED = [
    (ValueError("refused"), "(ValueError: refused)"),
    (KeyError(), "(KeyError)"),
    (Unprintable("x"), f"({Unprintable.__module__}.Unprintable)"),
    (RuntimeError("two\nlines"), "(RuntimeError: two lines)"),
    (ValueError("x" * 3000), "(ValueError: " + "x" * 1988 + "...)"),
    (ValueError("a" + "\u00e9" * 1000), "(ValueError: a" + "\u00e9" * 993 + "...)"),  # cut before a whole character
]


def test_the_line_of_a_failed_handler_names_its_exception(vp, pair):
    class Failing(vp.M_Device_IService):
        def RequestValue(self, Id):
            raise RAISED[int(Id)][0]

    h = Failing()
    _, cli = pair(h)
    text = ("ERROR quarnix: vantrel: M_Device::IService (service 'bridge'): handler of RequestValue failed: "
            "SWIG director method error. Error detected when calling 'M_Device_IService.RequestValue' ")
    with peers.StderrLog() as log:
        for i in range(len(RAISED)):
            cli.send().RequestValue(str(i))
        peers.wait_for(lambda: log.text().count(text) >= len(RAISED))
        lines = [line for line in log.text().splitlines() if line.startswith(text)]
    assert [line[len(text):] for line in lines] == [said for _, said in RAISED]


def test_python_error_passes_through_an_operation_function(vp, raw):
    h = Raising(Recorder())
    # Through the bare pointer object the call is no upcall: the bridge calls
    # the Python method, whose exception comes back unchanged.
    with pytest.raises(ValueError, match="^refused$"):
        raw.M_Device_IService_CmdEnableDevice(h.this, True)


@pytest.mark.parametrize("cycle", [False, True], ids=["plain", "in a cycle"])
def test_pointer_object_kept_past_its_handler_object(vp, raw, cycle):
    # Only the pointer object survives: the bridge's Python object is gone, so
    # every use but delete is refused instead of calling into freed memory.
    # In a reference cycle the collector, not the last reference, ends it.
    h = Raising(Recorder())
    if cycle:
        h.me = h
    this = h.this
    del h
    gc.collect()
    for call in (lambda: raw.M_Device_IService_CmdEnableDevice(this, True),
                 lambda: raw.disown_M_Device_IService(this)):
        with pytest.raises(RuntimeError, match="^the handler object is gone$"):
            call()
    assert raw.delete_M_Device_IService(this) is None
    with pytest.raises(ValueError):
        raw.M_Device_IService_CmdEnableDevice(this, True)


def test_disown_takes_one_reference_once(vp, raw):
    class H(vp.M_Device_IService):
        pass
    h = H()
    before = sys.getrefcount(h)
    raw.disown_M_Device_IService(h)
    raw.disown_M_Device_IService(h)
    assert sys.getrefcount(h) == before + 1
    # The bridge now keeps its object alive.
    alive = weakref.ref(h)
    del h
    gc.collect()
    assert alive() is not None
    for other in (vp.M_Device_IService(), vp.M_Device_Client.createWriteOnly(1, NAME).send(), None):
        assert raw.disown_M_Device_IService(other) is None
    assert raw.delete_M_Device_IService(None) is None


def test_class_deriving_from_both_interfaces(vp, pair):
    rec = Recorder()

    class Both(vp.M_Device_IService, vp.M_Device_IClient):
        def __init__(self):
            vp.M_Device_IService.__init__(self)
            vp.M_Device_IClient.__init__(self)

        def CmdIsDeviceAlive(self):
            rec.add("alive")

        def ReportDeviceStatus(self, Status, IsRemoved):
            rec.add("status", Status.IsEnabled, IsRemoved)

    both = Both()
    # Not overridden: each side's inherited method upcalls to its own base.
    assert both.CmdRestartDevice() is None
    assert both.ReportValue("k", peer.prop(), True) is None
    svc, cli = pair(both, both)
    cli.send().CmdIsDeviceAlive()
    svc.send().ReportDeviceStatus(peer.status(), True)
    assert sorted(rec.wait(2)) == [("alive",), ("status", True, True)]


S = "M_Device_IService_"
C = "M_Device_IClient_"


@pytest.mark.parametrize("func, args, exc, text", [
    (S + "CmdEnableDevice", ("h", 1), TypeError,
     "in method 'M_Device_IService_CmdEnableDevice', argument 2 of type 'bool'"),
    (S + "CmdSetValue", ("h", b"id", "prop"), TypeError,
     "in method 'M_Device_IService_CmdSetValue', argument 2 of type 'std::string const &'"),
    (S + "CmdSetValue", ("h", "\udcff", "prop"), TypeError,
     "in method 'M_Device_IService_CmdSetValue', argument 2 of type 'std::string const &'"),
    (S + "CmdSetValue", ("h", None, "prop"), ValueError,
     "invalid null reference in method 'M_Device_IService_CmdSetValue', argument 2 of type 'std::string const &'"),
    (S + "CmdSetValue", ("h", "id", "status"), TypeError,
     "in method 'M_Device_IService_CmdSetValue', argument 3 of type 'M_Common::PropertyType const &'"),
    (C + "ReportDeviceStatus", ("c", None, True), ValueError,
     "invalid null reference in method 'M_Device_IClient_ReportDeviceStatus', "
     "argument 2 of type 'M_Device::DeviceStatusType const &'"),
    (C + "ReportValue", ("c", "k", "prop", None), TypeError,
     "in method 'M_Device_IClient_ReportValue', argument 4 of type 'bool'"),
    (S + "CmdRestartDevice", (None,), ValueError,
     "invalid null reference in method 'M_Device_IService_CmdRestartDevice', argument 1 of type 'M_Device::IService *'"),
    (S + "CmdRestartDevice", ("c",), TypeError,
     "in method 'M_Device_IService_CmdRestartDevice', argument 1 of type 'M_Device::IService *'"),
    (S + "CmdEnableDevice", ("h",), TypeError, "M_Device_IService_CmdEnableDevice expected 2 arguments, got 1"),
])
def test_operation_argument_errors(vp, raw, func, args, exc, text):
    values = {"h": vp.M_Device_IService(), "c": vp.M_Device_IClient(), "prop": peer.prop(),
              "status": peer.status()}
    args = [values.get(a, a) if isinstance(a, str) else a for a in args]
    with pytest.raises(exc) as info:
        getattr(raw, func)(*args)
    assert str(info.value) == text


@pytest.mark.parametrize("how", ["invalidate", "drop", "delete not owned"])
def test_handler_ends_its_own_endpoint(vp, raw, domain, how):
    rec = Recorder()

    class Ending(vp.M_Device_IService):
        def CmdIsDeviceAlive(self):
            rec.add("alive")
            if how == "invalidate":
                self.endpoint.invalidate()
            elif how == "drop":
                self.endpoint = None
            else:
                self.endpoint.thisown = False
                raw.delete_M_Device_Service(self.endpoint)
            rec.add("ended")

        def CmdEnableDevice(self, IsEnabled):
            rec.add("late")

    h = Ending()
    h.endpoint = vp.M_Device_Service.create(domain, NAME, h)
    cli = vp.M_Device_Client.create(domain, NAME, vp.M_Device_IClient())
    cli.waitUntilConnected()
    cli.send().CmdIsDeviceAlive()
    cli.send().CmdEnableDevice(True)
    assert rec.wait(2) == [("alive",), ("ended",)]
    time.sleep(0.2)
    assert rec.calls == [("alive",), ("ended",)]
    assert peers.wait_for(lambda: not cli.getSession().findServices("M_Device"))
    if how == "delete not owned":
        with pytest.raises(ValueError, match="^invalid null reference in method 'M_Device_Service_isValid'"):
            h.endpoint.isValid()
    cli.invalidate()
