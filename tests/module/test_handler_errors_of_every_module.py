"""A handler's Python error reached through an operation function (the handler's
pointer object, so that the virtual slot calls the Python method), swept over
every operation that every interface declares: the modules of PASSTHROUGH
return the handler's own exception, every other module RuntimeError
"Unknown exception"."""
import functools
import os
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "generator"))

from vantrelgen.loader import load_models  # noqa: E402
from vantrelgen.model import Builtin, Enum, Record  # noqa: E402

PASSTHROUGH = {
    "M_ActuationCtrl", "M_Alert", "M_AnalogueIo", "M_Camera", "M_CameraManager", "M_Device", "M_FileTransfer",
    "M_GenericInputOutput", "M_HidCoordInput", "M_HidJoystick", "M_HidManager", "M_ImageComposer",
    "M_Manipulator", "M_MissionCtrl", "M_Mount", "M_MultiMount", "M_ObjectManager", "M_OverlayCtrl",
    "M_RecordingCtrl", "M_ReplayCtrl", "M_Sensor", "M_SignalGenerator", "M_SignalProcessing", "M_VideoManager",
    "M_VideoMetadata", "M_VideoObjectExport",
}


@functools.lru_cache(maxsize=None)
def operations():
    """{module: [(interface class, operation, parameter types)]} of the
    operations each interface declares (inherited ones are its base's)."""
    lib = load_models(os.path.join(ROOT, "model"))
    return {mod.name: [(i.pyname, op.name, [p.type for p in op.params]) for i in mod.interfaces
                       for op in i.operations]
            for mod in lib.modelled if mod.interfaces}


def argument(vp, t):
    """A value that the operation function takes for a parameter of type t."""
    base = t.resolved
    if isinstance(base, Builtin):
        return {"bool": True, "char": "c", "int": 0, "float": 0.0, "string": "s"}[base.kind]
    if isinstance(base, Enum):
        return 0
    if isinstance(base, Record):
        return getattr(vp, f"{base.module.name}_{base.name}")()
    return []


def test_every_module_with_interfaces_is_swept():
    assert PASSTHROUGH <= set(operations()) and len(operations()) == 52


@pytest.mark.parametrize("module", sorted(operations()))
def test_handler_error_through_an_operation(vp, raw, module):
    error = KeyError("the handler's own")

    def fail(self, *args):
        raise error

    wrong = []
    for cls, op, types in operations()[module]:
        handler = type("Failing", (getattr(vp, cls),), {op: fail})()
        args = [argument(vp, t) for t in types]
        try:
            getattr(raw, f"{cls}_{op}")(handler.this, *args)
            got = None
        except Exception as e:  # noqa: BLE001 - the test compares what was raised
            got = e
        if module in PASSTHROUGH:
            ok = got is error
        else:
            ok = type(got) is RuntimeError and str(got) == "Unknown exception" and got.__context__ is None
        if not ok:
            wrong.append(f"{cls}_{op}: {got!r}")
    assert not wrong, "\n".join(wrong)
