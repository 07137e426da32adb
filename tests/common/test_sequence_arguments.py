"""How overload tests read sequence arguments, swept over every record
constructor and sequence class: None items in string and record lists,
iterables read once or twice (and a map's values), and iterables that raise
while they are read."""
import pytest

from helpers import Raises, error_of, model_manifest, raising_generator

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
    ("M_GenericInputOutput_InputOutputStatus", "ActiveConfigurationSources"),
    ("M_MultiMount_MountStatusType", "AvailableInputSources"),
    ("M_MultiMount_MountStatusType", "AvailableAssignmentInputSources"),
    ("M_VideoManager_VmStatusType", "AvailableVideoChannels"),
}
# Record-list fields whose constructor refuses a None record in the overload
# test; every other record list lets it pass to the conversion, which
# refuses it with the argument's TypeError. The colour styles of the overlay
# status and the composer's additional info joined this set (their None items
# used to pass to the conversion).
NONE_ITEM_FAILS = {
    ("M_RecordingCtrl_VideoChannelType", "EncryptionInfo"),
    ("M_OverlayCtrl_OverlayCtrlStatusType", "ColourStyle"),
    ("M_ImageComposer_ImageComposerSettingsType", "AdditionalInfo"),
}

# Record constructors and sequence classes whose overload test walks an
# iterable and whose conversion walks it again; all others read it once.
POSITION_RECORDS = ["CartesianPosition", "SphericalPosition", "EllipsoidalPosition", "Uncertainty",
                    "EulerAttitude", "Position", "MultiPosition", "CoordinateTransformation"]
READ_TWICE_RECORDS = {
    "M_Common_OperationModeType", "M_Common_OperationFaultType",
    *(f"M_Common_{r}Type" for r in POSITION_RECORDS), "M_Camera_CameraStatusType",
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
    "M_Mount_StabStateOptionalType", "M_Mount_ControlStateOptionalType", "M_Mount_MovementStateOptionalType",
    "M_Mount_DriftCompensationKindOptionalType",
    "M_ImageProcessing_InterpolationOptionalType", "M_ImageProcessing_FlipDirectionOptionalType",
    "M_ImageProcessing_FrameDropListType",
    "M_VideoMetadata_AreaOfInterestLSOptionalType", "M_VideoMetadata_PointOfInterestLSOptionalType",
    "M_VideoMetadata_RvtLSOptionalType", "M_VideoMetadata_SarMotionImageryMetadataLSOptionalType",
    "M_VideoMetadata_UasSensorOptionalType", "M_VideoMetadata_UasPlatformOptionalType",
    "M_VideoMetadata_UasTargetOptionalType", "M_VideoMetadata_UasDatalinkLSOptionalType",
    "std_set_string", "std_set_quarnix_actors_ActorInfo",
    "M_Common_PropertyOptionalType", "M_Common_ObjectClassificationOptionalType", "M_Common_GeneralStatusOptionalType",
    "M_Common_AxisDirectionOptionalType", "M_Common_MagneticFluxDensityOptionalType",
    "M_Common_OperationModeOptionalType", "M_Common_OperationFaultListType",
    "M_Common_ModeTransitionInfoOptionalType", "M_Common_OperationStatusOptionalType",
    "M_Common_CartesianPositionOptionalType", "M_Common_SphericalPositionOptionalType",
    "M_Common_EllipsoidalPositionOptionalType", "M_Common_UncertaintyOptionalType",
    "M_Common_EulerAttitudeOptionalType", "M_Common_PositionOptionalType", "M_Common_MultiPositionOptionalType",
    "M_Common_CoordinateTransformationListType",
    "M_MissionCtrl_SurfacePatchListType", "M_MissionCtrl_CellListType", "M_MissionCtrl_CellMatrixType",
    "M_SectorSelection_SectorDefinitionListType", "M_SectorSelection_SelectionInfoListType",
    "M_ScanCtrl_ScanParameterOptionalType", "M_ScanCtrl_GridOptionalType", "M_ScanCtrl_ScanPatternOptionalType",
    "M_SignalGenerator_SampleListType",
    "M_AnalogueIo_AbsoluteSignalCorridorOptionalType", "M_AnalogueIo_ScaledSignalCorridorOptionalType",
    "M_AnalogueIo_SignalCorridorOptionalType", "M_AnalogueIo_AbsoluteSignalOptionalType",
    "M_AnalogueIo_ScaledSignalOptionalType",
    "M_BuiltInTest_SupportedIBitRoutineListType", "M_BuiltInTestCtrl_BitRecordListType",
}

# Sequence classes whose entries let an iterable that raises while it is read
# pass the overload test, so that the conversion refuses it with the
# argument's TypeError; every other value entry gives the overload text (for
# the sequence itself see tests/module/test_raising_sequence_itself.py).
ATTITUDE_SEQUENCES = ["AxisScalar", "CartesianLinearVelocity", "SphericalLinearVelocity", "SphericalPositionRate",
                      "EllipsoidalPositionRate", "Attitude", "LinearVelocity"]
VIDEO_METADATA_SEQUENCES = [
    "VChipLS", "VFeatureLS", "VObjectLS", "PixelNumberPlusRunLength", "VMaskLS", "FpaIndexPack",
    "LocationTruncationPack", "VelocityTruncationPack", "AccelerationTruncationPack", "BoundarySeries",
    "VTrackItemPack", "VTrackLS",
    "VTrackerLS", "VTargetPack", "VmtiLS",
    "UasCorner", "UasOffsetCorner", "UasImageHorizonPixelPack", "UasAlternatePlatform", "SecurityMetadataLS",
    "SecurityMetadataUniversalLS"]
VALUE_ENTRIES = ("new_", "__setitem__", "__setslice__")
ITERABLE_ERROR_PASSES = {
    **{f"M_Common_{c}OptionalType": VALUE_ENTRIES for c in ATTITUDE_SEQUENCES},
    **{f"M_VideoMetadata_{c}OptionalType": VALUE_ENTRIES for c in VIDEO_METADATA_SEQUENCES},
    **{c: ("new_",) for c in ["M_ReplayCtrl_SupportedReplayChannelsListType", "M_ReplayCtrl_ReplayTimelineListType",
                              "M_ReplayCtrl_ReplayChannelInfoListType", "M_RecordingCtrl_VideoChannelListType",
                              "M_RecordingCtrl_VideoCutoutInfoListType",
                              "M_VideoObjectExport_MarkerPositionListType"]},
}


class Walks:
    """An iterable that is not its own iterator: the first walk yields first,
    every later one second; walks counts them."""

    def __init__(self, first, second):
        self.first, self.second, self.walks = first, second, 0

    def __iter__(self):
        self.walks += 1
        return iter(self.first if self.walks == 1 else self.second)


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
RECORD_LISTS = _iterable_fields({"record"})
ITERABLE_FIELDS = _iterable_fields({"int", "float", "bool", "string", "char", "record"})
FIRST_ITERABLE_FIELD = {cls: (i, f) for cls, i, f in reversed(ITERABLE_FIELDS)}
# Matrix arguments that take any iterable of rows: (record, index, field).
MATRIX_FIELDS = [(cls, i, f) for cls, fields in RECORD_FIELDS.items() for i, f in enumerate(fields)
                 if f["kind"] == "matrix" and not f.get("wrapped_only")]


def _items(vp, elem, n, variant):
    """n valid items of a sequence element kind (rows of one item for a row
    kind; none for an enumeration, to which no item converts)."""
    k = elem["kind"]
    if k == "record":
        return [getattr(vp, elem["class"])() for _ in range(n)]
    if k == "actor":
        return [_actor(vp, "abc"[variant + i]) for i in range(n)]
    if k == "enum":
        return []
    if k in ("sequence", "matrix"):
        return [_items(vp, elem["elem"], 1, variant) for _ in range(n)]
    if k == "string":
        return ["ab"[variant] + str(i) for i in range(n)]
    return [{"int": variant, "float": 1.5 + variant, "bool": bool(variant), "char": "AB"[variant]}[k]] * n


def _bad(elem):
    """An item that no element of the kind converts from."""
    return [object()] if elem["kind"] in ("sequence", "matrix") else object()


def _actor(vp, actor_id):
    a = vp.quarnix_actors_ActorInfo()
    a.actorId = actor_id
    return a


def test_the_tables_name_real_classes():
    records = set(RECORD_FIELDS)
    sequences = {s["class"] for m in MODEL["modules"] for s in m["sequences"]}
    assert {c for c, _ in NONE_ITEM_PASSES | NONE_ITEM_FAILS} <= records and READ_TWICE_RECORDS <= records
    assert READ_TWICE_SEQUENCES - {"std_set_string", "std_set_quarnix_actors_ActorInfo"} <= sequences
    assert set(ITERABLE_ERROR_PASSES) <= sequences
    assert all(any(c == cls and f["name"] == name for c, _, f in STRING_LISTS) for cls, name in NONE_ITEM_PASSES)
    assert all(any(c == cls and f["name"] == name for c, _, f in RECORD_LISTS) for cls, name in NONE_ITEM_FAILS)


NONE_ITEM_LISTS = STRING_LISTS + RECORD_LISTS


@pytest.mark.parametrize("cls,index,field", NONE_ITEM_LISTS, ids=[f"{c}.{f['name']}" for c, _, f in NONE_ITEM_LISTS])
@pytest.mark.parametrize("make", [list, iter], ids=["list", "iterator"])
def test_none_item_in_a_list(raw, vp, samples, fields_of, cls, index, field, make):
    args = list(samples[cls])
    item = _items(vp, field["elem"], 1, 0)[0]
    args[index] = make([item, None])
    got = error_of(lambda: getattr(raw, "new_" + cls)(*args))
    if field["elem"]["kind"] == "string":
        passes = (cls, field["name"]) in NONE_ITEM_PASSES
    else:
        passes = (cls, field["name"]) not in NONE_ITEM_FAILS
    if passes:
        declared = fields_of(cls)[index][1]
        assert got == (TypeError, f"in method 'new_{cls}', argument {index + 1} of type '{declared}'")
    else:
        assert got[0] is TypeError and got[1].startswith(f"{OVERLOAD} 'new_{cls}'")
    # a wrong item of another kind fails the test everywhere
    args[index] = make([item, 1])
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


# (record, index, field, element of the items) of every record argument swept
# for its walks: each record's first iterable field and every matrix.
WALKED_FIELDS = [(cls, i, f, f["elem"]) for cls, (i, f) in sorted(FIRST_ITERABLE_FIELD.items())] + [
    (cls, i, f, {"kind": "sequence", "elem": f["elem"]}) for cls, i, f in MATRIX_FIELDS]


@pytest.mark.parametrize("cls,index,field,elem", WALKED_FIELDS,
                         ids=[f"{c}.{f['name']}" for c, _, f, _ in WALKED_FIELDS])
def test_record_constructor_reads_an_iterable_once_or_twice(vp, samples, cls, index, field, elem):
    walks = Walks(_items(vp, elem, 1, 0), _items(vp, elem, 2, 1))
    args = list(samples[cls])
    args[index] = walks
    record = getattr(vp, cls)(*args)
    twice = cls in READ_TWICE_RECORDS
    assert (walks.walks, len(getattr(record, field["name"]))) == ((2, 2) if twice else (1, 1))
    # a second walk that yields a wrong item fails the conversion
    args[index] = Walks(_items(vp, elem, 1, 0), [_bad(elem)])
    kind, text = error_of(lambda: getattr(vp, cls)(*args))
    if twice:
        assert kind is TypeError and text.startswith(f"in method 'new_{cls}', argument {index + 1} of type ")
    else:
        assert kind is None


ROW_CLASSES = [(s["class"], s["elem"]) for m in MODEL["modules"] for s in m["sequences"]
               if s["elem"]["kind"] == "sequence"]
SEQUENCE_CLASSES = [(cls, {"kind": "record", "class": elem}) for cls, elem in RECORD_SEQUENCES] + [
    (s["class"], s["elem"]) for m in MODEL["modules"] for s in m["sequences"] if s["elem"]["kind"] == "enum"] + [
    ("std_vector_string", {"kind": "string"}), ("std_vector_double", {"kind": "float"}),
    ("std_vector_int32_t", {"kind": "int"}), ("std_vector_quarnix_actors_ActorInfo", {"kind": "actor"})]
MATRIX_CLASSES = ROW_CLASSES + [("std_matrix_double", {"kind": "sequence", "elem": {"kind": "float"}})]
SET_CLASSES = [("std_set_string", {"kind": "string"}), ("std_set_quarnix_actors_ActorInfo", {"kind": "actor"})]


def _value_entries(vp, raw, cls, matrix):
    """The entries of a sequence class that take a whole sequence value (a
    row for a matrix's count form), each as value -> what it stored."""
    if cls.startswith("std_set_"):
        return {"new_": lambda v: list(getattr(vp, cls)(v))}

    def setitem(v):
        s = getattr(vp, cls)()
        s[0:0] = v
        return s

    def setslice(v):
        s = getattr(vp, cls)()
        getattr(raw, f"{cls}___setslice__")(s, 0, 0, v)
        return s

    entries = {"new_": lambda v: getattr(vp, cls)(v), "__setitem__": setitem, "__setslice__": setslice}
    if matrix:
        entries["new_ (count, row)"] = lambda v: getattr(vp, cls)(1, v)[0]
    return entries


WALKED_CLASSES = [(c, e, False) for c, e in SEQUENCE_CLASSES + SET_CLASSES] + [(c, e, True) for c, e in MATRIX_CLASSES]


# The position of the value in each entry of _value_entries.
VALUE_ARGUMENT = {"new_": 1, "__setitem__": 3, "__setslice__": 4, "new_ (count, row)": 2}


def _entry_name(cls, entry):
    return "new_" + cls if entry.startswith("new_") else f"{cls}_{entry}"


@pytest.mark.parametrize("cls,elem,matrix", WALKED_CLASSES, ids=[c for c, _, _ in WALKED_CLASSES])
def test_sequence_class_reads_an_iterable_once_or_twice(vp, raw, cls, elem, matrix):
    twice = cls in READ_TWICE_SEQUENCES
    for entry, store in _value_entries(vp, raw, cls, matrix).items():
        # a matrix's rows are walked as the matrix is, also one by one
        items = elem["elem"] if entry.endswith("row)") else elem
        first, second = _items(vp, items, 1, 0), _items(vp, items, 2, 1)
        walks = Walks(first, second)
        stored = store(walks)
        assert (walks.walks, len(stored)) == ((2, len(second)) if twice else (1, len(first))), entry
        # a second walk that yields a wrong item fails the conversion
        kind, text = error_of(lambda: store(Walks(first, [_bad(items)])))
        if twice:
            name, n = _entry_name(cls, entry), VALUE_ARGUMENT[entry]
            assert kind is TypeError and text.startswith(f"in method '{name}', argument {n} of type "), entry
        else:
            assert kind is None, entry
        if matrix and not entry.endswith("row)"):
            rows = [Walks(_items(vp, elem["elem"], 1, 0), _items(vp, elem["elem"], 2, 1))]
            stored = store(rows)
            assert (rows[0].walks, len(stored[0])) == ((2, 2) if twice else (1, 1)), entry


def _generator(items):
    yield from items


class _Pair:
    """A sequence of two that is no tuple or list."""

    def __init__(self, *parts):
        self.parts = parts

    def __len__(self):
        return 2

    def __getitem__(self, i):
        return self.parts[i]


class _PairsAs(dict):
    """A dict whose items() gives each pair as pair(key, value) makes it."""

    def __init__(self, pair, items):
        super().__init__(items)
        self.pair = pair

    def items(self):
        return [self.pair(k, v) for k, v in dict.items(self)]


MAP = "std_map_k_string_v_vector_string"
# A dict of the items given, its items() giving each form of pair that the
# pair conversion takes.
PAIR_FORMS = {
    "tuple": dict,
    "list": lambda items: _PairsAs(lambda k, v: [k, v], items),
    "sequence": lambda items: _PairsAs(_Pair, items),
}
# The value of an entry made of the items given (for the raising row, an
# iterable that can be walked again, each form made over it).
VALUE_FORMS = {
    "list": lambda items: items if isinstance(items, Raises) else list(items),
    "generator": _generator,
    "iter": iter,
    "map": lambda items: map(lambda x: x, items),
}
# A dict value is judged by its items, in whatever form the value and its
# pair come: (items, what the map then holds, or None for the overload text).
RAISING = ["a"]
MAP_VALUES = [
    (["a", None], None),
    (["a", 1], None),
    (RAISING, None),
    (["a", "b"], ("a", "b")),
    ([], ()),
]
# The entries that store a value (the constructor's in a dict, __setitem__'s
# alone), and those that take a dict as the object itself.
STORE_ENTRIES = [("new_", p) for p in PAIR_FORMS] + [("__setitem__", None)]
SELF_ENTRIES = [(e, p) for e in ("self of __setitem__", "self of erase") for p in PAIR_FORMS]


def _entry_ids(entries):
    return [f"{e}-{p}" if p else e for e, p in entries]


def _dict_entry(raw, entry, d):
    """The name of an entry that takes the dict d, and its call."""
    return {
        "new_": (f"new_{MAP}", lambda: raw.new_std_map_k_string_v_vector_string(d)),
        "self of __setitem__": (f"{MAP}___setitem__",
                                lambda: raw.std_map_k_string_v_vector_string___setitem__(d, "k", ["x"])),
        "self of erase": (f"{MAP}_erase", lambda: raw.std_map_k_string_v_vector_string_erase(d, "k")),
    }[entry]


@pytest.mark.parametrize("entry,pair", STORE_ENTRIES + SELF_ENTRIES, ids=_entry_ids(STORE_ENTRIES + SELF_ENTRIES))
@pytest.mark.parametrize("make", VALUE_FORMS)
@pytest.mark.parametrize("items,stored", MAP_VALUES, ids=["none", "int", "raises", "good", "empty"])
def test_map_value_is_judged_by_its_items(vp, raw, entry, pair, make, items, stored):
    value = VALUE_FORMS[make](Raises(items) if items is RAISING else items)
    if entry == "__setitem__":
        m = vp.std_map_k_string_v_vector_string({"k": ["old"]})
        name, call = f"{MAP}___setitem__", lambda: m.__setitem__("k", value)
    else:
        name, call = _dict_entry(raw, entry, PAIR_FORMS[pair]({"k": value}))
    if stored is None:
        kind, text = error_of(call)
        assert kind is TypeError and text.startswith(f"{OVERLOAD} '{name}'"), text
        if entry == "__setitem__":
            assert m["k"] == ("old",)
    elif entry.startswith("self"):
        # a dict that would convert passes the test of the object itself and
        # fails its conversion
        assert error_of(call) == (
            TypeError, f"in method '{name}', argument 1 of type 'std::map< std::string,std::vector< std::string > > *'")
    else:
        got = call()
        assert (vp.std_map_k_string_v_vector_string(got) if entry == "new_" else m)["k"] == stored


class _KeyTwice(dict):
    """A dict whose items() gives the key k once per value, each pair as
    pair(key, value) makes it."""

    def __init__(self, pair, values):
        super().__init__(k=values[0])
        self.pair, self.values_ = pair, values

    def items(self):
        return [self.pair("k", v) for v in self.values_]


PAIRS = {"tuple": lambda k, v: (k, v), "list": lambda k, v: [k, v], "sequence": _Pair}
# The items of the two values under the key given twice, and what the map
# then holds (the first value), or None for the overload text.
KEY_TWICE = [
    (["a"], ["b"], ("a",)),
    ([], ["b"], ()),
    (["a"], ["b", 1], None),
    (["a"], ["b", None], None),
    (["a"], RAISING, None),
    (["a", 1], ["b"], None),
]


@pytest.mark.parametrize("entry", ["new_", "self of __setitem__", "self of erase"])
@pytest.mark.parametrize("pair", PAIRS)
@pytest.mark.parametrize("make", VALUE_FORMS)
@pytest.mark.parametrize("first,second,stored", KEY_TWICE,
                         ids=["good", "empty first", "int", "none", "raises", "bad first"])
def test_map_key_given_twice_has_each_value_judged(vp, raw, entry, pair, make, first, second, stored):
    values = [VALUE_FORMS[make](Raises(v) if v is RAISING else v) for v in (first, second)]
    name, call = _dict_entry(raw, entry, _KeyTwice(PAIRS[pair], values))
    if stored is None:
        kind, text = error_of(call)
        assert kind is TypeError and text.startswith(f"{OVERLOAD} '{name}'"), text
    elif entry.startswith("self"):
        assert error_of(call) == (
            TypeError, f"in method '{name}', argument 1 of type 'std::map< std::string,std::vector< std::string > > *'")
    else:
        assert vp.std_map_k_string_v_vector_string(call()).asdict() == {"k": stored}


class _RaisingPair(_Pair):
    """A sequence of two whose length, or one of whose parts, raises when read."""

    def __init__(self, fails, key, value):
        super().__init__(key, value)
        self.fails = fails

    def __len__(self):
        if self.fails == "length":
            raise RuntimeError("read failed")
        return 2

    def __getitem__(self, i):
        if self.fails == ("key", "value")[i]:
            raise RuntimeError("read failed")
        return super().__getitem__(i)


@pytest.mark.parametrize("entry", ["new_", "self of __setitem__", "self of erase"])
@pytest.mark.parametrize("fails", ["key", "value", "length"])
def test_map_pair_that_raises_while_read_fails_the_test(raw, entry, fails):
    d = _PairsAs(lambda k, v: _RaisingPair(fails, k, v), {"k": ["a"], "l": ["b"]})
    name, call = _dict_entry(raw, entry, d)
    kind, text = error_of(call)
    assert kind is TypeError and text.startswith(f"{OVERLOAD} '{name}'"), text


@pytest.mark.parametrize("pair", PAIR_FORMS)
def test_map_value_none_is_refused_by_the_conversion(raw, pair):
    assert error_of(lambda: raw.new_std_map_k_string_v_vector_string(PAIR_FORMS[pair]({"k": None}))) == (
        TypeError, "in method 'new_std_map_k_string_v_vector_string', argument 1 of type "
                   "'std::map< std::string,std::vector< std::string,std::allocator< std::string > > > const &'")


@pytest.mark.parametrize("entry,pair", STORE_ENTRIES, ids=_entry_ids(STORE_ENTRIES))
def test_map_value_is_read_once(vp, entry, pair):
    walks = Walks(["a"], ["b", "c"])
    if entry == "new_":
        m = vp.std_map_k_string_v_vector_string(PAIR_FORMS[pair]({"k": walks, "l": ["x"]}))
    else:
        m = vp.std_map_k_string_v_vector_string()
        m["k"] = walks
    assert (walks.walks, m["k"]) == (1, ("a",))


@pytest.mark.parametrize("cls", sorted(FIRST_ITERABLE_FIELD))
@pytest.mark.parametrize("make", [Raises, raising_generator], ids=["iterable", "generator"])
def test_record_constructor_refuses_an_iterable_that_raises(raw, vp, samples, cls, make):
    index, field = FIRST_ITERABLE_FIELD[cls]
    args = list(samples[cls])
    args[index] = make(_items(vp, field["elem"], 1, 0))
    kind, text = error_of(lambda: getattr(raw, "new_" + cls)(*args))
    assert kind is TypeError and text.startswith(f"{OVERLOAD} 'new_{cls}'")


RAISING_CLASSES = [(c, e) for c, e in SEQUENCE_CLASSES + SET_CLASSES + MATRIX_CLASSES]


@pytest.mark.parametrize("cls,elem", RAISING_CLASSES, ids=[c for c, _ in RAISING_CLASSES])
@pytest.mark.parametrize("make", [Raises, raising_generator], ids=["iterable", "generator"])
def test_sequence_class_refuses_an_iterable_that_raises(raw, vp, cls, elem, make):
    passes = ITERABLE_ERROR_PASSES.get(cls, ())
    for entry, store in _value_entries(vp, raw, cls, False).items():
        name = _entry_name(cls, entry)
        kind, text = error_of(lambda: store(make(_items(vp, elem, 1, 0))))
        if entry in passes:
            n = VALUE_ARGUMENT[entry]
            assert kind is TypeError and text.startswith(f"in method '{name}', argument {n} of type "), entry
        else:
            assert kind is TypeError and text.startswith(f"{OVERLOAD} '{name}'"), entry


def test_a_generator_that_raises_part_way(vp):
    def g():
        yield vp.M_Common_AxisScalarType()
        raise KeyError("x")
    assert error_of(lambda: vp.M_Common_AxisScalarOptionalType(g())) == (
        TypeError, "in method 'new_M_Common_AxisScalarOptionalType', argument 1 of type "
                   "'std::vector< M_Common::AxisScalarType > const &'")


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
