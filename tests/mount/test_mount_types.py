"""What is particular to the M_Mount records, enumerations and sequences: names
and field orders, text forms, enumeration values that fail the text form,
nested views and the acceptance rules of constructor and operation arguments."""
import collections
import re

import pytest

from helpers import enum_conversions

ENUMS = {
    "StabState": ["Motor_Off", "Locked", "Unstab", "Stab", "Horizontal_Stab", "Vertical_Stab", "Selecting",
                  "Deselecting", "Deselected"],
    "ControlState": ["Controlled_By_Rate", "Controlled_By_Angle", "Target_Assignment", "Slaved_To_Leading_Device",
                     "Wide_Area_Scan", "Controlled_By_Video_Tracker", "Controlled_By_Video_Tracker_Coasting"],
    "MovementState": ["Position_Reached", "Position_Not_Reached"],
    "DriftCompensationKind": ["None", "Manual", "Auto", "Allowed", "Not_Allowed", "Cancelled"],
    "RelativeToCoordSystem": ["Zero_Position", "Current_Position", "Vehicle", "Geographic"],
    "TgtAssignmentSearchStateKind": ["No_Search", "Init", "Manual_Search", "Automatic_Search"],
    "SearchPatternKind": ["Azimuth_Continuous_Elevation_Step", "Elevation_Continuous_Azimuth_Step",
                          "Both_Continuous", "Both_Step"],
    "ModeCommand": ["Motor_Off", "Locked", "Select", "Deselect", "Unstab", "Stab", "Horizontal_Stab",
                    "Vertical_Stab", "Target_Assignment", "Slaved_To_Leading_Device", "Wide_Area_Scan"],
    "TgtAssignmentSearchCmdKind": ["Automatic_Search", "Manual_Search", "Reset_Search"],
}


def fields(raw, cls):
    doc = getattr(raw, "new_" + cls).__doc__
    return [line.split(": ", 1)[0] for line in doc.split("----------\n", 1)[1].splitlines() if line]


def no_such_enum(capfd, make_repr):
    capfd.readouterr()
    with pytest.raises(RuntimeError, match=r"^no such enum$"):
        make_repr()
    return [l for l in capfd.readouterr().err.splitlines() if "no such enum" in l]


# Python functions per class: a record has a setter and a getter per field and
# eight more; a sequence the 35 entries of the protocol; an enumeration two.
RECORD_FIELDS = {
    "ModeSupportedType": 9, "SearchActionSupportedType": 3, "RelativeToCoordSystemSupportedType": 3,
    "ModeAvailabilityType": 10, "AngularLimitType": 4, "StoredPositionType": 3, "MountPositionType": 6,
    "TgtAssignmentSearchPatternType": 10, "MountSettingsType": 32, "MountStatusType": 28,
    "MountAngleParamsType": 4, "ScaledRateType": 2,
}
SEQUENCES = ["StabStateOptionalType", "ControlStateOptionalType", "MovementStateOptionalType",
             "DriftCompensationKindOptionalType", "TgtAssignmentSearchPatternOptionalType",
             "StoredPositionListType", "ScaledRateOptionalType"]


def test_flat_function_table_of_the_module(raw):
    expected = {**{r: 2 * n + 8 for r, n in RECORD_FIELDS.items()}, **{s: 35 for s in SEQUENCES},
                **{e: 2 for e in ENUMS}, "IService": 22 + 5, "IClient": 6 + 5, "Service": 13, "Client": 15}
    got = collections.Counter()
    for name in raw.__dict__:
        m = re.match(r"(?:new_|delete_|disown_)?M_Mount_([A-Za-z]+?)(?:_|$)", name)
        if m:
            got[m.group(1)] += 1
    assert dict(got) == expected      # 653 functions in all


@pytest.mark.parametrize("enum", ENUMS)
def test_enumeration_names(raw, enum):
    names = ENUMS[enum]
    to, frm = enum_conversions(raw, f"M_Mount_{enum}", names)
    for bad in (-1, len(names)):
        with pytest.raises(RuntimeError, match=r"^no such enum for the provided string$"):
            to(bad)
    for bad in (names[-1].lower(), names[-1] + " ", "Type::" + names[-1], ""):
        with pytest.raises(RuntimeError) as info:
            frm(bad)
        assert str(info.value) == f"no valid M_Mount::{enum}::Type value for specified string"
    with pytest.raises(OverflowError) as info:
        to(2**31)
    assert str(info.value) == f"in method 'M_Mount_{enum}_toString', argument 1 of type 'M_Mount::{enum}::Type'"
    with pytest.raises(ValueError) as info:
        frm(None)
    assert str(info.value) == (f"invalid null reference in method 'M_Mount_{enum}_fromString', "
                               "argument 1 of type 'std::string const &'")


def test_names_and_orders_kept_as_declared(raw):
    assert fields(raw, "M_Mount_SearchActionSupportedType")[1] == "IsAutomatichSearchSupported"
    supported = fields(raw, "M_Mount_ModeSupportedType")
    assert supported.index("IsUnstabSupported") < supported.index("IsStabSupported")
    available = fields(raw, "M_Mount_ModeAvailabilityType")
    assert available.index("StateStabAvailability") < available.index("StateUnstabAvailability")
    status = fields(raw, "M_Mount_MountStatusType")
    assert (status[4], status[13]) == ("CtrlState", "PositionState")
    settings = fields(raw, "M_Mount_MountSettingsType")
    assert settings[22] == "IsSetOperationalModeRateAidSupported" and len(settings) == 32
    assert "IsNotifyRateRelativeSupported" not in settings


def test_text_forms(vp):
    pos, rate = vp.M_Common_SphericalPositionType, vp.M_Common_SphericalPositionRateType
    pattern = vp.M_Mount_TgtAssignmentSearchPatternType(pos(-10, 5, []), pos(10, -5, []), pos(0, 0, []),
                                                       1, 1, 3, 2, 2, rate(2, 1, []), 0.5)
    assert repr(pattern) == (
        "[TopLeft: [Azimuth: -10, Elevation: 5, Range: []], BottomRight: [Azimuth: 10, Elevation: -5, Range: []], "
        "StartPosition: [Azimuth: 0, Elevation: 0, Range: []], StartDirectionHorizontal: Type::Right, "
        "StartDirectionVertical: Type::Up, Pattern: Type::Both_Step, SearchReferenceHorizontal: Type::Vehicle, "
        "SearchReferenceVertical: Type::Vehicle, SearchSpeed: [AzimuthRate: 2, ElevationRate: 1, RangeRate: []], "
        "StepSize: 0.5]")
    assert repr(vp.M_Mount_StoredPositionType("Home", 12.5, -3)) == "[Id: Home, Azimuth: 12.5, Elevation: -3]"
    assert repr(vp.M_Mount_AngularLimitType([-170], [170], [12.3456789], [1e-7])) == (
        "[MinimumAzimuth: [-170], MaximumAzimuth: [170], MinimumElevation: [12.3457], MaximumElevation: [1e-07]]")
    assert repr(vp.M_Mount_RelativeToCoordSystemSupportedType(True, False, True)) == (
        "[IsCurrentPositionSupported: 1, IsVehicleSupported: 0, IsGeographicSupported: 1]")
    availability = vp.M_Mount_ModeAvailabilityType(*[2] * 10)
    assert repr(availability).count("Type::Reduced_Performance") == 10
    assert repr(vp.M_Mount_MountAngleParamsType(2, vp.M_Common_HorizontalDirectionOptionalType(1, 1), [], [2.5])) \
        == "[RelativeTo: Type::Vehicle, HorizontalDirection: [Type::Right], VerticalDirection: [], TimeToPosition: [2.5]]"
    assert repr(vp.M_Mount_ScaledRateType(1234567, 0.00001)) == \
        "[AzimuthScaledRate: 1.23457e+06, ElevationScaledRate: 1e-05]"

    status = vp.M_Mount_MountStatusType()
    status.StabState = vp.M_Mount_StabStateOptionalType(1, 3)
    status.StabState.append(1)
    status.PositionState.append(1)
    status.TgtAssignmentSearchState = 2
    status.MaximumAzimuthRate = vp.std_vector_double([0.1234567])
    status.NumberOfSearchCycles = vp.std_vector_uint16_t([65535])
    status.StoredPositionList = vp.M_Mount_StoredPositionListType(
        [vp.M_Mount_StoredPositionType("A", 10, 5), vp.M_Mount_StoredPositionType("B", 20.5, -3)])
    text = repr(status)
    for fragment in ("StabState: [Type::Stab, Type::Locked], CtrlState: [], MaximumAzimuthRate: [0.123457], ",
                  "PositionState: [Type::Position_Not_Reached], NumberOfSearchCycles: [65535], "
                  "TgtAssignmentSearchState: Type::Manual_Search, TgtAssignmentSearchPattern: [], ",
                  "StoredPositionList: [[Id: A, Azimuth: 10, Elevation: 5], [Id: B, Azimuth: 20.5, Elevation: -3]], "
                  "AvailableInputSources: [], AvailableTgtAssignmentInputSources: []]"):
        assert fragment in text

    settings = vp.M_Mount_MountSettingsType()
    settings.OperatingStartTime = vp.M_Common_TimeOptionalType([vp.M_Common_TimeType(5, 7)])
    settings.SupportedSearchActions.IsAutomatichSearchSupported = True
    text = repr(settings)
    assert text.startswith("[SupportedModes: [IsMotorOffSupported: 0, IsLockedSupported: 0, ")
    assert ", SupportedSearchActions: [IsManualSearchSupported: 0, IsAutomatichSearchSupported: 1, " in text
    assert ", OperatingStartTime: [[Seconds: 5, Nanoseconds: 7]], EquipmentPosition: [" in text
    assert text.endswith(", AdditionalInfo: []]")


def status_with(vp, **changes):
    s = vp.M_Mount_MountStatusType()
    for name, value in changes.items():
        if isinstance(value, tuple):
            getattr(s, name).append(value[0])
        else:
            setattr(s, name, value)
    return s


def with_fields(rec, **changes):
    for name, value in changes.items():
        setattr(rec, name, value)
    return rec


def pattern_with(vp, **changes):
    return with_fields(vp.M_Mount_TgtAssignmentSearchPatternType(), **changes)


@pytest.mark.parametrize("make", [
    lambda vp: status_with(vp, RateAidState=7),
    lambda vp: status_with(vp, HorizontalAimingState=-1),
    lambda vp: status_with(vp, TgtAssignmentSearchState=4),
    lambda vp: status_with(vp, StabState=(9,)),
    lambda vp: status_with(vp, CtrlState=(7,)),
    lambda vp: status_with(vp, DriftCompensationMode=(6,)),
    lambda vp: status_with(vp, PositionState=(-1,)),
    lambda vp: status_with(vp, TgtAssignmentSearchPattern=(pattern_with(vp, Pattern=4),)),
    lambda vp: pattern_with(vp, Pattern=7),
    lambda vp: pattern_with(vp, Pattern=3, StartDirectionHorizontal=-1),
    lambda vp: pattern_with(vp, SearchReferenceVertical=4),
    lambda vp: vp.M_Mount_ModeAvailabilityType(0, 1, 7, 3, 0, 1, 2, 3, 0, 1),
    lambda vp: vp.M_Mount_MountAngleParamsType(7, [], [], []),
    lambda vp: vp.M_Mount_MountAngleParamsType(0, [], vp.M_Common_VerticalDirectionOptionalType(1, 5), []),
], ids=["rate-aid", "aiming", "search-state", "stab", "ctrl", "drift", "position-state", "pattern-in-status",
        "pattern", "direction", "reference", "availability", "relative-to", "vertical"])
def test_value_outside_its_enumeration_fails_the_text_form(vp, capfd, make):
    rec = make(vp)
    assert len(no_such_enum(capfd, lambda: repr(rec))) == 1


def test_enumeration_fields_hold_any_32_bit_value(vp, raw):
    p = vp.M_Mount_TgtAssignmentSearchPatternType()
    p.Pattern = 7
    assert p.Pattern == 7
    with pytest.raises(OverflowError) as info:
        p.Pattern = 2**31
    assert str(info.value) == ("in method 'M_Mount_TgtAssignmentSearchPatternType_Pattern_set', "
                               "argument 2 of type 'M_Mount::SearchPatternKind::Type'")
    p.Pattern = 3
    a = vp.M_Mount_MountAngleParamsType()
    a.RelativeTo = 7
    a.RelativeTo = 3
    assert repr(a).startswith("[RelativeTo: Type::Geographic, ")


def test_enumeration_sequences_take_only_their_class_or_nothing(vp, raw):
    stab = vp.M_Mount_StabStateOptionalType([])
    stab.append(8)
    stab.append(-1)
    assert list(stab) == [8, -1]
    for cls in ("StabState", "ControlState", "MovementState", "DriftCompensationKind"):
        with pytest.raises(TypeError):
            getattr(vp, f"M_Mount_{cls}OptionalType")([0])
    with pytest.raises(OverflowError):
        stab.append(2**31)

    args = ["", "", "", vp.M_Mount_StabStateOptionalType(), vp.M_Mount_ControlStateOptionalType(), [1.5], [],
            vp.M_Mount_DriftCompensationKindOptionalType(), False, [], [], 1, True,
            vp.M_Mount_MovementStateOptionalType(), [3], 2, vp.M_Mount_TgtAssignmentSearchPatternOptionalType(),
            (5,), [], "stage", vp.M_Common_OperationFaultType(), vp.M_Mount_AngularLimitType(),
            vp.M_Mount_ModeAvailabilityType(), 0, False, vp.M_Mount_StoredPositionListType(), ["a", "b"], []]
    status = vp.M_Mount_MountStatusType(*args)
    assert (list(status.MaximumAzimuthRate), list(status.LeadingDeviceId), list(status.AvailableInputSources)) \
        == ([1.5], [5], ["a", "b"])
    prototypes = "Wrong number or type of arguments for overloaded function 'new_M_Mount_MountStatusType'."
    for i, bad in ((3, [0]), (21, None), (12, 1), (25, [])):
        with pytest.raises(TypeError, match=re.escape(prototypes)):
            vp.M_Mount_MountStatusType(*args[:i], bad, *args[i + 1:])
    with pytest.raises(ValueError) as info:
        vp.M_Mount_MountStatusType(None, *args[1:])
    assert str(info.value) == ("invalid null reference in method 'new_M_Mount_MountStatusType', "
                               "argument 1 of type 'std::string const &'")

    # The direction sequences of another module: only their class, or an empty iterable.
    ok = vp.M_Mount_MountAngleParamsType(1, [], (), (x for x in (2.5, 3)))
    assert list(ok.TimeToPosition) == [2.5, 3.0]
    with pytest.raises(TypeError, match="new_M_Mount_MountAngleParamsType"):
        vp.M_Mount_MountAngleParamsType(1, [1], [], [])
    with pytest.raises(TypeError, match="new_M_Mount_MountAngleParamsType"):
        vp.M_Mount_MountAngleParamsType(2**31, [], [], [])
    with pytest.raises(ValueError) as info:
        vp.M_Mount_MountAngleParamsType(1, [], None, [])
    assert str(info.value) == ("invalid null reference in method 'new_M_Mount_MountAngleParamsType', "
                               "argument 3 of type 'M_Common::VerticalDirectionOptionalType const &'")


def test_nested_records_are_views_and_copies(vp):
    settings = vp.M_Mount_MountSettingsType()
    settings.HardLimits.MinimumAzimuth = vp.std_vector_double([-170])
    assert list(settings.HardLimits.MinimumAzimuth) == [-170.0]
    copy = settings.clone()
    copy.HardLimits.MinimumAzimuth.append(1)
    copy.SupportedModes.IsStabSupported = True
    assert list(settings.HardLimits.MinimumAzimuth) == [-170.0] and not settings.SupportedModes.IsStabSupported

    pos = vp.M_Common_SphericalPositionType(1, 2, [])
    pattern = vp.M_Mount_TgtAssignmentSearchPatternType()
    pattern.TopLeft = pos
    pos.Azimuth = 99
    assert pattern.TopLeft.Azimuth == 1.0
    pattern.TopLeft.Elevation = 4
    pattern.SearchSpeed.RangeRate.append(0.5)
    clone = pattern.clone()
    clone.TopLeft.Range.append(100)
    clone.SearchSpeed.RangeRate.append(1)
    assert (pattern.TopLeft.Elevation, list(pattern.TopLeft.Range), list(pattern.SearchSpeed.RangeRate)) == \
        (4.0, [], [0.5])
    assert not pattern.OperatorEqual(clone)

    status = vp.M_Mount_MountStatusType()
    status.ModeAvailability.StateLockedAvailability = 2
    status.TgtAssignmentSearchPattern.append(pattern)
    status.TgtAssignmentSearchPattern[0].StepSize = 0.25
    assert status.ModeAvailability.StateLockedAvailability == 2 and pattern.StepSize == 0.0
    assert "StepSize: 0.25]], LeadingDeviceId" in repr(status)

    args = [pos, pos, pos, 0, 0, 0, 0, 0, vp.M_Common_SphericalPositionRateType(), 1]
    vp.M_Mount_TgtAssignmentSearchPatternType(*args)
    for i, bad in ((0, (10.0, 5.0)), (8, None), (5, 2**31), (1, vp.M_Common_SphericalPositionRateType())):
        with pytest.raises(TypeError, match="Possible C/C.. prototypes are:"):
            vp.M_Mount_TgtAssignmentSearchPatternType(*args[:i], bad, *args[i + 1:])
    with pytest.raises(TypeError, match="Possible C/C.. prototypes are:"):
        vp.M_Mount_MountSettingsType(*([vp.M_Mount_ModeSupportedType()] + [True] * 11 + [None] * 20))


def test_settings_constructor_arguments(vp):
    flags = [True] * 25
    def args(start=None, info=None, limits=None):
        return ([vp.M_Mount_ModeSupportedType()] + flags[:11] + [vp.M_Mount_RelativeToCoordSystemSupportedType()]
                + flags[11:15] + [vp.M_Mount_SearchActionSupportedType()] + flags[15:]
                + [limits or vp.M_Mount_AngularLimitType(), start, vp.M_Common_CoordinateTransformationType(), info])
    s = vp.M_Mount_MountSettingsType(*args([vp.M_Common_TimeType(5, 7)], [vp.M_Common_PropertyType()]))
    assert len(s.OperatingStartTime) == 1 and len(s.AdditionalInfo) == 1 and s.IsConfigSlavedDeviceSupported
    with pytest.raises(ValueError) as info:
        vp.M_Mount_MountSettingsType(*args(None, []))
    assert str(info.value) == ("invalid null reference in method 'new_M_Mount_MountSettingsType', "
                               "argument 30 of type 'M_Common::TimeOptionalType const &'")
    bad = args([], [])
    bad[1] = 1
    with pytest.raises(TypeError, match="new_M_Mount_MountSettingsType"):
        vp.M_Mount_MountSettingsType(*bad)
    with pytest.raises(TypeError) as info:
        s.AdditionalInfo = [vp.M_Common_PropertyType()]
    assert str(info.value) == ("in method 'M_Mount_MountSettingsType_AdditionalInfo_set', "
                               "argument 2 of type 'M_Common::PropertyListType *'")


def test_operation_function_arguments(vp, raw):
    plain = vp.M_Mount_IService()
    raw.M_Mount_IService_CmdMode(plain, 99)
    raw.M_Mount_IService_CmdMode(plain, True)
    raw.M_Mount_IService_ConfigLeadingDevice(plain, (5,))
    raw.M_Mount_IService_NotifyRateScaled(plain, "id", (vp.M_Mount_ScaledRateType(1, 2),))
    cases = [
        (lambda: raw.M_Mount_IService_CmdMode(plain, 2**31), OverflowError,
         "in method 'M_Mount_IService_CmdMode', argument 2 of type 'M_Mount::ModeCommand::Type'"),
        (lambda: raw.M_Mount_IService_CmdMode(plain, 1.0), TypeError,
         "in method 'M_Mount_IService_CmdMode', argument 2 of type 'M_Mount::ModeCommand::Type'"),
        (lambda: raw.M_Mount_IService_CmdAutoDriftCompensation(plain, 1), TypeError,
         "in method 'M_Mount_IService_CmdAutoDriftCompensation', argument 2 of type 'bool'"),
        (lambda: raw.M_Mount_IService_ConfigLeadingDevice(plain, [2**31]), TypeError,
         "in method 'M_Mount_IService_ConfigLeadingDevice', argument 2 of type 'M_Common::LongOptionalType const &'"),
        (lambda: raw.M_Mount_IService_ConfigMaximumRate(plain, vp.std_vector_int32_t([1]), []), TypeError,
         "in method 'M_Mount_IService_ConfigMaximumRate', argument 2 of type "
         "'M_Common::AngleRateDegreesPerSecOptionalType const &'"),
        (lambda: raw.M_Mount_IService_NotifyTgtAssignment(plain, "id", vp.M_Common_PositionType(), [None],
                                                          vp.M_Common_TimeType(), vp.M_Mount_MountAngleParamsType()),
         TypeError, "in method 'M_Mount_IService_NotifyTgtAssignment', argument 4 of type "
         "'M_Common::LinearVelocityOptionalType const &'"),
        (lambda: raw.M_Mount_IService_ConfigSlewLimits(plain, None), ValueError,
         "invalid null reference in method 'M_Mount_IService_ConfigSlewLimits', argument 2 of type "
         "'M_Mount::AngularLimitType const &'"),
        (lambda: raw.M_Mount_IService_NotifyAngle(plain, None, 1, 2, vp.M_Mount_MountAngleParamsType()), ValueError,
         "invalid null reference in method 'M_Mount_IService_NotifyAngle', argument 2 of type 'std::string const &'"),
        (lambda: raw.M_Mount_IClient_ReportMountStatus(vp.M_Mount_IClient(), vp.M_Mount_MountStatusType(), 1),
         TypeError, "in method 'M_Mount_IClient_ReportMountStatus', argument 3 of type 'bool'"),
    ]
    for call, exc, text in cases:
        with pytest.raises(exc) as info:
            call()
        assert str(info.value) == text
    assert raw.M_Mount_IService_CmdMode.__doc__ == (
        "\nM_Mount_IService_CmdMode(M_Mount_IService self, M_Mount::ModeCommand::Type Mode)\n\n"
        "Parameters\n----------\nMode: enum M_Mount::ModeCommand::Type\n\n")


def test_none_as_the_record(vp, raw):
    # Report records: a setter given None as the record stores nothing.
    assert raw.M_Mount_MountStatusType_IsModeRateAidActive_set(None, True) is None
    assert raw.M_Mount_RelativeToCoordSystemSupportedType_IsVehicleSupported_set(None, True) is None
    # Command parameter records refuse it.
    for name, value in (("M_Mount_MountAngleParamsType_RelativeTo_set", 1),
                        ("M_Mount_ScaledRateType_AzimuthScaledRate_set", 0.5)):
        with pytest.raises(ValueError) as info:
            getattr(raw, name)(None, value)
        record = name.split("_")[2]
        assert str(info.value) == f"invalid null reference in method '{name}', argument 1 of type 'M_Mount::{record} *'"
    for cls in ("MountStatusType", "MountAngleParamsType", "ScaledRateType", "ScaledRateOptionalType",
                "StabStateOptionalType"):
        assert getattr(raw, "delete_M_Mount_" + cls)(None) is None
    with pytest.raises(ValueError):
        raw.M_Mount_ScaledRateOptionalType_append(None, vp.M_Mount_ScaledRateType())


def test_handler_error_passes_through_an_operation_function(vp, raw):
    class Refusing(vp.M_Mount_IService):
        def CmdMode(self, Mode):
            raise ValueError(f"mode {Mode} refused")

    h = Refusing()
    with pytest.raises(ValueError, match="^mode 3 refused$"):
        raw.M_Mount_IService_CmdMode(h.this, 3)
