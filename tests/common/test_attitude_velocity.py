"""Attitude and velocity records: text forms, nested views, the storage mode and argument rules."""
import gc
import math

import pytest

OVERLOAD = "Wrong number or type of arguments for overloaded function"

SEQUENCES = [
    ("M_Common_AxisScalarOptionalType", "M_Common_AxisScalarType"),
    ("M_Common_CartesianLinearVelocityOptionalType", "M_Common_CartesianLinearVelocityType"),
    ("M_Common_SphericalLinearVelocityOptionalType", "M_Common_SphericalLinearVelocityType"),
    ("M_Common_SphericalPositionRateOptionalType", "M_Common_SphericalPositionRateType"),
    ("M_Common_EllipsoidalPositionRateOptionalType", "M_Common_EllipsoidalPositionRateType"),
    ("M_Common_AttitudeOptionalType", "M_Common_AttitudeType"),
    ("M_Common_LinearVelocityOptionalType", "M_Common_LinearVelocityType"),
]


def attitude(v, euler=(), axis=(), frame="body", stamps=(), mode=1, props=()):
    return v.M_Common_AttitudeType(
        v.M_Common_EulerAttitudeOptionalType([v.M_Common_EulerAttitudeType(*e) for e in euler]),
        v.M_Common_AxisScalarOptionalType([v.M_Common_AxisScalarType(v.M_Common_AxisDirectionType(*d), s)
                                           for d, s in axis]),
        frame, v.M_Common_UncertaintyOptionalType(),
        v.M_Common_TimeOptionalType([v.M_Common_TimeType(*t) for t in stamps]), mode,
        v.M_Common_PropertyOptionalType(props))


def velocity(v, cart=(), sph=(), spr=(), epr=(), frame="ned", mode=2, props=()):
    return v.M_Common_LinearVelocityType(
        v.M_Common_CartesianLinearVelocityOptionalType([v.M_Common_CartesianLinearVelocityType(*c) for c in cart]),
        v.M_Common_SphericalLinearVelocityOptionalType([v.M_Common_SphericalLinearVelocityType(*s) for s in sph]),
        v.M_Common_SphericalPositionRateOptionalType([v.M_Common_SphericalPositionRateType(*s) for s in spr]),
        v.M_Common_EllipsoidalPositionRateOptionalType([v.M_Common_EllipsoidalPositionRateType(*e) for e in epr]),
        frame, v.M_Common_UncertaintyOptionalType(), v.M_Common_TimeOptionalType(), mode,
        v.M_Common_PropertyOptionalType(props))


ATT_TAIL = ", CoordinateFrame: body, Uncertainty: [], Timestamp: [[Seconds: 12, Nanoseconds: 500]], " \
           "StorageMode: Type::Not_Persistent, AdditionalInfo: []]"
VEL_TAIL = ", CoordinateFrame: ned, Uncertainty: [], Timestamp: [], StorageMode: Type::Persistent, AdditionalInfo: []]"


@pytest.mark.parametrize("make,text", [
    (lambda v: v.M_Common_AxisScalarType(v.M_Common_AxisDirectionType(1, 0, 0), 0.5),
     "[Vector: [X: 1, Y: 0, Z: 0], Scalar: 0.5]"),
    (lambda v: v.M_Common_CartesianLinearVelocityType(1.5, -2, 0), "[X: 1.5, Y: -2, Z: 0]"),
    (lambda v: v.M_Common_CartesianLinearVelocityType(math.nan, math.inf, -math.inf), "[X: nan, Y: inf, Z: -inf]"),
    (lambda v: v.M_Common_SphericalLinearVelocityType([45], [], 12.5), "[Azimuth: [45], Elevation: [], Speed: 12.5]"),
    (lambda v: v.M_Common_SphericalLinearVelocityType([10, 20.5], (), 3),
     "[Azimuth: [10, 20.5], Elevation: [], Speed: 3]"),
    (lambda v: v.M_Common_SphericalLinearVelocityType([1234567, 359.999999], [100], math.nan),
     "[Azimuth: [1.23457e+06, 360], Elevation: [100], Speed: nan]"),
    (lambda v: v.M_Common_SphericalPositionRateType(0.1, -0.25, []),
     "[AzimuthRate: 0.1, ElevationRate: -0.25, RangeRate: []]"),
    (lambda v: v.M_Common_EllipsoidalPositionRateType(0.00001, 2e-05, [3]),
     "[LatitudeRate: 1e-05, LongitudeRate: 2e-05, AltitudeRate: [3]]"),
    (lambda v: velocity(v, spr=[(1, 2, []), (3, 4, [5])]),
     "[Cartesian: [], Spherical: [], SphericalPositionRate: [[AzimuthRate: 1, ElevationRate: 2, RangeRate: []], "
     "[AzimuthRate: 3, ElevationRate: 4, RangeRate: [5]]], EllipsoidalPositionRate: []" + VEL_TAIL),
    (lambda v: attitude(v, euler=[([10], [], [-2.5])], stamps=[(12, 500)]),
     "[Euler: [[Roll: [10], Pitch: [], Yaw: [-2.5]]], AxisScalar: []" + ATT_TAIL),
    (lambda v: attitude(v, axis=[((0, 0, 1), 0.5)], stamps=[(12, 500)]),
     "[Euler: [], AxisScalar: [[Vector: [X: 0, Y: 0, Z: 1], Scalar: 0.5]]" + ATT_TAIL),
    (lambda v: attitude(v, euler=[([1], [2], [3])], axis=[((1, 0, 0), 1), ((0, 1, 0), 2)], stamps=[(12, 500)]),
     "[Euler: [[Roll: [1], Pitch: [2], Yaw: [3]]], AxisScalar: [[Vector: [X: 1, Y: 0, Z: 0], Scalar: 1], "
     "[Vector: [X: 0, Y: 1, Z: 0], Scalar: 2]]" + ATT_TAIL),
    (lambda v: attitude(v, frame="a, b]", mode=0, props=[v.M_Common_PropertyType("k", "", [], [1], 2)]),
     "[Euler: [], AxisScalar: [], CoordinateFrame: a, b], Uncertainty: [], Timestamp: [], "
     "StorageMode: Type::Undefined, AdditionalInfo: [[Name: k, StrValue: , DoubleValue: [], LongValue: [1], "
     "AccessMode: Type::Write_Only]]]"),
    (lambda v: velocity(v, cart=[(1.5, -2, 0)]),
     "[Cartesian: [[X: 1.5, Y: -2, Z: 0]], Spherical: [], SphericalPositionRate: [], EllipsoidalPositionRate: []"
     + VEL_TAIL),
    (lambda v: velocity(v, sph=[([45], [], 12.5)]),
     "[Cartesian: [], Spherical: [[Azimuth: [45], Elevation: [], Speed: 12.5]], SphericalPositionRate: [], "
     "EllipsoidalPositionRate: []" + VEL_TAIL),
    (lambda v: velocity(v, cart=[(1, 2, 3)], sph=[([], [5], 1)], spr=[(1, 2, [])], epr=[(3, 4, [5])]),
     "[Cartesian: [[X: 1, Y: 2, Z: 3]], Spherical: [[Azimuth: [], Elevation: [5], Speed: 1]], "
     "SphericalPositionRate: [[AzimuthRate: 1, ElevationRate: 2, RangeRate: []]], "
     "EllipsoidalPositionRate: [[LatitudeRate: 3, LongitudeRate: 4, AltitudeRate: [5]]]" + VEL_TAIL),
    (lambda v: velocity(v),
     "[Cartesian: [], Spherical: [], SphericalPositionRate: [], EllipsoidalPositionRate: []" + VEL_TAIL),
], ids=["axis-scalar", "cartesian", "cartesian-nan-inf", "spherical", "spherical-two-azimuths",
        "spherical-number-format", "spherical-rate", "ellipsoidal-rate", "spherical-rate-sequence",
        "attitude-euler", "attitude-axis-scalar", "attitude-both-forms", "attitude-raw-frame-and-property",
        "velocity-cartesian", "velocity-spherical", "velocity-all-forms", "velocity-no-form"])
def test_text_forms(vp, make, text):
    assert repr(make(vp)) == text


def test_non_ascii_frame_name(vp):
    a = attitude(vp, frame="Nord-Ost ñ°")
    assert a.CoordinateFrame == "Nord-Ost ñ°"
    assert ", CoordinateFrame: Nord-Ost ñ°, " in repr(a)


@pytest.mark.parametrize("cls,bad", [("M_Common_AttitudeType", 3), ("M_Common_LinearVelocityType", -1)])
def test_storage_mode_outside_its_enumeration(vp, raw, fatal_lines, cls, bad):
    rec = getattr(vp, cls)()
    getattr(raw, cls + "_StorageMode_set")(rec, bad)
    assert rec.StorageMode == bad
    fatal_lines()
    with pytest.raises(RuntimeError, match=r"^no such enum$"):
        repr(rec)
    assert len(fatal_lines()) == 1
    rec.StorageMode = 2
    assert ", StorageMode: Type::Persistent, " in repr(rec)


def test_property_access_mode_outside_its_enumeration_fails_the_velocity_text(vp):
    rec = velocity(vp, props=[vp.M_Common_PropertyType("k", "", [], [], 4)])
    with pytest.raises(RuntimeError, match=r"^no such enum$"):
        repr(rec)


def _envelope_args(v, cls):
    seqs = {"M_Common_AttitudeType": [v.M_Common_EulerAttitudeOptionalType(), v.M_Common_AxisScalarOptionalType()],
            "M_Common_LinearVelocityType": [v.M_Common_CartesianLinearVelocityOptionalType(),
                                            v.M_Common_SphericalLinearVelocityOptionalType(),
                                            v.M_Common_SphericalPositionRateOptionalType(),
                                            v.M_Common_EllipsoidalPositionRateOptionalType()]}[cls]
    return seqs + ["f", v.M_Common_UncertaintyOptionalType(), v.M_Common_TimeOptionalType(), 1,
                   v.M_Common_PropertyOptionalType()]


@pytest.mark.parametrize("cls", ["M_Common_AttitudeType", "M_Common_LinearVelocityType"])
def test_envelope_arguments_of_the_constructor(vp, raw, cls):
    new = getattr(raw, "new_" + cls)
    args = _envelope_args(vp, cls)
    frame, mode = len(args) - 5, len(args) - 2
    # an overloaded constructor checks the storage mode within its overload test
    for key, bad in [(mode, 2**31), (mode, -2**31 - 1), (mode, 1.0), (0, None), (0, []), (1, ()), (frame, 5),
                     (len(args) - 1, [])]:
        with pytest.raises(TypeError, match="^" + OVERLOAD):
            new(*args[:key], bad, *args[key + 1:])
    with pytest.raises(ValueError) as info:
        new(*args[:frame], None, *args[frame + 1:])
    assert str(info.value) == (f"invalid null reference in method 'new_{cls}', argument {frame + 1} "
                               f"of type 'std::string const &'")
    rec = getattr(vp, cls)(*args[:mode], -2**31, args[-1])
    assert rec.StorageMode == -2**31
    # the setter has no overloads and reports the range itself
    setter = getattr(raw, cls + "_StorageMode_set")
    text = f"in method '{cls}_StorageMode_set', argument 2 of type 'M_Common::StorageKind::Type'"
    for bad, exc in [(2**31, OverflowError), (1.0, TypeError)]:
        with pytest.raises(exc) as info:
            setter(rec, bad)
        assert str(info.value) == text
    with pytest.raises(ValueError) as info:
        getattr(raw, cls + "_CoordinateFrame_set")(rec, None)
    assert str(info.value) == (f"invalid null reference in method '{cls}_CoordinateFrame_set', argument 2 "
                               f"of type 'std::string const &'")
    assert rec.StorageMode == -2**31 and rec.CoordinateFrame == "f"


@pytest.mark.parametrize("cls,prototype", [
    ("M_Common_AxisScalarType", "(M_Common::AxisDirectionType const &,double)"),
    ("M_Common_CartesianLinearVelocityType",
     "(M_Common::SpeedMetersPerSecType,M_Common::SpeedMetersPerSecType,M_Common::SpeedMetersPerSecType)"),
    ("M_Common_SphericalLinearVelocityType",
     "(M_Common::AngleDegreesOptionalType const &,M_Common::AngleDegreesOptionalType const &,"
     "M_Common::SpeedMetersPerSecType)"),
    ("M_Common_SphericalPositionRateType",
     "(M_Common::AngleRateDegreesPerSecType,M_Common::AngleRateDegreesPerSecType,"
     "M_Common::SpeedMetersPerSecOptionalType const &)"),
    ("M_Common_EllipsoidalPositionRateType",
     "(M_Common::AngleRateDegreesPerSecType,M_Common::AngleRateDegreesPerSecType,"
     "M_Common::SpeedMetersPerSecOptionalType const &)"),
    ("M_Common_AttitudeType",
     "(M_Common::EulerAttitudeOptionalType const &,M_Common::AxisScalarOptionalType const &,std::string const &,"
     "M_Common::UncertaintyOptionalType const &,M_Common::TimeOptionalType const &,M_Common::StorageKind::Type,"
     "M_Common::PropertyListType const &)"),
    ("M_Common_LinearVelocityType",
     "(M_Common::CartesianLinearVelocityOptionalType const &,M_Common::SphericalLinearVelocityOptionalType const &,"
     "M_Common::SphericalPositionRateOptionalType const &,M_Common::EllipsoidalPositionRateOptionalType const &,"
     "std::string const &,M_Common::UncertaintyOptionalType const &,M_Common::TimeOptionalType const &,"
     "M_Common::StorageKind::Type,M_Common::PropertyListType const &)"),
])
def test_prototype_texts(raw, cls, prototype):
    name = cls.split("_", 2)[2]
    with pytest.raises(TypeError) as info:
        getattr(raw, "new_" + cls)(object())
    assert str(info.value) == (f"{OVERLOAD} 'new_{cls}'.\n  Possible C/C++ prototypes are:\n"
                               f"    M_Common::{name}::{name}()\n    M_Common::{name}::{name}{prototype}\n")


def test_component_constructors(vp, raw):
    c = vp.M_Common_CartesianLinearVelocityType(1, True, 2.5)
    assert (c.X, c.Y, c.Z) == (1.0, 1.0, 2.5) and all(type(x) is float for x in (c.X, c.Y))
    rate = vp.M_Common_SphericalPositionRateType(0, 0, (x / 2 for x in range(3)))
    assert list(rate.RangeRate) == [0.0, 0.5, 1.0]
    own = vp.std_vector_double([7])
    assert list(vp.M_Common_EllipsoidalPositionRateType(0, 0, own).AltitudeRate) == [7.0]
    d = vp.M_Common_AxisDirectionType(0, 0, 1)
    for args in [(d,), (None, 1.0), (d, "1"), (d, 10**400)]:
        with pytest.raises(TypeError, match=f"^{OVERLOAD} 'new_M_Common_AxisScalarType'"):
            raw.new_M_Common_AxisScalarType(*args)
    for args in [(None, ["a"], 1.0), ([], [], None), (vp.M_Common_AxisDirectionType(), [], 1.0)]:
        with pytest.raises(TypeError, match=f"^{OVERLOAD} 'new_M_Common_SphericalLinearVelocityType'"):
            raw.new_M_Common_SphericalLinearVelocityType(*args)
    with pytest.raises(TypeError, match=f"^{OVERLOAD} 'new_M_Common_EllipsoidalPositionRateType'"):
        raw.new_M_Common_EllipsoidalPositionRateType(1, 2, vp.std_vector_int32_t([1]))


@pytest.mark.parametrize("call,exc,text", [
    (lambda v, r: r.new_M_Common_SphericalLinearVelocityType(None, [], 1.0), ValueError,
     "invalid null reference in method 'new_M_Common_SphericalLinearVelocityType', argument 1 of type "
     "'M_Common::AngleDegreesOptionalType const &'"),
    (lambda v, r: r.new_M_Common_SphericalLinearVelocityType([], None, 1.0), ValueError,
     "invalid null reference in method 'new_M_Common_SphericalLinearVelocityType', argument 2 of type "
     "'M_Common::AngleDegreesOptionalType const &'"),
    (lambda v, r: r.new_M_Common_SphericalPositionRateType(1, 2, None), ValueError,
     "invalid null reference in method 'new_M_Common_SphericalPositionRateType', argument 3 of type "
     "'M_Common::SpeedMetersPerSecOptionalType const &'"),
    (lambda v, r: r.M_Common_SphericalLinearVelocityType_Azimuth_set(v.M_Common_SphericalLinearVelocityType(),
                                                                     [1.0]), TypeError,
     "in method 'M_Common_SphericalLinearVelocityType_Azimuth_set', argument 2 of type "
     "'M_Common::AngleDegreesOptionalType *'"),
    (lambda v, r: r.M_Common_AxisScalarType_Vector_set(v.M_Common_AxisScalarType(), v.M_Common_AxisScalarType()),
     TypeError, "in method 'M_Common_AxisScalarType_Vector_set', argument 2 of type 'M_Common::AxisDirectionType *'"),
    (lambda v, r: r.M_Common_AxisScalarType_Scalar_set(v.M_Common_AxisScalarType(), "1"), TypeError,
     "in method 'M_Common_AxisScalarType_Scalar_set', argument 2 of type 'double'"),
    (lambda v, r: r.M_Common_AxisScalarType_Scalar_set(v.M_Common_AxisScalarType(), 10**400), TypeError,
     "in method 'M_Common_AxisScalarType_Scalar_set', argument 2 of type 'double'"),
    (lambda v, r: r.M_Common_CartesianLinearVelocityType_X_get(v.M_Common_SphericalLinearVelocityType()), TypeError,
     "in method 'M_Common_CartesianLinearVelocityType_X_get', argument 1 of type "
     "'M_Common::CartesianLinearVelocityType *'"),
    (lambda v, r: r.M_Common_EllipsoidalPositionRateType___repr__(v.M_Common_SphericalPositionRateType()), TypeError,
     "in method 'M_Common_EllipsoidalPositionRateType___repr__', argument 1 of type "
     "'M_Common::EllipsoidalPositionRateType const *'"),
    (lambda v, r: r.M_Common_LinearVelocityType_Cartesian_set(v.M_Common_LinearVelocityType(), ()), TypeError,
     "in method 'M_Common_LinearVelocityType_Cartesian_set', argument 2 of type "
     "'M_Common::CartesianLinearVelocityOptionalType *'"),
    (lambda v, r: r.M_Common_AttitudeType_Euler_set(v.M_Common_AttitudeType(), v.M_Common_AxisScalarOptionalType()),
     TypeError, "in method 'M_Common_AttitudeType_Euler_set', argument 2 of type "
     "'M_Common::EulerAttitudeOptionalType *'"),
    (lambda v, r: r.M_Common_AttitudeType_AdditionalInfo_set(v.M_Common_AttitudeType(), []), TypeError,
     "in method 'M_Common_AttitudeType_AdditionalInfo_set', argument 2 of type 'M_Common::PropertyListType *'"),
], ids=["sph-azimuth-none", "sph-elevation-none", "rate-range-none", "azimuth-set-list", "vector-set-record",
        "scalar-set-str", "scalar-set-huge", "x-get-other-record", "repr-other-record", "cartesian-set-tuple",
        "euler-set-other-sequence", "info-set-list"])
def test_argument_errors(vp, raw, call, exc, text):
    with pytest.raises(exc) as info:
        call(vp, raw)
    assert str(info.value) == text


def test_axis_scalar_vector_is_a_view_and_its_setter_copies(vp):
    a = vp.M_Common_AxisScalarType(vp.M_Common_AxisDirectionType(1, 0, 0), 0.5)
    vec = a.Vector
    vec.Z = 2
    assert repr(a) == "[Vector: [X: 1, Y: 0, Z: 2], Scalar: 0.5]"
    d = vp.M_Common_AxisDirectionType(0, 1, 0)
    a.Vector = d
    d.X = 9
    scalar = a.Scalar
    a.Scalar = 4
    assert scalar == 0.5 and repr(a) == "[Vector: [X: 0, Y: 1, Z: 0], Scalar: 4]"
    a.Vector = a.Vector                       # onto itself
    assert repr(a) == "[Vector: [X: 0, Y: 1, Z: 0], Scalar: 4]"


def test_optional_component_fields_are_views(vp):
    p = vp.M_Common_SphericalPositionRateType(1, 2, [])
    p.RangeRate.append(5.0)
    assert repr(p).endswith("RangeRate: [5]]")
    s = vp.M_Common_SphericalLinearVelocityType([1], [], 1)
    copy = s.clone()
    copy.Azimuth.append(2)
    assert repr(s) == "[Azimuth: [1], Elevation: [], Speed: 1]"
    s.Azimuth = s.Azimuth
    assert list(s.Azimuth) == [1.0]


def test_record_sequence_fields_are_views(vp):
    v = vp
    rec = attitude(v)
    rec.AxisScalar.append(v.M_Common_AxisScalarType(v.M_Common_AxisDirectionType(0, 0, 1), 1))
    rec.AxisScalar.resize(2)                  # nothing limits an optional field to one element
    assert len(rec.AxisScalar) == 2
    rec.AxisScalar[1].Vector.X = 3
    assert "AxisScalar: [[Vector: [X: 0, Y: 0, Z: 1], Scalar: 1], [Vector: [X: 3, Y: 0, Z: 0], Scalar: 0]]" in repr(rec)
    popped = rec.AxisScalar.pop()
    assert popped.Vector.X == 3 and len(rec.AxisScalar) == 1
    other = v.M_Common_AxisScalarOptionalType(3)
    other.swap(rec.AxisScalar)
    assert len(other) == 1 and len(rec.AxisScalar) == 3
    rec.AxisScalar.clear()
    assert ", AxisScalar: [], " in repr(rec)

    euler = v.M_Common_EulerAttitudeOptionalType([v.M_Common_EulerAttitudeType([1], [], [])])
    rec.Euler = euler
    euler.append(v.M_Common_EulerAttitudeType())
    assert len(rec.Euler) == 1

    vel = velocity(v)
    vel.Spherical.append(v.M_Common_SphericalLinearVelocityType([45], [], 12.5))
    assert ", Spherical: [[Azimuth: [45], Elevation: [], Speed: 12.5]], " in repr(vel)
    # a constructor given another record's field views copies them
    twin = v.M_Common_LinearVelocityType(vel.Cartesian, vel.Spherical, vel.SphericalPositionRate,
                                         vel.EllipsoidalPositionRate, "x", vel.Uncertainty, vel.Timestamp, 0,
                                         vel.AdditionalInfo)
    twin.Spherical[0].Speed = 1
    assert vel.Spherical[0].Speed == 12.5


def test_clone_outlives_the_sequence_it_came_from(vp):
    seq = vp.M_Common_LinearVelocityOptionalType([velocity(vp, cart=[(1, 2, 3)])])
    kept = seq[0].Cartesian[0].clone()
    att = vp.M_Common_AttitudeOptionalType([attitude(vp, frame="kept")])[0].clone()
    del seq
    gc.collect()
    vp.M_Common_LinearVelocityOptionalType(8)   # reuse freed memory, if any
    assert repr(kept) == "[X: 1, Y: 2, Z: 3]" and att.CoordinateFrame == "kept"


@pytest.mark.parametrize("call", [
    lambda r, v: r.M_Common_CartesianLinearVelocityType_OperatorEqual(v.M_Common_CartesianLinearVelocityType(), 5),
    lambda r, v: r.M_Common_CartesianLinearVelocityType_OperatorEqual(v.M_Common_CartesianLinearVelocityType(),
                                                                      v.M_Common_SphericalLinearVelocityType()),
    lambda r, v: r.M_Common_CartesianLinearVelocityType_OperatorEqual(v.M_Common_CartesianLinearVelocityType()),
    lambda r, v: r.M_Common_SphericalPositionRateType_OperatorNotEqual(
        v.M_Common_SphericalPositionRateType(), v.M_Common_EllipsoidalPositionRateType()),
    lambda r, v: r.M_Common_LinearVelocityType_OperatorEqual(v.M_Common_LinearVelocityType(), v.M_Common_AttitudeType()),
    lambda r, v: r.M_Common_AttitudeType_OperatorNotEqual(v.M_Common_AttitudeType(), v.M_Common_AxisScalarType()),
    lambda r, v: r.M_Common_AttitudeType_OperatorEqual(v.M_Common_AttitudeType(), 5),
])
def test_comparison_across_records_is_not_implemented(raw, vp, call):
    assert call(raw, vp) is NotImplemented


@pytest.mark.parametrize("cls,op", [("M_Common_AxisScalarType", "OperatorEqual"),
                                    ("M_Common_SphericalPositionRateType", "OperatorNotEqual"),
                                    ("M_Common_AttitudeType", "OperatorEqual"),
                                    ("M_Common_LinearVelocityType", "OperatorNotEqual")])
def test_comparison_with_none(vp, raw, cls, op):
    with pytest.raises(ValueError) as info:
        getattr(raw, f"{cls}_{op}")(getattr(vp, cls)(), None)
    assert str(info.value) == (f"invalid null reference in method '{cls}_{op}', argument 2 of type "
                               f"'M_Common::{cls.split('_', 2)[2]} const &'")


@pytest.mark.parametrize("fn,doc", [
    ("M_Common_SphericalLinearVelocityType_Azimuth_get",
     "M_Common_SphericalLinearVelocityType_Azimuth_get(M_Common_SphericalLinearVelocityType self) -> std_vector_double"),
    ("M_Common_SphericalPositionRateType_RangeRate_set",
     "\nM_Common_SphericalPositionRateType_RangeRate_set(M_Common_SphericalPositionRateType self, "
     "std_vector_double RangeRate)\n\nParameters\n----------\nRangeRate: M_Common::SpeedMetersPerSecOptionalType *\n\n"),
    ("new_M_Common_AxisScalarType",
     "\nAxisScalarType()\nnew_M_Common_AxisScalarType(M_Common_AxisDirectionType Vector, double Scalar) -> "
     "M_Common_AxisScalarType\n\nParameters\n----------\nVector: M_Common::AxisDirectionType const &\n"
     "Scalar: double\n\n"),
    ("M_Common_CartesianLinearVelocityType_OperatorEqual",
     "\nM_Common_CartesianLinearVelocityType_OperatorEqual(M_Common_CartesianLinearVelocityType self, "
     "M_Common_CartesianLinearVelocityType rhs) -> bool\n\nParameters\n----------\n"
     "rhs: M_Common::CartesianLinearVelocityType const &\n\n"),
    ("M_Common_EllipsoidalPositionRateType___repr__",
     "M_Common_EllipsoidalPositionRateType___repr__(M_Common_EllipsoidalPositionRateType self) -> std::string"),
    ("M_Common_AxisScalarType_clone", "M_Common_AxisScalarType_clone(M_Common_AxisScalarType self) -> M_Common_AxisScalarType"),
    ("delete_M_Common_SphericalLinearVelocityType",
     "delete_M_Common_SphericalLinearVelocityType(M_Common_SphericalLinearVelocityType self)"),
    ("M_Common_AttitudeType_CoordinateFrame_get",
     "M_Common_AttitudeType_CoordinateFrame_get(M_Common_AttitudeType self) -> std::string const &"),
    ("M_Common_AttitudeType_StorageMode_set",
     "\nM_Common_AttitudeType_StorageMode_set(M_Common_AttitudeType self, M_Common::StorageKind::Type StorageMode)"
     "\n\nParameters\n----------\nStorageMode: enum M_Common::StorageKind::Type\n\n"),
    ("new_M_Common_AttitudeType",
     "\nAttitudeType()\nnew_M_Common_AttitudeType(M_Common_EulerAttitudeOptionalType Euler, "
     "M_Common_AxisScalarOptionalType AxisScalar, std::string const & CoordinateFrame, "
     "M_Common_UncertaintyOptionalType Uncertainty, M_Common_TimeOptionalType Timestamp, "
     "M_Common::StorageKind::Type StorageMode, M_Common_PropertyOptionalType AdditionalInfo) -> "
     "M_Common_AttitudeType\n\nParameters\n----------\nEuler: M_Common::EulerAttitudeOptionalType const &\n"
     "AxisScalar: M_Common::AxisScalarOptionalType const &\nCoordinateFrame: std::string const &\n"
     "Uncertainty: M_Common::UncertaintyOptionalType const &\nTimestamp: M_Common::TimeOptionalType const &\n"
     "StorageMode: enum M_Common::StorageKind::Type\nAdditionalInfo: M_Common::PropertyListType const &\n\n"),
    ("M_Common_LinearVelocityType_AdditionalInfo_set",
     "\nM_Common_LinearVelocityType_AdditionalInfo_set(M_Common_LinearVelocityType self, "
     "M_Common_PropertyOptionalType AdditionalInfo)\n\nParameters\n----------\n"
     "AdditionalInfo: M_Common::PropertyListType *\n\n"),
])
def test_docstrings(raw, fn, doc):
    assert getattr(raw, fn).__doc__ == doc


def test_one_class_per_element_record(vp):
    assert not hasattr(vp, "M_Common_AttitudeListType") and not hasattr(vp, "M_Common_LinearVelocityListType")
    assert type(velocity(vp).Cartesian) is vp.M_Common_CartesianLinearVelocityOptionalType
    assert type(attitude(vp).AxisScalar) is vp.M_Common_AxisScalarOptionalType


@pytest.mark.parametrize("seq,elem", SEQUENCES, ids=[s for s, _ in SEQUENCES])
def test_sequences_beyond_the_maximum_size(vp, seq, elem):
    Seq, x = getattr(vp, seq), getattr(vp, elem)()
    for make in (lambda: Seq(2**63), lambda: Seq(2**63, x), lambda: Seq([x]).assign(2**63, x)):
        with pytest.raises(RuntimeError, match=r"^cannot create std::vector larger than max_size\(\)$"):
            make()
    s = Seq([x, x])
    for grow, text in [(lambda: s.resize(2**63), "vector::_M_default_append"),
                       (lambda: s.resize(2**63, x), "vector::_M_fill_insert"),
                       (lambda: s.reserve(2**63), "vector::reserve"),
                       (lambda: s.insert(s.begin(), 2**63, x), "vector::_M_fill_insert")]:
        with pytest.raises(RuntimeError, match=f"^{text}$"):
            grow()
    assert len(s) == 2 and s.capacity() == 2


# ---------------------------------------------------------------------------
# None as the object itself: the setters refuse it, delete_ takes it.

@pytest.mark.parametrize("cls,field,value", [
    ("M_Common_AxisScalarType", "Scalar", lambda v: 1.5),
    ("M_Common_AxisScalarType", "Vector", lambda v: v.M_Common_AxisDirectionType()),
    ("M_Common_CartesianLinearVelocityType", "Z", lambda v: 2.0),
    ("M_Common_SphericalLinearVelocityType", "Azimuth", lambda v: v.std_vector_double([1.0])),
    ("M_Common_SphericalPositionRateType", "AzimuthRate", lambda v: 0.5),
    ("M_Common_EllipsoidalPositionRateType", "AltitudeRate", lambda v: v.std_vector_double()),
    ("M_Common_AttitudeType", "AxisScalar", lambda v: v.M_Common_AxisScalarOptionalType()),
    ("M_Common_AttitudeType", "CoordinateFrame", lambda v: "body"),
    ("M_Common_LinearVelocityType", "StorageMode", lambda v: 1),
    ("M_Common_LinearVelocityType", "Cartesian", lambda v: v.M_Common_CartesianLinearVelocityOptionalType()),
])
def test_setters_refuse_none_as_the_record(vp, raw, cls, field, value):
    name = f"{cls}_{field}_set"
    with pytest.raises(ValueError) as info:
        getattr(raw, name)(None, value(vp))
    assert str(info.value) == f"invalid null reference in method '{name}', argument 1 of type 'M_Common::{cls[9:]} *'"


@pytest.mark.parametrize("seq,elem", SEQUENCES, ids=[s for s, _ in SEQUENCES])
def test_delete_takes_none_and_sequences_refuse_it(vp, raw, seq, elem):
    assert getattr(raw, "delete_" + elem)(None) is None
    assert getattr(raw, "delete_" + seq)(None) is None
    with pytest.raises(ValueError) as info:
        getattr(raw, seq + "_append")(None, getattr(vp, elem)())
    assert str(info.value) == (f"in method '{seq}_append', argument 1 of type "
                               f"'std::vector< M_Common::{elem[9:]} > *'")
