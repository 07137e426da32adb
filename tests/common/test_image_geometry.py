"""Image-plane and angular geometry: pixel and degree records, nested region views,
the image region, direction values and the sequence classes of these types."""
import math

import pytest
from hypothesis import given, settings, strategies as st

import peers

OVERLOAD = "Wrong number or type of arguments for overloaded function"


def g(x):
    # The stream's default floating-point format is printf's %g.
    return "%g" % x


def pixel_region(v, x=-3, y=4, w=640, h=480):
    return v.M_Common_PixelRegionType(v.M_Common_PixelOffsetType(x, y), v.M_Common_PixelRectSizeType(w, h))


def degree_region(v, az=1.5, el=-2, w=30, h=20):
    return v.M_Common_DegreeRegionType(v.M_Common_DegreeOffsetType(az, el), v.M_Common_DegreeRectSizeType(w, h))


# ---------------------------------------------------------------------------
# Text forms

@pytest.mark.parametrize("make,text", [
    (lambda v: v.M_Common_PixelPoint2DType(3, 4), "[X: 3, Y: 4]"),
    (lambda v: v.M_Common_PixelPoint2DType(0, 4294967295), "[X: 0, Y: 4294967295]"),
    (lambda v: v.M_Common_PixelOffsetType(-3, 4), "[X: -3, Y: 4]"),
    (lambda v: v.M_Common_PixelOffsetType(-2**31, 2**31 - 1), "[X: -2147483648, Y: 2147483647]"),
    (lambda v: v.M_Common_PixelRectSizeType(640, 480), "[Width: 640, Height: 480]"),
    (pixel_region, "[Offset: [X: -3, Y: 4], Size: [Width: 640, Height: 480]]"),
    (lambda v: v.M_Common_DegreeOffsetType(123456.0, 1234567.0), "[Azimuth: 123456, Elevation: 1.23457e+06]"),
    (lambda v: v.M_Common_DegreeOffsetType(359.99999, 1e-07), "[Azimuth: 360, Elevation: 1e-07]"),
    (lambda v: v.M_Common_DegreeRectSizeType(math.nan, -math.inf), "[Width: nan, Height: -inf]"),
    (lambda v: degree_region(v, 12.5, -3, 40, 30),
     "[Offset: [Azimuth: 12.5, Elevation: -3], Size: [Width: 40, Height: 30]]"),
    (lambda v: v.M_Common_ImageRegionType(), "[RegionPixels: [], RegionDegrees: [], RotationAngle: []]"),
    (lambda v: v.M_Common_ImageRegionType(v.M_Common_PixelRegionOptionalType([pixel_region(v)]),
                                          v.M_Common_DegreeRegionOptionalType(), []),
     "[RegionPixels: [[Offset: [X: -3, Y: 4], Size: [Width: 640, Height: 480]]], RegionDegrees: [], "
     "RotationAngle: []]"),
    (lambda v: v.M_Common_ImageRegionType(v.M_Common_PixelRegionOptionalType(),
                                          v.M_Common_DegreeRegionOptionalType([degree_region(v)]), [12.5]),
     "[RegionPixels: [], RegionDegrees: [[Offset: [Azimuth: 1.5, Elevation: -2], Size: [Width: 30, Height: 20]]], "
     "RotationAngle: [12.5]]"),
    # More than one element per optional field is kept and printed.
    (lambda v: v.M_Common_ImageRegionType(v.M_Common_PixelRegionOptionalType(2),
                                          v.M_Common_DegreeRegionOptionalType(), (1, 2.5)),
     "[RegionPixels: [[Offset: [X: 0, Y: 0], Size: [Width: 0, Height: 0]], "
     "[Offset: [X: 0, Y: 0], Size: [Width: 0, Height: 0]]], RegionDegrees: [], RotationAngle: [1, 2.5]]"),
])
def test_text_forms(vp, make, text):
    assert repr(make(vp)) == text


uint32 = st.integers(0, 2**32 - 1)
int32 = st.integers(-2**31, 2**31 - 1)
doubles = st.floats(allow_nan=False)


@settings(max_examples=150, deadline=None, database=None)
@given(off=st.tuples(int32, int32), size=st.tuples(uint32, uint32), deg=st.tuples(*[doubles] * 4))
def test_region_fields_and_text_over_generated_values(vp, off, size, deg):
    p = pixel_region(vp, *off, *size)
    assert (p.Offset.X, p.Offset.Y, p.Size.Width, p.Size.Height) == off + size
    assert repr(p) == "[Offset: [X: %d, Y: %d], Size: [Width: %d, Height: %d]]" % (off + size)
    d = degree_region(vp, *deg)
    assert (d.Offset.Azimuth, d.Offset.Elevation, d.Size.Width, d.Size.Height) == deg
    assert repr(d) == "[Offset: [Azimuth: %s, Elevation: %s], Size: [Width: %s, Height: %s]]" % tuple(map(g, deg))
    assert d.clone().OperatorEqual(d) and p.clone().OperatorEqual(p)


# ---------------------------------------------------------------------------
# Integer and angle fields

INT_FIELDS = [("M_Common_PixelPoint2DType", "X", "uint32_t", 0, 2**32 - 1),
              ("M_Common_PixelPoint2DType", "Y", "uint32_t", 0, 2**32 - 1),
              ("M_Common_PixelOffsetType", "X", "int32_t", -2**31, 2**31 - 1),
              ("M_Common_PixelOffsetType", "Y", "int32_t", -2**31, 2**31 - 1),
              ("M_Common_PixelRectSizeType", "Width", "uint32_t", 0, 2**32 - 1),
              ("M_Common_PixelRectSizeType", "Height", "uint32_t", 0, 2**32 - 1)]


@pytest.mark.parametrize("cls,field,ctype,lo,hi", INT_FIELDS, ids=[f"{c[9:]}.{f}" for c, f, *_ in INT_FIELDS])
def test_integer_fields(vp, raw, cls, field, ctype, lo, hi):
    rec = getattr(vp, cls)()
    setter = getattr(raw, f"{cls}_{field}_set")
    for value in (lo, hi, True):
        setter(rec, value)
        assert getattr(rec, field) == value and type(getattr(rec, field)) is int
    text = f"in method '{cls}_{field}_set', argument 2 of type '{ctype}'"
    for bad, exc in ((lo - 1, OverflowError), (hi + 1, OverflowError), (2**64, OverflowError),
                     (1.5, TypeError), (None, TypeError), ("1", TypeError)):
        with pytest.raises(exc) as info:
            setter(rec, bad)
        assert str(info.value) == text
        assert getattr(rec, field) == 1
    # The all-fields constructor tests its values first: out of range is no overload.
    new = getattr(raw, "new_" + cls)
    assert new(lo, hi) is not None
    for args in ((lo - 1, 0), (0, hi + 1), (1.0, 2), (None, 2), (1,)):
        with pytest.raises(TypeError) as info:
            new(*args)
        assert str(info.value).startswith(f"{OVERLOAD} 'new_{cls}'.\n")


@pytest.mark.parametrize("cls,field", [("M_Common_DegreeOffsetType", "Azimuth"),
                                       ("M_Common_DegreeOffsetType", "Elevation"),
                                       ("M_Common_DegreeRectSizeType", "Width"),
                                       ("M_Common_DegreeRectSizeType", "Height")])
def test_angle_fields(vp, raw, cls, field):
    rec = getattr(vp, cls)(1, True)
    # Ints (a bool included) become doubles.
    assert type(getattr(rec, field)) is float and getattr(rec, field) == 1.0
    setter = getattr(raw, f"{cls}_{field}_set")
    setter(rec, 7)
    assert getattr(rec, field) == 7.0
    for bad in (10**400, "1", None):
        with pytest.raises(TypeError) as info:
            setter(rec, bad)
        assert str(info.value) == f"in method '{cls}_{field}_set', argument 2 of type 'M_Common::AngleDegreesType'"
        assert getattr(rec, field) == 7.0
    with pytest.raises(TypeError, match=f"^{OVERLOAD} 'new_{cls}'"):
        getattr(vp, cls)(1.0, "2")


# ---------------------------------------------------------------------------
# Regions hold their offset and size by value; the getters give views.

REGIONS = [
    ("M_Common_PixelRegionType", "M_Common_PixelOffsetType", "M_Common_PixelRectSizeType", ("X", "Width"), (-3, 640)),
    ("M_Common_DegreeRegionType", "M_Common_DegreeOffsetType", "M_Common_DegreeRectSizeType",
     ("Azimuth", "Width"), (1.5, 30.0)),
]


@pytest.mark.parametrize("cls,off_cls,size_cls,names,values", REGIONS, ids=["pixel", "degree"])
def test_region_views_and_copies(vp, cls, off_cls, size_cls, names, values):
    Off, Size = getattr(vp, off_cls), getattr(vp, size_cls)
    a, w = names
    region = getattr(vp, cls)()
    offset = region.Offset
    assert type(offset) is Off and type(region.Size) is Size
    # A view reads and writes the field inside the region.
    setattr(region.Offset, a, values[0])
    assert getattr(offset, a) == values[0]
    setattr(region.Size, w, values[1])
    assert getattr(region.Size, w) == values[1]
    assert f"{a}: {g(values[0])}" in repr(region) and f"{w}: {g(values[1])}" in repr(region)
    # A clone of the view is an independent record.
    detached = offset.clone()
    setattr(offset, a, 0)
    assert getattr(detached, a) == values[0]
    # The setter copies, also from another region's view; giving a field its own view is no change.
    other = getattr(vp, cls)()
    setattr(other.Offset, a, values[0])
    region.Offset = other.Offset
    setattr(other.Offset, a, 0)
    assert getattr(region.Offset, a) == values[0]
    before = repr(region)
    region.Offset = region.Offset
    region.Size = region.Size
    assert repr(region) == before
    # The new region holds copies of the records given.
    src = Off()
    made = getattr(vp, cls)(src, Size())
    setattr(src, a, values[0])
    assert getattr(made.Offset, a) == 0


@pytest.mark.parametrize("cls,off_cls,size_cls", [r[:3] for r in REGIONS], ids=["pixel", "degree"])
def test_region_argument_errors(vp, raw, cls, off_cls, size_cls):
    Off, Size = getattr(vp, off_cls), getattr(vp, size_cls)
    region = getattr(vp, cls)()
    for field, other_cls, wrong in (("Offset", off_cls, Size()), ("Size", size_cls, Off())):
        text = f"in method '{cls}_{field}_set', argument 2 of type 'M_Common::{other_cls[9:]} *'"
        with pytest.raises(TypeError) as info:
            getattr(raw, f"{cls}_{field}_set")(region, wrong)
        assert str(info.value) == text
        with pytest.raises(ValueError) as info:
            getattr(raw, f"{cls}_{field}_set")(region, None)
        assert str(info.value) == "invalid null reference " + text
    for args in ((Size(), Off()), (None, Size()), (Off(), None), (Off(),)):
        with pytest.raises(TypeError) as info:
            getattr(raw, "new_" + cls)(*args)
        assert str(info.value).startswith(f"{OVERLOAD} 'new_{cls}'.\n")
    with pytest.raises(ValueError) as info:
        getattr(raw, f"{cls}_Offset_get")(None)
    assert str(info.value) == f"invalid null reference in method '{cls}_Offset_get', argument 1 of type 'M_Common::{cls[9:]} *'"


def test_comparisons_of_another_class(vp, raw):
    point, offset = vp.M_Common_PixelPoint2DType(1, 2), vp.M_Common_PixelOffsetType(1, 2)
    eq = raw.M_Common_PixelPoint2DType_OperatorEqual
    assert eq(point, offset) is NotImplemented and eq(point) is NotImplemented
    assert raw.M_Common_DegreeOffsetType_OperatorEqual(vp.M_Common_DegreeOffsetType(),
                                                       vp.M_Common_DegreeRectSizeType()) is NotImplemented
    assert raw.M_Common_ImageRegionType_OperatorEqual(vp.M_Common_ImageRegionType(), point) is NotImplemented
    for cls, rec in (("M_Common_PixelPoint2DType", point), ("M_Common_ImageRegionType", vp.M_Common_ImageRegionType())):
        with pytest.raises(ValueError) as info:
            getattr(raw, cls + "_OperatorEqual")(rec, None)
        assert str(info.value) == (f"invalid null reference in method '{cls}_OperatorEqual', argument 2 of type "
                                   f"'M_Common::{cls[9:]} const &'")
    with pytest.raises(ValueError):
        eq(None, point)


# ---------------------------------------------------------------------------
# Image region

@pytest.fixture
def region_seqs(vp):
    return vp.M_Common_PixelRegionOptionalType(), vp.M_Common_DegreeRegionOptionalType()


@pytest.mark.parametrize("angle,expected", [
    ([12.5], [12.5]), ((1, 2.5), [1.0, 2.5]), ((), []), (range(2), [0.0, 1.0]),
    ((x for x in [3.0]), [3.0]), ("vector", [4.0]),
])
def test_image_region_rotation_angle_arguments(vp, region_seqs, angle, expected):
    if angle == "vector":
        angle = vp.std_vector_double([4.0])
    region = vp.M_Common_ImageRegionType(*region_seqs, angle)
    assert list(region.RotationAngle) == expected
    assert all(type(x) is float for x in region.RotationAngle)


def test_image_region_constructor_errors(vp, raw, region_seqs):
    pr, dr = region_seqs
    new = raw.new_M_Common_ImageRegionType
    overload = (f"{OVERLOAD} 'new_M_Common_ImageRegionType'.\n  Possible C/C++ prototypes are:\n"
                "    M_Common::ImageRegionType::ImageRegionType()\n"
                "    M_Common::ImageRegionType::ImageRegionType(M_Common::PixelRegionOptionalType const &,"
                "M_Common::DegreeRegionOptionalType const &,M_Common::AngleDegreesOptionalType const &)\n")
    for args in ((pr, dr, ["a"]), ([], dr, []), (pr, [], []), (None, dr, None), (pr, dr, pr), (pr, dr, 5),
                 (pr, dr, [2**1100]), (dr, pr, []), (pr,), (pr, dr)):
        with pytest.raises(TypeError) as info:
            new(*args)
        assert str(info.value) == overload, args
    with pytest.raises(TypeError) as info:
        new(pr, dr, [], [])
    assert str(info.value) == ("new_M_Common_ImageRegionType expected at most 3 arguments, got 4\n"
                               "Additional information:\n" + overload)
    with pytest.raises(ValueError) as info:
        new(pr, dr, None)
    assert str(info.value) == ("invalid null reference in method 'new_M_Common_ImageRegionType', argument 3 of type "
                               "'M_Common::AngleDegreesOptionalType const &'")


def test_image_region_field_views_and_setters(vp, raw):
    region = vp.M_Common_ImageRegionType()
    pixels, degrees, angle = region.RegionPixels, region.RegionDegrees, region.RotationAngle
    assert (type(pixels), type(degrees), type(angle)) == (
        vp.M_Common_PixelRegionOptionalType, vp.M_Common_DegreeRegionOptionalType, vp.std_vector_double)
    pixels.append(pixel_region(vp))
    degrees.append(degree_region(vp))
    angle.append(12.5)
    text = repr(region)
    assert text == ("[RegionPixels: [[Offset: [X: -3, Y: 4], Size: [Width: 640, Height: 480]]], RegionDegrees: "
                    "[[Offset: [Azimuth: 1.5, Elevation: -2], Size: [Width: 30, Height: 20]]], RotationAngle: [12.5]]")
    # Changing a clone's sequences leaves the source as it was, and the reverse.
    copy = region.clone()
    copy.RegionPixels.append(pixel_region(vp))
    copy.RegionDegrees[0].Offset.Azimuth = 99
    region.RotationAngle.clear()
    assert len(region.RegionPixels) == 1 and region.RegionDegrees[0].Offset.Azimuth == 1.5
    assert list(copy.RotationAngle) == [12.5]
    # A setter copies; views taken earlier show the new elements.
    src = vp.std_vector_double([1.0])
    region.RotationAngle = src
    src.append(2.0)
    assert list(angle) == [1.0]
    region.RegionPixels = copy.RegionPixels
    assert len(pixels) == 2
    region.RegionPixels = region.RegionPixels
    assert len(region.RegionPixels) == 2
    for field, value, typ in (("RotationAngle", [1.0], "AngleDegreesOptionalType"),
                              ("RegionPixels", [pixel_region(vp)], "PixelRegionOptionalType"),
                              ("RegionDegrees", vp.M_Common_PixelRegionOptionalType(), "DegreeRegionOptionalType")):
        text = f"in method 'M_Common_ImageRegionType_{field}_set', argument 2 of type 'M_Common::{typ} *'"
        with pytest.raises(TypeError) as info:
            getattr(raw, f"M_Common_ImageRegionType_{field}_set")(region, value)
        assert str(info.value) == text
        with pytest.raises(ValueError) as info:
            getattr(raw, f"M_Common_ImageRegionType_{field}_set")(region, None)
        assert str(info.value) == "invalid null reference " + text
    assert len(region.RegionPixels) == 2 and list(region.RotationAngle) == [1.0]
    with pytest.raises(ValueError):
        raw.M_Common_ImageRegionType_RegionPixels_get(None)


# ---------------------------------------------------------------------------
# Direction enumerations

def test_direction_names_are_their_own(raw):
    for enum, other in (("HorizontalDirection", "Up"), ("VerticalDirection", "Right")):
        assert getattr(raw, f"M_Common_{enum}_fromString")("None") == 0
        with pytest.raises(RuntimeError) as info:
            getattr(raw, f"M_Common_{enum}_fromString")(other)
        assert str(info.value) == f"no valid M_Common::{enum}::Type value for specified string"
        with pytest.raises(RuntimeError, match="^no such enum for the provided string$"):
            getattr(raw, f"M_Common_{enum}_toString")(2**31 - 1)


# ---------------------------------------------------------------------------
# Sequence classes

SEQUENCES = {  # class: maximum size, from the element's storage size
    "M_Common_PixelPoint2DOptionalType": 2**60 - 1,
    "M_Common_PixelOffsetOptionalType": 2**60 - 1,
    "M_Common_PixelRectSizeOptionalType": 2**60 - 1,
    "M_Common_PixelRegionOptionalType": 2**59 - 1,
    "M_Common_DegreeOffsetOptionalType": 2**59 - 1,
    "M_Common_DegreeRectSizeOptionalType": 2**59 - 1,
    "M_Common_DegreeRegionOptionalType": 2**58 - 1,
    "M_Common_HorizontalDirectionOptionalType": 2**61 - 1,
    "M_Common_VerticalDirectionOptionalType": 2**61 - 1,
}


def test_one_class_per_element_type(vp):
    names = {n for n in dir(vp) if n.startswith(("M_Common_Pixel", "M_Common_Degree", "M_Common_Horizontal",
                                                 "M_Common_Vertical")) and n.endswith(("OptionalType", "ListType"))}
    assert names == set(SEQUENCES)


@pytest.mark.parametrize("name", SEQUENCES)
def test_maximum_size(vp, name):
    maximum = SEQUENCES[name]
    Seq = getattr(vp, name)
    with pytest.raises(RuntimeError, match=r"^cannot create std::vector larger than max_size\(\)$"):
        Seq(maximum + 1)
    s = Seq(2)
    with pytest.raises(RuntimeError, match="^vector::reserve$"):
        s.reserve(maximum + 1)
    if not peers.SANITIZED:
        with pytest.raises(RuntimeError, match="^Unknown exception$"):
            s.reserve(maximum)
    assert len(s) == 2


@pytest.mark.parametrize("name,enum", [("M_Common_HorizontalDirectionOptionalType", "HorizontalDirection"),
                                       ("M_Common_VerticalDirectionOptionalType", "VerticalDirection")])
def test_direction_sequence_type_texts(vp, raw, name, enum):
    """Some texts spell the element type with "enum", others without."""
    plain, spelled = f"std::vector< M_Common::{enum}::Type >", f"std::vector< enum M_Common::{enum}::Type >"
    new = getattr(raw, "new_" + name)
    assert new.__doc__.endswith(
        f"\nnew_{name}({spelled}::size_type size, {spelled}::value_type const & value) -> {name}\n\n"
        f"Parameters\n----------\nsize: {spelled}::size_type\nvalue: {spelled}::value_type const &\n\n")
    with pytest.raises(TypeError) as info:
        new(1.0)
    assert str(info.value) == (
        f"{OVERLOAD} 'new_{name}'.\n  Possible C/C++ prototypes are:\n    {plain}::vector()\n"
        f"    {plain}::vector({plain} const &)\n    {plain}::vector({spelled}::size_type)\n"
        f"    {plain}::vector({spelled}::size_type,{spelled}::value_type const &)\n")
    with pytest.raises(TypeError) as info:
        getattr(raw, name + "_clear")(vp.M_Common_PixelPoint2DOptionalType())
    assert str(info.value) == f"in method '{name}_clear', argument 1 of type '{plain} *'"
    assert getattr(raw, name + "_get_allocator").__doc__ == (
        f"{name}_get_allocator({name} self) -> {spelled}::allocator_type")
    s = getattr(vp, name)(2, 7)
    assert [type(x) for x in s] == [int, int] and list(s) == [7, 7] and s.pop() == 7


# ---------------------------------------------------------------------------
# Docstrings and overload texts

@pytest.mark.parametrize("cls,doc", [
    ("M_Common_PixelPoint2DType", "\nPixelPoint2DType()\nnew_M_Common_PixelPoint2DType(uint32_t X, uint32_t Y) -> "
     "M_Common_PixelPoint2DType\n\nParameters\n----------\nX: uint32_t\nY: uint32_t\n\n"),
    ("M_Common_PixelOffsetType", "\nPixelOffsetType()\nnew_M_Common_PixelOffsetType(int32_t X, int32_t Y) -> "
     "M_Common_PixelOffsetType\n\nParameters\n----------\nX: int32_t\nY: int32_t\n\n"),
    ("M_Common_PixelRectSizeType", "\nPixelRectSizeType()\nnew_M_Common_PixelRectSizeType(uint32_t Width, uint32_t Height)"
     " -> M_Common_PixelRectSizeType\n\nParameters\n----------\nWidth: uint32_t\nHeight: uint32_t\n\n"),
    ("M_Common_PixelRegionType", "\nPixelRegionType()\nnew_M_Common_PixelRegionType(M_Common_PixelOffsetType Offset, "
     "M_Common_PixelRectSizeType Size) -> M_Common_PixelRegionType\n\nParameters\n----------\n"
     "Offset: M_Common::PixelOffsetType const &\nSize: M_Common::PixelRectSizeType const &\n\n"),
    ("M_Common_DegreeOffsetType", "\nDegreeOffsetType()\nnew_M_Common_DegreeOffsetType(M_Common::AngleDegreesType Azimuth, "
     "M_Common::AngleDegreesType Elevation) -> M_Common_DegreeOffsetType\n\nParameters\n----------\n"
     "Azimuth: M_Common::AngleDegreesType\nElevation: M_Common::AngleDegreesType\n\n"),
    ("M_Common_DegreeRectSizeType", "\nDegreeRectSizeType()\nnew_M_Common_DegreeRectSizeType(M_Common::AngleDegreesType "
     "Width, M_Common::AngleDegreesType Height) -> M_Common_DegreeRectSizeType\n\nParameters\n----------\n"
     "Width: M_Common::AngleDegreesType\nHeight: M_Common::AngleDegreesType\n\n"),
    ("M_Common_DegreeRegionType", "\nDegreeRegionType()\nnew_M_Common_DegreeRegionType(M_Common_DegreeOffsetType Offset, "
     "M_Common_DegreeRectSizeType Size) -> M_Common_DegreeRegionType\n\nParameters\n----------\n"
     "Offset: M_Common::DegreeOffsetType const &\nSize: M_Common::DegreeRectSizeType const &\n\n"),
    ("M_Common_ImageRegionType", "\nImageRegionType()\nnew_M_Common_ImageRegionType(M_Common_PixelRegionOptionalType "
     "RegionPixels, M_Common_DegreeRegionOptionalType RegionDegrees, std_vector_double RotationAngle) -> "
     "M_Common_ImageRegionType\n\nParameters\n----------\nRegionPixels: M_Common::PixelRegionOptionalType const &\n"
     "RegionDegrees: M_Common::DegreeRegionOptionalType const &\nRotationAngle: M_Common::AngleDegreesOptionalType const &\n\n"),
])
def test_constructor_docstrings(raw, cls, doc):
    assert getattr(raw, "new_" + cls).__doc__ == doc


def test_accessor_docstrings(raw):
    assert raw.M_Common_PixelPoint2DType_X_get.__doc__ == "M_Common_PixelPoint2DType_X_get(M_Common_PixelPoint2DType self) -> uint32_t"
    assert raw.M_Common_PixelPoint2DType_X_set.__doc__ == (
        "\nM_Common_PixelPoint2DType_X_set(M_Common_PixelPoint2DType self, uint32_t X)\n\nParameters\n----------\n"
        "X: uint32_t\n\n")
    assert raw.M_Common_PixelRegionType_Offset_set.__doc__ == (
        "\nM_Common_PixelRegionType_Offset_set(M_Common_PixelRegionType self, M_Common_PixelOffsetType Offset)\n\n"
        "Parameters\n----------\nOffset: M_Common::PixelOffsetType *\n\n")
    assert raw.M_Common_DegreeOffsetType_Azimuth_get.__doc__ == (
        "M_Common_DegreeOffsetType_Azimuth_get(M_Common_DegreeOffsetType self) -> M_Common::AngleDegreesType")
    assert raw.M_Common_DegreeRegionType_Size_get.__doc__ == (
        "M_Common_DegreeRegionType_Size_get(M_Common_DegreeRegionType self) -> M_Common_DegreeRectSizeType")
    assert raw.M_Common_ImageRegionType_RotationAngle_get.__doc__ == (
        "M_Common_ImageRegionType_RotationAngle_get(M_Common_ImageRegionType self) -> std_vector_double")
    assert raw.M_Common_ImageRegionType_RegionDegrees_set.__doc__ == (
        "\nM_Common_ImageRegionType_RegionDegrees_set(M_Common_ImageRegionType self, M_Common_DegreeRegionOptionalType "
        "RegionDegrees)\n\nParameters\n----------\nRegionDegrees: M_Common::DegreeRegionOptionalType *\n\n")


@pytest.mark.parametrize("cls,prototype", [
    ("M_Common_PixelPoint2DType", "M_Common::PixelPoint2DType::PixelPoint2DType(uint32_t,uint32_t)"),
    ("M_Common_PixelOffsetType", "M_Common::PixelOffsetType::PixelOffsetType(int32_t,int32_t)"),
    ("M_Common_PixelRegionType", "M_Common::PixelRegionType::PixelRegionType(M_Common::PixelOffsetType const &,"
     "M_Common::PixelRectSizeType const &)"),
    ("M_Common_DegreeRectSizeType", "M_Common::DegreeRectSizeType::DegreeRectSizeType(M_Common::AngleDegreesType,"
     "M_Common::AngleDegreesType)"),
    ("M_Common_DegreeRegionType", "M_Common::DegreeRegionType::DegreeRegionType(M_Common::DegreeOffsetType const &,"
     "M_Common::DegreeRectSizeType const &)"),
])
def test_overload_texts(raw, cls, prototype):
    name = cls[9:]
    with pytest.raises(TypeError) as info:
        getattr(raw, "new_" + cls)(1, 2, 3)
    assert str(info.value) == (
        f"new_{cls} expected at most 2 arguments, got 3\nAdditional information:\n"
        f"{OVERLOAD} 'new_{cls}'.\n  Possible C/C++ prototypes are:\n    M_Common::{name}::{name}()\n    {prototype}\n")


# ---------------------------------------------------------------------------
# None as the object itself is refused by every entry, delete_ included.

@pytest.mark.parametrize("name,value", [
    ("M_Common_PixelPoint2DType_X_set", lambda v: 1),
    ("M_Common_PixelOffsetType_Y_set", lambda v: -1),
    ("M_Common_PixelRectSizeType_Width_set", lambda v: 640),
    ("M_Common_PixelRegionType_Offset_set", lambda v: v.M_Common_PixelOffsetType()),
    ("M_Common_DegreeOffsetType_Azimuth_set", lambda v: 1.5),
    ("M_Common_DegreeRectSizeType_Height_set", lambda v: 2.0),
    ("M_Common_DegreeRegionType_Size_set", lambda v: v.M_Common_DegreeRectSizeType()),
    ("M_Common_ImageRegionType_RegionPixels_set", lambda v: v.M_Common_PixelRegionOptionalType()),
    ("M_Common_ImageRegionType_RotationAngle_set", lambda v: v.std_vector_double([1.0])),
] + [(f"delete_M_Common_{rec}Type", None) for rec in ("PixelPoint2D", "PixelOffset", "PixelRectSize", "PixelRegion",
                                                      "DegreeOffset", "DegreeRectSize", "DegreeRegion", "ImageRegion")])
def test_records_refuse_none_as_the_record(vp, raw, name, value):
    record = name.removeprefix("delete_").split("_")[2]
    with pytest.raises(ValueError) as info:
        getattr(raw, name)(None, *([value(vp)] if value else []))
    assert str(info.value) == f"invalid null reference in method '{name}', argument 1 of type 'M_Common::{record} *'"


SEQUENCE_ENTRIES = [  # entry, its arguments after None, given the sequence s and an element x; const object
    ("size", lambda s, x: (), True),
    ("clear", lambda s, x: (), False),
    ("get_allocator", lambda s, x: (), True),
    ("swap", lambda s, x: (s,), False),
    ("iterator", lambda s, x: (), False),
    ("append", lambda s, x: (x,), False),
    ("pop", lambda s, x: (), False),
    ("front", lambda s, x: (), True),
    ("__getitem__", lambda s, x: (0,), True),
    ("__getitem__", lambda s, x: (slice(0, 1),), False),
    ("__setitem__", lambda s, x: (0, x), False),
    ("__delitem__", lambda s, x: (slice(0, 1),), False),
    ("__setslice__", lambda s, x: (0, 1, s), False),
    ("resize", lambda s, x: (1,), False),
    ("insert", lambda s, x: (s.begin(), x), False),
    ("erase", lambda s, x: (s.begin(),), False),
]


@pytest.mark.parametrize("name,elem,x", [("M_Common_PixelPoint2DOptionalType", "M_Common::PixelPoint2DType",
                                          lambda v: v.M_Common_PixelPoint2DType(1, 2)),
                                         ("M_Common_HorizontalDirectionOptionalType",
                                          "M_Common::HorizontalDirection::Type", lambda v: 1)],
                         ids=["record", "direction"])
def test_sequences_refuse_none_as_the_sequence(vp, raw, name, elem, x):
    s = getattr(vp, name)(1, x(vp))
    for entry, args, const in SEQUENCE_ENTRIES:
        fn = f"{name}_{entry}"
        with pytest.raises(ValueError) as info:
            getattr(raw, fn)(None, *args(s, x(vp)))
        assert str(info.value) == (f"invalid null reference in method '{fn}', argument 1 of type "
                                   f"'std::vector< {elem} >{' const' if const else ''} *'"), entry
    with pytest.raises(ValueError) as info:
        getattr(raw, "delete_" + name)(None)
    assert str(info.value) == f"invalid null reference in method 'delete_{name}', argument 1 of type 'std::vector< {elem} > *'"
    assert [repr(e) for e in s] == [repr(x(vp))]
