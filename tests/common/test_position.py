"""Position types: coordinate records, positions in a frame, multi-positions,
uncertainty with its matrices, Euler attitude, coordinate transformations and
the storage kind they carry."""
import pytest
from hypothesis import given, settings, strategies as st

OVERLOAD = "Wrong number or type of arguments for overloaded function"


def cart(v, *xyz):
    return v.M_Common_CartesianPositionOptionalType([v.M_Common_CartesianPositionType(*p) for p in xyz])


def position(v, cartesian=None, frame="", storage=0, spherical=None, ellipsoidal=None, uncertainty=None,
             timestamp=None, info=None):
    return v.M_Common_PositionType(
        cartesian or v.M_Common_CartesianPositionOptionalType(),
        spherical or v.M_Common_SphericalPositionOptionalType(),
        ellipsoidal or v.M_Common_EllipsoidalPositionOptionalType(), frame,
        uncertainty or v.M_Common_UncertaintyOptionalType(), timestamp or v.M_Common_TimeOptionalType(), storage,
        info or v.M_Common_PropertyOptionalType())


def multi(v, cartesian=None, spherical=None, ellipsoidal=None, frame="", storage=0):
    return v.M_Common_MultiPositionType(
        cartesian or v.M_Common_CartesianPositionOptionalType(),
        spherical or v.M_Common_SphericalPositionOptionalType(),
        ellipsoidal or v.M_Common_EllipsoidalPositionOptionalType(), frame, storage,
        v.M_Common_PropertyOptionalType())


def transform(v, target="", source=(), matrix=(), position=None, attitude=None, timestamp=None, storage=0):
    return v.M_Common_CoordinateTransformationType(
        target, source, matrix, position or v.M_Common_CartesianPositionOptionalType(),
        attitude or v.M_Common_EulerAttitudeOptionalType(), timestamp or v.M_Common_TimeOptionalType(), storage,
        v.M_Common_PropertyOptionalType())


EMPTY_POSITION = ("[Cartesian: [], Spherical: [], Ellipsoidal: [], CoordinateFrame: , Uncertainty: [], "
                  "Timestamp: [], StorageMode: Type::Undefined, AdditionalInfo: []]")
UNCERTAINTY = ("[StandardDeviation: [0.5, 1.5], EstimatedStandardError: [0.1], Covariance: [[0.25, 0], [0, 2.25]], "
               "ConfidenceRegion: [], ConfidenceLevel: [0.95]]")


@pytest.mark.parametrize("make,text", [
    (lambda v: v.M_Common_CartesianPositionType(1, 2.5, -3), "[X: 1, Y: 2.5, Z: -3]"),
    (lambda v: v.M_Common_CartesianPositionType(1234567.0, 0.0000001, 0.5), "[X: 1.23457e+06, Y: 1e-07, Z: 0.5]"),
    (lambda v: v.M_Common_SphericalPositionType(45, -2.5, [1500]), "[Azimuth: 45, Elevation: -2.5, Range: [1500]]"),
    (lambda v: v.M_Common_SphericalPositionType(1234567.0, -2.5, (1, 2)),
     "[Azimuth: 1.23457e+06, Elevation: -2.5, Range: [1, 2]]"),
    (lambda v: v.M_Common_EllipsoidalPositionType(48, 11.5, [520]), "[Latitude: 48, Longitude: 11.5, Altitude: [520]]"),
    (lambda v: v.M_Common_EllipsoidalPositionType(True, 200.0, range(0)), "[Latitude: 1, Longitude: 200, Altitude: []]"),
    (lambda v: v.M_Common_UncertaintyType([0.5, 1.5], (0.1,), [[0.25, 0], [0, 2.25]], [], [0.95]), UNCERTAINTY),
    (lambda v: v.M_Common_UncertaintyType(v.std_vector_double([0.5, 1.5]), v.std_vector_double([0.1]),
                                          v.std_matrix_double([[0.25, 0], [0, 2.25]]), v.std_matrix_double(),
                                          v.std_vector_double([0.95])), UNCERTAINTY),
    (lambda v: v.M_Common_UncertaintyType([], [], [], [], []),
     "[StandardDeviation: [], EstimatedStandardError: [], Covariance: [], ConfidenceRegion: [], ConfidenceLevel: []]"),
    (lambda v: v.M_Common_UncertaintyType((1, 2), [1e-7, 100000.0], [[1], (2, 3)], [[]], [1000000.0, 0.1 + 0.2]),
     "[StandardDeviation: [1, 2], EstimatedStandardError: [1e-07, 100000], Covariance: [[1], [2, 3]], "
     "ConfidenceRegion: [[]], ConfidenceLevel: [1e+06, 0.3]]"),
    (lambda v: v.M_Common_EulerAttitudeType([1234567.0], [], [-3.0, 1]), "[Roll: [1.23457e+06], Pitch: [], Yaw: [-3, 1]]"),
    (lambda v: position(v), EMPTY_POSITION),
    (lambda v: position(v, cart(v, (1, 2, 3.5)), "F1", 2),
     "[Cartesian: [[X: 1, Y: 2, Z: 3.5]], Spherical: [], Ellipsoidal: [], CoordinateFrame: F1, Uncertainty: [], "
     "Timestamp: [], StorageMode: Type::Persistent, AdditionalInfo: []]"),
    # Time stamps keep all their digits, coordinates follow the 6-digit default.
    (lambda v: position(v, cart(v, (1234567.0, 0, 0), (4, 5, 6)), "Zürich", 1,
                        timestamp=v.M_Common_TimeOptionalType([v.M_Common_TimeType(1234567890123, 999999999)])),
     "[Cartesian: [[X: 1.23457e+06, Y: 0, Z: 0], [X: 4, Y: 5, Z: 6]], Spherical: [], Ellipsoidal: [], "
     "CoordinateFrame: Zürich, Uncertainty: [], Timestamp: [[Seconds: 1234567890123, Nanoseconds: 999999999]], "
     "StorageMode: Type::Not_Persistent, AdditionalInfo: []]"),
    (lambda v: position(
        v, spherical=v.M_Common_SphericalPositionOptionalType([v.M_Common_SphericalPositionType(1, 2, [])]),
        ellipsoidal=v.M_Common_EllipsoidalPositionOptionalType([v.M_Common_EllipsoidalPositionType(3, 4, [5])]),
        uncertainty=v.M_Common_UncertaintyOptionalType(
            [v.M_Common_UncertaintyType([0.5, 1.5], (0.1,), [[0.25, 0], [0, 2.25]], [], [0.95]),
             v.M_Common_UncertaintyType()]),
        info=v.M_Common_PropertyOptionalType([v.M_Common_PropertyType("k", "v", [], [1], 1)])),
     "[Cartesian: [], Spherical: [[Azimuth: 1, Elevation: 2, Range: []]], "
     "Ellipsoidal: [[Latitude: 3, Longitude: 4, Altitude: [5]]], CoordinateFrame: , Uncertainty: [" + UNCERTAINTY +
     ", [StandardDeviation: [], EstimatedStandardError: [], Covariance: [], ConfidenceRegion: [], "
     "ConfidenceLevel: []]], Timestamp: [], StorageMode: Type::Undefined, "
     "AdditionalInfo: [[Name: k, StrValue: v, DoubleValue: [], LongValue: [1], AccessMode: Type::Read_Only]]]"),
    (lambda v: multi(v, cart(v, (1, 2, 3)),
                     v.M_Common_SphericalPositionOptionalType([v.M_Common_SphericalPositionType(10, 20, [])]),
                     frame="Local", storage=2),
     "[Cartesian: [[X: 1, Y: 2, Z: 3]], Spherical: [[Azimuth: 10, Elevation: 20, Range: []]], Ellipsoidal: [], "
     "CoordinateFrame: Local, StorageMode: Type::Persistent, AdditionalInfo: []]"),
    (lambda v: multi(v), "[Cartesian: [], Spherical: [], Ellipsoidal: [], CoordinateFrame: , "
                         "StorageMode: Type::Undefined, AdditionalInfo: []]"),
    (lambda v: multi(v, spherical=v.M_Common_SphericalPositionOptionalType(
        [v.M_Common_SphericalPositionType(1, 2, []), v.M_Common_SphericalPositionType(3, 4, [5])]),
        ellipsoidal=v.M_Common_EllipsoidalPositionOptionalType(
        [v.M_Common_EllipsoidalPositionType(1, 2, []), v.M_Common_EllipsoidalPositionType(3, 4, [5])])),
     "[Cartesian: [], Spherical: [[Azimuth: 1, Elevation: 2, Range: []], [Azimuth: 3, Elevation: 4, Range: [5]]], "
     "Ellipsoidal: [[Latitude: 1, Longitude: 2, Altitude: []], [Latitude: 3, Longitude: 4, Altitude: [5]]], "
     "CoordinateFrame: , StorageMode: Type::Undefined, AdditionalInfo: []]"),
    (lambda v: transform(v, "base", v.std_vector_string(["mast"]), [[1.0, 0.0], [0.0, 1.0]], cart(v, (1.5, -2, 0.25)),
                         timestamp=v.M_Common_TimeOptionalType([v.M_Common_TimeType(5, 250)]), storage=2),
     "[Target: base, Source: [mast], TransformationFromSourceToTarget: [[1, 0], [0, 1]], "
     "SourcePositionRelativeToTarget: [[X: 1.5, Y: -2, Z: 0.25]], SourceAttitudeRelativeToTarget: [], "
     "Timestamp: [[Seconds: 5, Nanoseconds: 250]], StorageMode: Type::Persistent, AdditionalInfo: []]"),
    (lambda v: transform(v), "[Target: , Source: [], TransformationFromSourceToTarget: [], "
                             "SourcePositionRelativeToTarget: [], SourceAttitudeRelativeToTarget: [], Timestamp: [], "
                             "StorageMode: Type::Undefined, AdditionalInfo: []]"),
    # A str is an iterable of its characters; the target is written verbatim.
    (lambda v: transform(v, "a, b]", "ab", [[1, 2, 3], [4]], attitude=v.M_Common_EulerAttitudeOptionalType(
        [v.M_Common_EulerAttitudeType([0.1234567], [], []), v.M_Common_EulerAttitudeType()])),
     "[Target: a, b], Source: [a, b], TransformationFromSourceToTarget: [[1, 2, 3], [4]], "
     "SourcePositionRelativeToTarget: [], SourceAttitudeRelativeToTarget: [[Roll: [0.123457], Pitch: [], Yaw: []], "
     "[Roll: [], Pitch: [], Yaw: []]], Timestamp: [], StorageMode: Type::Undefined, AdditionalInfo: []]"),
    (lambda v: transform(v, matrix=[[]]), "[Target: , Source: [], TransformationFromSourceToTarget: [[]], "
                                          "SourcePositionRelativeToTarget: [], SourceAttitudeRelativeToTarget: [], "
                                          "Timestamp: [], StorageMode: Type::Undefined, AdditionalInfo: []]"),
])
def test_text_forms(vp, make, text):
    assert repr(make(vp)) == text


@pytest.mark.parametrize("make,setter", [
    (position, "M_Common_PositionType_StorageMode_set"),
    (multi, "M_Common_MultiPositionType_StorageMode_set"),
    (transform, "M_Common_CoordinateTransformationType_StorageMode_set"),
], ids=["position", "multi-position", "transformation"])
def test_storage_mode_holds_any_32_bit_value(vp, raw, fatal_lines, make, setter):
    for value in (3, -1, -2**31, 2**31 - 1):
        rec = make(vp, storage=value)
        assert rec.StorageMode == value
        copy = rec.clone()
        assert copy.StorageMode == value and copy.OperatorEqual(rec)
        fatal_lines()
        with pytest.raises(RuntimeError, match=r"^no such enum$"):
            repr(rec)
        assert len(fatal_lines()) == 1
    rec = make(vp)
    for bad, exc in ((2**31, OverflowError), (1.0, TypeError)):
        with pytest.raises(exc) as info:
            getattr(raw, setter)(rec, bad)
        assert str(info.value) == f"in method '{setter}', argument 2 of type 'M_Common::StorageKind::Type'"
    getattr(raw, setter)(rec, True)
    assert rec.StorageMode == 1
    for bad in (2**31, 7.0):
        with pytest.raises(TypeError, match="^" + OVERLOAD):
            make(vp, storage=bad)


def test_storage_kind_conversions(raw):
    assert [raw.M_Common_StorageKind_fromString(raw.M_Common_StorageKind_toString(i)) for i in range(3)] == [0, 1, 2]
    assert raw.M_Common_StorageKind_fromString("Persistent") == 2
    for bad in ("persistent", " Persistent", "Persistent ", "", "2"):
        with pytest.raises(RuntimeError) as info:
            raw.M_Common_StorageKind_fromString(bad)
        assert str(info.value) == "no valid M_Common::StorageKind::Type value for specified string"


# ---------------------------------------------------------------------------
# Matrix fields

MATRIX_FIELDS = [
    (lambda v: v.M_Common_UncertaintyType(), "M_Common_UncertaintyType", "Covariance"),
    (lambda v: v.M_Common_UncertaintyType(), "M_Common_UncertaintyType", "ConfidenceRegion"),
    (lambda v: v.M_Common_CoordinateTransformationType(), "M_Common_CoordinateTransformationType",
     "TransformationFromSourceToTarget"),
]


@pytest.mark.parametrize("make,cls,field", MATRIX_FIELDS, ids=[f for _, _, f in MATRIX_FIELDS])
def test_matrix_field_is_a_view_with_tuple_rows(vp, raw, make, cls, field):
    rec = make(vp)
    view = getattr(rec, field)
    assert type(view) is vp.std_matrix_double
    view.append([1, 2])
    view.append(vp.std_vector_double([3.5]))
    assert [tuple(r) for r in getattr(rec, field)] == [(1.0, 2.0), (3.5,)]
    row = view[0]
    assert row == (1.0, 2.0) and type(row) is tuple
    view[0] = (row[0], 9)  # a number inside is changed by assigning the whole row
    assert f"{field}: [[1, 9], [3.5]]" in repr(rec)
    # The setter copies: later changes to the source do not reach the record.
    src = vp.std_matrix_double([[7]])
    setattr(rec, field, src)
    src.append([8])
    assert list(view) == [(7.0,)]
    setattr(rec, field, view)
    assert list(getattr(rec, field)) == [(7.0,)]
    # A view of another record's matrix is accepted and copied.
    other = make(vp)
    setattr(other, field, view)
    view.clear()
    assert list(getattr(other, field)) == [(7.0,)]
    setter = getattr(raw, f"{cls}_{field}_set")
    with pytest.raises(TypeError) as info:
        setter(rec, [[1.0]])
    assert str(info.value) == f"in method '{cls}_{field}_set', argument 2 of type 'M_Common::DoubleMatrixType *'"
    with pytest.raises(TypeError):
        setter(rec, vp.std_vector_double())
    with pytest.raises(ValueError):
        setter(rec, None)


def test_covariance_set_from_the_confidence_region_of_the_same_record(vp):
    u = vp.M_Common_UncertaintyType([], [], [[1, 2]], [], [])
    u.ConfidenceRegion = u.Covariance
    u.Covariance.append([3])
    assert repr(u) == ("[StandardDeviation: [], EstimatedStandardError: [], Covariance: [[1, 2], [3]], "
                       "ConfidenceRegion: [[1, 2]], ConfidenceLevel: []]")


def _matrix_text(rows):
    # The stream's default floating-point format is printf's %g.
    return "[" + ", ".join("[" + ", ".join("%g" % x for x in row) + "]" for row in rows) + "]"


doubles = st.floats(allow_nan=False)
matrices = st.lists(st.lists(doubles, max_size=3), max_size=3)
names = st.text(st.characters(blacklist_categories=("Cs",)), max_size=8)


@settings(max_examples=200, deadline=None, database=None)
@given(covariance=matrices, region=matrices, target=names, source=st.lists(names, max_size=2))
def test_matrices_and_names_round_trip(vp, covariance, region, target, source):
    u = vp.M_Common_UncertaintyType([], [], covariance, region, [])
    assert [list(r) for r in u.Covariance] == covariance and [list(r) for r in u.ConfidenceRegion] == region
    assert repr(u) == (f"[StandardDeviation: [], EstimatedStandardError: [], Covariance: {_matrix_text(covariance)}, "
                       f"ConfidenceRegion: {_matrix_text(region)}, ConfidenceLevel: []]")
    t = transform(vp, target, source, region)
    assert (t.Target, list(t.Source)) == (target, source)
    assert repr(t).startswith(f"[Target: {target}, Source: [{', '.join(source)}], "
                              f"TransformationFromSourceToTarget: {_matrix_text(region)}, ")
    assert t.clone().OperatorEqual(t) and u.clone().OperatorEqual(u)


# ---------------------------------------------------------------------------
# Argument rules of the constructors and setters

def _u(v, *args):
    return v.M_Common_UncertaintyType(*args)


def _null(fn, n, t):
    return ValueError, f"invalid null reference in method '{fn}', argument {n} of type '{t}'"


def _arg(fn, n, t, exc=TypeError):
    return exc, f"in method '{fn}', argument {n} of type '{t}'"


ARGUMENTS = [
    # uncertainty: lists and matrices from any iterable, checked before conversion
    (lambda v, r: _u(v, [], [], [[1.0], None], [], []),
     _arg("new_M_Common_UncertaintyType", 3, "M_Common::DoubleMatrixType const &")),
    (lambda v, r: _u(v, None, [], [], [], []),
     _null("new_M_Common_UncertaintyType", 1, "M_Common::DoubleListType const &")),
    (lambda v, r: _u(v, [], [], [], None, []),
     _null("new_M_Common_UncertaintyType", 4, "M_Common::DoubleMatrixType const &")),
    (lambda v, r: _u(v, [1.0, "x"], [], [], [], []), OVERLOAD),
    (lambda v, r: _u(v, [], [], [[1.0], 2.0], [], []), OVERLOAD),
    (lambda v, r: _u(v, v.std_matrix_double(), [], [], [], []), OVERLOAD),
    (lambda v, r: _u(v, [], [], v.std_vector_double(), [], []), OVERLOAD),
    (lambda v, r: _u(v, [], [], [], []), OVERLOAD),
    (lambda v, r: r.M_Common_UncertaintyType_StandardDeviation_set(v.M_Common_UncertaintyType(), [1.0]),
     _arg("M_Common_UncertaintyType_StandardDeviation_set", 2, "M_Common::DoubleListType *")),
    # coordinate records
    (lambda v, r: r.M_Common_CartesianPositionType_Y_set(v.M_Common_CartesianPositionType(), 10**400),
     _arg("M_Common_CartesianPositionType_Y_set", 2, "M_Common::DistanceMetersType")),
    (lambda v, r: v.M_Common_CartesianPositionType(1.0, 2.0), OVERLOAD),
    (lambda v, r: v.M_Common_CartesianPositionType("1", 2.0, 3.0), OVERLOAD),
    (lambda v, r: v.M_Common_SphericalPositionType(1.0, 2.0, None),
     _null("new_M_Common_SphericalPositionType", 3, "M_Common::DistanceMetersOptionalType const &")),
    (lambda v, r: v.M_Common_SphericalPositionType("1", 2.0, []), OVERLOAD),
    (lambda v, r: r.M_Common_SphericalPositionType_Range_set(v.M_Common_SphericalPositionType(), [1.0]),
     _arg("M_Common_SphericalPositionType_Range_set", 2, "M_Common::DistanceMetersOptionalType *")),
    (lambda v, r: v.M_Common_EllipsoidalPositionType(1.0, 2.0, 5), OVERLOAD),
    (lambda v, r: v.M_Common_EllipsoidalPositionType(1.0, 2.0, [1.0, "x"]), OVERLOAD),
    (lambda v, r: r.M_Common_EllipsoidalPositionType_Latitude_set(v.M_Common_EllipsoidalPositionType(), "x"),
     _arg("M_Common_EllipsoidalPositionType_Latitude_set", 2, "M_Common::AngleDegreesType")),
    (lambda v, r: r.M_Common_EllipsoidalPositionType_Altitude_set(v.M_Common_EllipsoidalPositionType(), (1.0,)),
     _arg("M_Common_EllipsoidalPositionType_Altitude_set", 2, "M_Common::DistanceMetersOptionalType *")),
    (lambda v, r: v.M_Common_EulerAttitudeType([1.0], "x", []), OVERLOAD),
    (lambda v, r: v.M_Common_EulerAttitudeType([], [], None),
     _null("new_M_Common_EulerAttitudeType", 3, "M_Common::AngleDegreesOptionalType const &")),
    (lambda v, r: r.M_Common_EulerAttitudeType_Yaw_set(v.M_Common_EulerAttitudeType(), [1.0]),
     _arg("M_Common_EulerAttitudeType_Yaw_set", 2, "M_Common::AngleDegreesOptionalType *")),
    # position: its record sequences only as their own classes
    (lambda v, r: position(v, [v.M_Common_CartesianPositionType()]), OVERLOAD),
    (lambda v, r: position(v, (v.M_Common_CartesianPositionType(),)), OVERLOAD),
    (lambda v, r: position(v, v.M_Common_SphericalPositionOptionalType(1)), OVERLOAD),
    (lambda v, r: r.new_M_Common_PositionType(
        None, v.M_Common_SphericalPositionOptionalType(), v.M_Common_EllipsoidalPositionOptionalType(), "",
        v.M_Common_UncertaintyOptionalType(), v.M_Common_TimeOptionalType(), 0, v.M_Common_PropertyOptionalType()),
     OVERLOAD),
    (lambda v, r: position(v, frame=None),
     _null("new_M_Common_PositionType", 4, "std::string const &")),
    (lambda v, r: r.M_Common_PositionType_Cartesian_set(position(v), []),
     _arg("M_Common_PositionType_Cartesian_set", 2, "M_Common::CartesianPositionOptionalType *")),
    (lambda v, r: r.M_Common_PositionType_Uncertainty_set(position(v), v.M_Common_EulerAttitudeOptionalType()),
     _arg("M_Common_PositionType_Uncertainty_set", 2, "M_Common::UncertaintyOptionalType *")),
    (lambda v, r: r.M_Common_PositionType_CoordinateFrame_set(position(v), b"F1"),
     _arg("M_Common_PositionType_CoordinateFrame_set", 2, "std::string const &")),
    (lambda v, r: r.M_Common_PositionType_CoordinateFrame_set(position(v), None),
     _null("M_Common_PositionType_CoordinateFrame_set", 2, "std::string const &")),
    (lambda v, r: r.M_Common_PositionType_OperatorEqual(position(v), None),
     _null("M_Common_PositionType_OperatorEqual", 2, "M_Common::PositionType const &")),
    # multi-position: list fields share the optional classes
    (lambda v, r: multi(v, [v.M_Common_CartesianPositionType()]), OVERLOAD),
    (lambda v, r: multi(v, frame=None), _null("new_M_Common_MultiPositionType", 4, "std::string const &")),
    (lambda v, r: r.M_Common_MultiPositionType_Cartesian_set(None, []),
     _arg("M_Common_MultiPositionType_Cartesian_set", 2, "M_Common::CartesianPositionListType *")),
    (lambda v, r: r.M_Common_MultiPositionType_AdditionalInfo_set(multi(v), [v.M_Common_PropertyType()]),
     _arg("M_Common_MultiPositionType_AdditionalInfo_set", 2, "M_Common::PropertyListType *")),
    # coordinate transformation
    (lambda v, r: transform(v, source=None),
     _null("new_M_Common_CoordinateTransformationType", 2, "M_Common::StringOptionalType const &")),
    (lambda v, r: transform(v, source=[1]), OVERLOAD),
    (lambda v, r: transform(v, matrix=None),
     _null("new_M_Common_CoordinateTransformationType", 3, "M_Common::DoubleMatrixType const &")),
    (lambda v, r: transform(v, position=[v.M_Common_CartesianPositionType()]), OVERLOAD),
    (lambda v, r: transform(v, attitude=[v.M_Common_EulerAttitudeType()]), OVERLOAD),
    (lambda v, r: r.new_M_Common_CoordinateTransformationType(
        "", [], [], v.M_Common_CartesianPositionOptionalType(), v.M_Common_EulerAttitudeOptionalType(), None, 0,
        v.M_Common_PropertyOptionalType()), OVERLOAD),
    (lambda v, r: r.M_Common_CoordinateTransformationType_Source_set(transform(v), ["a"]),
     _arg("M_Common_CoordinateTransformationType_Source_set", 2, "M_Common::StringOptionalType *")),
    (lambda v, r: r.M_Common_CoordinateTransformationType_Target_set(transform(v), "\udcff"),
     _arg("M_Common_CoordinateTransformationType_Target_set", 2, "std::string const &")),
    (lambda v, r: r.M_Common_CoordinateTransformationType_SourceAttitudeRelativeToTarget_set(
        transform(v), v.M_Common_EulerAttitudeType()),
     _arg("M_Common_CoordinateTransformationType_SourceAttitudeRelativeToTarget_set", 2,
          "M_Common::EulerAttitudeOptionalType *")),
]


@pytest.mark.parametrize("call,result", ARGUMENTS,
                         ids=[f"{i}-{r if r is OVERLOAD else r[1].split(chr(39))[1]}" for i, (_, r) in enumerate(ARGUMENTS)])
def test_argument_rules(vp, raw, call, result):
    if result is OVERLOAD:
        with pytest.raises(TypeError, match="^" + OVERLOAD):
            call(vp, raw)
    else:
        exc, text = result
        with pytest.raises(exc) as info:
            call(vp, raw)
        assert str(info.value) == text


def test_scalar_sequence_fields_are_views(vp):
    t = transform(vp, source=["mast"])
    source = t.Source
    assert type(source) is vp.std_vector_string
    t.Source = vp.std_vector_string(["a", "b"])
    assert list(source) == ["a", "b"]
    source.append("c")
    assert repr(t).startswith("[Target: , Source: [a, b, c], ")
    s = vp.M_Common_SphericalPositionType(1, 2, [])
    r = vp.std_vector_double([5.0])
    s.Range = r
    r.append(6.0)
    s.Range.append(7.0)
    assert repr(s) == "[Azimuth: 1, Elevation: 2, Range: [5, 7]]"
    s.Range = vp.std_vector_double()
    assert repr(s) == "[Azimuth: 1, Elevation: 2, Range: []]"


def test_nested_views_reach_the_record(vp):
    p = position(vp, uncertainty=vp.M_Common_UncertaintyOptionalType(1))
    p.Uncertainty[0].Covariance.append([1, 2])
    p.Cartesian.append(vp.M_Common_CartesianPositionType(1, 2, 3))
    p.Cartesian[0].X = 5
    text = repr(p)
    assert "Cartesian: [[X: 5, Y: 2, Z: 3]]" in text and "Covariance: [[1, 2]]" in text
    # An item's clone is independent of the sequence it came from.
    u = p.Uncertainty[0].clone()
    u.Covariance.clear()
    assert "Covariance: [[1, 2]]" in repr(p)
    c = transform(vp, attitude=vp.M_Common_EulerAttitudeOptionalType(1))
    c.SourceAttitudeRelativeToTarget[0].Yaw.append(90)
    assert "SourceAttitudeRelativeToTarget: [[Roll: [], Pitch: [], Yaw: [90]]]" in repr(c)


def test_non_ascii_frame_names_round_trip(vp):
    p = position(vp, frame="Zürich")
    assert p.CoordinateFrame == "Zürich"
    m = multi(vp, frame="Ωmega")
    assert m.CoordinateFrame == "Ωmega" and "CoordinateFrame: Ωmega, " in repr(m)


def test_sequence_classes_are_named_after_the_first_typedef(vp, raw):
    present = ["M_Common_CartesianPositionOptionalType", "M_Common_SphericalPositionOptionalType",
               "M_Common_EllipsoidalPositionOptionalType", "M_Common_PositionOptionalType",
               "M_Common_UncertaintyOptionalType", "M_Common_EulerAttitudeOptionalType",
               "M_Common_MultiPositionOptionalType", "M_Common_CoordinateTransformationListType"]
    absent = ["M_Common_CartesianPositionListType", "M_Common_SphericalPositionListType",
              "M_Common_EllipsoidalPositionListType", "M_Common_PositionListType", "M_Common_MultiPositionListType",
              "M_Common_UncertaintyListType", "M_Common_EulerAttitudeListType",
              "M_Common_CoordinateTransformationOptionalType", "M_Common_StorageKindOptionalType"]
    assert all(hasattr(vp, n) for n in present)
    assert not [n for n in absent if hasattr(vp, n) or hasattr(raw, "new_" + n)]
    # A list field names the declared typedef and the class of the optional one.
    assert raw.M_Common_MultiPositionType_Cartesian_set.__doc__ == (
        "\nM_Common_MultiPositionType_Cartesian_set(M_Common_MultiPositionType self, "
        "M_Common_CartesianPositionOptionalType Cartesian)\n\nParameters\n----------\n"
        "Cartesian: M_Common::CartesianPositionListType *\n\n")
    assert raw.M_Common_PositionType_AdditionalInfo_get.__doc__ == (
        "M_Common_PositionType_AdditionalInfo_get(M_Common_PositionType self) -> M_Common_PropertyOptionalType")
    assert raw.M_Common_PositionType_StorageMode_set.__doc__ == (
        "\nM_Common_PositionType_StorageMode_set(M_Common_PositionType self, M_Common::StorageKind::Type StorageMode)"
        "\n\nParameters\n----------\nStorageMode: enum M_Common::StorageKind::Type\n\n")
    with pytest.raises(TypeError) as info:
        vp.M_Common_CoordinateTransformationListType().append(1)
    assert str(info.value) == ("in method 'M_Common_CoordinateTransformationListType_append', argument 2 of type "
                               "'std::vector< M_Common::CoordinateTransformationType >::value_type const &'")


def test_position_constructor_docstring(raw):
    assert raw.new_M_Common_PositionType.__doc__ == (
        "\nPositionType()\nnew_M_Common_PositionType(M_Common_CartesianPositionOptionalType Cartesian, "
        "M_Common_SphericalPositionOptionalType Spherical, M_Common_EllipsoidalPositionOptionalType Ellipsoidal, "
        "std::string const & CoordinateFrame, M_Common_UncertaintyOptionalType Uncertainty, "
        "M_Common_TimeOptionalType Timestamp, M_Common::StorageKind::Type StorageMode, "
        "M_Common_PropertyOptionalType AdditionalInfo) -> M_Common_PositionType\n\nParameters\n----------\n"
        "Cartesian: M_Common::CartesianPositionOptionalType const &\n"
        "Spherical: M_Common::SphericalPositionOptionalType const &\n"
        "Ellipsoidal: M_Common::EllipsoidalPositionOptionalType const &\nCoordinateFrame: std::string const &\n"
        "Uncertainty: M_Common::UncertaintyOptionalType const &\nTimestamp: M_Common::TimeOptionalType const &\n"
        "StorageMode: enum M_Common::StorageKind::Type\nAdditionalInfo: M_Common::PropertyListType const &\n\n")
    with pytest.raises(TypeError) as info:
        raw.new_M_Common_PositionType(1)
    assert str(info.value) == (
        "Wrong number or type of arguments for overloaded function 'new_M_Common_PositionType'.\n"
        "  Possible C/C++ prototypes are:\n    M_Common::PositionType::PositionType()\n"
        "    M_Common::PositionType::PositionType(M_Common::CartesianPositionOptionalType const &,"
        "M_Common::SphericalPositionOptionalType const &,M_Common::EllipsoidalPositionOptionalType const &,"
        "std::string const &,M_Common::UncertaintyOptionalType const &,M_Common::TimeOptionalType const &,"
        "M_Common::StorageKind::Type,M_Common::PropertyListType const &)\n")
