"""Rules that hold for every class of a kind, swept over the whole function table."""
import pytest

from helpers import error_of, model_manifest


MODEL = model_manifest()
RECORDS = [(m["name"], r["class"]) for m in MODEL["modules"] for r in m["records"]]


def test_clone_names_the_plain_pointer_type(raw):
    wrong = {}
    for module, cls in RECORDS:
        name = cls + "_clone"
        cxx = module + "::" + cls[len(module) + 1:]
        got = error_of(lambda: getattr(raw, name)(5))
        if got != (TypeError, f"in method '{name}', argument 1 of type '{cxx} *'"):
            wrong[name] = got
    assert len(RECORDS) == 309 and not wrong


# How a sequence class meets None as the object itself, where it differs from
# the plain argument text with delete_ doing nothing: (the null-reference
# text, get_allocator answers with an allocator, delete_ refuses it too).
NULLREF, ALLOCATOR, REFUSE_ALL = (True, False, False), (True, True, False), (True, False, True)
NONE_AS_THE_SEQUENCE = {
    "M_Common_OperationModeStateOptionalType": ALLOCATOR,
    "M_Common_ModeTransitionOptionalType": ALLOCATOR,
    "M_Common_OperationFaultStateOptionalType": ALLOCATOR,
    "M_Common_OperationModeOptionalType": ALLOCATOR,
    "M_Common_OperationFaultListType": ALLOCATOR,
    "M_Common_ModeTransitionInfoOptionalType": ALLOCATOR,
    "M_Common_OperationStatusOptionalType": ALLOCATOR,
    "M_Common_TimeOptionalType": NULLREF,
    "M_Common_TimeIntervalOptionalType": NULLREF,
    "M_Common_UtcOptionalType": NULLREF,
    "M_Common_DurationOptionalType": NULLREF,
    **{f"M_Common_{name}OptionalType": REFUSE_ALL
       for name in ("PixelPoint2D", "PixelOffset", "PixelRectSize", "PixelRegion", "DegreeOffset", "DegreeRectSize",
                    "DegreeRegion", "HorizontalDirection", "VerticalDirection")},
    "M_Device_HardwareInfoListType": NULLREF,
    "M_Device_SoftwareVersionListType": NULLREF,
    "M_ImageComposer_ViewportListType": NULLREF,
    "M_RecordingCtrl_VideoChannelListType": NULLREF,
    "M_RecordingCtrl_VideoCutoutInfoListType": NULLREF,
    "M_Logging_LogMessageListType": ALLOCATOR,
    "M_Teleoperation_BatteryStatusOptionalType": ALLOCATOR,
    "M_Teleoperation_RadioConnectionStatusOptionalType": ALLOCATOR,
    **{f"M_ObjectManager_{name}": (False, True, False)
       for name in ("OperatorAcknowledgeKindOptionalType", "SensorRawDetectionListType", "AssignListType",
                    "ReportingUnitOptionalType", "FusionInfoOptionalType")},
    "M_HmiAppCtrl_FunctionalAreaOptionalType": NULLREF,
    "M_HmiAppCtrl_RestartOnFailureOptionalType": NULLREF,
    "M_HmiAppCtrl_ApplicationDescriptionListType": NULLREF,
    "M_HmiAppCtrl_ViewRuleListType": NULLREF,
    "M_Dialogue_DialogueCategoryOptionalType": NULLREF,
    "M_TerminalCtrl_LightModeOptionalType": NULLREF,
    "M_LanguageManager_TextListType": NULLREF,
    "M_VideoTracker_LotModeOptionalType": NULLREF,
    "M_VideoTracker_VtObjectOptionalType": NULLREF,
    "M_VideoTracker_CameraOrientationListType": NULLREF,
    "M_Sensor_WaveOptionalType": NULLREF,
    "M_Sensor_AcousticDetectionOptionalType": NULLREF,
    "M_Sensor_FlashDetectionOptionalType": NULLREF,
    "M_Sensor_LwsClassificationOptionalType": NULLREF,
    "M_Sensor_ChildDetectionListType": NULLREF,
    "M_LaserRangeFinder_MeasurementStrengthOptionalType": NULLREF,
    "M_LaserRangeFinder_RangeMeasurementListType": NULLREF,
}
SEQUENCES = [s["class"] for m in MODEL["modules"] for s in m["sequences"]]
ONE_ARGUMENT = ["iterator", "__nonzero__", "__bool__", "__len__", "pop", "empty", "size", "clear", "begin",
                "end", "rbegin", "rend", "pop_back", "front", "back", "capacity", "get_allocator"]


@pytest.mark.parametrize("cls", SEQUENCES)
def test_none_as_the_sequence_itself(raw, cls, capfd):
    nullref, allocator, refuse_all = NONE_AS_THE_SEQUENCE.get(cls, (False, False, False))
    prefix = "invalid null reference " if nullref else ""
    for entry in ONE_ARGUMENT:
        f = getattr(raw, f"{cls}_{entry}")
        if entry == "get_allocator" and allocator:
            assert "std::allocator" in repr(f(None))
            continue
        kind, text = error_of(lambda: f(5))
        assert kind is TypeError
        assert error_of(lambda: f(None)) == (ValueError, prefix + text), entry
    delete = getattr(raw, "delete_" + cls)
    if refuse_all:
        assert error_of(lambda: delete(None)) == (ValueError, prefix + error_of(lambda: delete(5))[1])
    else:
        assert delete(None) is None
    capfd.readouterr()  # the allocators' leak lines


# Sequence classes whose get_allocator result frees its allocator, silently,
# when released; every other class's gives the runtime's leak line.
OWNED_ALLOCATORS = {f"M_VideoMetadata_{name}OptionalType" for name in (
    "VChipLS", "VFeatureLS", "VObjectLS", "PixelNumberPlusRunLength", "VMaskLS", "FpaIndexPack",
    "LocationTruncationPack", "VelocityTruncationPack", "AccelerationTruncationPack", "BoundarySeries",
    "VTrackItemPack", "VTrackLS")}
ELEMENTS = {s["class"]: s["elem"] for m in MODEL["modules"] for s in m["sequences"]}


def element_type(elem):
    """A sequence's element type as its allocator's type name spells it."""
    if elem["kind"] == "record":
        module, name = elem["class"].split("_", 2)[1:]
        return f"M_{module}::{name}"
    if elem["kind"] == "enum":
        return f"enum {elem['enum']}::Type"
    row = element_type(elem["elem"])
    return f"std::vector< {row},std::allocator< {row} > >"


@pytest.mark.parametrize("cls", SEQUENCES)
def test_released_allocator(vp, cls, capfd):
    seq = getattr(vp, cls)()
    a, b = seq.get_allocator(), seq.get_allocator()
    kind = f"std::allocator< {element_type(ELEMENTS[cls])} > *"
    assert a is not b and repr(a).startswith(f"<Swig Object of type '{kind}' at ")
    capfd.readouterr()
    del a, b
    line = f"swig/python detected a memory leak of type '{kind}', no destructor found.\n"
    assert capfd.readouterr().out == ("" if cls in OWNED_ALLOCATORS else 2 * line)


# Records whose setters refuse None as the record; others store nothing.
REFUSING_SETTERS = ["M_Common_PropertyType", "M_Common_ObjectClassificationType", "M_Common_AxisDirectionType",
                    "M_Common_MagneticFluxDensityType", "M_Common_OperationModeType",
                    "M_Common_OperationFaultType", "M_Common_ModeTransitionInfoType",
                    "M_Common_OperationStatusType"]
STORING_NOTHING = ["M_Common_TimeType", "M_Device_HardwareInfoType"]


@pytest.mark.parametrize("cls", REFUSING_SETTERS + STORING_NOTHING)
def test_none_as_the_record_of_a_setter(raw, vp, cls):
    record = getattr(vp, cls)()
    setters = [n for n in dir(raw) if n.startswith(cls + "_") and n.endswith("_set")
               and n.count("_") == cls.count("_") + 2]
    assert setters
    for name in setters:
        value = getattr(raw, name[:-4] + "_get")(record)
        f = getattr(raw, name)
        if cls in STORING_NOTHING:
            assert f(None, value) is None
        else:
            kind, text = error_of(lambda: f(5, value))
            assert error_of(lambda: f(None, value)) == (ValueError, "invalid null reference " + text), name


POSITION_SEQUENCES = ["Cartesian", "Spherical", "Ellipsoidal", "Position", "Uncertainty", "EulerAttitude",
                      "MultiPosition", "CoordinateTransformation"]


@pytest.mark.parametrize("elem", POSITION_SEQUENCES)
def test_empty_position_sequences(vp, elem):
    cls = next(getattr(vp, c) for c in (f"M_Common_{elem}PositionOptionalType", f"M_Common_{elem}OptionalType",
                                        f"M_Common_{elem}ListType") if hasattr(vp, c))
    s = cls()
    for entry, text in [("front", "index out of range"), ("back", "index out of range"),
                        ("pop_back", "pop from empty container"), ("pop", "pop from empty container")]:
        assert error_of(getattr(s, entry)) == (IndexError, text)
    assert len(s) == 0


@pytest.mark.parametrize("module,classes", [
    ("M_TerminalCtrl", ["LightMode", "SightSystemView", "TerminalSettingsType", "TerminalRequiredStateType",
                        "TerminalStateType", "LightModeOptionalType", "IService", "IClient"]),
    ("M_HmiAppCtrl", ["FunctionalAreaKind", "ViewFocusKind", "ViewAlwaysOnTopKind", "RestartOnFailureType",
                      "ApplicationDescriptionType", "ApplicationStateType", "ViewRuleType",
                      "ViewDescriptionType"]),
])
def test_function_table_order(raw, module, classes):
    seen = []
    for name in raw.__dict__:
        for prefix in ("new_", "delete_", ""):
            if name.startswith(prefix + module + "_"):
                cls = name[len(prefix + module) + 1:].split("_")[0]
                if cls in classes and cls not in seen:
                    seen.append(cls)
    assert seen[:len(classes)] == classes


def registered_types():
    """{mangled name: registered names} of the module's type table."""
    import ctypes
    import _vantrelpython  # noqa: F401 - registers the table

    class TypeInfo(ctypes.Structure):
        _fields_ = [("name", ctypes.c_char_p), ("str", ctypes.c_char_p), ("dcast", ctypes.c_void_p),
                    ("cast", ctypes.c_void_p), ("clientdata", ctypes.c_void_p), ("owndata", ctypes.c_int)]

    class ModuleInfo(ctypes.Structure):
        _fields_ = [("types", ctypes.POINTER(ctypes.POINTER(TypeInfo))), ("size", ctypes.c_size_t),
                    ("next", ctypes.c_void_p)]

    get = ctypes.pythonapi.PyCapsule_Import
    get.restype, get.argtypes = ctypes.c_void_p, [ctypes.c_char_p, ctypes.c_int]
    info = ctypes.cast(get(b"swig_runtime_data4.type_pointer_capsule", 0), ctypes.POINTER(ModuleInfo)).contents
    return {info.types[i].contents.name.decode(): info.types[i].contents.str.decode().split("|")
            for i in range(info.size)}


def test_allocators_are_registered_under_both_names():
    names = {n for t in registered_types().values() if any(x.startswith("std::allocator< ") for x in t)
             for n in t}
    missing = []
    for m in MODEL["modules"]:
        for s in m["sequences"]:
            if s["elem"]["kind"] != "record":
                continue
            module, name = s["elem"]["class"].split("_", 2)[1:]
            cxx = f"M_{module}::{name}"
            for want in (f"std::vector< {cxx} >::allocator_type *", f"std::allocator< {cxx} > *"):
                if want not in names:
                    missing.append(want)
    assert not missing
