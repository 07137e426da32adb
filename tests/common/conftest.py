import pytest


@pytest.fixture(scope="session")
def fields_of(raw):
    """fields_of(cls): field names and declared types, in order, from the constructor's Parameters block."""
    def fields(cls):
        doc = getattr(raw, "new_" + cls).__doc__
        block = doc.split("----------\n", 1)[1]
        return [tuple(line.split(": ", 1)) for line in block.splitlines() if line]
    return fields


@pytest.fixture(scope="session")
def samples(vp):
    """Every record class with all-fields constructor arguments that differ from the defaults."""
    v = vp
    prop = v.M_Common_PropertyType("a", "b", [1.5], [], 1)
    states = v.M_Common_OperationModeStateOptionalType(1, 6)
    transitions = v.M_Common_ModeTransitionOptionalType(1, 2)
    mode = v.M_Common_OperationModeType("Operate", states, [], [], transitions,
                                        v.M_Common_PropertyOptionalType([prop]))
    fault = v.M_Common_OperationFaultType("Overtemp", v.M_Common_OperationFaultStateOptionalType(1, 3), [85, 90], [])
    modes = v.M_Common_OperationModeOptionalType([mode])
    faults = v.M_Common_OperationFaultListType([fault])
    info = v.M_Common_ModeTransitionInfoType(modes, v.M_Common_OperationModeOptionalType(), faults)
    status = v.M_Common_OperationStatusType(modes, v.M_Common_ModeTransitionInfoOptionalType([info]),
                                            v.M_Common_OperationModeOptionalType(),
                                            v.M_Common_OperationModeOptionalType([mode, mode]),
                                            v.M_Common_OperationFaultListType())
    t = v.M_Common_TimeType(5, 250)
    cart = v.M_Common_CartesianPositionOptionalType([v.M_Common_CartesianPositionType(1, 2, 3)])
    sph = v.M_Common_SphericalPositionOptionalType([v.M_Common_SphericalPositionType(10, 20, [])])
    ell = v.M_Common_EllipsoidalPositionType(48, 11.5, [520])
    unc = v.M_Common_UncertaintyType([0.5], [], [[1.0]], [], [0.95])
    return {
        "M_Common_PropertyType": ("a", "b", [1.5], [], 1),
        "M_Common_ObjectClassificationType": (7, "L2", [0.95], []),
        "M_Common_AxisDirectionType": (0, 0, 1),
        "M_Common_MagneticFluxDensityType": (2.5e-05, -1.5, 0.1),
        "M_Common_OperationModeType": ("Operate", states, [1], ["t"], transitions,
                                       v.M_Common_PropertyOptionalType([prop])),
        "M_Common_OperationFaultType": ("Overtemp", v.M_Common_OperationFaultStateOptionalType(1, 3), [85, 90], []),
        "M_Common_ModeTransitionInfoType": (modes, v.M_Common_OperationModeOptionalType(), faults),
        "M_Common_OperationStatusType": (modes, v.M_Common_ModeTransitionInfoOptionalType([info]),
                                         v.M_Common_OperationModeOptionalType(), modes, faults),
        "M_Common_TimeType": (5, 250),
        "M_Common_TimeIntervalType": (v.M_Common_TimeType(10, 0), v.M_Common_TimeType(12, 250)),
        "M_Common_UtcType": (["12:00"], v.M_Common_TimeOptionalType([t]), [60], v.M_Common_TimeOptionalType()),
        "M_Common_DurationType": ([], v.M_Common_TimeOptionalType([v.M_Common_TimeType(90, 0)])),
        "M_Common_CartesianPositionType": (1, 2.5, -3),
        "M_Common_SphericalPositionType": (45, -2.5, [1500]),
        "M_Common_EllipsoidalPositionType": (48, 11.5, [520]),
        "M_Common_UncertaintyType": ([0.5, 1.5], (0.1,), [[0.25, 0], [0, 2.25]], [], [0.95]),
        "M_Common_EulerAttitudeType": ([1.0], [], [-3.0]),
        "M_Common_PositionType": (cart, v.M_Common_SphericalPositionOptionalType(),
                                  v.M_Common_EllipsoidalPositionOptionalType([ell]), "F1",
                                  v.M_Common_UncertaintyOptionalType([unc]), v.M_Common_TimeOptionalType([t]), 2,
                                  v.M_Common_PropertyOptionalType([prop])),
        "M_Common_MultiPositionType": (v.M_Common_CartesianPositionOptionalType(2), sph,
                                       v.M_Common_EllipsoidalPositionOptionalType(), "Local", 1,
                                       v.M_Common_PropertyOptionalType()),
        "M_Common_CoordinateTransformationType": ("base", ["mast"], [[1.0, 0.0], [0.0, 1.0]], cart,
                                                  v.M_Common_EulerAttitudeOptionalType(1),
                                                  v.M_Common_TimeOptionalType([t]), 2,
                                                  v.M_Common_PropertyOptionalType()),
        "M_Common_AxisScalarType": (v.M_Common_AxisDirectionType(0, 0, 1), 0.5),
        "M_Common_CartesianLinearVelocityType": (1.5, -2, 0.25),
        "M_Common_SphericalLinearVelocityType": ([45], [], 12.5),
        "M_Common_SphericalPositionRateType": (0.1, -0.25, [3]),
        "M_Common_EllipsoidalPositionRateType": (1e-05, 2e-05, [3]),
        "M_Common_AttitudeType": (v.M_Common_EulerAttitudeOptionalType([v.M_Common_EulerAttitudeType([10], [], [-2.5])]),
                                  v.M_Common_AxisScalarOptionalType([v.M_Common_AxisScalarType()]), "body",
                                  v.M_Common_UncertaintyOptionalType([unc]), v.M_Common_TimeOptionalType([t]), 1,
                                  v.M_Common_PropertyOptionalType([prop])),
        "M_Common_LinearVelocityType": (v.M_Common_CartesianLinearVelocityOptionalType(1),
                                        v.M_Common_SphericalLinearVelocityOptionalType(),
                                        v.M_Common_SphericalPositionRateOptionalType(),
                                        v.M_Common_EllipsoidalPositionRateOptionalType(1), "ned",
                                        v.M_Common_UncertaintyOptionalType(), v.M_Common_TimeOptionalType(), 2,
                                        v.M_Common_PropertyOptionalType()),
        "M_Common_PixelPoint2DType": (3, 4),
        "M_Common_PixelOffsetType": (-3, 4),
        "M_Common_PixelRectSizeType": (640, 480),
        "M_Common_PixelRegionType": (v.M_Common_PixelOffsetType(-3, 4), v.M_Common_PixelRectSizeType(640, 480)),
        "M_Common_DegreeOffsetType": (1.5, -2.0),
        "M_Common_DegreeRectSizeType": (30.0, 20.0),
        "M_Common_DegreeRegionType": (v.M_Common_DegreeOffsetType(1.5, -2.0), v.M_Common_DegreeRectSizeType(30.0, 20.0)),
        "M_Common_ImageRegionType": (v.M_Common_PixelRegionOptionalType(1), v.M_Common_DegreeRegionOptionalType(),
                                     [12.5]),
        "M_Common_CartesianAngularVelocityType": ([10], [], [0.5, -3]),
        "M_Common_CartesianLinearAccelerationType": (0, -9.81, 1234567),
        "M_Common_CartesianAngularAccelerationType": ([], [1], []),
        "M_Common_AngularVelocityType": (
            v.M_Common_CartesianAngularVelocityOptionalType([v.M_Common_CartesianAngularVelocityType([1], [2], [3])]),
            "body", v.M_Common_UncertaintyOptionalType(), v.M_Common_TimeOptionalType([t]), 1,
            v.M_Common_PropertyOptionalType([prop])),
        "M_Common_LinearAccelerationType": (
            v.M_Common_CartesianLinearAccelerationOptionalType(2), "", v.M_Common_UncertaintyOptionalType(),
            v.M_Common_TimeOptionalType(), 2, v.M_Common_PropertyOptionalType()),
        "M_Common_AngularAccelerationType": (
            v.M_Common_CartesianAngularAccelerationOptionalType(), "world", v.M_Common_UncertaintyOptionalType(),
            v.M_Common_TimeOptionalType([t, t]), 0, v.M_Common_PropertyOptionalType()),
        "M_Mount_ModeSupportedType": (True, False, True, False, True, False, True, False, True),
        "M_Mount_SearchActionSupportedType": (True, False, True),
        "M_Mount_RelativeToCoordSystemSupportedType": (False, True, True),
        "M_Mount_ModeAvailabilityType": (0, 1, 2, 3, 0, 1, 2, 3, 0, 1),
        "M_Mount_AngularLimitType": ([-170], [170], [], [60]),
        "M_Mount_StoredPositionType": ("Home", 12.5, -3),
        "M_Mount_MountPositionType": ([1.5], [], (), [], [0.25], []),
        "M_Mount_TgtAssignmentSearchPatternType": (
            v.M_Common_SphericalPositionType(-10, 5, []), v.M_Common_SphericalPositionType(10, -5, [100]),
            v.M_Common_SphericalPositionType(0, 0, []), 1, 2, 3, 2, 1,
            v.M_Common_SphericalPositionRateType(2, 1, []), 0.5),
        "M_Mount_MountSettingsType": (
            v.M_Mount_ModeSupportedType(*[True] * 9), *[True] * 11, v.M_Mount_RelativeToCoordSystemSupportedType(),
            *[False] * 4, v.M_Mount_SearchActionSupportedType(True, True, False), *[True] * 10,
            v.M_Mount_AngularLimitType([-170], [170], [], []), [t], v.M_Common_CoordinateTransformationType(),
            [prop]),
        "M_Mount_MountStatusType": (
            "console", "", "radar", v.M_Mount_StabStateOptionalType(1, 3), v.M_Mount_ControlStateOptionalType(),
            [40.0], [], v.M_Mount_DriftCompensationKindOptionalType(1, 2), True, [], [0.5], 1, False,
            v.M_Mount_MovementStateOptionalType(1, 1), [3], 2, v.M_Mount_TgtAssignmentSearchPatternOptionalType(1),
            (5,), [], "stage", fault, v.M_Mount_AngularLimitType(), v.M_Mount_ModeAvailabilityType(*[1] * 10), 3,
            True, v.M_Mount_StoredPositionListType([v.M_Mount_StoredPositionType("A", 1, 2)]), ["a", "b"], []),
        "M_Mount_MountAngleParamsType": (2, v.M_Common_HorizontalDirectionOptionalType(1, 1), [], [2.5]),
        "M_Mount_ScaledRateType": (0.5, -1),
        "M_Device_HardwareInfoType": ("cam", "2", "P-1", "S-9"),
        "M_Device_SoftwareVersionType": ("fw", ["boot"], 1, 2, 3, "PN", "v1", "abc", "B", [t], [], "ff"),
        "M_Device_DeviceSettingsType": ("d", "x", v.M_Device_HardwareInfoListType(1),
                                        v.M_Device_SoftwareVersionListType(), True, [status], False, [5], True,
                                        [], [prop]),
        "M_Device_DeviceStatusType": (True, status),
        "M_Camera_SupportedPolarityHotColorType": (True, False, True),
        "M_Camera_ZoomStateType": (50.0, v.M_Common_DegreeRegionType(v.M_Common_DegreeOffsetType(-1.5, 0.25),
                                                                     v.M_Common_DegreeRectSizeType(30, 22.5))),
        "M_Camera_RenderSettingsType": (1920, 1080, 0, -5),
        "M_Camera_CameraSettingsType": (
            v.M_Camera_ZoomStateListType(1), 0.5, 10, 12.5, 1, 0.25, [1.4], *[True] * 11,
            v.M_Camera_SupportedPolarityHotColorType(True, True, False), *[False] * 13, ["iron"], *[True] * 5, "ab",
            v.M_Camera_RenderSettingsOptionalType(1), [v.M_Common_PositionType()], [], [prop]),
        "M_Camera_CameraStatusType": (
            status, v.M_Common_GeneralStatusOptionalType(1, 1), True, [12.5], False, [], True,
            v.M_Camera_ZoomStateType(), [], False, True, [3], False, True, [], False, [], [55.5], [], [],
            v.M_Camera_PolarityHotColorOptionalType(1, 2), [], [], [310.0], True, [], [], [], [40000], [0.7],
            [], [], v.M_Common_PixelRegionOptionalType(1), [2**64 - 1], [], [], [], [], -7, "iron", "night"),
        "M_Camera_SafetyCodeType": ([7], b"A", [1000], [65535], [], v.M_Common_PixelRegionOptionalType(1)),
    }


@pytest.fixture
def fatal_lines(capfd):
    """The fatal log lines written to stderr since the test began."""
    def read():
        return [l for l in capfd.readouterr().err.splitlines() if "no such enum" in l]
    return read
