"""Where the blocks of a class's entries stand in the module's function table
(the order of the extension module's dict): each module's interfaces and
endpoints right after its data, and the placements its documentation states
between blocks."""
import re

import pytest

from helpers import model_manifest

MODEL = model_manifest()
PREFIX = re.compile(r"^(?:new_|delete_|disown_)?")

# Interface layers whose bases' modules come later in data order: they stand
# right after the last of those modules' interfaces and endpoints.
WAITING = {"M_LaserRangeFinder": "M_Sensor_Client_swiginit", "M_Manipulator": "M_ActuationCtrl_Client_swiginit"}


def class_of(name):
    return "_".join(PREFIX.sub("", name).split("_")[:3])


@pytest.fixture(scope="module")
def names(raw):
    return list(raw.__dict__)


def block(names, cls):
    """The places of a class's entries; they stand in one run."""
    at = [i for i, n in enumerate(names) if class_of(n) == cls]
    assert at, cls
    assert at == list(range(at[0], at[-1] + 1)), f"{cls} is not in one run"
    return at


@pytest.mark.parametrize("module", [m["name"] for m in MODEL["modules"]])
def test_interface_layer_follows_its_data(names, module):
    m = next(m for m in MODEL["modules"] if m["name"] == module)
    data = {r["class"] for r in m["records"]} | {s["class"] for s in m["sequences"]} | \
        {f"{module}_{e['name']}" for e in m["enums"]}
    own = [i for i, n in enumerate(names) if class_of(n) in data]
    ifaces = [i for i, n in enumerate(names) if class_of(n).startswith(module + "_") and class_of(n) not in data]
    # Each layer in one run, the data first.
    for run in (own, ifaces):
        assert not run or run == list(range(run[0], run[-1] + 1))
    if own and ifaces:
        assert own[-1] < ifaces[0]
        assert names[ifaces[0] - 1] == WAITING.get(module, names[own[-1]])


# (how, blocks): "next" each block directly after the one before it,
# "order" each wholly before the next.
PLACEMENTS = [
    # M_Common: the operation status types as declared, then their sequences.
    ("next", ["M_Common_OperationModeStateKind", "M_Common_ModeTransitionKind", "M_Common_OperationModeType",
              "M_Common_OperationFaultStateKind", "M_Common_OperationFaultType"]),
    ("order", ["M_Common_OperationFaultType", "M_Common_ModeTransitionInfoType", "M_Common_OperationStatusType",
               "M_Common_OperationModeStateOptionalType", "M_Common_ModeTransitionOptionalType",
               "M_Common_OperationModeOptionalType", "M_Common_OperationFaultStateOptionalType",
               "M_Common_OperationFaultListType", "M_Common_ModeTransitionInfoOptionalType",
               "M_Common_OperationStatusOptionalType"]),
    ("order", ["M_Device_IService", "M_Device_IClient"]),
    # M_Camera: enumerations around the hot-colour record; the service
    # interface between the last sequence and the client interface.
    ("next", ["M_Camera_ScaleDirection", "M_Camera_PolarityHotColor", "M_Camera_SupportedPolarityHotColorType",
              "M_Camera_AutoFocusKind"]),
    ("next", ["M_Camera_SafetyCodeListType", "M_Camera_IService", "M_Camera_IClient"]),
    ("next", ["M_Camera_Service", "M_Camera_Client"]),
    # M_Sensor and M_LaserRangeFinder: the range measurements before the
    # sensor detections that carry them, the sensor's interfaces before the
    # range finder's that derive from them.
    ("order", ["M_LaserRangeFinder_RangeMeasurementListType", "M_Sensor_SensorDetectionType", "M_Sensor_IService",
               "M_LaserRangeFinder_IService"]),
    ("order", ["M_Sensor_SensorPresetType", "M_Sensor_SensorSettingsType"]),
    ("order", ["M_Sensor_Service", "M_Sensor_Client"]),
    ("next", ["M_MissionCtrl_SurfacePatchListType", "M_MissionCtrl_CellListType"]),
    ("next", ["M_MissionCtrl_CommandedActionType", "M_MissionCtrl_ActionType"]),
    ("order", ["M_Alert_IService", "M_Alert_IClient"]),
    ("order", ["M_ScanCtrl_ScanParameterType", "M_ScanCtrl_GridType", "M_ScanCtrl_ScanPatternType",
               "M_ScanCtrl_ActionSupportedType", "M_ScanCtrl_ScanCtrlSettingsType", "M_ScanCtrl_ScanCtrlStatusType"]),
    ("order", ["M_ScanCtrl_IService", "M_ScanCtrl_IClient"]),
    ("order", ["M_KinematicChain_AxisRotationConstraintsType", "M_KinematicChain_AxisType",
               "M_KinematicChain_KinematicChainSettingsType"]),
    ("next", ["M_CoordinateFrame_CoordinateFrameDatumSupportListType", "M_CoordinateFrame_IService",
              "M_CoordinateFrame_IClient", "M_CoordinateFrame_Service"]),
    ("next", ["M_Alignment_AlignmentStatusType", "M_Alignment_IService", "M_Alignment_IClient",
              "M_Alignment_Service", "M_Alignment_Client"]),
    ("order", ["M_ActuationCtrl_IService", "M_ActuationCtrl_IClient"]),
    ("order", ["M_ImageComposer_Service", "M_ImageComposer_Client"]),
    ("order", ["M_OverlayCtrl_Service", "M_OverlayCtrl_Client"]),
    ("order", ["M_RecordingCtrl_Service", "M_RecordingCtrl_Client"]),
    ("order", ["M_VideoObjectExport_Service", "M_VideoObjectExport_Client"]),
    # M_VideoMetadata: the track set family, the VMTI set, the security
    # metadata sets and the UAS sequences.
    *[("order", [f"M_VideoMetadata_{k}TruncationPack", "M_VideoMetadata_BoundarySeries"])
      for k in ("Location", "Velocity", "Acceleration")],
    ("order", ["M_VideoMetadata_FpaIndexPack", "M_VideoMetadata_VTrackItemPack", "M_VideoMetadata_VTrackLS"]),
    ("next", ["M_VideoMetadata_VTargetPack", "M_VideoMetadata_VmtiLS"]),
    ("order", ["M_VideoMetadata_SecurityMetadataUniversalLS", "M_VideoMetadata_SecurityMetadataLS"]),
    ("next", ["M_VideoMetadata_UasSensorOptionalType", "M_VideoMetadata_UasPlatformOptionalType",
              "M_VideoMetadata_UasTargetOptionalType", "M_VideoMetadata_UasDatalinkLSOptionalType"]),
    ("order", ["M_HmiAppCtrl_FunctionalAreaKind", "M_HmiAppCtrl_ViewFocusKind", "M_HmiAppCtrl_ViewAlwaysOnTopKind",
               "M_HmiAppCtrl_RestartOnFailureType", "M_HmiAppCtrl_ApplicationDescriptionType",
               "M_HmiAppCtrl_ApplicationStateType", "M_HmiAppCtrl_ViewRuleType", "M_HmiAppCtrl_ViewDescriptionType"]),
    ("order", ["M_TerminalCtrl_TerminalSettingsType", "M_TerminalCtrl_TerminalRequiredStateType",
               "M_TerminalCtrl_TerminalStateType"]),
    ("order", ["M_LanguageManager_TextType", "M_LanguageManager_LanguageManagerSettingsType",
               "M_LanguageManager_LanguageManagerStatusType", "M_LanguageManager_TextListType",
               "M_LanguageManager_IService", "M_LanguageManager_IClient", "M_LanguageManager_Service",
               "M_LanguageManager_Client"]),
    # M_Auth: enumerations, records, both sequences; interfaces, endpoints.
    *[("order", ["M_Auth_AuthStateKind", "M_Auth_LoginFailureKind", "M_Auth_FailureReasonType",
                 "M_Auth_LoginEventType", "M_Auth_UserIdentityType", "M_Auth_AuthStatusType", seq])
      for seq in ("M_Auth_FailureReasonOptionalType", "M_Auth_UserIdentityOptionalType")],
    ("order", ["M_Auth_IService", "M_Auth_IClient", "M_Auth_Service", "M_Auth_Client"]),
    ("next", ["M_BuiltInTest_IBitRoutineState", "M_BuiltInTest_TestResult", "M_BuiltInTest_SupportedIBitRoutineType",
              "M_BuiltInTest_BitSettingsType", "M_BuiltInTest_BitStatusType"]),
    ("next", ["M_Logging_LogLevelKind", "M_Logging_LogMessageType", "M_Logging_LogSettingsType",
              "M_Logging_LogMessageRequestType"]),
    ("next", ["M_Teleoperation_BatteryStatusType", "M_Teleoperation_RadioLinkConnectionState",
              "M_Teleoperation_RadioConnectionStatusType", "M_Teleoperation_TeleoperationCtrlSettingsType",
              "M_Teleoperation_TeleoperationStatusType", "M_Teleoperation_BatteryStatusOptionalType",
              "M_Teleoperation_RadioConnectionStatusOptionalType"]),
]


@pytest.mark.parametrize("how,classes", PLACEMENTS, ids=lambda x: x if isinstance(x, str) else x[-1])
def test_stated_placements(names, how, classes):
    runs = [block(names, c) for c in classes]
    for (a, b), (ra, rb) in zip(zip(classes, classes[1:]), zip(runs, runs[1:])):
        if how == "next":
            assert rb[0] == ra[-1] + 1, f"{b} does not follow {a} directly"
        else:
            assert rb[0] > ra[-1], f"{b} does not follow {a}"
