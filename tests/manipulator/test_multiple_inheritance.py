"""Interfaces with several bases: M_Manipulator's derive from M_CoordinateFrame's,
M_KinematicChain's and M_ActuationCtrl's, M_MultiMount's from
M_KinematicChain's. Each base takes the derived objects, no base's object
passes for a derived one, and an inherited operation follows its base module's
handler error rule."""
import pytest

NAME = "arm.inherit"

# Base wrapper -> its arguments after self.
POSITION = "M_CoordinateFrame_IService_NotifyPosition"
APPLY = "M_KinematicChain_IService_CmdApplyStoredAxisRotation"
ALIVE = "M_ActuationCtrl_IService_CmdIsActuationAlive"


def args_of(vp, wrapper):
    return {POSITION: ("k", vp.M_Common_PositionType()), APPLY: ("set-1",), ALIVE: ()}[wrapper]


def handler(vp, module, calls):
    """A service handler of module overriding one operation of each base it has."""
    def record(name):
        def method(self, *args):
            calls.append(name)
        return method
    ops = {"NotifyPosition": record("position"), "CmdApplyStoredAxisRotation": record("apply"),
           "CmdIsActuationAlive": record("alive")}
    return type("Handler", (getattr(vp, module + "_IService"),), ops)()


UPCALL = []
# (wrapper, derived module, handler or its pointer object, outcome)
CASES = [(w, "M_Manipulator", "object", UPCALL) for w in (POSITION, APPLY, ALIVE)] + [
    (POSITION, "M_Manipulator", "this", ["position"]),
    (APPLY, "M_Manipulator", "this", ["apply"]),
    (ALIVE, "M_Manipulator", "this", ["alive"]),
    (APPLY, "M_MultiMount", "this", ["apply"]),
    (APPLY, "M_MultiMount", "object", UPCALL),
    (POSITION, "M_MultiMount", "this", "argument 1 of type 'M_CoordinateFrame::IService *'"),
    (ALIVE, "M_MultiMount", "object", "argument 1 of type 'M_ActuationCtrl::IService *'"),
]


@pytest.mark.parametrize("wrapper,module,form,outcome", CASES)
def test_each_base_wrapper_takes_the_derived_objects(vp, raw, wrapper, module, form, outcome):
    calls = []
    h = handler(vp, module, calls)
    arg = h.this if form == "this" else h
    if isinstance(outcome, str):
        with pytest.raises(TypeError) as info:
            getattr(raw, wrapper)(arg, *args_of(vp, wrapper))
        assert str(info.value) == f"in method '{wrapper}', {outcome}"
    else:
        assert getattr(raw, wrapper)(arg, *args_of(vp, wrapper)) is None
        assert calls == outcome


def test_no_base_object_passes_for_a_derived_one(vp, raw):
    chain = vp.M_KinematicChain_IService()
    with pytest.raises(TypeError) as info:
        raw.M_MultiMount_IService_CmdAutoDriftCompensation(chain, True)
    assert str(info.value) == ("in method 'M_MultiMount_IService_CmdAutoDriftCompensation', argument 1 of type "
                               "'M_MultiMount::IService *'")
    with pytest.raises(TypeError):
        raw.M_Manipulator_IClient_ReportManipulatorStatus(vp.M_CoordinateFrame_IClient(),
                                                          vp.M_Manipulator_ManipulatorStatusType(), False)
    # The manipulator service has no operations of its own: no wrappers but its class functions.
    own = [n for n in raw.__dict__ if n.startswith("M_Manipulator_IService_")]
    assert own == ["M_Manipulator_IService_swigregister", "M_Manipulator_IService_swiginit"]


def test_delete_of_a_base_drops_only_the_cast_temporary(vp, raw):
    calls = []
    h = handler(vp, "M_Manipulator", calls)
    for base in ("M_CoordinateFrame", "M_KinematicChain", "M_ActuationCtrl"):
        assert getattr(raw, f"delete_{base}_IService")(h) is None
    raw.M_ActuationCtrl_IService_CmdIsActuationAlive(h.this)
    raw.M_CoordinateFrame_IService_NotifyPosition(h.this, "k", vp.M_Common_PositionType())
    assert calls == ["alive", "position"]


def test_factories(vp, domain):
    calls = []
    manipulator, multimount = handler(vp, "M_Manipulator", calls), handler(vp, "M_MultiMount", calls)
    accepted = [("M_CoordinateFrame", manipulator), ("M_KinematicChain", manipulator),
                ("M_ActuationCtrl", manipulator), ("M_KinematicChain", multimount)]
    for module, h in accepted:
        svc = getattr(vp, module + "_Service").create(domain, NAME, h)
        assert svc.isValid()
        svc.invalidate()
    refused = [("M_CoordinateFrame", multimount), ("M_ActuationCtrl", multimount),
               ("M_Manipulator", multimount), ("M_Manipulator", vp.M_KinematicChain_IService()),
               ("M_MultiMount", manipulator)]
    for module, h in refused:
        with pytest.raises(TypeError, match=f"overloaded function '{module}_Service_create'"):
            getattr(vp, module + "_Service").create(domain, NAME, h)


def test_inherited_operations_follow_their_base_module_on_handler_errors(vp, raw):
    def refuse(self, *args):
        raise ValueError("refused")

    h = type("Refusing", (vp.M_Manipulator_IService,),
             {"NotifyPosition": refuse, "CmdApplyStoredAxisRotation": refuse, "CmdIsActuationAlive": refuse})()
    # M_CoordinateFrame and M_KinematicChain translate; M_ActuationCtrl passes the error through.
    for wrapper in (POSITION, APPLY):
        with pytest.raises(RuntimeError, match="^Unknown exception$"):
            getattr(raw, wrapper)(h.this, *args_of(vp, wrapper))
    with pytest.raises(ValueError, match="^refused$"):
        raw.M_ActuationCtrl_IService_CmdIsActuationAlive(h.this)
    # The manipulator's own client operations pass it through.
    client = type("Refusing", (vp.M_Manipulator_IClient,), {"ReportLinkStatus": refuse})()
    with pytest.raises(ValueError, match="^refused$"):
        raw.M_Manipulator_IClient_ReportLinkStatus(client.this, "l1", vp.M_Manipulator_LinkStatusType())
