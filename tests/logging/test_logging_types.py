"""What is particular to M_Logging, M_TimeManager and M_Watchdog: the function
tables, value names, text forms, argument rules, what handlers receive, and a
round trip of each module's operations between endpoints of this process."""
import queue

import pytest

import peers
from helpers import enum_conversions

OVERLOAD = "Wrong number or type of arguments for overloaded function"


@pytest.mark.parametrize("module,total,sizes", [
    ("M_Logging", 130, dict(records={"LogMessageType": 10, "LogSettingsType": 1, "LogMessageRequestType": 2},
                            sequences=["LogMessageListType"], enums=["LogLevelKind"], service=2, client=3)),
    ("M_TimeManager", 58, dict(records={"TimeSourceType": 2}, enums=["TimeSourceKind"], service=4, client=2)),
    ("M_Watchdog", 61, dict(records={"WatchdogSettingsType": 1, "WatchStatusType": 1}, service=1, client=2)),
])
def test_function_tables(function_table, class_sizes, module, total, sizes):
    names, per_class = function_table(module)
    assert per_class == class_sizes(**sizes) and len(names) == total
    if module == "M_Logging":
        assert names[51] == "M_Logging_LogMessageRequestType_swiginit"     # the 52 data functions first
    if module == "M_TimeManager":
        # Slot order, not alphabetical.
        assert names[14:19] == ["delete_M_TimeManager_IService", "M_TimeManager_IService_CmdSetTime",
                                "M_TimeManager_IService_CmdAdvanceTime", "M_TimeManager_IService_CmdReverseTime",
                                "M_TimeManager_IService_RequestTime"]


ENUMS = {
    "M_Logging::LogLevelKind": ["Off", "Critical", "Error", "Warn", "Info", "Debug", "Trace"],
    "M_TimeManager::TimeSourceKind": [
        "Unspecified", "Manual", "System_Clock", "Rtc", "Ntp_Server", "Ptp_Master", "Satellite", "Multi_Gnss", "Gps",
        "Qzss", "Beidou", "Galileo", "Glonass", "Radio", "Loran_C", "Cellular", "Internet_Service", "Bluetooth"],
}


@pytest.mark.parametrize("enum", ENUMS)
def test_value_names(raw, enum):
    names = ENUMS[enum]
    to, frm = enum_conversions(raw, enum.replace("::", "_"), names)
    for bad in (len(names), -1):
        with pytest.raises(RuntimeError, match="^no such enum for the provided string$"):
            to(bad)
    for bad in ("warn", " Warn", "Warning", "loran_C", ""):
        with pytest.raises(RuntimeError) as info:
            frm(bad)
        assert str(info.value) == f"no valid {enum}::Type value for specified string"


def test_text_forms(vp, capfd):
    message = vp.M_Logging_LogMessageType(4, "disk full", vp.M_Common_TimeType(12, 5), ["main"], [], [], [], [42],
                                          [], [])
    assert repr(message) == (
        "[Level: Type::Info, Message: disk full, UnixTimestamp: [Seconds: 12, Nanoseconds: 5], FunctionName: [main], "
        "FileName: [], LoggerName: [], ComponentName: [], Line: [42], Id: [], ProcessId: []]")
    assert repr(vp.M_Logging_LogMessageRequestType([7], [vp.M_Common_TimeType(10, 0)])) == \
        "[AfterId: [7], AfterUnixTimestamp: [[Seconds: 10, Nanoseconds: 0]]]"
    assert repr(vp.M_Logging_LogMessageRequestType()) == "[AfterId: [], AfterUnixTimestamp: []]"
    assert repr(vp.M_TimeManager_TimeSourceType(4, "pool")) == "[Source: Type::Ntp_Server, Description: pool]"
    assert repr(vp.M_Watchdog_WatchdogSettingsType([])) == "[WatchableOperations: []]"
    assert repr(vp.M_Watchdog_WatchStatusType(["A", "B, ]"])) == "[WatchedOperations: [A, B, ]]]"
    message.Message = "a\0b"
    assert message.Message == "a\0b" and "Message: a\0b," in repr(message)
    settings = vp.M_Logging_LogSettingsType(9)
    for rec in (settings, vp.M_TimeManager_TimeSourceType(18, "")):
        capfd.readouterr()
        with pytest.raises(RuntimeError, match="^no such enum$"):
            repr(rec)
        assert capfd.readouterr().err.count("no such enum") == 1
    settings.Level = 5
    assert repr(settings) == "[Level: Type::Debug]"


def test_constructor_and_setter_rules(vp):
    t = vp.M_Common_TimeType(1, 2)

    def message(**changes):
        args = dict(Level=4, Message="m", UnixTimestamp=t, FunctionName=[], FileName=[], LoggerName=[],
                    ComponentName=[], Line=[], Id=[], ProcessId=[])
        args.update(changes)
        return vp.M_Logging_LogMessageType(*args.values())

    def once():
        yield "main"
    assert list(message(FunctionName="abc").FunctionName) == ["a", "b", "c"]
    assert list(message(FunctionName=once()).FunctionName) == ["main"]
    assert list(message(Id=[2**32]).Id) == [2**32] and list(message(Line=(42,)).Line) == [42]
    for changes in (dict(Line=[-1]), dict(Line=[2**32]), dict(FunctionName=vp.std_vector_uint32_t()),
                    dict(UnixTimestamp=None), dict(Level=2**31)):
        with pytest.raises(TypeError, match=f"^{OVERLOAD} 'new_M_Logging_LogMessageType'"):
            message(**changes)
    with pytest.raises(TypeError, match=OVERLOAD):
        vp.M_Logging_LogMessageRequestType([2**32], [])         # AfterId is 32-bit
    for changes, n, decl in ((dict(Message=None), 2, "std::string const &"),
                             (dict(FileName=None), 5, "M_Common::StringOptionalType const &")):
        with pytest.raises(ValueError) as info:
            message(**changes)
        assert str(info.value) == (f"invalid null reference in method 'new_M_Logging_LogMessageType', "
                                   f"argument {n} of type '{decl}'")
    with pytest.raises(TypeError) as info:
        vp.M_Logging_LogMessageRequestType([], [None])
    assert str(info.value) == ("in method 'new_M_Logging_LogMessageRequestType', argument 2 of type "
                               "'M_Common::UnixTimeOptionalType const &'")
    with pytest.raises(TypeError) as info:
        message().FunctionName = ["main"]
    assert str(info.value) == ("in method 'M_Logging_LogMessageType_FunctionName_set', argument 2 of type "
                               "'M_Common::StringOptionalType *'")
    with pytest.raises(TypeError) as info:
        message().UnixTimestamp = vp.M_Common_UtcType()
    assert str(info.value) == ("in method 'M_Logging_LogMessageType_UnixTimestamp_set', argument 2 of type "
                               "'M_Common::UnixTimeType *'")
    with pytest.raises(TypeError, match=f"^{OVERLOAD} 'new_M_TimeManager_TimeSourceType'"):
        vp.M_TimeManager_TimeSourceType(2**31, "x")
    with pytest.raises(ValueError, match="argument 2 of type 'std::string const &'"):
        vp.M_TimeManager_TimeSourceType(1, None)
    with pytest.raises(TypeError, match=f"^{OVERLOAD} 'new_M_Watchdog_WatchStatusType'"):
        vp.M_Watchdog_WatchStatusType(["a", 1])
    status = vp.M_Watchdog_WatchStatusType()
    status.WatchedOperations.append("CmdStart")
    assert repr(status) == "[WatchedOperations: [CmdStart]]"


@pytest.mark.parametrize("fn,args,kind,tail", [
    ("M_Watchdog_IService_ConfigWatch", ("c", "s", ["a", 1], True), TypeError,
     "argument 4 of type 'M_Common::StringListType const &'"),
    ("M_Watchdog_IService_ConfigWatch", ("c", "s", None, True), ValueError,
     "argument 4 of type 'M_Common::StringListType const &'"),
    ("M_Watchdog_IService_ConfigWatch", ("c", b"s", [], True), TypeError, "argument 3 of type 'std::string const &'"),
    ("M_Watchdog_IService_ConfigWatch", ("c", "s", [], 0), TypeError, "argument 5 of type 'bool'"),
    ("M_Watchdog_IService_ConfigWatch", ("c", "s", ["X"], True), TypeError,
     "argument 4 of type 'M_Common::StringListType const &'"),
    ("M_TimeManager_IService_CmdSetTime", ("U", "D", ), TypeError,
     "argument 3 of type 'M_TimeManager::TimeSourceType const &'"),
    ("M_TimeManager_IService_CmdAdvanceTime", ("U",), TypeError, "argument 2 of type 'M_Common::DurationType const &'"),
    ("M_TimeManager_IClient_ReportTime", ("U", None, True), ValueError,
     "argument 3 of type 'M_TimeManager::TimeSourceType const &'"),
    ("M_Logging_IClient_EventLogMessages", (["S"],), TypeError,
     "argument 2 of type 'M_Logging::LogMessageListType const &'"),
    ("M_Logging_IClient_ReportLogSettings", ("S", 1), TypeError, "argument 3 of type 'bool'"),
])
def test_operation_argument_texts(vp, raw, fn, args, kind, tail):
    values = {"U": vp.M_Common_UtcType(), "D": vp.M_Common_DurationType(), "S": vp.M_Logging_LogSettingsType(),
              "X": "\udcff"}       # no UTF-8 form

    def value(a):
        if isinstance(a, list):
            return [value(x) for x in a]
        return values.get(a, a) if isinstance(a, str) else a
    obj = getattr(vp, fn.rsplit("_", 1)[0])()
    with pytest.raises(kind) as info:
        getattr(raw, fn)(obj, *[value(a) for a in args])
    prefix = "invalid null reference " if kind is ValueError else ""
    assert str(info.value) == f"{prefix}in method '{fn}', {tail}"


@pytest.mark.parametrize("cls,op,args", [
    ("M_Logging_IClient", "EventLogMessages", ([],)),
    ("M_TimeManager_IService", "RequestTime", ()),
    ("M_Watchdog_IService", "ConfigWatch", ("c", "s", [], False)),
])
def test_handler_errors_are_translated(vp, raw, cls, op, args):
    def fail(self, *a):
        raise ValueError("handler failed")
    h = type("H", (getattr(vp, cls),), {op: fail})()
    with pytest.raises(RuntimeError, match="^Unknown exception$"):
        getattr(raw, f"{cls}_{op}")(h.this, *args)


def recorder(vp, cls, ops):
    """A handler of cls that puts (operation, copies of its arguments) into its queue got."""
    def keep(op):
        return lambda self, *args: self.got.put((op, peers.copies(args)))
    h = type("Recorder", (getattr(vp, cls),), {op: keep(op) for op in ops})()
    h.got = queue.Queue()
    return h


def test_operations_cross_between_endpoints(vp, domain):
    """Each module's service and client in this process: commands one way, reports the other."""
    utc, dur = vp.M_Common_UtcType(), vp.M_Common_DurationType()
    utc.UtcString.append("2026-12-15T23:59:60Z")
    dur.DurationNumeric.append(vp.M_Common_TimeType(-3, 0))
    src = vp.M_TimeManager_TimeSourceType(8, "gps \u00e9")
    msg = vp.M_Logging_LogMessageType(3, "low", vp.M_Common_TimeType(5, 6), [], [], ["core"], [], [], [2**40], [])
    cases = [
        ("M_Logging", ["CmdSetLogSettings", "RequestLogMessages"], ["EventLogMessages", "ReportLogSettings"],
         [("CmdSetLogSettings", (vp.M_Logging_LogSettingsType(0),)),
          ("RequestLogMessages", (vp.M_Logging_LogMessageRequestType([9], []),))],
         [("EventLogMessages", ((m for m in [msg, msg]),)), ("ReportLogSettings", (vp.M_Logging_LogSettingsType(6), True))]),
        ("M_TimeManager", ["CmdSetTime", "CmdAdvanceTime", "CmdReverseTime", "RequestTime"], ["ReportTime"],
         [("CmdSetTime", (utc, src)), ("CmdAdvanceTime", (dur,)), ("CmdReverseTime", (dur,)), ("RequestTime", ())],
         [("ReportTime", (utc, src, False))]),
        ("M_Watchdog", ["ConfigWatch"], ["ReportWatchStatus"],
         [("ConfigWatch", ("client\0x", "svc", "ab", True))],
         [("ReportWatchStatus", ("c", "s", vp.M_Watchdog_WatchStatusType(["Op"]), False))]),
    ]
    for module, service_ops, client_ops, commands, reports in cases:
        service = recorder(vp, module + "_IService", service_ops)
        client = recorder(vp, module + "_IClient", client_ops)
        svc = getattr(vp, module + "_Service").create(domain, "sys", service)
        cli = getattr(vp, module + "_Client").create(domain, "sys", client)
        cli.waitUntilConnected()
        peers.send_all(cli.send(), commands)
        got = peers.take(service.got, len(commands))
        assert [op for op, _ in got] == [op for op, _ in commands], module
        peers.send_all(svc.send(), reports)
        back = peers.take(client.got, len(reports))
        assert [op for op, _ in back] == [op for op, _ in reports], module
        if module == "M_Logging":
            assert got[0][1][0].Level == 0 and list(got[1][1][0].AfterId) == [9]
            messages, = back[0][1]
            assert type(messages) is tuple and [repr(m) for m in messages] == [repr(msg)] * 2
            assert back[1][1][1] is True
        elif module == "M_TimeManager":
            assert got[0][1][0].OperatorEqual(utc) and got[0][1][1].Description == "gps \u00e9"
            assert got[1][1][0].DurationNumeric[0].Seconds == -3 and got[3][1] == ()
            assert back[0][1][1].Source == 8 and back[0][1][2] is False
        else:
            assert got[0][1] == ("client\0x", "svc", ("a", "b"), True)
            assert list(back[0][1][2].WatchedOperations) == ["Op"]
        cli.invalidate()
        svc.invalidate()
