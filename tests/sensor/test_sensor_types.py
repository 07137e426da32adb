"""What is particular to the M_Sensor and M_LaserRangeFinder records,
enumerations and sequences: the function tables, names, text forms and the
acceptance rules of the detection records' arguments."""
import pytest

from helpers import enum_conversions, expected_counts, function_counts

ENUMS = {
    "M_Sensor": {
        "WaveDetectionKind": ["MachWave", "SourceWave", "MachWave_SourceWave", "MachWave_No_SourceWave"],
        "LwsClassification": ["Initial", "In_Progress", "Unknown", "Single_Pulse", "Multiple_Pulse",
                              "Beam_Rider", "Designator"],
        "CoverageModeKind": ["Unknown", "Covered", "Uncovered", "Blocked", "Suppressed", "EmissionControl"],
    },
    "M_LaserRangeFinder": {
        "MeasurementStrength": ["None", "Strong", "Weak"],
        "LrfState": ["Unknown", "Firing_Inhibited", "Firing_Enabled", "Firing_Multi_Pulse_Mode",
                     "Firing_Single_Pulse_Mode", "Firing_Inhibited_Multi_Pulse_Mode"],
        "FirstOrLast": ["Undefined", "First", "Last"],
    },
}

# Per module: record fields, sequence classes, own operations of the interfaces.
TABLES = {
    "M_Sensor": ({"WaveType": 5, "AcousticDetectionType": 10, "FlashDetectionType": 9, "ChildDetectionType": 13,
                  "SensorDetectionType": 14, "SensorPresetType": 2, "SensorSettingsType": 14,
                  "SensorStatusType": 4, "ChannelType": 1, "SensorCoverageType": 3},
                 ["WaveOptionalType", "AcousticDetectionOptionalType", "FlashDetectionOptionalType",
                  "LwsClassificationOptionalType", "ChildDetectionListType", "SensorPresetListType",
                  "ChannelListType"],
                 {"IService": 7, "IClient": 5}),
    "M_LaserRangeFinder": ({"RangeMeasurementType": 2, "LrfSettingsType": 13, "LrfStatusType": 7},
                           ["MeasurementStrengthOptionalType", "RangeMeasurementListType"],
                           {"IService": 6, "IClient": 2}),
}


@pytest.mark.parametrize("module", TABLES)
def test_flat_function_table(raw, module):
    records, sequences, interfaces = TABLES[module]
    got = function_counts(raw, module)
    assert got == expected_counts(records, sequences, ENUMS[module], interfaces)
    # M_Sensor: 531 functions, the sensor status record 16, the endpoints 28;
    # declaration order puts the preset's functions before the settings'.
    names = list(raw.__dict__)
    if module == "M_Sensor":
        assert sum(got.values()) == 531 and got["SensorStatusType"] == 16
        assert names.index("new_M_Sensor_SensorPresetType") < names.index("new_M_Sensor_SensorSettingsType")
        assert "M_Sensor_SensorDetectionListType" not in raw.__dict__


@pytest.mark.parametrize("module,enum", [(m, e) for m in ENUMS for e in ENUMS[m]])
def test_enumeration_names(raw, module, enum):
    names = ENUMS[module][enum]
    to, frm = enum_conversions(raw, f"{module}_{enum}", names)
    for bad in (-1, len(names)):
        with pytest.raises(RuntimeError, match=r"^no such enum for the provided string$"):
            to(bad)
    with pytest.raises(RuntimeError) as info:
        frm(names[0].lower())
    assert str(info.value) == f"no valid {module}::{enum}::Type value for specified string"


def seq(cls, *items):
    out = cls()
    for x in items:
        out.append(x)
    return out


def test_range_measurement_text_and_strength(vp, capfd):
    strength = vp.M_LaserRangeFinder_MeasurementStrengthOptionalType
    m = vp.M_LaserRangeFinder_RangeMeasurementType(12.5, seq(strength, 1))
    assert repr(m) == "[Range: 12.5, Strength: [Type::Strong]]"
    assert repr(vp.M_LaserRangeFinder_RangeMeasurementType(12, strength())) == "[Range: 12, Strength: []]"
    for bad in ([1], None):
        with pytest.raises(TypeError, match="Wrong number or type of arguments for overloaded function "
                                            "'new_M_LaserRangeFinder_RangeMeasurementType'"):
            vp.M_LaserRangeFinder_RangeMeasurementType(12.5, bad)
    m.Strength.append(7)
    capfd.readouterr()
    with pytest.raises(RuntimeError, match="^no such enum$"):
        repr(m)
    assert "no such enum" in capfd.readouterr().err


def detection_args(vp, own, cross):
    """The 14 fields of a sensor detection: own-module sequences from own(cls),
    the others from cross(cls, items)."""
    meas = vp.M_LaserRangeFinder_RangeMeasurementType(250.0, seq(vp.M_LaserRangeFinder_MeasurementStrengthOptionalType, 2))
    child = vp.M_Sensor_ChildDetectionType()
    child.Identity = 7
    child.RangeMeasurementList = seq(vp.M_LaserRangeFinder_RangeMeasurementListType, meas)
    return [3, 42,
            cross(vp.M_Common_ObjectClassificationOptionalType, []),
            cross(vp.M_Common_PositionOptionalType, []),
            cross(vp.M_Common_LinearVelocityOptionalType, []),
            cross(vp.M_Common_ObjectDimensionsOptionalType, []),
            cross(vp.M_LaserRangeFinder_RangeMeasurementListType, [meas, meas]),
            own(vp.M_Sensor_AcousticDetectionOptionalType),
            own(vp.M_Sensor_FlashDetectionOptionalType),
            seq(vp.M_Sensor_LwsClassificationOptionalType, 5),
            cross(vp.M_VideoTracker_VtObjectOptionalType, []),
            cross(vp.std_vector_bool, [True]),
            seq(vp.M_Sensor_ChildDetectionListType, child),
            cross(vp.M_Common_PropertyOptionalType, [vp.M_Common_PropertyType()])]


def test_detection_constructor_takes_iterables_for_other_modules_sequences_only(vp):
    as_list = detection_args(vp, lambda cls: cls(), lambda cls, items: list(items))
    d = vp.M_Sensor_SensorDetectionType(*as_list)
    assert [m.Range for m in d.RangeMeasurementList] == [250.0, 250.0]
    assert list(d.ChildDetections[0].RangeMeasurementList[0].Strength) == [2]
    assert list(d.IsLockedOn) == [True] and list(d.LwsClassification) == [5]
    text = repr(d)
    assert text.startswith("[TypeOfDetection: 3, Identity: 42, Classification: [], ObjectPositionList: [], ")
    assert ("RangeMeasurementList: [[Range: 250, Strength: [Type::Weak]], [Range: 250, Strength: [Type::Weak]]], "
            "AcousticDetection: [], FlashDetection: [], LwsClassification: [Type::Beam_Rider], "
            "VideoTrackedObject: [], IsLockedOn: [1], ChildDetections: [[TypeOfDetection: 0, Identity: 7, ") in text
    assert d.clone().OperatorEqual(d)

    # The own module's sequences (acoustic, flash, LWS, children) take only their class.
    for i in (7, 8, 9, 12):
        args = list(as_list)
        args[i] = []
        with pytest.raises(TypeError, match="overloaded function 'new_M_Sensor_SensorDetectionType'"):
            vp.M_Sensor_SensorDetectionType(*args)
    # None for another module's sequence: the null-reference text of its argument.
    args = list(as_list)
    args[6] = None
    with pytest.raises(ValueError) as info:
        vp.M_Sensor_SensorDetectionType(*args)
    assert str(info.value) == ("invalid null reference in method 'new_M_Sensor_SensorDetectionType', argument 7 "
                               "of type 'M_LaserRangeFinder::RangeMeasurementListType const &'")
    # The child detection: 13 fields, AdditionalInfo is argument 13.
    child = vp.M_Sensor_ChildDetectionType(*(as_list[:12] + as_list[13:]))
    assert child.AdditionalInfo.size() == 1


def test_status_settings_and_coverage(vp, raw):
    # A str where a list of identifiers is expected is an iterable of one-character identifiers.
    status = vp.M_Sensor_SensorStatusType(vp.M_Common_OperationStatusType(), [], "p1", False)
    assert list(status.ActivePreset) == ["p", "1"]
    with pytest.raises(TypeError, match="overloaded function 'new_M_Sensor_SensorStatusType'"):
        vp.M_Sensor_SensorStatusType(None, [], [], False)
    presets = seq(vp.M_Sensor_SensorPresetListType, vp.M_Sensor_SensorPresetType("day", "Day, wide]"))
    settings = vp.M_Sensor_SensorSettingsType(9, "S", "T", "M", True, False, True, False, True, False,
                                              [10.0], (), presets, [])
    assert repr(settings) == ("[TypeOfSensor: 9, SensorName: S, SensorTypeName: T, Manufacturer: M, "
                              "IsDetectionRangeSupported: 1, IsDetectionSizeSupported: 0, "
                              "IsSensorTrackingSupported: 1, IsDeleteSupported: 0, IsDeactivateSensorSupported: 1, "
                              "IsLockOnSupported: 0, MinimumRange: [10], MaximumRange: [], "
                              "Presets: [[Id: day, Name: Day, wide]]], AdditionalInfo: []]")
    coverage = vp.M_Sensor_SensorCoverageType(5, seq(vp.M_Sensor_ChannelListType, vp.M_Sensor_ChannelType(2**32 - 1)), [])
    assert repr(coverage) == "[CoverageMode: Type::EmissionControl, Channels: [[Id: 4294967295]], Polygon: []]"


def test_none_as_the_record(vp, raw):
    # the range finder's settings and status store nothing; these refuse
    assert raw.M_LaserRangeFinder_LrfStatusType_State_set(None, 1) is None
    for name, value in (("M_Sensor_SensorStatusType_IsDeactivated_set", True),
                        ("M_Sensor_WaveType_Azimuth_set", 1.0),
                        ("M_LaserRangeFinder_RangeMeasurementType_Range_set", 1.0)):
        with pytest.raises(ValueError) as info:
            getattr(raw, name)(None, value)
        module, record = name.split("_")[1], name.split("_")[2]
        assert str(info.value) == (f"invalid null reference in method '{name}', argument 1 of type "
                                   f"'M_{module}::{record} *'")
    for cls in ("M_Sensor_SensorDetectionType", "M_Sensor_ChannelListType", "M_LaserRangeFinder_LrfSettingsType"):
        assert getattr(raw, "delete_" + cls)(None) is None
