"""How overload tests read sequence arguments, swept over every record
constructor and sequence class: None items in string lists, iterables read
once or twice, and iterables that raise while they are read."""
import pytest

from helpers import error_of, model_manifest

MODEL = model_manifest()
RECORD_FIELDS = {r["class"]: r["fields"] for m in MODEL["modules"] for r in m["records"]}
RECORD_SEQUENCES = [(s["class"], s["elem"]["class"]) for m in MODEL["modules"] for s in m["sequences"]
                    if s["elem"]["kind"] == "record"]

OVERLOAD = "Wrong number or type of arguments for overloaded function"

# Record fields whose constructor lets a None string pass the overload test;
# the conversion then refuses it with the argument's TypeError. Every other
# string list refuses a None item in the test, as any other wrong item.
NONE_ITEM_PASSES = {
    ("M_Device_SoftwareVersionType", "ChildModuleNames"),
    ("M_Mount_MountStatusType", "AvailableInputSources"),
    ("M_Mount_MountStatusType", "AvailableTgtAssignmentInputSources"),
    ("M_MultiMount_MountStatusType", "AvailableInputSources"),
    ("M_MultiMount_MountStatusType", "AvailableAssignmentInputSources"),
    ("M_VideoManager_VmStatusType", "AvailableVideoChannels"),
}

# Record constructors and sequence classes whose overload test walks an
# iterable and whose conversion walks it again; all others read it once.
READ_TWICE_RECORDS = {
    "M_Common_OperationModeType", "M_Common_OperationFaultType",
    "M_ImageFusion_FusedChannelType", "M_ImageFusion_ImageFusionSettingsType", "M_ImageFusion_ImageFusionStatusType",
    "M_ImageProcessing_FrameDropType", "M_ImageProcessing_ImageInfoType",
    "M_ImageProcessing_ImageProcessingStatusType", "M_ImageProcessing_ImageProcessingSettingsType",
    "M_Mount_ModeSupportedType", "M_Mount_SearchActionSupportedType", "M_Mount_RelativeToCoordSystemSupportedType",
    "M_Mount_ModeAvailabilityType", "M_Mount_AngularLimitType", "M_Mount_StoredPositionType",
    "M_Mount_MountPositionType", "M_Mount_TgtAssignmentSearchPatternType", "M_Mount_MountSettingsType",
    "M_Mount_MountStatusType",
    "M_VideoMetadata_PointOfInterestLS", "M_VideoMetadata_AreaOfInterestLS", "M_VideoMetadata_RvtLS",
    "M_VideoMetadata_SarMotionImageryMetadataLS", "M_VideoMetadata_UasPlatform", "M_VideoMetadata_UasSensor",
    "M_VideoMetadata_UasTarget", "M_VideoMetadata_UasDatalinkLS",
}
READ_TWICE_SEQUENCES = {
    "M_HidDisplay_LedLightModeActionListType", "M_HidDisplay_AxisDisplayInfoListType",
    "M_HidDisplay_ButtonDisplayInfoListType", "M_HidDisplay_LedDisplayInfoListType",
    "M_HidDisplay_ValueInputInfoListType", "M_HidDisplay_MenuInfoListType",
    "M_ImageFusion_FusedChannelOptionalType", "M_ImageProcessing_FrameDropOptionalType",
    "M_MissionCtrl_TaskOptionalType", "M_MissionCtrl_WaypointOptionalType",
    "M_Mount_TgtAssignmentSearchPatternOptionalType", "M_Mount_StoredPositionListType",
    "M_VideoMetadata_AreaOfInterestLSOptionalType", "M_VideoMetadata_PointOfInterestLSOptionalType",
    "M_VideoMetadata_RvtLSOptionalType", "M_VideoMetadata_SarMotionImageryMetadataLSOptionalType",
    "M_VideoMetadata_UasSensorOptionalType", "M_VideoMetadata_UasPlatformOptionalType",
    "M_VideoMetadata_UasTargetOptionalType", "M_VideoMetadata_UasDatalinkLSOptionalType",
    "std_set_string",
}


class Walks:
    """An iterable that is not its own iterator: the first walk yields first,
    every later one second; walks counts them."""

    def __init__(self, first, second):
        self.first, self.second, self.walks = first, second, 0

    def __iter__(self):
        self.walks += 1
        return iter(self.first if self.walks == 1 else self.second)


class Raises:
    """An iterable that yields its items, then raises."""

    def __init__(self, items):
        self.items = items

    def __iter__(self):
        yield from self.items
        raise RuntimeError("read failed")


def raising_generator(items):
    yield from items
    raise RuntimeError("read failed")


def _iterable_fields(kinds):
    """(record, index, field) of every constructor argument that takes any
    iterable: scalar lists and other modules' record lists."""
    out = []
    for cls, fields in RECORD_FIELDS.items():
        for i, f in enumerate(fields):
            if f["kind"] == "sequence" and not f["wrapped_only"] and f["elem"]["kind"] in kinds:
                out.append((cls, i, f))
    return out


STRING_LISTS = _iterable_fields({"string"})
ITERABLE_FIELDS = _iterable_fields({"int", "float", "bool", "string", "char", "record"})
FIRST_ITERABLE_FIELD = {cls: (i, f) for cls, i, f in reversed(ITERABLE_FIELDS)}


def _items(vp, elem, n, variant):
    """n valid items of a sequence element kind."""
    k = elem["kind"]
    if k == "record":
        return [getattr(vp, elem["class"])() for _ in range(n)]
    return [{"int": variant, "float": 1.5 + variant, "bool": bool(variant), "string": "ab"[variant],
             "char": "AB"[variant]}[k]] * n


def test_the_tables_name_real_classes():
    records = set(RECORD_FIELDS)
    sequences = {s["class"] for m in MODEL["modules"] for s in m["sequences"]}
    assert {c for c, _ in NONE_ITEM_PASSES} <= records and READ_TWICE_RECORDS <= records
    assert READ_TWICE_SEQUENCES - {"std_set_string"} <= sequences
    assert all(any(c == cls and f["name"] == name for c, _, f in STRING_LISTS) for cls, name in NONE_ITEM_PASSES)


@pytest.mark.parametrize("cls,index,field", STRING_LISTS, ids=[f"{c}.{f['name']}" for c, _, f in STRING_LISTS])
@pytest.mark.parametrize("make", [list, iter], ids=["list", "iterator"])
def test_none_item_in_a_string_list(raw, samples, fields_of, cls, index, field, make):
    args = list(samples[cls])
    args[index] = make(["a", None])
    got = error_of(lambda: getattr(raw, "new_" + cls)(*args))
    if (cls, field["name"]) in NONE_ITEM_PASSES:
        declared = fields_of(cls)[index][1]
        assert got == (TypeError, f"in method 'new_{cls}', argument {index + 1} of type '{declared}'")
    else:
        assert got[0] is TypeError and got[1].startswith(f"{OVERLOAD} 'new_{cls}'")
    # a wrong item of another kind fails the test everywhere
    args[index] = make(["a", 1])
    got = error_of(lambda: getattr(raw, "new_" + cls)(*args))
    assert got[0] is TypeError and got[1].startswith(f"{OVERLOAD} 'new_{cls}'")


@pytest.mark.parametrize("make", [list, iter], ids=["list", "iterator"])
def test_none_item_in_the_string_list_class(raw, make):
    v = raw.new_std_vector_string(["x"])
    cases = [
        (lambda: raw.new_std_vector_string(make(["a", None])),
         "in method 'new_std_vector_string', argument 1 of type 'std::vector< std::string > const &'"),
        (lambda: raw.std_vector_string___setitem__(v, slice(0, 1), make(["a", None])),
         "in method 'std_vector_string___setitem__', argument 3 of type 'std::vector< std::string,"
         "std::allocator< std::string > > const &'"),
    ]
    for call, text in cases:
        assert error_of(call) == (TypeError, text)
    assert list(raw.std_vector_string___getitem__(v, slice(None))) == ["x"]
    # a map of string lists refuses a None item in its test
    m = raw.new_std_map_k_string_v_vector_string()
    kind, text = error_of(lambda: raw.std_map_k_string_v_vector_string___setitem__(m, "k", make(["a", None])))
    assert kind is TypeError and text.startswith(f"{OVERLOAD} 'std_map_k_string_v_vector_string___setitem__'")


@pytest.mark.parametrize("cls", sorted(FIRST_ITERABLE_FIELD))
def test_record_constructor_reads_an_iterable_once_or_twice(vp, samples, cls):
    index, field = FIRST_ITERABLE_FIELD[cls]
    walks = Walks(_items(vp, field["elem"], 1, 0), _items(vp, field["elem"], 2, 1))
    args = list(samples[cls])
    args[index] = walks
    record = getattr(vp, cls)(*args)
    twice = cls in READ_TWICE_RECORDS
    assert (walks.walks, len(getattr(record, field["name"]))) == ((2, 2) if twice else (1, 1))


SEQUENCE_CLASSES = [(cls, {"kind": "record", "class": elem}) for cls, elem in RECORD_SEQUENCES] + [
    ("std_vector_string", {"kind": "string"}), ("std_vector_double", {"kind": "float"}),
    ("std_vector_int32_t", {"kind": "int"}), ("std_set_string", {"kind": "string"})]


@pytest.mark.parametrize("cls,elem", SEQUENCE_CLASSES, ids=[c for c, _ in SEQUENCE_CLASSES])
def test_sequence_class_reads_an_iterable_once_or_twice(vp, cls, elem):
    twice = cls in READ_TWICE_SEQUENCES
    want = (2, 2) if twice else (1, 1)
    first, second = _items(vp, elem, 1, 0), _items(vp, elem, 2, 1)
    if cls == "std_set_string":
        second = ["b", "c"]
    walks = Walks(first, second)
    s = getattr(vp, cls)(walks)
    assert (walks.walks, len(s)) == want
    if cls != "std_set_string":
        s = getattr(vp, cls)()
        walks = Walks(first, second)
        s[0:0] = walks
        assert (walks.walks, len(s)) == want


@pytest.mark.parametrize("cls", sorted(FIRST_ITERABLE_FIELD))
@pytest.mark.parametrize("make", [Raises, raising_generator], ids=["iterable", "generator"])
def test_record_constructor_refuses_an_iterable_that_raises(raw, vp, samples, cls, make):
    index, field = FIRST_ITERABLE_FIELD[cls]
    args = list(samples[cls])
    args[index] = make(_items(vp, field["elem"], 1, 0))
    kind, text = error_of(lambda: getattr(raw, "new_" + cls)(*args))
    assert kind is TypeError and text.startswith(f"{OVERLOAD} 'new_{cls}'")


@pytest.mark.parametrize("make", [Raises, raising_generator], ids=["iterable", "generator"])
def test_frame_entries_refuse_an_iterable_that_raises(raw, vp, make):
    v = raw.new_std_vector_double([9.0])
    overloaded = {
        "new_std_vector_double": lambda: raw.new_std_vector_double(make([1.0])),
        "std_vector_double___setitem__": lambda: raw.std_vector_double___setitem__(v, slice(0, 1), make([1.0])),
        "new_std_matrix_double": lambda: raw.new_std_matrix_double([[1.0], make([2.0])]),
        "new_M_Common_PropertyType": lambda: raw.new_M_Common_PropertyType("n", "v", make([1.0]), [], 0),
    }
    for name, call in overloaded.items():
        kind, text = error_of(call)
        assert kind is TypeError and text.startswith(f"{OVERLOAD} '{name}'"), name
    assert (raw.std_vector_double_size(v), raw.std_vector_double___getitem__(v, 0)) == (1, 9.0)
    # an entry of a single form reports the argument
    client = vp.M_BuiltInTestCtrl_IClient()
    params = vp.M_BuiltInTestCtrl_HistoricalBitRecordParamsType()
    kind, text = error_of(lambda: raw.M_BuiltInTestCtrl_IClient_ResponseHistoricalRecords(
        client, params, make([vp.M_BuiltInTestCtrl_BitRecordType()]), 0))
    assert kind is TypeError
    assert text.startswith("in method 'M_BuiltInTestCtrl_IClient_ResponseHistoricalRecords', argument 3 of type")
