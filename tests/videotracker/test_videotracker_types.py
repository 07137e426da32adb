"""M_VideoTracker types: the tracked object and its camera orientations, processing
statistics, line-of-sight control, lock-on and recognition records, the enumerations."""
import pytest

OVERLOAD = "Wrong number or type of arguments for overloaded function"
NULL = "invalid null reference "


def region(v):
    return v.M_Common_PixelRegionType(v.M_Common_PixelOffsetType(10, -4), v.M_Common_PixelRectSizeType(32, 16))


def tracked(v, **kw):
    fields = dict(State=1, Source=2, BoundingBox=region(v), ImageDimensions=v.M_Common_ImageRegionType(),
                  EstimatedDistance=[12.5], PixelVelocityX=[], PixelVelocityY=[], VideoChannelSources=[],
                  CurrentOrientation=v.M_VideoTracker_CameraOrientationListType(), ManualGateControl=1,
                  LosCtrlState=0, IsSelected=True, AdditionalInfo=[], FrameNumber=42,
                  TimeStamp=v.M_Common_TimeType(36, 500), Snapshot=[])
    fields.update(kw)
    return v.M_VideoTracker_VtObjectType(*fields.values())


TRACKED_TEXT = ("[State: Type::Tracking, Source: Type::Detection, BoundingBox: [Offset: [X: 10, Y: -4], "
                "Size: [Width: 32, Height: 16]], ImageDimensions: [RegionPixels: [], RegionDegrees: [], "
                "RotationAngle: []], EstimatedDistance: [12.5], PixelVelocityX: [], PixelVelocityY: [], "
                "VideoChannelSources: [], CurrentOrientation: [], ManualGateControl: Type::Enabled, "
                "LosCtrlState: Type::None, IsSelected: 1, AdditionalInfo: [], FrameNumber: 42, "
                "TimeStamp: [Seconds: 36, Nanoseconds: 500], Snapshot: []]")


@pytest.mark.parametrize("make,text", [
    (tracked, TRACKED_TEXT),
    (lambda v: v.M_VideoTracker_CameraOrientationType("Pan", 12.5, 0), "[AxisId: Pan, Angle: 12.5, AbsoluteSpeed: 0]"),
    (lambda v: v.M_VideoTracker_CameraOrientationType("", 123.456789, -0.0),
     "[AxisId: , Angle: 123.457, AbsoluteSpeed: -0]"),
    (lambda v: v.M_VideoTracker_CameraOrientationType("a, ]", 0.00001, 1),
     "[AxisId: a, ], Angle: 1e-05, AbsoluteSpeed: 1]"),
    (lambda v: v.M_VideoTracker_VtProcessingStatType(0.25, 3, v.M_Common_TimeType(12, 500)),
     "[ProcessingTimeSec: 0.25, FrameDrops: 3, TimeStamp: [Seconds: 12, Nanoseconds: 500]]"),
    (lambda v: v.M_VideoTracker_LosCtrlStatusType("", 2), "[HelpRateInputSourceClientId: , AutoLeadOnState: Type::Disabled]"),
    (lambda v: v.M_VideoTracker_LotStatusType(
        v.M_Common_ImageRegionType(), v.M_Common_PixelRectSizeOptionalType([v.M_Common_PixelRectSizeType(64, 48)]),
        v.M_Common_PixelRectSizeOptionalType()),
     "[ImageDimensions: [RegionPixels: [], RegionDegrees: [], RotationAngle: []], "
     "LotDefaultInitGate: [[Width: 64, Height: 48]], LotDefaultSearchArea: []]"),
    (lambda v: v.M_VideoTracker_AtrSettingsType(True, False, []),
     "[IsConfigAtrMinMaxObjectSizeSupported: 1, IsCmdAtrTeachInSupported: 0, AdditionalInfo: []]"),
    (lambda v: v.M_VideoTracker_AtrStatusType(
        True, 1, v.M_Common_ImageRegionType(), v.M_Common_PixelRectSizeOptionalType([v.M_Common_PixelRectSizeType(8, 8)]),
        v.M_Common_PixelRectSizeOptionalType(), [False]),
     "[AtrActive: 1, AtrState: Type::Enabled, ImageDimensions: [RegionPixels: [], RegionDegrees: [], "
     "RotationAngle: []], AtrMinObjectSize: [[Width: 8, Height: 8]], AtrMaxObjectSize: [], IsAtrTeachInActive: [0]]"),
])
def test_text_forms(vp, make, text):
    assert repr(make(vp)) == text


def test_tracked_object_nests_every_printer(vp):
    orientations = vp.M_VideoTracker_CameraOrientationListType([vp.M_VideoTracker_CameraOrientationType("Pan", 12.5, 0)])
    rec = tracked(vp, CurrentOrientation=orientations, VideoChannelSources=("ir", "day"), PixelVelocityX=[1, 2],
                  AdditionalInfo=[vp.M_Common_PropertyType("k", "v", [], [], 1)], FrameNumber=2**64 - 1,
                  Snapshot=[vp.M_Common_ImageType(3, vp.M_Common_PixelRectSizeOptionalType(), b"A")])
    text = repr(rec)
    for piece in ("CurrentOrientation: [[AxisId: Pan, Angle: 12.5, AbsoluteSpeed: 0]]",
                  "VideoChannelSources: [ir, day]", "PixelVelocityX: [1, 2]",
                  "AdditionalInfo: [[Name: k, StrValue: v, DoubleValue: [], LongValue: [], AccessMode: Type::Read_Only]]",
                  "FrameNumber: 18446744073709551615", "Snapshot: [[Format: Type::Png, Size: [], Data: [A]]]"):
        assert piece in text
    # The optional sequence holds copies; a view changes the element in place.
    seq = vp.M_VideoTracker_VtObjectOptionalType([rec, tracked(vp)])
    rec.FrameNumber = 0
    assert seq[0].FrameNumber == 2**64 - 1
    seq[1].State = 5
    assert seq[1].State == 5 and [o.State for o in seq] == [1, 5]


def test_tracked_object_functions(raw):
    names = sorted(n for n in dir(raw) if n.startswith(("M_VideoTracker_VtObjectType_", "new_M_VideoTracker_VtObjectType",
                                                       "delete_M_VideoTracker_VtObjectType")))
    assert len(names) == 40


def test_tracked_object_arguments(vp, raw):
    # Same-module sequences take only their class; other modules' take any iterable.
    with pytest.raises(TypeError, match=f"^{OVERLOAD} 'new_M_VideoTracker_VtObjectType'"):
        tracked(vp, CurrentOrientation=[])
    for field, bad in (("State", 2**31), ("IsSelected", 1), ("FrameNumber", -1), ("BoundingBox", None),
                       ("Snapshot", [5])):
        with pytest.raises(TypeError, match=f"^{OVERLOAD} 'new_M_VideoTracker_VtObjectType'"):
            tracked(vp, **{field: bad})
    with pytest.raises(ValueError) as info:
        tracked(vp, Snapshot=None)
    assert str(info.value) == (NULL + "in method 'new_M_VideoTracker_VtObjectType', argument 16 of type "
                               "'M_Common::ImageOptionalType const &'")
    rec = tracked(vp)
    for setter, bad, exc, ctype in (("State", 2**31, OverflowError, "M_VideoTracker::TrackingState::Type"),
                                    ("IsSelected", 1, TypeError, "bool"),
                                    ("FrameNumber", -1, OverflowError, "uint64_t"),
                                    ("Snapshot", [], TypeError, "M_Common::ImageOptionalType *")):
        with pytest.raises(exc) as info:
            getattr(raw, f"M_VideoTracker_VtObjectType_{setter}_set")(rec, bad)
        assert str(info.value) == f"in method 'M_VideoTracker_VtObjectType_{setter}_set', argument 2 of type '{ctype}'"
    assert repr(rec) == TRACKED_TEXT


@pytest.mark.parametrize("make", [
    lambda v: tracked(v, State=6), lambda v: tracked(v, Source=-1), lambda v: tracked(v, LosCtrlState=3),
    lambda v: tracked(v, ManualGateControl=3),
    lambda v: tracked(v, AdditionalInfo=[v.M_Common_PropertyType("k", "", [], [], 4)]),
    lambda v: v.M_VideoTracker_LosCtrlStatusType("x", 5), lambda v: v.M_VideoTracker_AtrStatusType(
        True, 3, v.M_Common_ImageRegionType(), v.M_Common_PixelRectSizeOptionalType(),
        v.M_Common_PixelRectSizeOptionalType(), []),
], ids=["state", "source", "los", "gate", "property", "autolead", "atrstate"])
def test_out_of_range_values_fail_the_text_form(vp, fatal_lines, make):
    rec = make(vp)
    fatal_lines()
    with pytest.raises(RuntimeError, match="^no such enum$"):
        repr(rec)
    assert len(fatal_lines()) == 1 and rec.clone().OperatorEqual(rec)


def test_enumerations(raw):
    assert raw.M_VideoTracker_TrackingState_toString(4) == "Deleted"
    assert raw.M_VideoTracker_TrackingState_fromString("Lost") == 5
    assert raw.M_VideoTracker_LotMode_toString(True) == "Scene"
    assert raw.M_VideoTracker_MountTrackingState_fromString("Centered") == 2
    assert raw.M_VideoTracker_VtLosCtrlState_toString(0) == "None"
    assert raw.M_VideoTracker_TrackingState_toString.__doc__ == (
        "\nM_VideoTracker_TrackingState_toString(M_VideoTracker::TrackingState::Type val) -> std::string\n\n"
        "Parameters\n----------\nval: enum M_VideoTracker::TrackingState::Type\n\n")
    assert raw.M_VideoTracker_LotMode_fromString.__doc__.startswith(
        "\nM_VideoTracker_LotMode_fromString(std::string const & val) -> M_VideoTracker::LotMode::Type\n")


def test_lock_on_mode_sequence(vp):
    Seq = vp.M_VideoTracker_LotModeOptionalType
    assert list(Seq(3)) == [0, 0, 0] and list(Seq(2, 1)) == [1, 1] and len(Seq([])) == 0
    for bad in (([1],), ((0,),)):
        with pytest.raises(TypeError, match=f"^{OVERLOAD} 'new_M_VideoTracker_LotModeOptionalType'"):
            Seq(*bad)
    s = Seq(2)
    with pytest.raises(TypeError):
        s[0:2] = [0, 1]
    s[0:1] = []
    assert list(s) == [0] and s.pop() == 0
    with pytest.raises(IndexError, match="^pop from empty container$"):
        s.pop()


def test_record_fields(vp, raw):
    stat = vp.M_VideoTracker_VtProcessingStatType()
    stat.ProcessingTimeSec = 2
    stat.FrameDrops = 4294967295
    assert type(stat.ProcessingTimeSec) is float and stat.FrameDrops == 4294967295
    for bad, exc in ((-1, OverflowError), (4294967296, OverflowError), (1.5, TypeError)):
        with pytest.raises(exc) as info:
            raw.M_VideoTracker_VtProcessingStatType_FrameDrops_set(stat, bad)
        assert str(info.value) == ("in method 'M_VideoTracker_VtProcessingStatType_FrameDrops_set', argument 2 of "
                                   "type 'uint32_t'")
    status = vp.M_VideoTracker_AtrStatusType()
    with pytest.raises(TypeError) as info:
        raw.M_VideoTracker_AtrStatusType_AtrActive_set(status, 1)
    assert str(info.value) == "in method 'M_VideoTracker_AtrStatusType_AtrActive_set', argument 2 of type 'bool'"
    with pytest.raises(TypeError) as info:
        raw.M_VideoTracker_AtrStatusType_IsAtrTeachInActive_set(status, [True])
    assert str(info.value) == ("in method 'M_VideoTracker_AtrStatusType_IsAtrTeachInActive_set', argument 2 of type "
                               "'M_Common::BooleanOptionalType *'")
    with pytest.raises(TypeError, match=f"^{OVERLOAD} 'new_M_VideoTracker_LotStatusType'"):
        vp.M_VideoTracker_LotStatusType(None, vp.M_Common_PixelRectSizeOptionalType(), [])
    with pytest.raises(ValueError) as info:
        vp.M_VideoTracker_LotStatusType(vp.M_Common_ImageRegionType(), None, [])
    assert str(info.value) == (NULL + "in method 'new_M_VideoTracker_LotStatusType', argument 2 of type "
                               "'M_Common::PixelRectSizeOptionalType const &'")
    los = vp.M_VideoTracker_LosCtrlStatusType("x", 1)
    with pytest.raises(TypeError) as info:
        vp.M_VideoTracker_LosCtrlStatusType("x", 1, 2)
    assert str(info.value) == (
        "new_M_VideoTracker_LosCtrlStatusType expected at most 2 arguments, got 3\nAdditional information:\n"
        f"{OVERLOAD} 'new_M_VideoTracker_LosCtrlStatusType'.\n  Possible C/C++ prototypes are:\n"
        "    M_VideoTracker::LosCtrlStatusType::LosCtrlStatusType()\n"
        "    M_VideoTracker::LosCtrlStatusType::LosCtrlStatusType(std::string const &,M_Common::GeneralStatus::Type)\n")
    los.AutoLeadOnState = 5
    assert los.AutoLeadOnState == 5


@pytest.mark.parametrize("cls,field,value", [
    ("VtObjectType", "IsSelected", True), ("CameraOrientationType", "Angle", 1.0),
    ("VtProcessingStatType", "FrameDrops", 1), ("AtrSettingsType", "IsCmdAtrTeachInSupported", True),
])
def test_none_as_the_record(raw, cls, field, value):
    with pytest.raises(ValueError) as info:
        getattr(raw, f"M_VideoTracker_{cls}_{field}_set")(None, value)
    assert str(info.value) == (f"{NULL}in method 'M_VideoTracker_{cls}_{field}_set', argument 1 of type "
                               f"'M_VideoTracker::{cls} *'")
    assert getattr(raw, f"delete_M_VideoTracker_{cls}")(None) is None
