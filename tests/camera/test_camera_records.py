"""M_Camera enumerations, records and sequences: what is particular to them.

The record pattern and the sequence protocol are checked on every record by
tests/common; here the camera's own names, texts and argument rules."""
import pytest

import camera_peer as peer
from helpers import enum_conversions

OVERLOAD = "Wrong number or type of arguments for overloaded function"


def camera_entries(raw):
    return [n for n in raw.__dict__
            if n.startswith(("M_Camera_", "new_M_Camera_", "delete_M_Camera_", "disown_M_Camera_"))]


def test_flat_function_table(raw):
    names = camera_entries(raw)
    assert len(names) == 473 and len(set(names)) == 473
    # Declaration order: enumerations around the hot-colour record, the other
    # records, the sequence classes, then the interfaces and endpoints.
    assert names[:4] == ["M_Camera_ScaleDirection_toString", "M_Camera_ScaleDirection_fromString",
                         "M_Camera_PolarityHotColor_toString", "M_Camera_PolarityHotColor_fromString"]
    assert all("SupportedPolarityHotColorType" in n for n in names[4:18])
    assert names[18:20] == ["M_Camera_AutoFocusKind_toString", "M_Camera_AutoFocusKind_fromString"]
    firsts = [names.index(n) for n in (
        "M_Camera_ZoomStateType_Level_set", "M_Camera_RenderSettingsType_renderWidth_set",
        "M_Camera_CameraSettingsType_ZoomStateList_set", "M_Camera_CameraStatusType_OperationStatus_set",
        "M_Camera_SafetyCodeType_StartBuffer_set", "M_Camera_PolarityHotColorOptionalType_iterator",
        "M_Camera_ZoomStateListType_iterator", "M_Camera_RenderSettingsOptionalType_iterator",
        "M_Camera_SafetyCodeListType_iterator", "delete_M_Camera_IService", "delete_M_Camera_IClient",
        "new_M_Camera_Service", "new_M_Camera_Client")]
    assert firsts == sorted(firsts)
    assert names[names.index("M_Camera_SafetyCodeListType_swiginit") + 1] == "delete_M_Camera_IService"
    service = names[names.index("delete_M_Camera_IService"):names.index("delete_M_Camera_IClient")]
    assert len(service) == 45 and service[1] == "M_Camera_IService_ConfigOperationMode" and \
        service[40:] == ["M_Camera_IService_CmdFreezeImage", "new_M_Camera_IService", "disown_M_Camera_IService",
                         "M_Camera_IService_swigregister", "M_Camera_IService_swiginit"]
    assert names[-15:] == [f"M_Camera_Client_{n}" if not n.endswith("_Client") else n for n in (
        "new_M_Camera_Client", "delete_M_Camera_Client", "actorInfo", "isValid", "invalidate", "getSession",
        "getMonitorSession", "setName", "send", "waitUntilConnected", "createWriteOnly", "create",
        "createMonitor", "swigregister", "swiginit")]


ENUMS = {
    "AutoFocusKind": ["Stop", "Start", "Hold", "Infinity"],
    "PolarityHotColor": ["White", "Black", "Red"],
    "ScaleDirection": ["Increase", "Decrease"],
}


@pytest.mark.parametrize("enum", ENUMS)
def test_enumeration_conversions(vp, raw, enum):
    names = ENUMS[enum]
    to, frm = enum_conversions(raw, f"M_Camera_{enum}", names)
    assert to(True) == names[1]
    for bad in (len(names), -1):
        with pytest.raises(RuntimeError, match=r"^no such enum for the provided string$"):
            to(bad)
    arg = f"in method 'M_Camera_{enum}_toString', argument 1 of type 'M_Camera::{enum}::Type'"
    for bad, exc in ((2**31, OverflowError), (1.0, TypeError)):
        with pytest.raises(exc) as info:
            to(bad)
        assert str(info.value) == arg
    for bad in (names[-1].lower(), " " + names[-1], names[-1] + " ", ""):
        with pytest.raises(RuntimeError) as info:
            frm(bad)
        assert str(info.value) == f"no valid M_Camera::{enum}::Type value for specified string"
    arg = f"in method 'M_Camera_{enum}_fromString', argument 1 of type 'std::string const &'"
    with pytest.raises(TypeError) as info:
        frm(names[0].encode())
    assert str(info.value) == arg
    with pytest.raises(ValueError) as info:
        frm(None)
    assert str(info.value) == "invalid null reference " + arg
    assert to.__doc__ == (f"\nM_Camera_{enum}_toString(M_Camera::{enum}::Type val) -> std::string\n\n"
                          f"Parameters\n----------\nval: enum M_Camera::{enum}::Type\n\n")
    assert not set(names) & set(dir(vp))


def test_hot_colour_sequence(vp, raw):
    Seq = vp.M_Camera_PolarityHotColorOptionalType
    s = Seq()
    s.append(7)                      # not compared with the enumeration
    s.append(True)
    assert (s.front(), list(s), type(s[1])) == (7, [7, 1], int)
    elem = "'std::vector< enum M_Camera::PolarityHotColor::Type >::value_type const &'"
    with pytest.raises(OverflowError) as info:
        s.append(2**31)
    assert str(info.value) == f"in method 'M_Camera_PolarityHotColorOptionalType_append', argument 2 of type {elem}"
    with pytest.raises(TypeError, match=f"^{OVERLOAD} 'M_Camera_PolarityHotColorOptionalType___setitem__'"):
        s[0] = 2**31
    assert (list(Seq(3)), list(Seq(2, 5)), len(Seq([])), list(Seq(s))) == ([0, 0, 0], [5, 5], 0, [7, 1])
    # A plain iterable converts only when it is empty.
    for bad in ([1], (0, 2)):
        with pytest.raises(TypeError, match=f"^{OVERLOAD} 'new_M_Camera_PolarityHotColorOptionalType'"):
            Seq(bad)
    with pytest.raises(ValueError) as info:
        raw.new_M_Camera_PolarityHotColorOptionalType(None)
    assert str(info.value) == ("invalid null reference in method 'new_M_Camera_PolarityHotColorOptionalType', "
                               "argument 1 of type 'std::vector< M_Camera::PolarityHotColor::Type > const &'")
    with pytest.raises(ValueError) as info:
        s.swap(None)
    assert str(info.value) == ("invalid null reference in method 'M_Camera_PolarityHotColorOptionalType_swap', "
                               "argument 2 of type 'std::vector< M_Camera::PolarityHotColor::Type > &'")
    with pytest.raises(TypeError) as info:
        s[0:1] = vp.M_Common_GeneralStatusOptionalType()
    assert str(info.value).startswith(f"{OVERLOAD} 'M_Camera_PolarityHotColorOptionalType___setitem__'.\n"
                                      "  Possible C/C++ prototypes are:\n    std::vector< "
                                      "M_Camera::PolarityHotColor::Type >::__setitem__(SWIGPY_SLICEOBJECT *,"
                                      "std::vector< M_Camera::PolarityHotColor::Type,std::allocator< "
                                      "M_Camera::PolarityHotColor::Type > > const &)\n")


def zoom(level=50):
    return vp_.M_Camera_ZoomStateType(level, peer.fov())


vp_ = peer.vp

SETTINGS_TEXT = (
    "[ZoomStateList: [], FocusStepSize: 0.5, BrightnessStepSize: 10, ContrastStepSize: 12.3457, GainStepSize: 1, "
    "AlphaBlendingStepSize: 0.25, AvailableApertures: [1.4, 2.8], IsAutoFocusSupported: 1, IsFocusSupported: 1, "
    "IsFocusEngineSupported: 0, IsDigitalZoomSupported: 0, IsZoomSupported: 1, IsZoomEngineSupported: 0, "
    "IsAutoBrightnessSupported: 0, IsBrightnessSupported: 1, IsAutoContrastSupported: 0, IsContrastSupported: 1, "
    "IsPolaritySupported: 1, SupportedHotColors: [IsWhiteSupported: 1, IsBlackSupported: 1, IsRedSupported: 0], "
    "IsEconomyModeSupported: 0, IsCoolerSupported: 0, IsAutoGainSupported: 0, IsGainSupported: 1, "
    "IsExposureSupported: 0, IsAutoExposureSupported: 0, IsSetApertureSupported: 0, "
    "IsExternalTriggerModeSupported: 0, IsGrabbingSupported: 0, IsRegionOfInterestSupported: 0, "
    "IsCalibrateNucSupported: 1, IsAbortCalibrateNucSupported: 0, IsFalseColorSupported: 1, "
    "SupportedFalseColorAlgorithms: [alpha, beta], IsOperationModeSupported: 1, IsAlphaBlendingSupported: 0, "
    "IsInfraredDynamicModeSupported: 0, IsFreezeImageSupported: 1, IsHdrSupported: 0, SupportedCameraPresets: [day], "
    "RenderSettings: [], Position: [], Rotation: [], AdditionalInfo: []]")

STATUS_TEXT = (
    "[OperationStatus: [Mode: [], ModeTransitionInfo: [], PermittedModeTransitionList: [], SubmodeList: [], "
    "Faults: []], IsAutoFocusEnabled: [], IsAutoFocusChangeInProgress: 0, FocusLevel: [], "
    "IsFocusLevelChangeInProgress: 0, IsFocusEngineRunning: [], IsFocusEngineChangeInProgress: 0, ZoomState: "
    "[Level: 0, Fov: [Offset: [Azimuth: 0, Elevation: 0], Size: [Width: 0, Height: 0]]], IsDigitalZoomEnabled: [], "
    "IsDigitalZoomChangeInProgress: 0, IsZoomLevelChangeInProgress: 0, PredefinedZoomFov: [], "
    "IsPredefinedZoomFovChangeInProgress: 0, IsZoomFovRegionChangeInProgress: 0, IsZoomEngineRunning: [], "
    "IsZoomEngineChangeInProgress: 0, IsAutoBrightnessEnabled: [], BrightnessLevel: [], IsAutoContrastEnabled: [], "
    "ContrastLevel: [], PolarityHotIs: [], IsEconomyModeEnabled: [], IsCoolerEnabled: [], Temperature: [], "
    "IsCommunicationActive: 0, IsAutoGainEnabled: [], GainLevel: [], IsAutoExposureEnabled: [], "
    "ShutterSpeedPerSec: [], Aperture: [], IsExternalTriggerModeEnabled: [], IsGrabbingRunning: [], "
    "RegionOfInterest: [], CoolerOperatingHoursCountTotal: [], ElectronicOperatingHoursCountTotal: [], "
    "SensorResolution: [], IsFalseColorEnabled: [], IsInfraredDynamicModeEnabled: [], HdrMode: 0, "
    "FalseColorAlgorithmName: , Preset: ]")


def settings_args(v, **kw):
    """The 43 arguments of the settings example, by field name."""
    set_flags = {"IsAutoFocusSupported", "IsFocusSupported", "IsZoomSupported", "IsBrightnessSupported",
                 "IsContrastSupported", "IsPolaritySupported", "IsGainSupported", "IsCalibrateNucSupported",
                 "IsFalseColorSupported", "IsOperationModeSupported", "IsFreezeImageSupported"}
    values = dict(ZoomStateList=v.M_Camera_ZoomStateListType(), FocusStepSize=0.5, BrightnessStepSize=10,
                  ContrastStepSize=12.345678, GainStepSize=1, AlphaBlendingStepSize=0.25,
                  AvailableApertures=[1.4, 2.8],
                  SupportedHotColors=v.M_Camera_SupportedPolarityHotColorType(True, True, False),
                  SupportedFalseColorAlgorithms=("alpha", "beta"), SupportedCameraPresets=["day"],
                  RenderSettings=v.M_Camera_RenderSettingsOptionalType(), Position=[], Rotation=[],
                  AdditionalInfo=[])
    doc = v._vantrelpython.new_M_Camera_CameraSettingsType.__doc__.split("----------\n")[1]
    fields = [line.split(": ")[0] for line in doc.splitlines() if line]
    values.update(kw)
    return [values[f] if f in values else f in set_flags for f in fields]


def status_args(v, **kw):
    doc = v._vantrelpython.new_M_Camera_CameraStatusType.__doc__.split("----------\n")[1]
    fields = [line.split(": ") for line in doc.splitlines() if line]
    default = v.M_Camera_CameraStatusType()
    values = {f: (False if t == "bool" else getattr(default, f)) for f, t in fields}
    values.update(kw)
    return [values[f] for f, _ in fields]


@pytest.mark.parametrize("make, text", [
    (lambda v: zoom(), "[Level: 50, Fov: [Offset: [Azimuth: -1.5, Elevation: 0.25], Size: [Width: 30, Height: 22.5]]]"),
    (lambda v: zoom(1234567), "[Level: 1.23457e+06, Fov: "),
    (lambda v: zoom(1 / 3), "[Level: 0.333333, Fov: "),
    (lambda v: v.M_Camera_RenderSettingsType(1920, 1080, 0, -5),
     "[renderWidth: 1920, renderHeight: 1080, renderPosX: 0, renderPosY: -5]"),
    (lambda v: v.M_Camera_SupportedPolarityHotColorType(True, False, True),
     "[IsWhiteSupported: 1, IsBlackSupported: 0, IsRedSupported: 1]"),
    (lambda v: v.M_Camera_CameraSettingsType(*settings_args(v)), SETTINGS_TEXT),
    (lambda v: v.M_Camera_CameraSettingsType(*settings_args(
        v, ZoomStateList=v.M_Camera_ZoomStateListType([zoom()]), SupportedCameraPresets="abc",
        RenderSettings=v.M_Camera_RenderSettingsOptionalType([v.M_Camera_RenderSettingsType(1, 2, 3, 4)]))),
     "[ZoomStateList: [[Level: 50, Fov: [Offset: [Azimuth: -1.5, Elevation: 0.25], Size: [Width: 30, Height: 22.5]]]]"
     ", FocusStepSize: 0.5, "),
    (lambda v: v.M_Camera_CameraStatusType(), STATUS_TEXT),
    (lambda v: v.M_Camera_CameraStatusType(*status_args(
        v, FocusLevel=[12.3456789], PolarityHotIs=peer.seq(v.M_Camera_PolarityHotColorOptionalType, [0, 2]),
        IsAutoFocusEnabled=peer.seq(v.M_Common_GeneralStatusOptionalType, [1]), HdrMode=-1,
        CoolerOperatingHoursCountTotal=[2**64 - 1], PredefinedZoomFov=[65535],
        SensorResolution=[v.M_Common_PixelRectSizeType(1280, 1024)], Preset="night \u00e9")),
     "IsAutoFocusEnabled: [Type::Enabled], |FocusLevel: [12.3457], |PredefinedZoomFov: [65535], "
     "|PolarityHotIs: [Type::White, Type::Red], |CoolerOperatingHoursCountTotal: [18446744073709551615], |"
     "SensorResolution: [[Width: 1280, Height: 1024]], |HdrMode: -1, |Preset: night \u00e9]"),
    (lambda v: v.M_Camera_SafetyCodeType([7], [65], [1000], [65535], [], [peer.region()]),
     "[StartBuffer: [7], SourceId: [A], TimeStamp: [1000], Checksum: [65535], DisplayMask: [], "
     "RegionOfInterest: [[Offset: [X: -3, Y: 4], Size: [Width: 640, Height: 480]]]]"),
    (lambda v: v.M_Camera_SafetyCodeType(), "[StartBuffer: [], SourceId: [], TimeStamp: [], Checksum: [], "
                                            "DisplayMask: [], RegionOfInterest: []]"),
    # Bytes print as their raw characters; non-UTF-8 ones come back as surrogates.
    (lambda v: v.M_Camera_SafetyCodeType([1, 2], bytes([0, 200]), [], [], b"AB", []),
     "[StartBuffer: [1, 2], SourceId: [\0, \udcc8], TimeStamp: [], Checksum: [], DisplayMask: [A, B], "
     "RegionOfInterest: []]"),
], ids=["zoom", "zoom-exponent", "zoom-digits", "render", "hot-colours", "settings", "settings-nested", "status",
        "status-values", "safety", "safety-empty", "safety-bytes"])
def test_text_forms(vp, make, text):
    got = repr(make(vp))
    if "|" in text:                  # pieces, in order
        pos = 0
        for piece in text.split("|"):
            pos = got.index(piece, pos) + len(piece)
    elif text.endswith("]"):
        assert got == text
    else:
        assert got.startswith(text)


@pytest.mark.parametrize("field, values", [
    ("PolarityHotIs", [1, 3]), ("IsGrabbingRunning", [3]), ("IsAutoFocusEnabled", [-1])])
def test_status_text_refuses_values_outside_their_enumeration(vp, fatal_lines, field, values):
    status = vp.M_Camera_CameraStatusType()
    for x in values:
        getattr(status, field).append(x)
    fatal_lines()
    with pytest.raises(RuntimeError, match=r"^no such enum$"):
        repr(status)
    assert len(fatal_lines()) == 1
    assert list(getattr(status.clone(), field)) == values


def test_settings_text_refuses_a_property_outside_its_enumeration(vp, fatal_lines):
    settings = vp.M_Camera_CameraSettingsType()
    settings.AdditionalInfo.append(vp.M_Common_PropertyType("a", "", [], [], 4))
    fatal_lines()
    with pytest.raises(RuntimeError, match=r"^no such enum$"):
        repr(settings)
    assert len(fatal_lines()) == 1


def new(v, cls, args):
    return getattr(v._vantrelpython, "new_" + cls)(*args)


# Constructor arguments: what passes the overload test, and the texts after it.
@pytest.mark.parametrize("cls, make, result", [
    ("M_Camera_ZoomStateType", lambda v: (50, None), OVERLOAD),
    ("M_Camera_ZoomStateType", lambda v: ("50", peer.fov()), OVERLOAD),
    ("M_Camera_ZoomStateType", lambda v: (True, peer.fov()), lambda r: r.Level == 1.0),
    ("M_Camera_RenderSettingsType", lambda v: (-2**31, 2**31 - 1, 0, True),
     lambda r: (r.renderWidth, r.renderHeight, r.renderPosY) == (-2**31, 2**31 - 1, 1)),
    ("M_Camera_RenderSettingsType", lambda v: (0, 0, 0, 2**31), OVERLOAD),
    ("M_Camera_RenderSettingsType", lambda v: (0, 0, 0, 1.0), OVERLOAD),
    ("M_Camera_SupportedPolarityHotColorType", lambda v: (1, 0, 1), OVERLOAD),
    ("M_Camera_CameraSettingsType", lambda v: settings_args(v, ZoomStateList=[zoom()]), OVERLOAD),
    ("M_Camera_CameraSettingsType", lambda v: settings_args(v, ZoomStateList=None), OVERLOAD),
    ("M_Camera_CameraSettingsType", lambda v: settings_args(v, RenderSettings=[]), OVERLOAD),
    ("M_Camera_CameraSettingsType", lambda v: settings_args(v, SupportedHotColors=None), OVERLOAD),
    ("M_Camera_CameraSettingsType", lambda v: settings_args(v, IsHdrSupported=1), OVERLOAD),
    ("M_Camera_CameraSettingsType", lambda v: settings_args(v, FocusStepSize=True, SupportedCameraPresets="abc"),
     lambda r: r.FocusStepSize == 1.0 and list(r.SupportedCameraPresets) == ["a", "b", "c"]),
    ("M_Camera_CameraSettingsType", lambda v: settings_args(
        v, Position=[vp_.M_Common_PositionType()], Rotation=(vp_.M_Common_EulerAttitudeType(),),
        AdditionalInfo=iter([vp_.M_Common_PropertyType()])),
     lambda r: (len(r.Position), len(r.Rotation), len(r.AdditionalInfo)) == (1, 1, 1)),
    ("M_Camera_CameraSettingsType", lambda v: settings_args(v, AvailableApertures=None),
     (ValueError, "invalid null reference in method 'new_M_Camera_CameraSettingsType', "
                  "argument 7 of type 'M_Common::ProportionalListType const &'")),
    ("M_Camera_CameraSettingsType", lambda v: settings_args(v, SupportedFalseColorAlgorithms=None),
     (ValueError, "invalid null reference in method 'new_M_Camera_CameraSettingsType', "
                  "argument 33 of type 'M_Common::StringListType const &'")),
    ("M_Camera_CameraSettingsType", lambda v: settings_args(v, Position=[None]),
     (TypeError, "in method 'new_M_Camera_CameraSettingsType', argument 41 of type "
                 "'M_Common::PositionOptionalType const &'")),
    ("M_Camera_CameraStatusType", lambda v: status_args(
        v, FocusLevel=[1, 2.5], RegionOfInterest=[peer.region()], SensorResolution=[], IsAutoFocusEnabled=[],
        PolarityHotIs=v.M_Camera_PolarityHotColorOptionalType(2, 1)),
     lambda r: list(r.FocusLevel) == [1, 2.5] and len(r.RegionOfInterest) == 1 and list(r.PolarityHotIs) == [1, 1]),
    ("M_Camera_CameraStatusType", lambda v: status_args(v, IsAutoFocusEnabled=[1]), OVERLOAD),
    ("M_Camera_CameraStatusType", lambda v: status_args(v, PolarityHotIs=[]), OVERLOAD),
    ("M_Camera_CameraStatusType", lambda v: status_args(v, PolarityHotIs=None), OVERLOAD),
    ("M_Camera_CameraStatusType", lambda v: status_args(v, OperationStatus=None), OVERLOAD),
    ("M_Camera_CameraStatusType", lambda v: status_args(v, ZoomState=None), OVERLOAD),
    ("M_Camera_CameraStatusType", lambda v: status_args(v, HdrMode=2**31), OVERLOAD),
    ("M_Camera_CameraStatusType", lambda v: status_args(v, IsCommunicationActive=1), OVERLOAD),
    ("M_Camera_CameraStatusType", lambda v: status_args(v, ShutterSpeedPerSec=[65536]), OVERLOAD),
    ("M_Camera_CameraStatusType", lambda v: status_args(v, HdrMode=-2**31, Preset="p"),
     lambda r: (r.HdrMode, r.Preset) == (-2**31, "p")),
    ("M_Camera_CameraStatusType", lambda v: status_args(v, IsAutoFocusEnabled=None),
     (ValueError, "invalid null reference in method 'new_M_Camera_CameraStatusType', "
                  "argument 2 of type 'M_Common::GeneralStatusOptionalType const &'")),
    ("M_Camera_CameraStatusType", lambda v: status_args(v, FocusLevel=None),
     (ValueError, "invalid null reference in method 'new_M_Camera_CameraStatusType', "
                  "argument 4 of type 'M_Common::PercentOptionalType const &'")),
    ("M_Camera_CameraStatusType", lambda v: status_args(v, Preset=None),
     (ValueError, "invalid null reference in method 'new_M_Camera_CameraStatusType', "
                  "argument 41 of type 'std::string const &'")),
    ("M_Camera_SafetyCodeType", lambda v: ([], b"AB", [], [], [], []), lambda r: list(r.SourceId) == [65, 66]),
    ("M_Camera_SafetyCodeType", lambda v: ([], "AB", [], [], [], []), OVERLOAD),
    ("M_Camera_SafetyCodeType", lambda v: ([], [256], [], [], [], []), OVERLOAD),
    ("M_Camera_SafetyCodeType", lambda v: ([], [], [], [65536], [], []), OVERLOAD),
    ("M_Camera_SafetyCodeType", lambda v: ([], v.std_vector_uint16_t(), [], [], [], []), OVERLOAD),
    ("M_Camera_SafetyCodeType", lambda v: ([], [], [], None, [], []),
     (ValueError, "invalid null reference in method 'new_M_Camera_SafetyCodeType', "
                  "argument 4 of type 'M_Common::UShortOptionalType const &'")),
    ("M_Camera_SafetyCodeType", lambda v: ([], [], [], [], [], [None]),
     (TypeError, "in method 'new_M_Camera_SafetyCodeType', argument 6 of type "
                 "'M_Common::PixelRegionOptionalType const &'")),
])
def test_constructor_arguments(vp, cls, make, result):
    args = make(vp)
    if result is OVERLOAD:
        with pytest.raises(TypeError, match=f"^{OVERLOAD} 'new_{cls}'"):
            new(vp, cls, args)
    elif isinstance(result, tuple):
        with pytest.raises(result[0]) as info:
            new(vp, cls, args)
        assert str(info.value) == result[1]
    else:
        assert result(getattr(vp, cls)(*args))


PROTOTYPES = {
    "M_Camera_ZoomStateType": "M_Camera::ZoomStateType::ZoomStateType(M_Common::PercentType,"
                              "M_Common::DegreeRegionType const &)",
    "M_Camera_RenderSettingsType": "M_Camera::RenderSettingsType::RenderSettingsType(int32_t,int32_t,int32_t,int32_t)",
    "M_Camera_SupportedPolarityHotColorType": "M_Camera::SupportedPolarityHotColorType::"
                                              "SupportedPolarityHotColorType(bool,bool,bool)",
    "M_Camera_CameraSettingsType": "M_Camera::CameraSettingsType::CameraSettingsType(M_Camera::ZoomStateListType "
    "const &,M_Common::PercentType,M_Common::PercentType,M_Common::PercentType,M_Common::PercentType,"
    "M_Common::PercentType,M_Common::ProportionalListType const &,bool,bool,bool,bool,bool,bool,bool,bool,bool,bool,"
    "bool,M_Camera::SupportedPolarityHotColorType const &,bool,bool,bool,bool,bool,bool,bool,bool,bool,bool,bool,"
    "bool,bool,M_Common::StringListType const &,bool,bool,bool,bool,bool,M_Common::StringListType const &,"
    "M_Camera::RenderSettingsOptionalType const &,M_Common::PositionOptionalType const &,"
    "M_Common::EulerAttitudeOptionalType const &,M_Common::PropertyListType const &)",
    "M_Camera_CameraStatusType": "M_Camera::CameraStatusType::CameraStatusType(M_Common::OperationStatusType const &,"
    "M_Common::GeneralStatusOptionalType const &,bool,M_Common::PercentOptionalType const &,bool,"
    "M_Common::GeneralStatusOptionalType const &,bool,M_Camera::ZoomStateType const &,"
    "M_Common::GeneralStatusOptionalType const &,bool,bool,M_Common::UShortOptionalType const &,bool,bool,"
    "M_Common::GeneralStatusOptionalType const &,bool,M_Common::GeneralStatusOptionalType const &,"
    "M_Common::PercentOptionalType const &,M_Common::GeneralStatusOptionalType const &,"
    "M_Common::PercentOptionalType const &,M_Camera::PolarityHotColorOptionalType const &,"
    "M_Common::GeneralStatusOptionalType const &,M_Common::GeneralStatusOptionalType const &,"
    "M_Common::TemperatureKelvinsOptionalType const &,bool,M_Common::GeneralStatusOptionalType const &,"
    "M_Common::PercentOptionalType const &,M_Common::GeneralStatusOptionalType const &,"
    "M_Common::UShortOptionalType const &,M_Common::ProportionalOptionalType const &,"
    "M_Common::GeneralStatusOptionalType const &,M_Common::GeneralStatusOptionalType const &,"
    "M_Common::PixelRegionOptionalType const &,M_Common::ULongLongOptionalType const &,"
    "M_Common::ULongLongOptionalType const &,M_Common::PixelRectSizeOptionalType const &,"
    "M_Common::GeneralStatusOptionalType const &,M_Common::GeneralStatusOptionalType const &,int32_t,"
    "std::string const &,std::string const &)",
    "M_Camera_SafetyCodeType": "M_Camera::SafetyCodeType::SafetyCodeType(M_Common::UShortOptionalType const &,"
    "M_Common::ByteOptionalType const &,M_Common::UShortOptionalType const &,M_Common::UShortOptionalType const &,"
    "M_Common::ByteOptionalType const &,M_Common::PixelRegionOptionalType const &)",
}


@pytest.mark.parametrize("cls", PROTOTYPES)
def test_constructor_overload_texts(raw, cls):
    name = cls[len("M_Camera_"):]
    text = (f"{OVERLOAD} 'new_{cls}'.\n  Possible C/C++ prototypes are:\n"
            f"    M_Camera::{name}::{name}()\n    {PROTOTYPES[cls]}\n")
    with pytest.raises(TypeError) as info:
        getattr(raw, "new_" + cls)(1)
    assert str(info.value) == text
    n = PROTOTYPES[cls].count(",") + 1
    with pytest.raises(TypeError) as info:
        getattr(raw, "new_" + cls)(*range(n + 1))
    assert str(info.value) == f"new_{cls} expected at most {n} arguments, got {n + 1}\nAdditional information:\n" + text


@pytest.mark.parametrize("call, exc, text", [
    (lambda v, r: r.M_Camera_ZoomStateType_Level_set(v.M_Camera_ZoomStateType(), 10**400), TypeError,
     "in method 'M_Camera_ZoomStateType_Level_set', argument 2 of type 'M_Common::PercentType'"),
    (lambda v, r: r.M_Camera_ZoomStateType_Fov_set(v.M_Camera_ZoomStateType(), peer.region()), TypeError,
     "in method 'M_Camera_ZoomStateType_Fov_set', argument 2 of type 'M_Common::DegreeRegionType *'"),
    (lambda v, r: r.M_Camera_RenderSettingsType_renderPosY_set(v.M_Camera_RenderSettingsType(), -2**31 - 1),
     OverflowError, "in method 'M_Camera_RenderSettingsType_renderPosY_set', argument 2 of type 'int32_t'"),
    (lambda v, r: r.M_Camera_RenderSettingsType_renderHeight_set(v.M_Camera_RenderSettingsType()), TypeError,
     "M_Camera_RenderSettingsType_renderHeight_set expected 2 arguments, got 1"),
    (lambda v, r: r.M_Camera_SupportedPolarityHotColorType_IsBlackSupported_set(
        v.M_Camera_SupportedPolarityHotColorType(), 1), TypeError,
     "in method 'M_Camera_SupportedPolarityHotColorType_IsBlackSupported_set', argument 2 of type 'bool'"),
    (lambda v, r: r.M_Camera_CameraSettingsType_AvailableApertures_set(v.M_Camera_CameraSettingsType(), [1.0]),
     TypeError, "in method 'M_Camera_CameraSettingsType_AvailableApertures_set', argument 2 of type "
                "'M_Common::ProportionalListType *'"),
    (lambda v, r: r.M_Camera_CameraSettingsType_ZoomStateList_set(v.M_Camera_CameraSettingsType(), None),
     ValueError, "invalid null reference in method 'M_Camera_CameraSettingsType_ZoomStateList_set', "
                 "argument 2 of type 'M_Camera::ZoomStateListType *'"),
    (lambda v, r: r.M_Camera_CameraStatusType_IsAutoFocusEnabled_set(v.M_Camera_CameraStatusType(), []),
     TypeError, "in method 'M_Camera_CameraStatusType_IsAutoFocusEnabled_set', argument 2 of type "
                "'M_Common::GeneralStatusOptionalType *'"),
    (lambda v, r: r.M_Camera_CameraStatusType_ZoomState_set(v.M_Camera_CameraStatusType(), peer.fov()),
     TypeError, "in method 'M_Camera_CameraStatusType_ZoomState_set', argument 2 of type 'M_Camera::ZoomStateType *'"),
    (lambda v, r: r.M_Camera_CameraStatusType_HdrMode_set(v.M_Camera_CameraStatusType(), 2**31), OverflowError,
     "in method 'M_Camera_CameraStatusType_HdrMode_set', argument 2 of type 'int32_t'"),
    (lambda v, r: r.M_Camera_CameraStatusType_Preset_set(v.M_Camera_CameraStatusType(), None), ValueError,
     "invalid null reference in method 'M_Camera_CameraStatusType_Preset_set', argument 2 of type 'std::string const &'"),
    (lambda v, r: r.M_Camera_CameraStatusType_HdrMode_get(v.M_Camera_CameraSettingsType()), TypeError,
     "in method 'M_Camera_CameraStatusType_HdrMode_get', argument 1 of type 'M_Camera::CameraStatusType *'"),
    (lambda v, r: r.M_Camera_SafetyCodeType_SourceId_set(v.M_Camera_SafetyCodeType(), b"A"), TypeError,
     "in method 'M_Camera_SafetyCodeType_SourceId_set', argument 2 of type 'M_Common::ByteOptionalType *'"),
    (lambda v, r: r.M_Camera_SafetyCodeType_StartBuffer_set(v.M_Camera_SafetyCodeType(), v.std_vector_uint8_t()),
     TypeError, "in method 'M_Camera_SafetyCodeType_StartBuffer_set', argument 2 of type "
                "'M_Common::UShortOptionalType *'"),
    (lambda v, r: r.M_Camera_SafetyCodeListType_swap(v.M_Camera_SafetyCodeListType(), []), TypeError,
     "in method 'M_Camera_SafetyCodeListType_swap', argument 2 of type 'std::vector< M_Camera::SafetyCodeType > &'"),
    (lambda v, r: r.M_Camera_RenderSettingsOptionalType_append(v.M_Camera_RenderSettingsOptionalType(), None),
     ValueError, "invalid null reference in method 'M_Camera_RenderSettingsOptionalType_append', argument 2 of type "
                 "'std::vector< M_Camera::RenderSettingsType >::value_type const &'"),
    (lambda v, r: r.new_M_Camera_ZoomStateListType([zoom(), None]), TypeError,
     "in method 'new_M_Camera_ZoomStateListType', argument 1 of type 'std::vector< M_Camera::ZoomStateType > const &'"),
])
def test_field_and_element_errors(vp, raw, call, exc, text):
    with pytest.raises(exc) as info:
        call(vp, raw)
    assert str(info.value) == text


def test_views_and_copies_of_nested_fields(vp):
    status = vp.M_Camera_CameraStatusType()
    status.ZoomState.Fov.Offset.Azimuth = 12.5
    status.PolarityHotIs.append(2)
    levels = vp.std_vector_double([1.0])
    status.FocusLevel = levels
    levels.append(2.0)
    status.Temperature = levels
    assert (status.ZoomState.Fov.Offset.Azimuth, list(status.PolarityHotIs), list(status.FocusLevel),
            list(status.Temperature)) == (12.5, [2], [1.0], [1.0, 2.0])
    settings = vp.M_Camera_CameraSettingsType()
    settings.SupportedHotColors.IsRedSupported = True
    settings.ZoomStateList.append(zoom())
    settings.RenderSettings.append(vp.M_Camera_RenderSettingsType(1, 2, 3, 4))
    settings.RenderSettings[0].renderPosX = -9
    copy = settings.clone()
    settings.ZoomStateList[0].Level = 1
    assert (copy.SupportedHotColors.IsRedSupported, copy.ZoomStateList[0].Level, copy.RenderSettings[0].renderPosX,
            settings.ZoomStateList[0].Level) == (True, 50.0, -9, 1.0)
    codes = vp.M_Camera_SafetyCodeListType([vp.M_Camera_SafetyCodeType()] * 2)
    codes[0].Checksum.append(65535)
    assert [list(c.Checksum) for c in codes] == [[65535], []]
    for c in codes:
        c.Checksum.append(1)         # iteration gives copies
    assert [list(c.Checksum) for c in codes] == [[65535], []]
