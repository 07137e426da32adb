"""Interfaces of one module deriving from another's: M_LaserRangeFinder's and
M_VideoTrackerCommon's from M_Sensor's. Derived objects pass wherever a sensor
interface is taken, never the other way round; the upcall rule and the
handler error rule of each module hold across the inheritance."""
import pytest

import peers

NAME = "sensor.inherit"

# Derived module -> one of its own service operations and arguments for it.
DERIVED = {"M_LaserRangeFinder": ("CmdSingleFireLaser", ()),
           "M_VideoTrackerCommon": ("CmdLoadParameterSet", ("day",))}


def make(vp, module, kind):
    """An interface object of the given kind, and the list its overrides append to."""
    calls = []
    own = DERIVED[module][0]

    class SensorService(vp.M_Sensor_IService):
        def CmdIsSensorAlive(self):
            calls.append("sensor alive")

    def alive(self):
        calls.append("alive")

    def own_op(self, *args):
        calls.append(own)

    def settings(self, Settings):
        calls.append(("settings", Settings.SensorName))

    service, client = getattr(vp, module + "_IService"), getattr(vp, module + "_IClient")
    made = {"sensor handler": SensorService,
            "handler": type("Service", (service,), {"CmdIsSensorAlive": alive, own: own_op}),
            "client": type("Client", (client,), {"ReportSensorSettings": settings}),
            "plain": service}[kind]()
    return made, calls


S = "M_Sensor_IService_CmdIsSensorAlive"
OWN = "own"
UPCALL = "upcall"

# (wrapper, object kind, the handler itself or its pointer object, outcome)
CASES = [
    (S, "handler", "object", UPCALL),           # its own inherited operation: the sensor base implementation
    (S, "handler", "this", ["alive"]),          # no upcall: the bridge calls the Python method
    (S, "plain", "object", UPCALL),
    (S, "sensor handler", "this", ["sensor alive"]),
    (OWN, "handler", "this", [OWN]),
    (OWN, "handler", "object", UPCALL),
    (OWN, "sensor handler", "object", "argument 1 of type '{module}::IService *'"),
    (OWN, "sensor handler", "this", "argument 1 of type '{module}::IService *'"),
    (S, "client", "object", "argument 1 of type 'M_Sensor::IService *'"),
]


@pytest.mark.parametrize("module", DERIVED)
@pytest.mark.parametrize("wrapper,kind,form,outcome", CASES)
def test_casts_derived_to_base_only(vp, raw, module, wrapper, kind, form, outcome):
    obj, calls = make(vp, module, kind)
    op, args = DERIVED[module]
    name = f"{module}_IService_{op}" if wrapper == OWN else wrapper
    call_args = args if wrapper == OWN else ()
    arg = obj.this if form == "this" else obj
    if isinstance(outcome, str) and outcome.startswith("argument"):
        with pytest.raises(TypeError) as info:
            getattr(raw, name)(arg, *call_args)
        assert str(info.value) == f"in method '{name}', {outcome.format(module=module)}"
    else:
        assert getattr(raw, name)(arg, *call_args) is None
        expected = [] if outcome == UPCALL else [op if x == OWN else x for x in outcome]
        assert calls == expected


@pytest.mark.parametrize("module", DERIVED)
def test_inherited_client_operations_and_methods(vp, raw, module):
    client, calls = make(vp, module, "client")
    settings = vp.M_Sensor_SensorSettingsType()
    settings.SensorName = "sensor-1"
    raw.M_Sensor_IClient_ReportSensorSettings(client.this, settings)
    # Not overridden: the proxy method reaches the base implementation once.
    assert client.ReportSensorStatus(vp.M_Sensor_SensorStatusType(), True) is None
    assert calls == [("settings", "sensor-1")]
    assert isinstance(client, vp.M_Sensor_IClient)


@pytest.mark.parametrize("module", DERIVED)
def test_delete_of_the_base_drops_only_its_temporary(vp, raw, module):
    obj, calls = make(vp, module, "handler")
    op, args = DERIVED[module]
    assert raw.delete_M_Sensor_IService(obj) is None
    getattr(raw, f"{module}_IService_{op}")(obj.this, *args)
    raw.M_Sensor_IService_CmdIsSensorAlive(obj.this)
    assert calls == [op, "alive"]


@pytest.mark.parametrize("module", DERIVED)
def test_base_factories_take_derived_handlers_and_not_the_reverse(vp, domain, module):
    derived, _ = make(vp, module, "handler")
    sensor, _ = make(vp, module, "sensor handler")
    svc = vp.M_Sensor_Service.create(domain, NAME, derived)
    assert svc.isValid()
    svc.invalidate()
    for side, handler in (("Service", sensor), ("Client", vp.M_Sensor_IClient())):
        with pytest.raises(TypeError, match=f"overloaded function '{module}_{side}_create'"):
            getattr(vp, f"{module}_{side}").create(domain, NAME, handler)


@pytest.mark.parametrize("module", DERIVED)
def test_handler_errors_follow_the_module_of_the_operation(vp, raw, domain, module):
    op, args = DERIVED[module]

    def refuse(self, *args):
        raise ValueError("refused")

    h = type("Refusing", (getattr(vp, module + "_IService"),), {"CmdIsSensorAlive": refuse, op: refuse})()
    # An inherited operation passes the handler's error through, as M_Sensor's do ...
    with pytest.raises(ValueError, match="^refused$"):
        raw.M_Sensor_IService_CmdIsSensorAlive(h.this)
    # ... while the derived module's own operations translate it.
    with pytest.raises(RuntimeError, match="^Unknown exception$"):
        getattr(raw, f"{module}_IService_{op}")(h.this, *args)

    # Delivered calls: the bridge's text names the derived class, inherited operations included.
    svc = getattr(vp, module + "_Service").create(domain, NAME, h)
    cli = getattr(vp, module + "_Client").create(domain, NAME, getattr(vp, module + "_IClient")())
    cli.waitUntilConnected()
    expected = [f"Error detected when calling '{module}_IService.CmdIsSensorAlive'",
                f"Error detected when calling '{module}_IService.{op}'"]
    try:
        with peers.StderrLog() as log:
            cli.send().CmdIsSensorAlive()
            getattr(cli.send(), op)(*args)
            assert peers.wait_for(lambda: all(x in log.text() for x in expected)), log.text()
    finally:
        cli.invalidate()
        svc.invalidate()
