"""What is particular to the M_Common angular rate and acceleration records:
their function table, text forms and the storage mode that fails the text form."""
import collections
import re

import pytest


def test_flat_function_table_of_the_angular_rate_types(raw):
    classes = {"CartesianAngularVelocityType": 14, "CartesianLinearAccelerationType": 14,
               "CartesianAngularAccelerationType": 14, "AngularVelocityType": 20, "LinearAccelerationType": 20,
               "AngularAccelerationType": 20}
    for rec in ("CartesianAngularVelocity", "CartesianLinearAcceleration", "CartesianAngularAcceleration",
                "AngularVelocity", "LinearAcceleration", "AngularAcceleration"):
        classes[rec + "OptionalType"] = 35
    got = collections.Counter()
    for name in raw.__dict__:
        m = re.match(r"(?:new_|delete_)?M_Common_([A-Za-z]+?)(?:_|$)", name)
        if m and m.group(1) in classes:
            got[m.group(1)] += 1
    assert dict(got) == classes
    # One class per element type: the list typedefs are served by the optional classes.
    assert not hasattr(raw, "new_M_Common_AngularVelocityListType")


def test_angular_rate_text_forms(vp):
    v = vp.M_Common_CartesianAngularVelocityType([10], [], (0.5, -3))
    assert repr(v) == "[X: [10], Y: [], Z: [0.5, -3]]"
    assert repr(vp.M_Common_CartesianLinearAccelerationType(0, -9.81, 1234567)) == "[X: 0, Y: -9.81, Z: 1.23457e+06]"
    assert repr(vp.M_Common_CartesianAngularAccelerationType([], [float("nan")], [-0.0])) == \
        "[X: [], Y: [nan], Z: [-0]]"

    framed = vp.M_Common_AngularVelocityType()
    framed.Cartesian = vp.M_Common_CartesianAngularVelocityOptionalType(
        [vp.M_Common_CartesianAngularVelocityType([1], [2], [3]), vp.M_Common_CartesianAngularVelocityType()])
    framed.CoordinateFrame = "body"
    assert repr(framed) == ("[Cartesian: [[X: [1], Y: [2], Z: [3]], [X: [], Y: [], Z: []]], CoordinateFrame: body, "
                            "Uncertainty: [], Timestamp: [], StorageMode: Type::Undefined, AdditionalInfo: []]")

    lin = vp.M_Common_LinearAccelerationType()
    lin.Cartesian.append(vp.M_Common_CartesianLinearAccelerationType(1, 2.5, -9.81))
    lin.CoordinateFrame = "body"
    lin.Timestamp = vp.M_Common_TimeOptionalType([vp.M_Common_TimeType(10, 5)])
    lin.StorageMode = 1
    assert repr(lin) == ("[Cartesian: [[X: 1, Y: 2.5, Z: -9.81]], CoordinateFrame: body, Uncertainty: [], "
                         "Timestamp: [[Seconds: 10, Nanoseconds: 5]], StorageMode: Type::Not_Persistent, "
                         "AdditionalInfo: []]")
    lin.Cartesian.append(vp.M_Common_CartesianLinearAccelerationType(4, 5, 6))
    assert "Cartesian: [[X: 1, Y: 2.5, Z: -9.81], [X: 4, Y: 5, Z: 6]], " in repr(lin)

    acc = vp.M_Common_AngularAccelerationType()
    acc.CoordinateFrame = "a\0b"
    assert acc.CoordinateFrame == "a\0b" and "CoordinateFrame: a\0b, " in repr(acc)


@pytest.mark.parametrize("cls,mode", [("M_Common_AngularVelocityType", 3), ("M_Common_LinearAccelerationType", -1),
                                      ("M_Common_AngularAccelerationType", 2**31 - 1)])
def test_storage_mode_outside_its_enumeration_fails_the_text_form(vp, capfd, cls, mode):
    rec = getattr(vp, cls)()
    rec.StorageMode = mode
    capfd.readouterr()
    with pytest.raises(RuntimeError, match=r"^no such enum$"):
        repr(rec)
    assert [l for l in capfd.readouterr().err.splitlines() if "no such enum" in l] and rec.StorageMode == mode
    rec.StorageMode = 2
    assert repr(rec).endswith("StorageMode: Type::Persistent, AdditionalInfo: []]")


@pytest.mark.parametrize("cls,field,value", [
    ("CartesianAngularVelocityType", "X", lambda v: v.std_vector_double([1.0])),
    ("CartesianLinearAccelerationType", "Z", lambda v: 9.81),
    ("AngularVelocityType", "CoordinateFrame", lambda v: "body"),
    ("LinearAccelerationType", "StorageMode", lambda v: 1),
])
def test_none_as_the_record(vp, raw, cls, field, value):
    name = f"M_Common_{cls}_{field}_set"
    with pytest.raises(ValueError) as info:
        getattr(raw, name)(None, value(vp))
    assert str(info.value) == f"invalid null reference in method '{name}', argument 1 of type 'M_Common::{cls} *'"
    assert getattr(raw, f"delete_M_Common_{cls}")(None) is None
    seq = f"M_Common_{cls[:-4]}OptionalType"
    assert getattr(raw, "delete_" + seq)(None) is None
    with pytest.raises(ValueError):
        getattr(raw, seq + "_append")(None, getattr(vp, "M_Common_" + cls)())
