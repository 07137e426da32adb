"""What is particular to M_Teleoperation: the function table, the value names
(with "Diconnecting"), the text forms, the constructor rules of the sequences
of its own records, and its service interface without operations."""
import pytest

OVERLOAD = "Wrong number or type of arguments for overloaded function"


def test_function_table(function_table, class_sizes):
    names, per_class = function_table("M_Teleoperation")
    assert per_class == class_sizes(
        records={"BatteryStatusType": 6, "RadioConnectionStatusType": 7, "TeleoperationCtrlSettingsType": 1,
                 "TeleoperationStatusType": 3},
        sequences=["BatteryStatusOptionalType", "RadioConnectionStatusOptionalType"],
        enums=["RadioLinkConnectionState"], service=0, client=3)
    # The enumeration stands between the two status records; 41 interface
    # and endpoint functions end the table.
    assert names[20:22] == ["M_Teleoperation_RadioLinkConnectionState_toString",
                            "M_Teleoperation_RadioLinkConnectionState_fromString"]
    assert len(names) == 179 and names[-41:-36] == [
        "delete_M_Teleoperation_IService", "new_M_Teleoperation_IService", "disown_M_Teleoperation_IService",
        "M_Teleoperation_IService_swigregister", "M_Teleoperation_IService_swiginit"]


def test_value_names(raw):
    names = ["Undefined", "Disconnected", "Connecting", "Diconnecting", "Connected", "Error"]
    assert [raw.M_Teleoperation_RadioLinkConnectionState_toString(i) for i in range(6)] == names
    assert [raw.M_Teleoperation_RadioLinkConnectionState_fromString(n) for n in names] == list(range(6))
    for bad in ("Disconnecting", "connected", "Error "):
        with pytest.raises(RuntimeError) as info:
            raw.M_Teleoperation_RadioLinkConnectionState_fromString(bad)
        assert str(info.value) == ("no valid M_Teleoperation::RadioLinkConnectionState::Type value for "
                                   "specified string")


RADIO = ("[SignalStrength: [87.5], CurrentDropRate: [], AvailableBandwidth: [], MaxBandwidth: [], "
         "LinkConnectionState: Type::Connected, Jitter: [0.002], RoundTripTime: [[Seconds: 0, Nanoseconds: 25]]]")


def test_text_forms(vp, capfd):
    radio = vp.M_Teleoperation_RadioConnectionStatusType([87.5], [], [], [], 4, [0.002],
                                                         [vp.M_Common_TimeType(0, 25)])
    assert repr(radio) == RADIO
    battery = vp.M_Teleoperation_BatteryStatusType(vp.M_Common_OperationStatusType(), [], [], [300, 301.5], [], [])
    assert repr(battery) == (
        "[OperationStatus: [Mode: [], ModeTransitionInfo: [], PermittedModeTransitionList: [], SubmodeList: [], "
        "Faults: []], Voltage: [], Current: [], TemperatureList: [300, 301.5], ScaledRemainingCharge: [], "
        "RemainingRuntime: []]")
    b, r = vp.M_Teleoperation_BatteryStatusOptionalType(), vp.M_Teleoperation_RadioConnectionStatusOptionalType()
    assert repr(vp.M_Teleoperation_TeleoperationStatusType(b, r, [])) == \
        "[BatteryStatus: [], RadioConnectionStatus: [], AdditionalInfo: []]"
    r.append(radio)
    status = vp.M_Teleoperation_TeleoperationStatusType(b, r, [])
    assert repr(status) == f"[BatteryStatus: [], RadioConnectionStatus: [{RADIO}], AdditionalInfo: []]"
    assert repr(vp.M_Teleoperation_TeleoperationCtrlSettingsType([])) == "[AdditionalInfo: []]"
    # A state outside the enumeration is kept, and fails the text form of
    # its record and of the status that holds it, after one fatal line each.
    status.RadioConnectionStatus[0].LinkConnectionState = 9
    assert status.RadioConnectionStatus[0].LinkConnectionState == 9
    for rec in (status.RadioConnectionStatus[0], status):
        capfd.readouterr()
        with pytest.raises(RuntimeError, match="^no such enum$"):
            repr(rec)
        assert capfd.readouterr().err.count("no such enum") == 1


def test_constructor_rules(vp):
    op = vp.M_Common_OperationStatusType()
    with pytest.raises(TypeError, match=f"^{OVERLOAD} 'new_M_Teleoperation_TeleoperationStatusType'"):
        vp.M_Teleoperation_TeleoperationStatusType([], [], [])
    with pytest.raises(TypeError, match=OVERLOAD):
        vp.M_Teleoperation_BatteryStatusType(None, [], [], [], [], [])
    with pytest.raises(ValueError) as info:
        vp.M_Teleoperation_BatteryStatusType(op, None, [], [], [], [])
    assert str(info.value) == ("invalid null reference in method 'new_M_Teleoperation_BatteryStatusType', "
                               "argument 2 of type 'M_Common::VoltageVoltsOptionalType const &'")

    def once():
        yield 12.5
    battery = vp.M_Teleoperation_BatteryStatusType(op, once(), (0.5,), range(2), [], [])
    assert (list(battery.Voltage), list(battery.Current), list(battery.TemperatureList)) == ([12.5], [0.5], [0, 1])
    with pytest.raises(TypeError, match=OVERLOAD):
        vp.M_Teleoperation_BatteryStatusType(op, ["24"], [], [], [], [])
    with pytest.raises(TypeError, match=OVERLOAD):
        vp.M_Teleoperation_RadioConnectionStatusType([], [], [], [], 2**31, [], [])
    with pytest.raises(TypeError, match=OVERLOAD):      # another wrapped class, though iterable
        vp.M_Teleoperation_RadioConnectionStatusType([], [], [], [], 0, [], vp.std_vector_double())
    with pytest.raises(TypeError) as info:
        vp.M_Teleoperation_RadioConnectionStatusType([], [], [], [], 0, [], [None])
    assert str(info.value) == ("in method 'new_M_Teleoperation_RadioConnectionStatusType', argument 7 of type "
                               "'M_Common::TimeOptionalType const &'")
    with pytest.raises(OverflowError) as info:
        vp.M_Teleoperation_RadioConnectionStatusType().LinkConnectionState = 2**31
    assert str(info.value) == ("in method 'M_Teleoperation_RadioConnectionStatusType_LinkConnectionState_set', "
                               "argument 2 of type 'M_Teleoperation::RadioLinkConnectionState::Type'")
    with pytest.raises(TypeError) as info:
        battery.Voltage = [24.0]
    assert str(info.value) == ("in method 'M_Teleoperation_BatteryStatusType_Voltage_set', argument 2 of type "
                               "'M_Common::VoltageVoltsOptionalType *'")


def test_service_interface_without_operations(vp, raw, domain):
    class Handler(vp.M_Teleoperation_IService):
        def ReportBatteryStatus(self, *args):
            raise AssertionError("called")

    assert raw.new_M_Teleoperation_IService.__doc__ == (
        "\nnew_M_Teleoperation_IService(PyObject * _self) -> M_Teleoperation_IService\n\n"
        "Parameters\n----------\nself: PyObject *\n\n")
    with pytest.raises(ValueError) as info:
        vp.M_Teleoperation_Service.create(domain, "t", None)
    assert str(info.value) == ("invalid null reference in method 'M_Teleoperation_Service_create', "
                               "argument 3 of type 'M_Teleoperation::IService &'")
    with pytest.raises(TypeError, match=f"^{OVERLOAD} 'M_Teleoperation_Service_create'"):
        vp.M_Teleoperation_Service.create(domain, "t", vp.M_Teleoperation_IClient())
    plain, handler = vp.M_Teleoperation_IService(), Handler()
    for h in (plain, handler):
        service = vp.M_Teleoperation_Service.create(domain, "t", h)
        assert service.isValid() and type(service.send()) is vp.M_Teleoperation_IClient
        service.invalidate()
    raw.disown_M_Teleoperation_IService(plain)
    monitor = vp.M_Teleoperation_Service.createMonitor(domain, handler)
    assert monitor.send() is None
    writer = vp.M_Teleoperation_Client.createWriteOnly(domain, "t")
    proxy = writer.send()
    assert type(proxy) is vp.M_Teleoperation_IService
    raw.disown_M_Teleoperation_IService(proxy)          # no handler object: nothing to disown
    raw.delete_M_Teleoperation_IService(proxy)


@pytest.mark.parametrize("op,args,kind,tail", [
    ("ReportBatteryStatus", ("S", "B", True), TypeError, "argument 2 of type 'std::string const &'"),
    ("ReportBatteryStatus", (b"k", "B", True), TypeError, "argument 2 of type 'std::string const &'"),
    ("ReportBatteryStatus", ("k", "B", 1), TypeError, "argument 4 of type 'bool'"),
    ("ReportBatteryStatus", ("k", "R", True), TypeError,
     "argument 3 of type 'M_Teleoperation::BatteryStatusType const &'"),
    ("ReportRadioConnectionStatus", (None, "R", True), ValueError, "argument 2 of type 'std::string const &'"),
])
def test_report_argument_texts(vp, raw, op, args, kind, tail):
    values = {"B": vp.M_Teleoperation_BatteryStatusType(), "R": vp.M_Teleoperation_RadioConnectionStatusType(),
              "S": "k\udcff"}       # no UTF-8 form
    args = [values.get(a, a) if isinstance(a, str) else a for a in args]
    fn = "M_Teleoperation_IClient_" + op
    with pytest.raises(kind) as info:
        getattr(raw, fn)(vp.M_Teleoperation_IClient(), *args)
    prefix = "invalid null reference " if kind is ValueError else ""
    assert str(info.value) == f"{prefix}in method '{fn}', {tail}"
