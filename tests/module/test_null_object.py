"""None, and a proxy whose record delete_ destroyed, as the record of a
setter, a comparison or delete_, a deleted proxy against None as an argument,
and None as the value of a bool setter: swept over every record and sequence
class of the manifest, each table naming the classes of both answers. None,
and an object that delete_ emptied, given to delete_ and disown_ of every
interface class, and None to delete_ of every endpoint and session class."""
import pytest

from helpers import model_manifest, null_object_answer


MODEL = model_manifest()
MODULES = [m["name"] for m in MODEL["modules"]]
RECORDS = {m["name"]: {r["class"]: [f["name"] for f in r["fields"]] for r in m["records"]}
           for m in MODEL["modules"]}
NULLREF = "invalid null reference "


def raised(got, kind):
    return isinstance(got, tuple) and got[0] is kind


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
RHS_FIRST = {"M_VideoMetadata", "M_HidJoystick", "M_HidCoordInput", "M_TerminalCtrl"}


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


# None as the record of a field setter, setter by setter. STORES_NOTHING: the
# setters that store nothing (None: all of them) in classes whose other
# setters refuse it; REFUSING: the setters that refuse it in classes whose
# other setters store nothing. The sweep covers every setter of
# these classes and of the human-input and HMI modules, where the classes in
# neither table follow MODULE_RULE.
STORES_NOTHING = {
    "M_Alert_AlarmAnnunciationType": ["AlarmId", "ConditionInfo", "Category", "TimeRaised"],
    "M_Alert_AlarmCategoryInfoType": ["Abbreviation", "IsAutoAcknowledged", "AutoAcknowledgeTimeout",
                                      "IsHiddenOnAcknowledge", "IsRepeated", "RepeatTimeout"],
    "M_Alert_AlarmConditionInfoType": None,
    "M_Alert_AlarmConditionStatusType": None,
    "M_Alert_AlarmLogType": ["Status", "IsSuppressed", "IsAcknowledged", "IsAutoAcknowledged", "Condition",
                             "Category", "TimeRaised"],
    "M_Alert_AlertStatusType": ["NumberOfActiveWarningAlarms", "NumberOfActiveAdvisoryAlarms",
                                "NumberOfActiveCautionAlarms", "NumberOfActiveThreatAlerts"],
    "M_Alert_AudioToneInfoType": None,
    "M_Alert_ThreatAnnunciationType": ["ThreatAlertId", "ThreatInfo", "TimeOfDetection"],
    "M_Alert_ThreatConditionInfoType": None,
    "M_Alert_ThreatLogType": ["ThreatInfo", "TimeOfDetection"],
    "M_Common_EulerAttitudeSelectionType": ["DefaultValue", "ManualValue", "AutoValue"],
    "M_Common_LinearVelocitySelectionType": ["DefaultValue", "ManualValue", "AutoValue"],
    "M_Common_SphericalPositionRateSelectionType": ["DefaultValue", "ManualValue", "AutoValue"],
    "M_Dialogue_InputChoiceType": ["InputSelectionList"],
    "M_HmiAppCtrl_ApplicationDescriptionType": ["Parameters", "WorkingDirectory", "Name", "AssociatedFunctionalArea",
                                                "RestartOnFailure", "EnvironmentVariables", "AdditionalInfo"],
    "M_HmiAppCtrl_ApplicationStateType": ["IsActive"],
    "M_HmiAppCtrl_ViewDescriptionType": ["ViewRules"],
    "M_HmiAppCtrl_ViewRuleType": ["UiTitleBar", "UiRegionLeft", "UiRegionTop", "UiRegionRight", "UiRegionBottom"],
    "M_LanguageManager_LanguageManagerStatusType": None,
    "M_LanguageManager_TextType": None,
    "M_LaserRangeFinder_LrfSettingsType": None,
    "M_LaserRangeFinder_LrfStatusType": None,
    "M_Manipulator_InertiaType": ["GravityCentre", "InertiaTensor"],
    "M_Manipulator_LinkStatusType": None,
    "M_Manipulator_LinkType": ["Inertia"],
    "M_Manipulator_ManipulatorSettingsType": None,
    "M_Manipulator_ManipulatorStatusType": None,
    "M_MetSensor_AtmosphericType": None,
    "M_MetSensor_MetSensorSettingsType": None,
    "M_MultiMount_MountSettingsType": ["SupportedOperationStatusList", "AdditionalInfo"],
    "M_MultiMount_MountStatusType": ["OperationStatus", "DriftCompensationMode"],
    "M_RecordingCtrl_RecordingSettingsType": ["SupportedRecordingChannels", "SupportedImageCaptureChannels"],
    "M_RecordingCtrl_VideoChannelType": ["EncryptionInfo"],
    "M_SignalProcessing_ChannelType": ["Id", "DigitalGain", "FftProperties"],
    "M_SignalProcessing_FftType": None,
    "M_SignalProcessing_GainType": None,
    "M_SignalProcessing_HfComponentType": ["Id", "Type", "CentreFrequency", "AnalogueGain", "FftProperties"],
    "M_SignalProcessing_ModulationType": None,
    "M_SignalProcessing_SubchannelType": ["Id", "Bandwidth", "FftProperties"],
    "M_VideoMetadata_AccelerationTruncationPack": None,
    "M_VideoMetadata_AreaOfInterestLS": None,
    "M_VideoMetadata_FpaIndexPack": None,
    "M_VideoMetadata_LocationTruncationPack": None,
    "M_VideoMetadata_PixelNumberPlusRunLength": None,
    "M_VideoMetadata_PointOfInterestLS": None,
    "M_VideoMetadata_RvtLS": None,
    "M_VideoMetadata_SarMotionImageryMetadataLS": None,
    "M_VideoMetadata_SecurityMetadataLS": None,
    "M_VideoMetadata_SecurityMetadataUniversalLS": None,
    "M_VideoMetadata_UasAlternatePlatform": None,
    "M_VideoMetadata_UasCorner": None,
    "M_VideoMetadata_UasDatalinkLS": None,
    "M_VideoMetadata_UasImageHorizonPixelPack": None,
    "M_VideoMetadata_UasOffsetCorner": None,
    "M_VideoMetadata_UasPlatform": None,
    "M_VideoMetadata_UasSensor": None,
    "M_VideoMetadata_UasTarget": None,
    "M_VideoMetadata_VChipLS": None,
    "M_VideoMetadata_VFeatureLS": None,
    "M_VideoMetadata_VMaskLS": None,
    "M_VideoMetadata_VObjectLS": None,
    "M_VideoMetadata_VelocityTruncationPack": None,
    "M_VideoObjectExport_KinematicInfoType": None,
    "M_VideoObjectExport_MarkerObjectType": ["MarkerPositionList", "Position", "LinearVelocity"],
    "M_VideoObjectExport_MarkerPositionType": ["Position", "ReferencePosition"],
}
ID_FIELDS = ["Index", "DeviceId", "HardwareAddress"]
REFUSING = {
    "M_HidJoystick_AxisInfoType": ID_FIELDS,
    "M_HidJoystick_ButtonInfoType": ID_FIELDS,
    "M_HidJoystick_IncrementEncoderInfoType": ID_FIELDS,
    "M_HidJoystick_ValueInputInfoType": ["Index"],
    "M_HidJoystick_DeviceInfoType": ["DeviceId", "HardwareAddress"],
    "M_HidJoystick_JoystickSettingsType": ["Axes", "Buttons", "IncrementEncoders", "ValueInputs", "DeviceInfo",
                                           "AdditionalInfo"],
}
MODULE_RULE = {"M_HidJoystick": "stores nothing", "M_HidCoordInput": "stores nothing",
               "M_HidManager": "stores nothing", "M_HidDisplay": "stores nothing",
               "M_HmiAppCtrl": "refuses", "M_Dialogue": "refuses"}
CLASS_MODULE = {cls: m for m, classes in RECORDS.items() for cls in classes}
SWEPT = sorted(set(STORES_NOTHING) | {cls for m in MODULE_RULE for cls in RECORDS[m]})


def setter_rule(cls, field):
    if cls in STORES_NOTHING:
        return "stores nothing" if STORES_NOTHING[cls] is None or field in STORES_NOTHING[cls] else "refuses"
    if cls in REFUSING:
        return "refuses" if field in REFUSING[cls] else "stores nothing"
    return MODULE_RULE[CLASS_MODULE[cls]]


def test_the_setter_tables_name_fields_of_their_classes():
    for table in (STORES_NOTHING, REFUSING):
        for cls, fields in table.items():
            assert set(fields or ()) <= set(RECORDS[CLASS_MODULE[cls]][cls]), cls


@pytest.mark.parametrize("cls", SWEPT)
def test_none_as_the_record_of_each_setter(vp, raw, cls):
    module = CLASS_MODULE[cls]
    live = getattr(vp, cls)()
    wrong = []
    for field in RECORDS[module][cls]:
        name = f"{cls}_{field}_set"
        f = getattr(raw, name)
        value = getattr(raw, f"{cls}_{field}_get")(live)
        if setter_rule(cls, field) == "refuses":
            refused = (ValueError, f"{NULLREF}in method '{name}', argument 1 of type '{cxx_of(module, cls)} *'")
            want = [refused, refused]
        else:
            # the value is converted first: a wrong one gives its own error
            want = [None, outcome(lambda: f(live, object()))]
        got = [outcome(lambda: f(None, value)), outcome(lambda: f(None, object()))]
        if got != want:
            wrong.append(f"{name}(None, value / object()) should {setter_rule(cls, field)}: {got}")
    assert not wrong, "\n".join(wrong)


# Modules whose record constructors and sequence classes take a deleted proxy
# as an argument exactly as they take None, also where None fails an overload
# test; there, by name and argument, the places where it does (the record and
# sequence arguments that accept only their own class). Every other module's
# overload tests pass a deleted proxy, which its conversion then refuses with
# the null-reference ValueError; everywhere else both give the same.
EMPTIED_ARGUMENTS_AS_NONE = {
    "M_BuiltInTest": {"new_M_BuiltInTest_BitSettingsType": {5},
                      "new_M_BuiltInTest_SupportedIBitRoutineListType": {2},
                      "M_BuiltInTest_SupportedIBitRoutineListType___setitem__": {3},
                      "M_BuiltInTest_SupportedIBitRoutineListType_insert": {3, 4},
                      "M_BuiltInTest_SupportedIBitRoutineListType_resize": {3}},
    "M_BuiltInTestCtrl": {"new_M_BuiltInTestCtrl_BitRecordType": {2, 3},
                          "new_M_BuiltInTestCtrl_BitRecordListType": {2},
                          "M_BuiltInTestCtrl_BitRecordListType___setitem__": {3},
                          "M_BuiltInTestCtrl_BitRecordListType_insert": {3, 4},
                          "M_BuiltInTestCtrl_BitRecordListType_resize": {3}},
    "M_ErrorMemory": {"new_M_ErrorMemory_ErrorEntryType": {1}},
}
SEQUENCES = {m["name"]: [(s["class"], s["elem"]["class"]) for s in m["sequences"] if "class" in s["elem"]]
             for m in MODEL["modules"]}


def deleted_of(raw, cls):
    obj = cls()
    getattr(raw, "delete_" + cls.__name__)(obj)
    return obj


def record_sites(vp, raw, cls, fields):
    """(entry, argument, the class it takes, call(x)) for the arguments of a
    record's entries that take a wrapped object."""
    live = getattr(vp, cls)()
    values = [getattr(live, f) for f in fields]
    sites = []
    for i, f in enumerate(fields):
        if hasattr(values[i], "this"):
            setter = getattr(raw, f"{cls}_{f}_set")
            sites += [("new_" + cls, i + 1, type(values[i]),
                       lambda x, i=i: getattr(raw, "new_" + cls)(*values[:i], x, *values[i + 1:])),
                      (f"{cls}_{f}_set", 2, type(values[i]), lambda x, setter=setter: setter(live, x))]
    for op in ("OperatorEqual", "OperatorNotEqual"):
        f = getattr(raw, f"{cls}_{op}")
        sites.append((f"{cls}_{op}", 2, getattr(vp, cls), lambda x, f=f: f(live, x)))
    return sites


def sequence_sites(vp, raw, seq, elem):
    """The same for a sequence class: its element arguments, then its sequence arguments."""
    S, E = getattr(vp, seq), getattr(vp, elem)
    s = S()
    s.append(E())

    def entry(name):
        return getattr(raw, "new_" + seq if name == "new" else f"{seq}_{name}")

    calls = [("new", 2, E, lambda x: entry("new")(2, x)),
             ("__setitem__", 3, E, lambda x: entry("__setitem__")(s, 0, x)),
             ("insert", 3, E, lambda x: entry("insert")(s, s.begin(), x)),
             ("insert", 4, E, lambda x: entry("insert")(s, s.begin(), 2, x)),
             ("resize", 3, E, lambda x: entry("resize")(s, 3, x)),
             ("append", 2, E, lambda x: entry("append")(s, x)),
             ("push_back", 2, E, lambda x: entry("push_back")(s, x)),
             ("assign", 3, E, lambda x: entry("assign")(s, 2, x)),
             ("new", 1, S, lambda x: entry("new")(x)),
             ("__setitem__", 3, S, lambda x: entry("__setitem__")(s, slice(0, 1), x)),
             ("__setslice__", 4, S, lambda x: entry("__setslice__")(s, 0, 1, x)),
             ("swap", 2, S, lambda x: entry("swap")(s, x))]
    return [(entry(name).__name__, arg, kind, call) for name, arg, kind, call in calls]


@pytest.mark.parametrize("module", MODULES)
def test_deleted_proxy_as_an_argument(vp, raw, module):
    wrong, overload_sites = [], {}
    sites = [site for cls, fields in RECORDS[module].items() for site in record_sites(vp, raw, cls, fields)]
    sites += [site for seq, elem in SEQUENCES[module] for site in sequence_sites(vp, raw, seq, elem)]
    for entry, arg, kind, call in sites:
        none, gone = outcome(lambda: call(None)), outcome(lambda: call(deleted_of(raw, kind)))
        overloaded = raised(none, TypeError) and none[1].startswith("Wrong number or type of arguments for "
                                                                    f"overloaded function '{entry}'")
        if overloaded:
            overload_sites.setdefault(entry, set()).add(arg)
        if module in EMPTIED_ARGUMENTS_AS_NONE or not overloaded:
            ok = gone == none
        else:
            ok = raised(gone, ValueError) and gone[1].startswith(f"{NULLREF}in method '{entry}', argument {arg} "
                                                                 "of type '")
        if not ok:
            wrong.append(f"{entry} argument {arg}: None {none}, deleted {gone}")
    assert not wrong, "\n".join(wrong)
    if module in EMPTIED_ARGUMENTS_AS_NONE:
        assert overload_sites == EMPTIED_ARGUMENTS_AS_NONE[module]


# Records whose delete_ refuses None with the null-reference text: those of a
# null_self = refuse_all file, which refuse a proxy that delete_ emptied too,
# and the selection records marked so, which still take such a proxy (as the
# linear velocity selection's does None). Every other record's delete_ takes
# either and does nothing.
DELETE_REFUSES_ALL = {f"M_Common_{n}Type" for n in ("PixelPoint2D", "PixelOffset", "PixelRectSize", "PixelRegion",
                                                     "DegreeOffset", "DegreeRectSize", "DegreeRegion", "ImageRegion")}
DELETE_REFUSES_NONE = {f"M_Common_{n}SelectionType" for n in ("TemperatureKelvins", "PressurePascals", "Percent",
                                                               "DistanceMeters", "EulerAttitude",
                                                               "AngleRateDegreesPerSec", "SphericalPositionRate")}


@pytest.mark.parametrize("module", MODULES)
def test_none_given_to_a_record_delete(vp, raw, module):
    wrong = []
    for cls in RECORDS[module]:
        name, cxx = "delete_" + cls, cxx_of(module, cls)
        refused = (ValueError, f"{NULLREF}in method '{name}', argument 1 of type '{cxx} *'")
        live = getattr(vp, cls)()
        # None, a proxy that delete_ emptied, a live record; then the live one is gone
        got = [outcome(lambda: getattr(raw, name)(x)) for x in (None, deleted(vp, raw, cls), live)]
        got.append(outcome(lambda: getattr(raw, cls + "_clone")(live)))
        want = [refused if cls in DELETE_REFUSES_ALL | DELETE_REFUSES_NONE else None,
                refused if cls in DELETE_REFUSES_ALL else None, None,
                (ValueError, f"{NULLREF}in method '{cls}_clone', argument 1 of type '{cxx} *'")]
        if got != want:
            wrong.append(f"{name}: {got}")
    assert not wrong, "\n".join(wrong)


# Bool setters that refuse None as the value with ValueError and the argument
# text (a bool has no null-reference text), the value being converted before
# the record is stored into; every other bool setter fails the conversion of
# None with its TypeError.
NONE_VALUE_REFUSED = {f"M_ReplayCtrl_ReplaySettingsType_{f}_set" for f in (
    "IsStartStopReplaySupported", "IsPauseResumeReplaySupported", "IsStepReplaySupported")}
BOOL_SETTERS = [(m["name"], r["class"], f["name"]) for m in MODEL["modules"] for r in m["records"]
                for f in r["fields"] if f["kind"] == "bool"]


def test_none_as_the_value_of_a_bool_setter(vp, raw):
    wrong = []
    for module, cls, field in BOOL_SETTERS:
        name = f"{cls}_{field}_set"
        f, rec = getattr(raw, name), getattr(vp, cls)()
        text = f"in method '{name}', argument 2 of type 'bool'"
        want = [(ValueError if name in NONE_VALUE_REFUSED else TypeError, text), (TypeError, text), None, True]
        got = [outcome(lambda: f(rec, None)), outcome(lambda: f(rec, 1)), f(rec, True), getattr(rec, field)]
        if got != want:
            wrong.append(f"{name}: {got}")
    assert BOOL_SETTERS and not wrong, "\n".join(wrong)
    for name in NONE_VALUE_REFUSED:
        # None as the record stores nothing, once the value converted
        text = f"in method '{name}', argument 2 of type 'bool'"
        assert (outcome(lambda: getattr(raw, name)(None, None)), getattr(raw, name)(None, False)) == (
            (ValueError, text), None)


INTERFACES = [i["class"] for m in MODEL["modules"] for i in m["interfaces"]]
ENDPOINTS = [e for m in MODEL["modules"] for e in m["endpoints"]]


def emptied_interfaces(vp, raw, cls):
    """(what, object) of cls and of each interface class derived from it, that
    delete_ emptied: a plain object, a handler, the bare pointer object of one."""
    out = []
    for c in [d for d in INTERFACES if issubclass(getattr(vp, d), getattr(vp, cls))]:
        made = {"": getattr(vp, c)(), " handler": type("Handler", (getattr(vp, c),), {})(),
                " pointer object": getattr(vp, c)().this}
        for what, obj in made.items():
            getattr(raw, "delete_" + c)(obj)
            out.append((f"emptied {c}{what}", obj))
    return out


def test_none_and_an_emptied_object_given_to_an_interface_delete_or_disown(vp, raw):
    """Refused with the null-reference text by the classes of
    DELETE_REFUSES_NONE and DISOWN_REFUSES_NONE (helpers.py), done nothing
    with by every other; a live object is taken by all."""
    wrong = []
    for cls in INTERFACES:
        for function in ("delete_", "disown_"):
            f, want = getattr(raw, function + cls), null_object_answer(function, cls)
            for what, obj in [("None", None)] + emptied_interfaces(vp, raw, cls):
                got = outcome(lambda: f(obj))
                if got != want:
                    wrong.append(f"{function}{cls}({what}): {got}")
        live = type("Handler", (getattr(vp, cls),), {})()
        got = [outcome(lambda: getattr(raw, fn + cls)(live)) for fn in ("disown_", "delete_")]
        if got != [None, None] or int(live.this):
            wrong.append(f"disown_ and delete_ of a live {cls}: {got}")
    for cls in ENDPOINTS + ["quarnix_actors_Session", "quarnix_actors_MonitorSession"]:
        delete = getattr(raw, "delete_" + cls)
        emptied = [getattr(vp, cls)()] if cls in ENDPOINTS else []
        for obj in emptied:
            delete(obj)
        got = [outcome(lambda: delete(obj)) for obj in [None] + emptied]
        if got != [None] * len(got):
            wrong.append(f"delete_{cls}(None / emptied): {got}")
    assert INTERFACES and not wrong, "\n".join(wrong)
