"""None, and a proxy whose record delete_ destroyed, as the record of a
setter or a comparison: swept over every record class of the manifest, each
table naming the classes of both answers."""
import pytest

from helpers import model_manifest


MODEL = model_manifest()
MODULES = [m["name"] for m in MODEL["modules"]]
RECORDS = {m["name"]: {r["class"]: [f["name"] for f in r["fields"]] for r in m["records"]}
           for m in MODEL["modules"]}
NULLREF = "invalid null reference "


def outcome(call):
    """What call() returns, or the (type, text) of what it raises."""
    try:
        return call()
    except Exception as e:  # noqa: BLE001 - the test compares type and text
        return type(e), str(e)


def cxx_of(module, cls):
    return module + "::" + cls[len(module) + 1:]


def deleted(vp, raw, cls):
    obj = getattr(vp, cls)()
    getattr(raw, "delete_" + cls)(obj)
    return obj


# Modules whose comparisons test rhs for None, then the object itself, once
# both converted; the others refuse a None object at argument 1 first.
RHS_FIRST = {"M_VideoMetadata", "M_HidJoystick", "M_HidCoordInput"}


@pytest.mark.parametrize("module", MODULES)
def test_none_as_the_object_of_a_comparison(vp, raw, module):
    wrong = []
    for cls in RECORDS[module]:
        cxx = cxx_of(module, cls)
        rec = getattr(vp, cls)()
        for op in ("OperatorEqual", "OperatorNotEqual"):
            name = f"{cls}_{op}"
            f = getattr(raw, name)
            first = (ValueError, f"{NULLREF}in method '{name}', argument 1 of type '{cxx} const *'")
            second = (ValueError, f"{NULLREF}in method '{name}', argument 2 of type '{cxx} const &'")
            for obj in (None, deleted(vp, raw, cls)):
                want = [NotImplemented, second, first] if module in RHS_FIRST else [first] * 3
                got = [outcome(lambda: f(obj, rhs)) for rhs in (5, None, rec)]
                if got != want:
                    wrong.append(f"{name}({'None' if obj is None else 'deleted'}, 5 / None / record): {got}")
            if outcome(lambda: f(rec, None)) != second:
                wrong.append(f"{name}(record, None)")
    assert not wrong, "\n".join(wrong)


# Modules whose records' deleted proxies count as None as the record: a setter
# that stores nothing for None converts its value and stores nothing. Every
# other record refuses them.
EMPTIED_AS_NONE = {"M_SectorSelection", "M_KinematicChain", "M_BuiltInTest", "M_BuiltInTestCtrl",
                   "M_ErrorMemory"}


@pytest.mark.parametrize("module", MODULES)
def test_deleted_record_in_a_setter(vp, raw, module):
    wrong = []
    for cls, fields in RECORDS[module].items():
        live = getattr(vp, cls)()
        gone = deleted(vp, raw, cls)
        for field in fields:
            name = f"{cls}_{field}_set"
            f = getattr(raw, name)
            value = getattr(raw, f"{cls}_{field}_get")(live)
            wrong_value = outcome(lambda: f(live, object()))
            assert wrong_value[0] is TypeError, name
            refused = (ValueError, f"{NULLREF}in method '{name}', argument 1 of type '{cxx_of(module, cls)} *'")
            if module in EMPTIED_AS_NONE:
                assert f(None, value) is None, name
                want = [None, wrong_value]
            else:
                want = [refused, refused]
            got = [outcome(lambda: f(gone, value)), outcome(lambda: f(gone, object()))]
            if got != want:
                wrong.append(f"{name}(deleted, value / object()): {got}")
    assert not wrong, "\n".join(wrong)


# The setters that refuse None as the record, by record class (None: all of
# them), in the modules of the human-input and HMI records; the other setters
# of these modules store nothing.
ID_FIELDS = ["Index", "DeviceId", "HardwareAddress"]
REFUSING = {
    "M_HidJoystick_AxisInfoType": ID_FIELDS,
    "M_HidJoystick_ButtonInfoType": ID_FIELDS,
    "M_HidJoystick_IncrementEncoderInfoType": ID_FIELDS,
    "M_HidJoystick_ValueInputInfoType": ["Index"],
    "M_HidJoystick_DeviceInfoType": ["DeviceId", "HardwareAddress"],
    "M_HidJoystick_JoystickSettingsType": ["Axes", "Buttons", "IncrementEncoders", "ValueInputs", "DeviceInfo",
                                           "AdditionalInfo"],
    **{cls: None for m in ("M_HmiAppCtrl", "M_Dialogue") for cls in RECORDS[m]},
}


@pytest.mark.parametrize("module", ["M_HidJoystick", "M_HidCoordInput", "M_HidManager", "M_HidDisplay",
                                    "M_HmiAppCtrl", "M_Dialogue"])
def test_none_as_the_record_of_each_setter(vp, raw, module):
    wrong, refusing = [], []
    for cls, fields in RECORDS[module].items():
        live = getattr(vp, cls)()
        for field in fields:
            name = f"{cls}_{field}_set"
            f = getattr(raw, name)
            value = getattr(raw, f"{cls}_{field}_get")(live)
            if cls in REFUSING and (REFUSING[cls] is None or field in REFUSING[cls]):
                refusing.append(name)
                refused = (ValueError, f"{NULLREF}in method '{name}', argument 1 of type '{cxx_of(module, cls)} *'")
                want = [refused, refused]
            else:
                want = [None, outcome(lambda: f(live, object()))]
            got = [outcome(lambda: f(None, value)), outcome(lambda: f(None, object()))]
            if got != want:
                wrong.append(f"{name}(None, value / object()): {got}")
    assert not wrong, "\n".join(wrong)
    assert bool(refusing) == (module in ("M_HidJoystick", "M_HmiAppCtrl", "M_Dialogue"))
