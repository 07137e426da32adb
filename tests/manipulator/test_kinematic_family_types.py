"""The kinematic chain family and its neighbours: function tables, names and
the argument rules that are particular to them."""
import pytest

from helpers import expected_counts, function_counts

# Module -> (record fields, sequence classes, enumerations, own service and client operations).
MODULES = {
    "M_SectorSelection": ({"SectorType": 7, "SectorDefinitionType": 3, "SelectionInfoType": 3,
                           "SectorSelectionSettingsType": 1, "SectorSelectionStatusType": 2},
                          ["SectorDefinitionListType", "SelectionInfoListType"], [], (1, 3)),
    "M_KinematicChain": ({"AxisRotationConstraintsType": 5, "AxisControlType": 2, "AxisRotationType": 6,
                          "AxisType": 4, "StoredAxisRotationType": 3, "KinematicChainStatusType": 1,
                          "KinematicChainSettingsType": 6},
                         ["ControlModeOptionalType", "AxisRotationConstraintsOptionalType", "AxisControlOptionalType",
                          "AxisRotationListType", "AxisListType", "StoredAxisRotationListType"],
                         ["ControlModeKind"], (5, 4)),
    "M_CoordinateFrame": ({"CoordinateFrameDatumSupportType": 5, "CoordinateFrameSettingsType": 7,
                           "CoordinateFrameStatusType": 1}, ["CoordinateFrameDatumSupportListType"], [], (5, 9)),
    "M_Alignment": ({"AlignmentSettingsType": 5, "AlignmentStatusType": 6}, [], [], (6, 2)),
    "M_ActuationCtrl": ({"PulseWidthType": 2, "ActuationStateType": 6, "ActuationCommandType": 6,
                         "ActuationStatusType": 2, "ActuationComponentType": 4, "ActuationCtrlSettingsType": 2},
                        ["PulseWidthOptionalType", "ActuationStateOptionalType", "ActuationComponentListType"],
                        ["ActuationCategoryKind"], (3, 2)),
    "M_Manipulator": ({"InertiaTensorType": 6, "InertiaType": 3, "LinkType": 4, "LinkStatusType": 1,
                       "ManipulatorSettingsType": 3, "ManipulatorStatusType": 1},
                      ["InertiaTensorOptionalType", "LinkListType"], [], (0, 3)),
    "M_MultiMount": ({"MountSettingsType": 9, "MountStatusType": 9}, ["DriftCompensationOptionalType"],
                     ["DriftCompensationKind"], (9, 4)),
    "M_VideoManager": ({"ChannelInfoType": 3, "VmSettingsType": 3, "VmStatusType": 4}, ["ChannelInfoListType"], [],
                       (2, 2)),
    "M_CameraManager": ({}, [], [], (3, 2)),
}


@pytest.mark.parametrize("module", MODULES)
def test_function_tables(raw, module):
    records, sequences, enums, (service, client) = MODULES[module]
    assert function_counts(raw, module) == expected_counts(records, sequences, enums,
                                                           {"IService": service, "IClient": client})


def test_enumerations_and_names(raw):
    assert [raw.M_KinematicChain_ControlModeKind_toString(i) for i in range(4)] == [
        "Undefined", "Locked", "Unstabilised", "Stabilised"]
    assert [raw.M_MultiMount_DriftCompensationKind_toString(i) for i in range(6)] == [
        "None", "Manual", "Auto", "Allowed", "Not_Allowed", "Cancelled"]
    assert raw.M_ActuationCtrl_ActuationCategoryKind_toString(9) == "Light"
    doc = raw.new_M_Manipulator_InertiaTensorType.__doc__
    assert [l.split(":")[0] for l in doc.split("----------\n")[1].splitlines() if l] == ["XX", "YY", "ZZ", "XY",
                                                                                       "YZ", "XZ"]
    assert "AreStoredAxisRotationsSupported" in raw.new_M_KinematicChain_KinematicChainSettingsType.__doc__
    assert "MinLateralStepsize" in raw.new_M_Alignment_AlignmentSettingsType.__doc__


def test_text_forms_and_none(vp, raw):
    sector = vp.M_SectorSelection_SectorType(100, [2000.0], 45.0, 90, [], (), "north-east")
    assert repr(sector) == ("[MinAzimuthRange: 100, MaxAzimuthRange: [2000], Azimuth: 45, AzimuthSize: 90, "
                            "Elevation: [], ElevationSize: [], CoordinateFrame: north-east]")
    # Setters given None as the record: store nothing where the Parts say so, refuse elsewhere.
    assert raw.M_SectorSelection_SectorType_Azimuth_set(None, 1.5) is None
    assert raw.M_KinematicChain_AxisType_AxisId_set(None, "a") is None
    with pytest.raises(ValueError):
        raw.M_Manipulator_LinkType_LinkId_set(None, "l")
    with pytest.raises(ValueError):
        raw.M_ActuationCtrl_PulseWidthType_LowInterval_set(None, 0.5)
    assert raw.delete_M_Manipulator_LinkType(None) is None


def test_boolean_optional_argument_of_alignment(vp, raw):
    got = []

    class Aligner(vp.M_Alignment_IService):
        def CmdAlignmentState(self, ComponentId, IsActive, ParallaxCorrection):
            got.append((ComponentId, IsActive, ParallaxCorrection))

    h = Aligner()
    raw.M_Alignment_IService_CmdAlignmentState(h.this, "gun", True, [True])
    raw.M_Alignment_IService_CmdAlignmentState(h.this, "gun", False, vp.std_vector_bool())
    assert got == [("gun", True, (True,)), ("gun", False, ())]
    for bad in ([1], None, "x"):
        with pytest.raises((TypeError, ValueError)) as info:
            raw.M_Alignment_IService_CmdAlignmentState(h.this, "gun", True, bad)
        assert "argument 4 of type 'M_Common::BooleanOptionalType const &'" in str(info.value)
