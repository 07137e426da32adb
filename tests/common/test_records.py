"""The record pattern, on every generated record: constructors, fields, equality, text, copies."""
import gc
import math

import pytest


def cxx(cls):
    module, name = cls.split("_", 2)[0] + "_" + cls.split("_", 2)[1], cls.split("_", 2)[2]
    return f"{module}::{name}"


def test_every_record_is_listed(raw, model):
    """The manifest and the module's registered classes agree, both ways."""
    sequences = {seq for m in model["modules"] for seq in (s["class"] for s in m["sequences"])}
    registered = {n[:-len("_swigregister")] for n in dir(raw)
                  if n.startswith("M_") and n.endswith("_swigregister")}
    modelled = {m["name"] for m in model["modules"]}
    registered = {n for n in registered if "_".join(n.split("_", 2)[:2]) in modelled
                  and n not in sequences and not n.endswith(("_IService", "_IClient", "_Service", "_Client"))}
    assert registered == {r["class"] for m in model["modules"] for r in m["records"]}
    assert sequences <= {n[:-len("_swigregister")] for n in dir(raw) if n.endswith("_swigregister")}


def test_method_table_order(raw, model, fields_of, record):
    sequences = tuple(p + s["class"] for m in model["modules"] for s in m["sequences"] for p in ("", "new_", "delete_"))
    names = [n for n in raw.__dict__ if n.startswith((record + "_", "new_" + record, "delete_" + record))
             and not n.startswith(sequences)]
    accessors = [f"{record}_{f}_{op}" for f, _ in fields_of(record) for op in ("set", "get")]
    assert names == accessors + [f"new_{record}", f"{record}_OperatorEqual", f"{record}_OperatorNotEqual",
                                 f"{record}___repr__", f"{record}_clone", f"delete_{record}",
                                 f"{record}_swigregister", f"{record}_swiginit"]


def _is_default(value):
    if isinstance(value, (bool, int, float, str)):
        return not value
    if hasattr(value, "__len__"):
        return len(value) == 0
    return value.OperatorEqual(type(value)())


def test_samples_set_every_field(vp, samples, fields_of, record):
    """The generic tests below see every field away from its default."""
    rec = getattr(vp, record)(*samples[record])
    assert [name for name, _ in fields_of(record) if _is_default(getattr(rec, name))] == []


def test_defaults_are_value_initialised(vp, fields_of, record):
    rec = getattr(vp, record)()
    for name, _ in fields_of(record):
        assert _is_default(getattr(rec, name)), name
    repr(rec)


def test_construct_compare_clone(vp, raw, samples, fields_of, record):
    proxy = getattr(vp, record)
    assert type(getattr(raw, "new_" + record)()).__name__ == "SwigPyObject"
    rec = proxy(*samples[record])
    default = proxy()
    copy = rec.clone()
    assert type(copy) is proxy
    assert raw.__dict__[record + "_OperatorEqual"](rec, copy) is True
    assert raw.__dict__[record + "_OperatorNotEqual"](rec, copy) is False
    assert (rec.OperatorEqual(default), rec.OperatorNotEqual(default)) == (False, True)
    # The clone shares nothing with its source.
    text = repr(rec)
    for name, _ in fields_of(record):
        setattr(copy, name, getattr(default, name))
    assert copy.OperatorEqual(default)
    assert repr(rec) == text and rec.OperatorNotEqual(copy)


def test_wrong_argument_counts(raw, samples, record):
    new = getattr(raw, "new_" + record)
    n = len(samples[record])
    overload = (f"Wrong number or type of arguments for overloaded function 'new_{record}'.\n"
                f"  Possible C/C++ prototypes are:\n    {cxx(record)}::{cxx(record).split('::')[1]}()\n")
    if n > 1:       # no argument is the default constructor
        with pytest.raises(TypeError) as info:
            new(*samples[record][:-1])
        assert str(info.value).startswith(overload)
    with pytest.raises(TypeError) as info:
        new(*samples[record], 0)
    assert str(info.value).startswith(
        f"new_{record} expected at most {n} arguments, got {n + 1}\nAdditional information:\n" + overload)


@pytest.mark.parametrize("make,text", [
    (lambda v: v.M_Common_PropertyType("a", "b", [1.5], [], 1),
     "[Name: a, StrValue: b, DoubleValue: [1.5], LongValue: [], AccessMode: Type::Read_Only]"),
    (lambda v: v.M_Common_PropertyType("a", "b", (1, 2.5), [3, -4], 3),
     "[Name: a, StrValue: b, DoubleValue: [1, 2.5], LongValue: [3, -4], AccessMode: Type::Read_Write]"),
    (lambda v: v.M_Common_ObjectClassificationType(7, "L2", [0.95], []),
     "[Category: 7, AbstractionLayer: L2, Confidence: [0.95], Priority: []]"),
    (lambda v: v.M_Common_AxisDirectionType(0, 0, 1), "[X: 0, Y: 0, Z: 1]"),
    (lambda v: v.M_Common_AxisDirectionType(1234567.891, math.inf, -math.inf), "[X: 1.23457e+06, Y: inf, Z: -inf]"),
    (lambda v: v.M_Common_MagneticFluxDensityType(2.5e-05, -1.5, 0.1), "[X: 2.5e-05, Y: -1.5, Z: 0.1]"),
    (lambda v: v.M_Common_OperationModeType(
        "Operate", v.M_Common_OperationModeStateOptionalType(1, 6), [], [],
        v.M_Common_ModeTransitionOptionalType(1, 2), v.M_Common_PropertyOptionalType()),
     "[Name: Operate, EnumeratedValue: [Type::Normal], IntegerValue: [], TextualValue: [], "
     "TransitionState: [Type::Complete], AdditionalInfo: []]"),
    (lambda v: v.M_Common_OperationModeType(
        "m", v.M_Common_OperationModeStateOptionalType(), [], ["x", "y"], v.M_Common_ModeTransitionOptionalType(),
        v.M_Common_PropertyOptionalType([v.M_Common_PropertyType("a", "b", [1.5], [], 1),
                                         v.M_Common_PropertyType("c", "", [], [7], 0)])),
     "[Name: m, EnumeratedValue: [], IntegerValue: [], TextualValue: [x, y], TransitionState: [], AdditionalInfo: "
     "[[Name: a, StrValue: b, DoubleValue: [1.5], LongValue: [], AccessMode: Type::Read_Only], "
     "[Name: c, StrValue: , DoubleValue: [], LongValue: [7], AccessMode: Type::Undefined]]]"),
    (lambda v: v.M_Common_OperationFaultType("Overtemp", v.M_Common_OperationFaultStateOptionalType(1, 3),
                                             [85, 90], []),
     "[Name: Overtemp, EnumeratedValue: [Type::Warning], IntegerValue: [85, 90], TextualValue: []]"),
    (lambda v: v.M_Common_ModeTransitionInfoType(), "[LastState: [], RequestedState: [], Errors: []]"),
    (lambda v: v.M_Common_OperationStatusType(),
     "[Mode: [], ModeTransitionInfo: [], PermittedModeTransitionList: [], SubmodeList: [], Faults: []]"),
    (lambda v: v.M_Common_TimeType(5, 250), "[Seconds: 5, Nanoseconds: 250]"),
    (lambda v: v.M_Common_TimeType(-2**63, 0), "[Seconds: -9223372036854775808, Nanoseconds: 0]"),
    (lambda v: v.M_Common_TimeType(0, 1500000000), "[Seconds: 0, Nanoseconds: 1500000000]"),
    (lambda v: v.M_Common_TimeIntervalType(v.M_Common_TimeType(10, 0), v.M_Common_TimeType(12, 250)),
     "[StartTime: [Seconds: 10, Nanoseconds: 0], StopTime: [Seconds: 12, Nanoseconds: 250]]"),
    (lambda v: v.M_Common_UtcType(["12:00"], v.M_Common_TimeOptionalType(), [60], v.M_Common_TimeOptionalType()),
     "[UtcString: [12:00], UnixTime: [], UtcOffsetMinutes: [60], TimeStamp: []]"),
    (lambda v: v.M_Common_UtcType("abc", v.M_Common_TimeOptionalType(
        [v.M_Common_TimeType(1, 0), v.M_Common_TimeType(2, 0)]), (), v.M_Common_TimeOptionalType()),
     "[UtcString: [a, b, c], UnixTime: [[Seconds: 1, Nanoseconds: 0], [Seconds: 2, Nanoseconds: 0]], "
     "UtcOffsetMinutes: [], TimeStamp: []]"),
    (lambda v: v.M_Common_DurationType([], v.M_Common_TimeOptionalType([v.M_Common_TimeType(90, 0)])),
     "[DurationString: [], DurationNumeric: [[Seconds: 90, Nanoseconds: 0]]]"),
    (lambda v: v.M_Device_DeviceStatusType(True, v.M_Common_OperationStatusType()),
     "[IsEnabled: 1, OperationStatus: [Mode: [], ModeTransitionInfo: [], PermittedModeTransitionList: [], "
     "SubmodeList: [], Faults: []]]"),
])
def test_text_forms(vp, make, text):
    assert repr(make(vp)) == text


def test_strings_are_stored_and_printed_raw(vp):
    p = vp.M_Common_PropertyType("a\0b", "é", [], [], 0)
    assert p.Name == "a\0b" and p.StrValue == "é"
    assert repr(p).startswith("[Name: a\0b, StrValue: é, ")


@pytest.mark.parametrize("make", [
    lambda v: v.M_Common_PropertyType("a", "b", [], [], 9),
    lambda v: v.M_Common_PropertyType("a", "b", [], [], -1),
    lambda v: v.M_Common_OperationModeType("m", v.M_Common_OperationModeStateOptionalType(1, 12), [], [],
                                           v.M_Common_ModeTransitionOptionalType(), v.M_Common_PropertyOptionalType()),
    lambda v: v.M_Common_OperationModeType("m", v.M_Common_OperationModeStateOptionalType(), [], [],
                                           v.M_Common_ModeTransitionOptionalType(1, 4), v.M_Common_PropertyOptionalType()),
    lambda v: v.M_Common_OperationModeType(
        "m", v.M_Common_OperationModeStateOptionalType(), [], [], v.M_Common_ModeTransitionOptionalType(),
        v.M_Common_PropertyOptionalType([v.M_Common_PropertyType("a", "b", [], [], 4)])),
    lambda v: v.M_Common_OperationFaultType("f", v.M_Common_OperationFaultStateOptionalType(2, 7), [], []),
], ids=["AccessMode 9", "AccessMode -1", "mode state 12", "transition 4", "nested property", "fault state 7"])
def test_enum_out_of_range_fails_the_text_form(vp, fatal_lines, make):
    rec = make(vp)
    fatal_lines()
    with pytest.raises(RuntimeError, match=r"^no such enum$"):
        repr(rec)
    assert len(fatal_lines()) == 1
    # The value itself is stored and read back unchanged.
    assert rec.clone().OperatorEqual(rec)


ARGUMENT_ERRORS = [
    (lambda v, r: r.new_M_Common_PropertyType(None, "b", [], [], 0), ValueError,
     "invalid null reference in method 'new_M_Common_PropertyType', argument 1 of type 'std::string const &'"),
    (lambda v, r: r.new_M_Common_PropertyType("a", "b", None, [], 0), ValueError,
     "invalid null reference in method 'new_M_Common_PropertyType', argument 3 of type 'M_Common::DoubleOptionalType const &'"),
    (lambda v, r: r.new_M_Common_UtcType(None, v.M_Common_TimeOptionalType(), [], v.M_Common_TimeOptionalType()),
     ValueError, "invalid null reference in method 'new_M_Common_UtcType', argument 1 of type 'M_Common::StringOptionalType const &'"),
    (lambda v, r: r.M_Common_PropertyType_DoubleValue_set(v.M_Common_PropertyType(), [2.0]), TypeError,
     "in method 'M_Common_PropertyType_DoubleValue_set', argument 2 of type 'M_Common::DoubleOptionalType *'"),
    (lambda v, r: r.M_Common_PropertyType_DoubleValue_set(v.M_Common_PropertyType(), v.std_vector_int32_t()), TypeError,
     "in method 'M_Common_PropertyType_DoubleValue_set', argument 2 of type 'M_Common::DoubleOptionalType *'"),
    (lambda v, r: r.M_Common_PropertyType_Name_set(v.M_Common_PropertyType(), b"x"), TypeError,
     "in method 'M_Common_PropertyType_Name_set', argument 2 of type 'std::string const &'"),
    (lambda v, r: r.M_Common_PropertyType_AccessMode_set(v.M_Common_PropertyType(), 2**31), OverflowError,
     "in method 'M_Common_PropertyType_AccessMode_set', argument 2 of type 'M_Common::PropertyAccessKind::Type'"),
    (lambda v, r: r.M_Common_MagneticFluxDensityType_X_set(v.M_Common_MagneticFluxDensityType(), "1"), TypeError,
     "in method 'M_Common_MagneticFluxDensityType_X_set', argument 2 of type 'M_Common::MagneticFluxDensityTeslasType'"),
    (lambda v, r: r.M_Common_AxisDirectionType_X_set(v.M_Common_AxisDirectionType(), 10**400), TypeError,
     "in method 'M_Common_AxisDirectionType_X_set', argument 2 of type 'double'"),
    (lambda v, r: r.M_Common_TimeType_Seconds_set(v.M_Common_TimeType(), 2**63), OverflowError,
     "in method 'M_Common_TimeType_Seconds_set', argument 2 of type 'int64_t'"),
    (lambda v, r: r.M_Common_TimeType_Seconds_set(v.M_Common_TimeType(), 1.5), TypeError,
     "in method 'M_Common_TimeType_Seconds_set', argument 2 of type 'int64_t'"),
    (lambda v, r: r.M_Common_TimeType_Nanoseconds_set(v.M_Common_TimeType(), 2**31), OverflowError,
     "in method 'M_Common_TimeType_Nanoseconds_set', argument 2 of type 'int32_t'"),
    (lambda v, r: r.M_Common_TimeIntervalType_StartTime_set(v.M_Common_TimeIntervalType(),
                                                            v.M_Common_TimeOptionalType()), TypeError,
     "in method 'M_Common_TimeIntervalType_StartTime_set', argument 2 of type 'M_Common::TimeType *'"),
    (lambda v, r: r.M_Common_UtcType_UnixTime_set(v.M_Common_UtcType(), []), TypeError,
     "in method 'M_Common_UtcType_UnixTime_set', argument 2 of type 'M_Common::UnixTimeOptionalType *'"),
    (lambda v, r: r.M_Common_AxisDirectionType___repr__(v.M_Common_MagneticFluxDensityType()), TypeError,
     "in method 'M_Common_AxisDirectionType___repr__', argument 1 of type 'M_Common::AxisDirectionType const *'"),
    (lambda v, r: r.M_Common_PropertyType_OperatorEqual(v.M_Common_PropertyType(), None), ValueError,
     "invalid null reference in method 'M_Common_PropertyType_OperatorEqual', argument 2 of type 'M_Common::PropertyType const &'"),
    (lambda v, r: r.M_Common_PropertyType_Name_get(None), ValueError,
     "invalid null reference in method 'M_Common_PropertyType_Name_get', argument 1 of type 'M_Common::PropertyType *'"),
]


@pytest.mark.parametrize("call,exc,text", ARGUMENT_ERRORS,
                         ids=[f"{t.split(chr(39))[1]}-{t.split('argument ')[1][0]}-{e.__name__}"
                              for _, e, t in ARGUMENT_ERRORS])
def test_argument_errors(vp, raw, call, exc, text):
    with pytest.raises(exc) as info:
        call(vp, raw)
    assert str(info.value) == text


@pytest.mark.parametrize("cls,prototype", [
    ("M_Common_PropertyType", "M_Common::PropertyType::PropertyType(std::string const &,std::string const &,"
     "M_Common::DoubleOptionalType const &,M_Common::LongOptionalType const &,M_Common::PropertyAccessKind::Type)"),
    ("M_Common_MagneticFluxDensityType", "M_Common::MagneticFluxDensityType::MagneticFluxDensityType("
     "M_Common::MagneticFluxDensityTeslasType,M_Common::MagneticFluxDensityTeslasType,"
     "M_Common::MagneticFluxDensityTeslasType)"),
    ("M_Common_TimeType", "M_Common::TimeType::TimeType(int64_t,int32_t)"),
    ("M_Common_TimeIntervalType",
     "M_Common::TimeIntervalType::TimeIntervalType(M_Common::TimeType const &,M_Common::TimeType const &)"),
    ("M_Common_UtcType", "M_Common::UtcType::UtcType(M_Common::StringOptionalType const &,"
     "M_Common::UnixTimeOptionalType const &,M_Common::LongOptionalType const &,M_Common::TimeOptionalType const &)"),
    ("M_Device_DeviceStatusType", "M_Device::DeviceStatusType::DeviceStatusType(bool,M_Common::OperationStatusType const &)"),
])
def test_overload_text(raw, cls, prototype):
    name = cls.split("_", 2)[2]
    with pytest.raises(TypeError) as info:
        getattr(raw, "new_" + cls)(1)
    assert str(info.value) == (
        f"Wrong number or type of arguments for overloaded function 'new_{cls}'.\n  Possible C/C++ prototypes are:\n"
        f"    {cxx(cls)}::{name}()\n    {prototype}\n")


@pytest.mark.parametrize("cls,doc", [
    ("M_Common_OperationModeType",
     "\nOperationModeType()\nnew_M_Common_OperationModeType(std::string const & Name, M_Common_OperationModeStateOptionalType "
     "EnumeratedValue, std_vector_int32_t IntegerValue, std_vector_string TextualValue, M_Common_ModeTransitionOptionalType "
     "TransitionState, M_Common_PropertyOptionalType AdditionalInfo) -> M_Common_OperationModeType\n\nParameters\n"
     "----------\nName: std::string const &\nEnumeratedValue: M_Common::OperationModeStateOptionalType const &\n"
     "IntegerValue: M_Common::LongOptionalType const &\nTextualValue: M_Common::StringOptionalType const &\n"
     "TransitionState: M_Common::ModeTransitionOptionalType const &\nAdditionalInfo: M_Common::PropertyListType const &\n\n"),
    ("M_Common_PropertyType",
     "\nPropertyType()\nnew_M_Common_PropertyType(std::string const & Name, std::string const & StrValue, "
     "std_vector_double DoubleValue, std_vector_int32_t LongValue, M_Common::PropertyAccessKind::Type AccessMode) -> "
     "M_Common_PropertyType\n\nParameters\n----------\nName: std::string const &\nStrValue: std::string const &\n"
     "DoubleValue: M_Common::DoubleOptionalType const &\nLongValue: M_Common::LongOptionalType const &\n"
     "AccessMode: enum M_Common::PropertyAccessKind::Type\n\n"),
    ("M_Common_TimeType", "\nTimeType()\nnew_M_Common_TimeType(int64_t Seconds, int32_t Nanoseconds) -> M_Common_TimeType"
     "\n\nParameters\n----------\nSeconds: int64_t\nNanoseconds: int32_t\n\n"),
    ("M_Common_UtcType",
     "\nUtcType()\nnew_M_Common_UtcType(std_vector_string UtcString, M_Common_TimeOptionalType UnixTime, "
     "std_vector_int32_t UtcOffsetMinutes, M_Common_TimeOptionalType TimeStamp) -> M_Common_UtcType\n\nParameters\n"
     "----------\nUtcString: M_Common::StringOptionalType const &\nUnixTime: M_Common::UnixTimeOptionalType const &\n"
     "UtcOffsetMinutes: M_Common::LongOptionalType const &\nTimeStamp: M_Common::TimeOptionalType const &\n\n"),
])
def test_constructor_docstrings(raw, cls, doc):
    assert getattr(raw, "new_" + cls).__doc__ == doc


def test_docstrings_of_the_other_functions(raw):
    assert raw.M_Common_UtcType_UnixTime_get.__doc__ == \
        "M_Common_UtcType_UnixTime_get(M_Common_UtcType self) -> M_Common_TimeOptionalType"
    assert raw.M_Common_TimeType_clone.__doc__ == "M_Common_TimeType_clone(M_Common_TimeType self) -> M_Common_TimeType"
    assert raw.M_Common_TimeType___repr__.__doc__ == "M_Common_TimeType___repr__(M_Common_TimeType self) -> std::string"
    assert raw.delete_M_Common_TimeType.__doc__ == "delete_M_Common_TimeType(M_Common_TimeType self)"
    assert raw.M_Common_PropertyType_DoubleValue_set.__doc__ == (
        "\nM_Common_PropertyType_DoubleValue_set(M_Common_PropertyType self, std_vector_double DoubleValue)\n\n"
        "Parameters\n----------\nDoubleValue: M_Common::DoubleOptionalType *\n\n")
    assert raw.M_Common_TimeType_OperatorEqual.__doc__ == (
        "\nM_Common_TimeType_OperatorEqual(M_Common_TimeType self, M_Common_TimeType rhs) -> bool\n\n"
        "Parameters\n----------\nrhs: M_Common::TimeType const &\n\n")


# A sequence argument of a record constructor: the wrapped class only when its
# elements belong to the record's own module, any iterable otherwise.
def _mode(v, **kw):
    args = dict(Name="m", EnumeratedValue=v.M_Common_OperationModeStateOptionalType(), IntegerValue=[],
                TextualValue=[], TransitionState=v.M_Common_ModeTransitionOptionalType(),
                AdditionalInfo=v.M_Common_PropertyOptionalType())
    args.update(kw)
    return v.M_Common_OperationModeType(*args.values())


def _settings(v, **kw):
    args = dict(DeviceName="d", Description="", HwInfoList=v.M_Device_HardwareInfoListType(),
                SwVersionList=v.M_Device_SoftwareVersionListType(), IsSetDeviceModeSupported=False,
                SupportedOperationStatusList=[], IsShutdownDeviceSupported=False, ShutdownDurationSec=[],
                IsRestartDeviceSupported=False, RestartDurationSec=[], AdditionalInfo=[])
    args.update(kw)
    return v.M_Device_DeviceSettingsType(*args.values())


OVERLOAD = "Wrong number or type of arguments for overloaded function"


@pytest.mark.parametrize("make,result", [
    # same module, enumeration and record elements
    (lambda v: _mode(v, EnumeratedValue=[]), OVERLOAD),
    (lambda v: _mode(v, EnumeratedValue=None), OVERLOAD),
    (lambda v: _mode(v, AdditionalInfo=[v.M_Common_PropertyType()]), OVERLOAD),
    (lambda v: _mode(v, TransitionState=v.M_Common_OperationModeStateOptionalType()), OVERLOAD),
    (lambda v: v.M_Common_UtcType([], [v.M_Common_TimeType()], [], v.M_Common_TimeOptionalType()), OVERLOAD),
    (lambda v: _settings(v, HwInfoList=[v.M_Device_HardwareInfoType()]), OVERLOAD),
    # scalar elements
    (lambda v: _mode(v, IntegerValue=(1, 2), TextualValue="ab"),
     lambda r: list(r.IntegerValue) == [1, 2] and list(r.TextualValue) == ["a", "b"]),
    (lambda v: _mode(v, IntegerValue=range(3), TextualValue={"k": 1}),
     lambda r: list(r.IntegerValue) == [0, 1, 2] and list(r.TextualValue) == ["k"]),
    (lambda v: _mode(v, IntegerValue=[2**31]), OVERLOAD),
    (lambda v: _mode(v, IntegerValue=None), ValueError),
    # another module's elements
    (lambda v: _settings(v, SupportedOperationStatusList=[v.M_Common_OperationStatusType()] * 2),
     lambda r: len(r.SupportedOperationStatusList) == 2),
    (lambda v: _settings(v, AdditionalInfo=(p for p in [v.M_Common_PropertyType("g", "", [], [], 0)])),
     lambda r: [p.Name for p in r.AdditionalInfo] == ["g"]),
    (lambda v: _settings(v, AdditionalInfo=None), ValueError),
    (lambda v: _settings(v, AdditionalInfo=[None]), TypeError),
])
def test_constructor_sequence_arguments(vp, make, result):
    if result is OVERLOAD:
        with pytest.raises(TypeError, match="^" + OVERLOAD):
            make(vp)
    elif isinstance(result, type):
        with pytest.raises(result) as info:
            make(vp)
        assert not str(info.value).startswith(OVERLOAD)
    else:
        rec = make(vp)
        assert result(rec)



def _outcome(make, args):
    try:
        return "made", repr(make(*args))
    except Exception as e:
        return type(e), str(e)


def _sequence_fields(model, record):
    fields = next(r["fields"] for m in model["modules"] for r in m["records"] if r["class"] == record)
    return [(i, f) for i, f in enumerate(fields) if f["kind"] in ("sequence", "matrix")]


def test_one_shot_iterables_are_judged_as_their_items(vp, model, samples, record):
    """Every sequence argument of every record constructor: a generator gives
    what the list of its items gives (a matrix: also rows as generators)."""
    make = getattr(vp, record)

    def call(i, given):
        args = list(samples[record])
        args[i] = given
        return _outcome(make, args)

    for i, f in _sequence_fields(model, record):
        items = [list(r) if f["kind"] == "matrix" else r for r in samples[record][i]]
        bad = [[object()]] if f["kind"] == "matrix" else [object()]
        for variant in (items, items + bad, items + [None]):
            by_list = call(i, list(variant))
            assert call(i, (x for x in variant)) == by_list, (f["name"], variant)
            if f["kind"] == "matrix" and None not in variant:
                for outer in (list, iter):
                    rows = outer([(y for y in r) for r in variant])
                    assert call(i, rows) == by_list, (f["name"], variant, outer)
        assert call(i, items + bad)[1].startswith(f"{OVERLOAD} 'new_{record}'")
        if not f.get("wrapped_only") and f["elem"]["kind"] != "enum":
            assert call(i, (x for x in items)) == ("made", repr(make(*samples[record])))


def test_field_views_and_setter_copies(vp):
    p = vp.M_Common_PropertyType()
    src = vp.std_vector_double([2.0])
    p.DoubleValue = src
    src.append(9.0)
    view = p.DoubleValue
    view.append(3.0)
    assert repr(p).startswith("[Name: , StrValue: , DoubleValue: [2, 3], ")

    interval = vp.M_Common_TimeIntervalType()
    stop = interval.StopTime
    stop.Nanoseconds = 7
    t = vp.M_Common_TimeType(1, 1)
    interval.StartTime = t
    t.Seconds = 99
    assert repr(interval) == "[StartTime: [Seconds: 1, Nanoseconds: 1], StopTime: [Seconds: 0, Nanoseconds: 7]]"


def test_record_field_view_of_a_nested_sequence(vp):
    status = vp.M_Device_DeviceStatusType()
    status.OperationStatus.Faults.append(vp.M_Common_OperationFaultType("f", vp.M_Common_OperationFaultStateOptionalType(), [], []))
    gc.collect()
    assert len(status.OperationStatus.Faults) == 1


@pytest.mark.parametrize("call", [
    lambda r, p, d: r.M_Common_PropertyType_OperatorEqual(p, 5),
    lambda r, p, d: r.M_Common_PropertyType_OperatorEqual(p, d),
    lambda r, p, d: r.M_Common_PropertyType_OperatorNotEqual(p, d),
    lambda r, p, d: r.M_Common_PropertyType_OperatorEqual(p),
    lambda r, p, d: r.M_Common_PropertyType_OperatorNotEqual(),
])
def test_comparison_with_another_class_is_not_implemented(vp, raw, call):
    assert call(raw, vp.M_Common_PropertyType(), vp.M_Common_AxisDirectionType()) is NotImplemented


def test_equality_is_exact(vp):
    nan = vp.M_Common_AxisDirectionType(math.nan, 0, 0)
    assert nan.OperatorNotEqual(nan.clone()) and not nan.OperatorEqual(nan)
    assert vp.M_Common_AxisDirectionType(0.0, 0, 0).OperatorEqual(vp.M_Common_AxisDirectionType(-0.0, 0, 0))
    assert vp.M_Common_TimeType(1, 0).OperatorNotEqual(vp.M_Common_TimeType(0, 1000000000))


def test_integer_ranges(vp):
    t = vp.M_Common_TimeType()
    t.Seconds, t.Nanoseconds = -2**63, -2**31
    assert (t.Seconds, t.Nanoseconds) == (-2**63, -2**31)
    t.Seconds = True
    assert t.Seconds == 1
    for args in ((0, 2**31), (0,), (0.5, 0), (None, 0)):
        with pytest.raises(TypeError, match="^" + OVERLOAD):
            vp.M_Common_TimeType(*args)


def test_delete_none_and_setter_on_none(raw):
    assert raw.delete_M_Common_TimeType(None) is None
    assert raw.M_Common_TimeType_Seconds_set(None, 5) is None
    with pytest.raises(TypeError):
        raw.M_Common_TimeType_Seconds_set(None, 1.5)
