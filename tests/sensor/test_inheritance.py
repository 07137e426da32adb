"""Interfaces of one module deriving from another's: M_LaserRangeFinder's from
M_Sensor's. Derived objects pass wherever a sensor interface is taken, never
the other way round; the upcall rule and the handler error rule of each
module hold across the inheritance."""
import pytest

import peers

NAME = "lrf.inherit"


def make(vp, kind):
    """An interface object of the given kind, with the list its overrides append to."""
    calls = []

    class SensorService(vp.M_Sensor_IService):
        def CmdIsSensorAlive(self):
            calls.append("sensor alive")

    class LrfService(vp.M_LaserRangeFinder_IService):
        def CmdIsSensorAlive(self):
            calls.append("alive")

        def CmdSingleFireLaser(self):
            calls.append("fire")

    class LrfClient(vp.M_LaserRangeFinder_IClient):
        def ReportSensorSettings(self, Settings):
            calls.append(("settings", Settings.SensorName))

    made = {"sensor handler": SensorService, "lrf handler": LrfService, "lrf client": LrfClient,
            "lrf plain": vp.M_LaserRangeFinder_IService}[kind]()
    return made, calls


S = "M_Sensor_IService_CmdIsSensorAlive"
F = "M_LaserRangeFinder_IService_CmdSingleFireLaser"
UPCALL, PYTHON = "upcall", "python"

# (wrapper, object kind, handler itself or its pointer object, outcome)
CASES = [
    (S, "lrf handler", "object", UPCALL),        # its own inherited operation: the sensor base implementation
    (S, "lrf handler", "this", ["alive"]),       # no upcall: the bridge calls the Python method
    (S, "lrf plain", "object", UPCALL),
    (S, "sensor handler", "this", ["sensor alive"]),
    (F, "lrf handler", "this", ["fire"]),
    (F, "lrf handler", "object", UPCALL),
    (F, "sensor handler", "object", "argument 1 of type 'M_LaserRangeFinder::IService *'"),
    (F, "sensor handler", "this", "argument 1 of type 'M_LaserRangeFinder::IService *'"),
    (S, "lrf client", "object", "argument 1 of type 'M_Sensor::IService *'"),
]


@pytest.mark.parametrize("wrapper,kind,form,outcome", CASES)
def test_casts_derived_to_base_only(vp, raw, wrapper, kind, form, outcome):
    obj, calls = make(vp, kind)
    arg = obj.this if form == "this" else obj
    if isinstance(outcome, str) and outcome.startswith("argument"):
        with pytest.raises(TypeError) as info:
            getattr(raw, wrapper)(arg)
        assert str(info.value) == f"in method '{wrapper}', {outcome}"
    else:
        assert getattr(raw, wrapper)(arg) is None
        assert calls == ([] if outcome == UPCALL else outcome)


def test_inherited_client_operations_and_methods(vp, raw):
    client, calls = make(vp, "lrf client")
    settings = vp.M_Sensor_SensorSettingsType()
    settings.SensorName = "lrf-1"
    raw.M_Sensor_IClient_ReportSensorSettings(client.this, settings)
    # Not overridden: the proxy method reaches the base implementation once.
    assert client.ReportSensorStatus(vp.M_Sensor_SensorStatusType(), True) is None
    assert client.ReportLrfStatus(vp.M_LaserRangeFinder_LrfStatusType(), False) is None
    assert calls == [("settings", "lrf-1")]
    assert isinstance(client, vp.M_Sensor_IClient)


def test_delete_of_the_base_drops_only_its_temporary(vp, raw):
    obj, calls = make(vp, "lrf handler")
    assert raw.delete_M_Sensor_IService(obj) is None
    raw.M_LaserRangeFinder_IService_CmdSingleFireLaser(obj.this)
    raw.M_Sensor_IService_CmdIsSensorAlive(obj.this)
    assert calls == ["fire", "alive"]


def test_base_factories_take_derived_handlers_and_not_the_reverse(vp, domain):
    lrf, _ = make(vp, "lrf handler")
    sensor, _ = make(vp, "sensor handler")
    svc = vp.M_Sensor_Service.create(domain, NAME, lrf)
    assert svc.isValid()
    svc.invalidate()
    with pytest.raises(TypeError, match="overloaded function 'M_LaserRangeFinder_Service_create'"):
        vp.M_LaserRangeFinder_Service.create(domain, NAME, sensor)
    with pytest.raises(TypeError, match="overloaded function 'M_LaserRangeFinder_Client_create'"):
        vp.M_LaserRangeFinder_Client.create(domain, NAME, vp.M_Sensor_IClient())


def test_handler_errors_follow_the_module_of_the_operation(vp, raw, domain, capfd):
    class Refusing(vp.M_LaserRangeFinder_IService):
        def CmdIsSensorAlive(self):
            raise ValueError("not alive")

        def CmdSingleFireLaser(self):
            raise ValueError("no fire")

    h = Refusing()
    # An inherited operation passes the handler's error through, as M_Sensor's do ...
    with pytest.raises(ValueError, match="^not alive$"):
        raw.M_Sensor_IService_CmdIsSensorAlive(h.this)
    # ... while the range finder's own operations translate it.
    with pytest.raises(RuntimeError, match="^Unknown exception$"):
        raw.M_LaserRangeFinder_IService_CmdSingleFireLaser(h.this)

    # Delivered calls: the bridge's text names the derived class, inherited operations included.
    svc = vp.M_LaserRangeFinder_Service.create(domain, NAME, h)
    cli = vp.M_LaserRangeFinder_Client.create(domain, NAME, vp.M_LaserRangeFinder_IClient())
    cli.waitUntilConnected()
    capfd.readouterr()
    cli.send().CmdIsSensorAlive()
    cli.send().CmdSingleFireLaser()
    expected = ["Error detected when calling 'M_LaserRangeFinder_IService.CmdIsSensorAlive'",
                "Error detected when calling 'M_LaserRangeFinder_IService.CmdSingleFireLaser'"]
    seen = []

    def logged():
        seen.append(capfd.readouterr().err)
        return all(x in "".join(seen) for x in expected)
    try:
        assert peers.wait_for(logged), "".join(seen)
    finally:
        cli.invalidate()
        svc.invalidate()
