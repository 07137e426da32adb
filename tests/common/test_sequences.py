"""Record and enumeration sequence classes: element conversion, views, copies, slices."""
import gc

import pytest

RECORD_SEQUENCES = [
    ("M_Common_PropertyOptionalType", "M_Common_PropertyType"),
    ("M_Common_ObjectClassificationOptionalType", "M_Common_ObjectClassificationType"),
    ("M_Common_AxisDirectionOptionalType", "M_Common_AxisDirectionType"),
    ("M_Common_MagneticFluxDensityOptionalType", "M_Common_MagneticFluxDensityType"),
    ("M_Common_OperationModeOptionalType", "M_Common_OperationModeType"),
    ("M_Common_OperationFaultListType", "M_Common_OperationFaultType"),
    ("M_Common_ModeTransitionInfoOptionalType", "M_Common_ModeTransitionInfoType"),
    ("M_Common_OperationStatusOptionalType", "M_Common_OperationStatusType"),
    ("M_Common_TimeOptionalType", "M_Common_TimeType"),
    ("M_Common_TimeIntervalOptionalType", "M_Common_TimeIntervalType"),
    ("M_Common_UtcOptionalType", "M_Common_UtcType"),
    ("M_Common_DurationOptionalType", "M_Common_DurationType"),
    ("M_Common_CartesianPositionOptionalType", "M_Common_CartesianPositionType"),
    ("M_Common_SphericalPositionOptionalType", "M_Common_SphericalPositionType"),
    ("M_Common_EllipsoidalPositionOptionalType", "M_Common_EllipsoidalPositionType"),
    ("M_Common_UncertaintyOptionalType", "M_Common_UncertaintyType"),
    ("M_Common_EulerAttitudeOptionalType", "M_Common_EulerAttitudeType"),
    ("M_Common_PositionOptionalType", "M_Common_PositionType"),
    ("M_Common_MultiPositionOptionalType", "M_Common_MultiPositionType"),
    ("M_Common_CoordinateTransformationListType", "M_Common_CoordinateTransformationType"),
    ("M_Common_AxisScalarOptionalType", "M_Common_AxisScalarType"),
    ("M_Common_CartesianLinearVelocityOptionalType", "M_Common_CartesianLinearVelocityType"),
    ("M_Common_SphericalLinearVelocityOptionalType", "M_Common_SphericalLinearVelocityType"),
    ("M_Common_SphericalPositionRateOptionalType", "M_Common_SphericalPositionRateType"),
    ("M_Common_EllipsoidalPositionRateOptionalType", "M_Common_EllipsoidalPositionRateType"),
    ("M_Common_AttitudeOptionalType", "M_Common_AttitudeType"),
    ("M_Common_LinearVelocityOptionalType", "M_Common_LinearVelocityType"),
    ("M_Common_PixelPoint2DOptionalType", "M_Common_PixelPoint2DType"),
    ("M_Common_PixelOffsetOptionalType", "M_Common_PixelOffsetType"),
    ("M_Common_PixelRectSizeOptionalType", "M_Common_PixelRectSizeType"),
    ("M_Common_PixelRegionOptionalType", "M_Common_PixelRegionType"),
    ("M_Common_DegreeOffsetOptionalType", "M_Common_DegreeOffsetType"),
    ("M_Common_DegreeRectSizeOptionalType", "M_Common_DegreeRectSizeType"),
    ("M_Common_DegreeRegionOptionalType", "M_Common_DegreeRegionType"),
    ("M_Common_CartesianAngularVelocityOptionalType", "M_Common_CartesianAngularVelocityType"),
    ("M_Common_CartesianLinearAccelerationOptionalType", "M_Common_CartesianLinearAccelerationType"),
    ("M_Common_CartesianAngularAccelerationOptionalType", "M_Common_CartesianAngularAccelerationType"),
    ("M_Common_AngularVelocityOptionalType", "M_Common_AngularVelocityType"),
    ("M_Common_LinearAccelerationOptionalType", "M_Common_LinearAccelerationType"),
    ("M_Common_AngularAccelerationOptionalType", "M_Common_AngularAccelerationType"),
    ("M_Mount_TgtAssignmentSearchPatternOptionalType", "M_Mount_TgtAssignmentSearchPatternType"),
    ("M_Mount_StoredPositionListType", "M_Mount_StoredPositionType"),
    ("M_Mount_ScaledRateOptionalType", "M_Mount_ScaledRateType"),
    ("M_Device_HardwareInfoListType", "M_Device_HardwareInfoType"),
    ("M_Device_SoftwareVersionListType", "M_Device_SoftwareVersionType"),
    ("M_Camera_ZoomStateListType", "M_Camera_ZoomStateType"),
    ("M_Camera_RenderSettingsOptionalType", "M_Camera_RenderSettingsType"),
    ("M_Camera_SafetyCodeListType", "M_Camera_SafetyCodeType"),
]
ENUM_SEQUENCES = [
    ("M_Mount_StabStateOptionalType", "StabState"),
    ("M_Mount_ControlStateOptionalType", "ControlState"),
    ("M_Mount_MovementStateOptionalType", "MovementState"),
    ("M_Mount_DriftCompensationKindOptionalType", "DriftCompensationKind"),
    ("M_Common_GeneralStatusOptionalType", "GeneralStatus"),
    ("M_Common_OperationModeStateOptionalType", "OperationModeStateKind"),
    ("M_Common_ModeTransitionOptionalType", "ModeTransitionKind"),
    ("M_Common_OperationFaultStateOptionalType", "OperationFaultStateKind"),
    ("M_Common_HorizontalDirectionOptionalType", "HorizontalDirection"),
    ("M_Common_VerticalDirectionOptionalType", "VerticalDirection"),
]


def vector(elem):
    module, name = elem.split("_", 2)[:2], elem.split("_", 2)[2]
    return f"std::vector< {'_'.join(module)}::{name} >"


@pytest.fixture(params=RECORD_SEQUENCES, ids=[s for s, _ in RECORD_SEQUENCES])
def kind(request, vp, samples):
    """(sequence class, element class, a non-default element)."""
    seq, elem = request.param
    return getattr(vp, seq), getattr(vp, elem), getattr(vp, elem)(*samples[elem])


def same(a, b):
    return a.OperatorEqual(b)


def test_construction(raw, kind):
    Seq, Elem, x = kind
    empty = Seq()
    assert (len(empty), bool(empty), empty.empty(), empty.capacity()) == (0, False, True, 0)
    three = Seq(3)
    assert len(three) == 3 and all(same(e, Elem()) for e in three)
    two = Seq(2, x)
    listed = Seq([x, Elem()])
    x_text = repr(x)
    x.clone()  # the element classes are all cloneable
    assert same(two[0], x) and same(two[1], x) and same(listed[0], x) and same(listed[1], Elem())
    name = Seq.__name__
    with pytest.raises(ValueError) as info:
        getattr(raw, "new_" + name)(None)
    assert str(info.value) == (f"invalid null reference in method 'new_{name}', argument 1 of type "
                               f"'{vector(Elem.__name__)} const &'")
    for bad in ((-1,), (2, None), ([1],), (x,)):
        with pytest.raises(TypeError, match=f"^Wrong number or type of arguments for overloaded function 'new_{name}'"):
            Seq(*bad)
    assert repr(x) == x_text


def test_items_are_views_and_pop_and_iteration_copy(kind):
    Seq, Elem, x = kind
    s = Seq([Elem(), Elem()])
    view = s[-1]
    assert view.__swig_container is s
    s[1] = x
    assert same(view, x)                      # the view sees the element in place
    copies = list(s)
    s[1] = Elem()
    assert same(copies[1], x)                 # iteration gave copies
    s.append(x)
    popped = s.pop()
    assert same(popped, x) and len(s) == 2
    s.append(popped)
    popped_again = s.pop()
    s.append(Elem())
    assert same(popped_again, x)
    with pytest.raises(IndexError, match="^pop from empty container$"):
        Seq().pop()


def test_item_view_keeps_its_sequence_alive(kind):
    Seq, Elem, x = kind
    view = Seq([x])[0]
    gc.collect()
    Seq([Elem()] * 8)                         # reuse freed memory, if any
    assert same(view, x)


def test_appending_an_element_of_the_same_sequence(kind):
    Seq, Elem, x = kind
    s = Seq([x])
    for _ in range(5):                        # storage grows on several of these
        s.append(s[0])
        s.push_back(s.front())
    s.insert(s.begin(), s[1])
    assert len(s) == 12 and all(same(e, x) for e in s)
    s.assign(3, s.front())
    assert len(s) == 3 and all(same(e, x) for e in s)


def test_slices(kind):
    Seq, Elem, x = kind
    s = Seq([x, Elem(), Elem()])
    assert len(s[3:]) == 0 and len(s[5:9]) == 0 and len(s.__getslice__(3, 5)) == 0
    rev = s[::-1]
    assert type(rev) is Seq and same(rev[2], x) and same(s[-10:2][0], x)
    rev[2] = Elem()
    assert same(s[0], x)                      # slices are copies
    with pytest.raises(ValueError, match="^slice step cannot be zero$"):
        s[::0]
    s4 = Seq(4)
    with pytest.raises(ValueError, match="^attempt to assign sequence of size 1 to extended slice of size 2$"):
        s4[::2] = [x]
    s4[1:1] = [x, x]
    assert len(s4) == 6 and same(s4[1], x) and same(s4[2], x)
    s4[0:2] = []
    assert len(s4) == 4 and same(s4[0], x)


def test_element_argument_errors(vp, kind):
    Seq, Elem, x = kind
    name, vec = Seq.__name__, vector(Elem.__name__)
    text = f"in method '{name}_append', argument 2 of type '{vec}::value_type const &'"
    other = vp.M_Common_TimeType() if Elem.__name__ != "M_Common_TimeType" else vp.M_Common_PropertyType()
    for bad in (5, other):
        with pytest.raises(TypeError) as info:
            Seq().append(bad)
        assert str(info.value) == text
    with pytest.raises(ValueError) as info:
        Seq().append(None)
    assert str(info.value) == "invalid null reference " + text
    with pytest.raises(TypeError) as info:
        Seq().swap([])
    assert str(info.value) == f"in method '{name}_swap', argument 2 of type '{vec} &'"


def test_swap_with_a_field_view(vp):
    status = vp.M_Common_OperationStatusType()
    modes = vp.M_Common_OperationModeOptionalType([vp.M_Common_OperationModeType()] * 2)
    modes.swap(status.SubmodeList)
    assert len(modes) == 0 and len(status.SubmodeList) == 2


@pytest.mark.parametrize("name,enum", ENUM_SEQUENCES, ids=[n for n, _ in ENUM_SEQUENCES])
def test_enum_sequences(vp, raw, name, enum):
    Seq = getattr(vp, name)
    assert list(Seq(2, 99)) == [99, 99]            # any 32-bit value is kept
    assert list(Seq(1, -2**31)) == [-2**31]
    assert len(Seq([])) == 0 and len(Seq(())) == 0
    overload = f"^Wrong number or type of arguments for overloaded function 'new_{name}'"
    for bad in (([0, 1],), (1, 2**31), (-1,)):
        with pytest.raises(TypeError, match=overload):
            Seq(*bad)
    s = Seq()
    s.append(True)
    s.append(7)
    assert list(s) == [1, 7] and isinstance(s[0], int) and s.back() == 7
    with pytest.raises(OverflowError) as info:
        s.append(2**31)
    assert str(info.value) == (f"in method '{name}_append', argument 2 of type "
                               f"'std::vector< enum {name[:name.index('_', 2)]}::{enum}::Type >::value_type const &'")
    s[0:1] = []
    assert list(s) == [7]
    with pytest.raises(TypeError, match=f"^Wrong number or type of arguments for overloaded function '{name}___setitem__'"):
        s[0:1] = getattr(vp, [n for n, _ in ENUM_SEQUENCES if n != name][0])()
