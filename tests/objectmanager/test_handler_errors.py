"""A handler's Python error reached through an operation function: passed through by
the object manager, mission control and alert modules, translated by scan control."""
import pytest


@pytest.mark.parametrize("iface,op,args,passes", [
    ("M_ObjectManager_IService", "CmdRemove", ("K1",), True),
    ("M_ObjectManager_IClient", "EventObjectChanged", ("K1", "M_ObjectManager_ParameterDifferenceType"), True),
    ("M_MissionCtrl_IService", "CmdPerformMission", ("m", []), True),
    ("M_MissionCtrl_IClient", "ReportMap", ("M_MissionCtrl_MultiLevelSurfaceMapType",), True),
    ("M_Alert_IService", "CmdClearAlarm", (["A7"],), True),
    ("M_Alert_IClient", "ReportAlertStatus", ("M_Alert_AlertStatusType", False), True),
    ("M_ScanCtrl_IService", "CmdScanAction", (3,), False),
    ("M_ScanCtrl_IClient", "ReportAssignmentSearchOffset", ("M_Common_PositionType",), False),
])
def test_handler_errors(vp, raw, iface, op, args, passes):
    error = KeyError("refused")

    def fail(self, *got):
        raise error

    handler = type("Failing", (getattr(vp, iface),), {op: fail})()
    args = tuple(getattr(vp, a)() if isinstance(a, str) and a.startswith("M_") else a for a in args)
    # Through the handler's pointer object, not its own proxy: the virtual slot reaches it.
    call = getattr(raw, f"{iface}_{op}")
    if passes:
        with pytest.raises(KeyError) as info:
            call(handler.this, *args)
        assert info.value is error
    else:
        with pytest.raises(RuntimeError, match="^Unknown exception$"):
            call(handler.this, *args)
