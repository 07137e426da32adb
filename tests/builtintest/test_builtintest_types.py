"""What is particular to M_BuiltInTest, M_BuiltInTestCtrl and M_ErrorMemory:
the function tables, value names, text forms, argument rules and what handlers
receive. The record pattern and the sequence protocol are checked on every
record by tests/common."""
import pytest

from helpers import enum_conversions

OVERLOAD = "Wrong number or type of arguments for overloaded function"


@pytest.mark.parametrize("module,total,sizes", [
    ("M_BuiltInTest", 140, dict(records={"SupportedIBitRoutineType": 3, "BitSettingsType": 8, "BitStatusType": 5},
                                sequences=["SupportedIBitRoutineListType"], enums=["IBitRoutineState", "TestResult"],
                                service=2, client=5)),
    ("M_BuiltInTestCtrl", 140, dict(records={"BitCtrlSettingsType": 3, "BitCtrlStatusType": 5, "BitRecordType": 3,
                                             "HistoricalBitRecordParamsType": 3},
                                    sequences=["BitRecordListType"], service=4, client=3)),
    ("M_ErrorMemory", 68, dict(records={"ErrorEntryType": 7}, enums=["ErrorClassKind", "ErrorIdentificationMethodKind"],
                               service=3, client=1)),
])
def test_function_tables(function_table, class_sizes, module, total, sizes):
    names, per_class = function_table(module)
    assert per_class == class_sizes(**sizes) and len(names) == total
    if module == "M_BuiltInTest":
        # IBitRoutineState is declared before TestResult; the 60 data functions come first.
        assert names[:4] == ["M_BuiltInTest_IBitRoutineState_toString", "M_BuiltInTest_IBitRoutineState_fromString",
                             "M_BuiltInTest_TestResult_toString", "M_BuiltInTest_TestResult_fromString"]
        assert names[59] == "M_BuiltInTest_BitStatusType_swiginit"
        assert names[60] == "M_BuiltInTest_SupportedIBitRoutineListType_iterator"


ENUMS = {
    "M_BuiltInTest::TestResult": ["Undefined", "OK", "Warning", "Reduced_Performance_Error", "Fatal_Error"],
    "M_BuiltInTest::IBitRoutineState": ["Go", "No_Go", "Running", "Cancelled", "Aborted"],
    "M_ErrorMemory::ErrorClassKind": ["Undefined", "Warning", "Reduced_Performance_Error", "Fatal_Error", "OK"],
    "M_ErrorMemory::ErrorIdentificationMethodKind": ["PBIT", "CBIT", "FP", "FL"],
}


@pytest.mark.parametrize("enum", ENUMS)
def test_value_names(raw, enum):
    names = ENUMS[enum]
    to, frm = enum_conversions(raw, enum.replace("::", "_"), names)
    for bad in (len(names), -1):
        with pytest.raises(RuntimeError, match="^no such enum for the provided string$"):
            to(bad)
    for bad in ("Undefined" if "Undefined" not in names else "undefined", "Type::" + names[-1], " " + names[1], "4"):
        with pytest.raises(RuntimeError) as info:
            frm(bad)
        assert str(info.value) == f"no valid {enum}::Type value for specified string"


def no_such_enum(capfd, make):
    capfd.readouterr()
    with pytest.raises(RuntimeError, match="^no such enum$"):
        repr(make())
    return [line for line in capfd.readouterr().err.splitlines() if "no such enum" in line]


def test_text_forms_and_values_outside_the_enumerations(vp, capfd):
    status = vp.M_BuiltInTest_BitStatusType("PowerUp", 2, [17], "", [])
    assert repr(status) == ("[RoutineName: PowerUp, Result: Type::Warning, ErrorCode: [17], "
                            "ErrorCodeDescription: , AdditionalInfo: []]")
    routines = vp.M_BuiltInTest_SupportedIBitRoutineListType([
        vp.M_BuiltInTest_SupportedIBitRoutineType("Lamp", ("a", "b"), [10]),
        vp.M_BuiltInTest_SupportedIBitRoutineType("Fan", "ab", [])])
    settings = vp.M_BuiltInTest_BitSettingsType(True, False, True, False, routines, [], ["c"], [])
    assert repr(settings) == (
        "[IsIBitSupported: 1, IsCancelIBitRoutineSupported: 0, IsPBitSupported: 1, IsCBitSupported: 0, "
        "SupportedIBitRoutines: [[RoutineName: Lamp, SupportedIBitNames: [a, b], DurationMs: [10]], "
        "[RoutineName: Fan, SupportedIBitNames: [a, b], DurationMs: []]], SupportedPBitNames: [], "
        "SupportedCBitNames: [c], AdditionalInfo: []]")
    record = vp.M_BuiltInTestCtrl_BitRecordType("r", status, vp.M_Common_TimeType(-5, 7))
    record.Status.Result = 3
    assert repr(record) == (
        "[RecordName: r, Status: [RoutineName: PowerUp, Result: Type::Reduced_Performance_Error, ErrorCode: [17], "
        "ErrorCodeDescription: , AdditionalInfo: []], Timestamp: [Seconds: -5, Nanoseconds: 7]]")
    ctrl = vp.M_BuiltInTestCtrl_BitCtrlStatusType("x", True, False, 2**32 - 1, [])
    assert repr(ctrl) == ("[CurrentAction: x, IsTestRunning: 1, IsStartTestAllowed: 0, TotalNoRecords: 4294967295, "
                          "AdditionalInfo: []]")
    entry = vp.M_ErrorMemory_ErrorEntryType(vp.M_Common_TimeType(12, 5), "E42", 4, "pump", 2, "hot", "too hot")
    assert repr(entry) == ("[Timestamp: [Seconds: 12, Nanoseconds: 5], ErrorCode: E42, ErrorClass: Type::OK, "
                           "ErrorSource: pump, ErrorMethod: Type::FP, ShortText: hot, LongText: too hot]")

    # A number outside its enumeration is stored, and fails the text form
    # after one fatal line, also nested; a bad class stops before the method.
    for bad in (5, -1):
        record.Status.Result = bad
        assert record.Status.Result == bad
        assert len(no_such_enum(capfd, lambda: record)) == 1
    entry.ErrorClass, entry.ErrorMethod = 5, 4
    assert len(no_such_enum(capfd, lambda: entry)) == 1
    entry.ErrorClass = 0
    assert len(no_such_enum(capfd, lambda: entry)) == 1
    entry.ErrorMethod = 3
    assert "ErrorClass: Type::Undefined, ErrorSource: pump, ErrorMethod: Type::FL" in repr(entry)


def test_constructor_and_setter_rules(vp, raw):
    routines = vp.M_BuiltInTest_SupportedIBitRoutineListType()
    for bad in ([vp.M_BuiltInTest_SupportedIBitRoutineType()], None):    # own module's records: the class only
        with pytest.raises(TypeError, match=f"^{OVERLOAD} 'new_M_BuiltInTest_BitSettingsType'"):
            vp.M_BuiltInTest_BitSettingsType(True, True, True, True, bad, [], [], [])
    with pytest.raises(TypeError, match=OVERLOAD):
        vp.M_BuiltInTest_BitSettingsType(1, True, True, True, routines, [], [], [])
    with pytest.raises(ValueError) as info:
        vp.M_BuiltInTest_BitSettingsType(True, True, True, True, routines, None, [], [])
    assert str(info.value) == ("invalid null reference in method 'new_M_BuiltInTest_BitSettingsType', "
                               "argument 6 of type 'M_Common::StringListType const &'")
    with pytest.raises(TypeError, match=OVERLOAD):
        vp.M_BuiltInTest_BitStatusType("r", 2**31, [], "", [])
    with pytest.raises(OverflowError) as info:
        vp.M_BuiltInTest_BitStatusType().Result = 2**31
    assert str(info.value) == ("in method 'M_BuiltInTest_BitStatusType_Result_set', argument 2 of type "
                               "'M_BuiltInTest::TestResult::Type'")

    for bad, kind in ((2**32, TypeError), (-1, TypeError), (True, None)):
        make = lambda: vp.M_BuiltInTestCtrl_BitCtrlStatusType("a", True, False, bad, [])   # noqa: E731
        if kind:
            with pytest.raises(kind, match=f"^{OVERLOAD} 'new_M_BuiltInTestCtrl_BitCtrlStatusType'"):
                make()
        else:
            assert make().TotalNoRecords == 1
    params = vp.M_BuiltInTestCtrl_HistoricalBitRecordParamsType()
    with pytest.raises(OverflowError) as info:
        params.IndexOfFirstRecord = 2**32
    assert str(info.value) == ("in method 'M_BuiltInTestCtrl_HistoricalBitRecordParamsType_IndexOfFirstRecord_set', "
                               "argument 2 of type 'uint32_t'")
    with pytest.raises(TypeError) as info:
        vp.M_BuiltInTestCtrl_BitCtrlStatusType("a", True, False, 0, [None])
    assert str(info.value) == ("in method 'new_M_BuiltInTestCtrl_BitCtrlStatusType', argument 5 of type "
                               "'M_Common::PropertyListType const &'")
    for status, stamp in ((None, vp.M_Common_TimeType()), (vp.M_BuiltInTest_BitStatusType(), None)):
        with pytest.raises(TypeError, match=OVERLOAD):
            vp.M_BuiltInTestCtrl_BitRecordType("r", status, stamp)
    record = vp.M_BuiltInTestCtrl_BitRecordType()
    with pytest.raises(TypeError) as info:
        record.Status = vp.M_BuiltInTest_BitSettingsType()
    assert str(info.value) == ("in method 'M_BuiltInTestCtrl_BitRecordType_Status_set', argument 2 of type "
                               "'M_BuiltInTest::BitStatusType *'")
    # The status is held by value: a view writes through, a set value is copied.
    status = vp.M_BuiltInTest_BitStatusType("a", 1, [], "", [])
    record.Status = status
    status.RoutineName = "changed"
    record.Status.ErrorCode.append(9)
    assert (record.Status.RoutineName, list(record.Status.ErrorCode)) == ("a", [9])
    with pytest.raises(TypeError) as info:
        vp.M_BuiltInTestCtrl_BitRecordListType().append(vp.M_BuiltInTest_SupportedIBitRoutineType())
    assert str(info.value) == ("in method 'M_BuiltInTestCtrl_BitRecordListType_append', argument 2 of type "
                               "'std::vector< M_BuiltInTestCtrl::BitRecordType >::value_type const &'")
    with pytest.raises(TypeError, match=OVERLOAD):
        vp.M_ErrorMemory_ErrorEntryType(vp.M_Common_TimeType(), "c", 2**31, "s", 0, "a", "b")
    with pytest.raises(ValueError, match="argument 2 of type 'std::string const &'"):
        vp.M_ErrorMemory_ErrorEntryType(vp.M_Common_TimeType(), None, 0, "s", 0, "a", "b")


def handlers(vp):
    """A handler of each interface that keeps what its operations get."""
    got = []

    def keep(name):
        return lambda self, *args: got.append((name, args))

    ops = {
        "M_BuiltInTest_IService": ["CmdStartIBitRoutine", "CmdCancelIBitRoutine"],
        "M_BuiltInTest_IClient": ["ReportBitSettings", "ReportIBitRoutineStatus", "ReportIBitStatus",
                                  "ReportPBitStatus", "ReportCBitStatus"],
        "M_BuiltInTestCtrl_IService": ["ConfigAllowTest", "CmdStartTest", "CmdCancelTest",
                                       "RequestHistoricalRecords"],
        "M_BuiltInTestCtrl_IClient": ["ReportBitCtrlSettings", "ReportBitCtrlStatus", "ResponseHistoricalRecords"],
        "M_ErrorMemory_IService": ["CmdCreateEntry", "CmdDeleteEntry", "CmdDeleteAll"],
        "M_ErrorMemory_IClient": ["ReportEntry"],
    }
    made = {cls: type("H", (getattr(vp, cls),), {op: keep(op) for op in names})() for cls, names in ops.items()}
    return made, got


def test_what_handlers_receive(vp, raw):
    made, got = handlers(vp)
    params = vp.M_BuiltInTestCtrl_HistoricalBitRecordParamsType("l", 3, "f")
    record = vp.M_BuiltInTestCtrl_BitRecordType("r", vp.M_BuiltInTest_BitStatusType(), vp.M_Common_TimeType(1, 2))
    # Through the bare pointer object a call reaches the bridge, as a call of the library does.
    raw.M_BuiltInTestCtrl_IService_RequestHistoricalRecords(made["M_BuiltInTestCtrl_IService"].this, params, 65535)
    raw.M_BuiltInTestCtrl_IService_CmdCancelTest(made["M_BuiltInTestCtrl_IService"].this)
    raw.M_BuiltInTestCtrl_IClient_ResponseHistoricalRecords(made["M_BuiltInTestCtrl_IClient"].this, params,
                                                            (r for r in [record, record]), 2**32 - 1)
    raw.M_BuiltInTest_IClient_ReportIBitRoutineStatus(made["M_BuiltInTest_IClient"].this, "k", 99, True)
    (op1, (p, count)), (op2, ()), (op3, (p3, records, total)), (op4, (key, state, removed)) = got
    assert (op1, type(p).__name__, p.thisown, count) == ("RequestHistoricalRecords",
                                                        "M_BuiltInTestCtrl_HistoricalBitRecordParamsType", False, 65535)
    assert op2 == "CmdCancelTest"
    assert type(records) is tuple and [(r.RecordName, r.thisown) for r in records] == [("r", True)] * 2
    assert total == 4294967295
    assert (op4, key, state, removed) == ("ReportIBitRoutineStatus", "k", 99, True)


PARAMS = object()     # stands for a HistoricalBitRecordParamsType


@pytest.mark.parametrize("fn,args,kind,tail", [
    ("M_BuiltInTestCtrl_IService_RequestHistoricalRecords", (PARAMS, 65536), OverflowError,
     "argument 3 of type 'uint16_t'"),
    ("M_BuiltInTestCtrl_IService_RequestHistoricalRecords", (PARAMS, -1), OverflowError,
     "argument 3 of type 'uint16_t'"),
    ("M_BuiltInTestCtrl_IClient_ResponseHistoricalRecords", (PARAMS, [None], 0), TypeError,
     "argument 3 of type 'M_BuiltInTestCtrl::BitRecordListType const &'"),
    ("M_BuiltInTestCtrl_IClient_ResponseHistoricalRecords", (PARAMS, "seq", 0), TypeError,
     "argument 3 of type 'M_BuiltInTestCtrl::BitRecordListType const &'"),
    ("M_BuiltInTestCtrl_IClient_ResponseHistoricalRecords", (PARAMS, None, 0), ValueError,
     "argument 3 of type 'M_BuiltInTestCtrl::BitRecordListType const &'"),
    ("M_BuiltInTestCtrl_IClient_ResponseHistoricalRecords", (PARAMS, [], 2**32), OverflowError,
     "argument 4 of type 'uint32_t'"),
    ("M_BuiltInTest_IClient_ReportIBitRoutineStatus", ("k", 2**31, True), OverflowError,
     "argument 3 of type 'M_BuiltInTest::IBitRoutineState::Type'"),
    ("M_BuiltInTest_IClient_ReportIBitStatus", ("k", None, 1), ValueError,
     "argument 3 of type 'M_BuiltInTest::BitStatusType const &'"),
    ("M_ErrorMemory_IClient_ReportEntry", ("k", None, 1), ValueError,
     "argument 3 of type 'M_ErrorMemory::ErrorEntryType const &'"),
    ("M_ErrorMemory_IClient_ReportEntry", ("k", "entry", True), TypeError,
     "argument 3 of type 'M_ErrorMemory::ErrorEntryType const &'"),
])
def test_operation_argument_texts(vp, raw, fn, args, kind, tail):
    obj = getattr(vp, fn.rsplit("_", 1)[0])()
    args = [vp.M_BuiltInTestCtrl_HistoricalBitRecordParamsType() if a is PARAMS else a for a in args]
    with pytest.raises(kind) as info:
        getattr(raw, fn)(obj, *args)
    prefix = "invalid null reference " if kind is ValueError else ""
    assert str(info.value) == f"{prefix}in method '{fn}', {tail}"


@pytest.mark.parametrize("cls,op,args", [
    ("M_BuiltInTest_IService", "CmdStartIBitRoutine", ("r",)),
    ("M_BuiltInTestCtrl_IClient", "ReportBitCtrlStatus", (None, True)),
    ("M_ErrorMemory_IService", "CmdDeleteAll", ()),
])
def test_handler_errors_are_translated(vp, raw, cls, op, args):
    def fail(self, *a):
        raise ValueError("handler failed")
    h = type("H", (getattr(vp, cls),), {op: fail})()
    if args[:1] == (None,):
        args = (vp.M_BuiltInTestCtrl_BitCtrlStatusType(),) + args[1:]
    with pytest.raises(RuntimeError, match="^Unknown exception$"):
        getattr(raw, f"{cls}_{op}")(h.this, *args)
