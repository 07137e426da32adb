"""Object dimensions and relations, images, colour styles, encryption descriptors
(their masked token), optical sensor modes and zoom factors."""
import pytest

OVERLOAD = "Wrong number or type of arguments for overloaded function"
NULL = "invalid null reference "


def encryption(v, token=b"", algorithm="AES-256-GCM", aad=b"", iv=b"", mac=b"", nounce=b""):
    return v.M_Common_EncryptionType(algorithm, token, aad, iv, mac, nounce)


def dims(v, **kw):
    parts = dict(Cartesian=v.M_Common_CartesianDimensionsOptionalType(),
                 Spherical=v.M_Common_SphericalDimensionsOptionalType(),
                 Pixels=v.M_Common_PixelRectSizeOptionalType(), RotationAngle=[],
                 Uncertainty=v.M_Common_UncertaintyOptionalType(), CoordinateFrame="")
    parts.update(kw)
    return v.M_Common_ObjectDimensionsType(*parts.values())


EMPTY_ENCRYPTION = "[Algorithm: , Token: [], Aad: [], Iv: [], Mac: [], Nounce: []]"


@pytest.mark.parametrize("make,text", [
    (lambda v: v.M_Common_CartesianDimensionsType([2.5], [], [10, 4.25]),
     "[Width: [2.5], Height: [], Length: [10, 4.25]]"),
    (lambda v: v.M_Common_SphericalDimensionsType([1.5], (0.25,), []), "[Width: [1.5], Height: [0.25], Length: []]"),
    (lambda v: v.M_Common_SphericalDimensionsType([1, 2, True], [1234567.0], []),
     "[Width: [1, 2, 1], Height: [1.23457e+06], Length: []]"),
    (dims, "[Cartesian: [], Spherical: [], Pixels: [], RotationAngle: [], Uncertainty: [], CoordinateFrame: ]"),
    (lambda v: dims(v, Pixels=v.M_Common_PixelRectSizeOptionalType([v.M_Common_PixelRectSizeType(640, 480)]),
                    RotationAngle=[12.5], CoordinateFrame="Body"),
     "[Cartesian: [], Spherical: [], Pixels: [[Width: 640, Height: 480]], RotationAngle: [12.5], "
     "Uncertainty: [], CoordinateFrame: Body]"),
    (lambda v: dims(v, Cartesian=v.M_Common_CartesianDimensionsOptionalType(
        [v.M_Common_CartesianDimensionsType([1], [2], [3]), v.M_Common_CartesianDimensionsType()]),
                    Uncertainty=v.M_Common_UncertaintyOptionalType(1), CoordinateFrame="é,]"),
     "[Cartesian: [[Width: [1], Height: [2], Length: [3]], [Width: [], Height: [], Length: []]], Spherical: [], "
     "Pixels: [], RotationAngle: [], Uncertainty: [[StandardDeviation: [], EstimatedStandardError: [], "
     "Covariance: [], ConfidenceRegion: [], ConfidenceLevel: []]], CoordinateFrame: é,]]"),
    (lambda v: v.M_Common_ObjectRelationType("abc", 6), "[Id: abc, RelationKind: Type::TrackSplit]"),
    (lambda v: v.M_Common_ObjectRelationType("", 1), "[Id: , RelationKind: Type::DerivedFrom]"),
    (lambda v: v.M_Common_ImageType(3, v.M_Common_PixelRectSizeOptionalType([v.M_Common_PixelRectSizeType(640, 480)]),
                                     b"AB"), "[Format: Type::Png, Size: [[Width: 640, Height: 480]], Data: [A, B]]"),
    (lambda v: v.M_Common_ImageType(), "[Format: Type::Bin, Size: [], Data: []]"),
    (lambda v: v.M_Common_ImageType(5, v.M_Common_PixelRectSizeOptionalType(), [0, 255]),
     "[Format: Type::Svg, Size: [], Data: [\0, \udcff]]"),
    (lambda v: v.M_Common_ColourStyleType(v.M_Common_ColourSchemeOptionalType(1, 2), [255], [50], [], [75.5]),
     "[ColourScheme: [Type::RGB], ColourCode: [255], Opacity: [50], Contrast: [], Brightness: [75.5]]"),
    (lambda v: v.M_Common_ColourStyleType(), "[ColourScheme: [], ColourCode: [], Opacity: [], Contrast: [], Brightness: []]"),
    (lambda v: v.M_Common_ColourStyleType(v.M_Common_ColourSchemeOptionalType(1, 4), [4294967295], [12.345678],
                                          [100], []),
     "[ColourScheme: [Type::HSV], ColourCode: [4294967295], Opacity: [12.3457], Contrast: [100], Brightness: []]"),
    (lambda v: encryption(v, algorithm=""), EMPTY_ENCRYPTION),
    (lambda v: encryption(v, aad=b"a\0b", iv=[0xFF], mac=b"M", nounce=b"n1"),
     "[Algorithm: AES-256-GCM, Token: [], Aad: [a, \0, b], Iv: [\udcff], Mac: [M], Nounce: [n, 1]]"),
])
def test_text_forms(vp, make, text):
    assert repr(make(vp)) == text


def test_a_colour_scheme_sequence_prints_every_element(vp):
    schemes = vp.M_Common_ColourSchemeOptionalType()
    schemes.append(3)
    schemes.append(4)
    style = vp.M_Common_ColourStyleType(schemes, [], [], [], [])
    assert repr(style).startswith("[ColourScheme: [Type::HSL, Type::HSV], ")


# ---------------------------------------------------------------------------
# The encryption token never shows in a text form.

@pytest.mark.parametrize("token", [b"\0", b"k", bytes(range(256)) * 4, b"[Token: x]"],
                         ids=["nul", "one", "many", "bracketed"])
def test_a_token_prints_as_hidden(vp, token):
    rec = encryption(vp, token, aad=b"A")
    assert repr(rec) == "[Algorithm: AES-256-GCM, Token: (hidden), Aad: [A], Iv: [], Mac: [], Nounce: []]"
    # The masking is of the text only: the field holds the bytes.
    assert bytes(rec.Token) == token and len(rec.Token) == len(token)


def test_tokens_that_differ_print_the_same(vp, raw):
    a, b = encryption(vp, b"first secret"), encryption(vp, b"x")
    assert repr(a) == repr(b) and raw.M_Common_EncryptionType___repr__(a) == repr(b)
    assert a.OperatorNotEqual(b)
    # Emptied through its view, the token prints as an empty sequence again.
    a.Token.clear()
    assert repr(a) == "[Algorithm: AES-256-GCM, Token: [], Aad: [], Iv: [], Mac: [], Nounce: []]"
    a.Token.append(7)
    assert "Token: (hidden)" in repr(a) and "\x07" not in repr(a)


def test_token_setter_takes_the_sequence_class_only(vp, raw):
    rec = vp.M_Common_EncryptionType()
    text = "in method 'M_Common_EncryptionType_Token_set', argument 2 of type 'M_Common::ByteSeqType *'"
    for bad in (b"SECRET", [83, 69]):
        with pytest.raises(TypeError) as info:
            raw.M_Common_EncryptionType_Token_set(rec, bad)
        assert str(info.value) == text
    with pytest.raises(ValueError) as info:
        raw.M_Common_EncryptionType_Token_set(rec, None)
    assert str(info.value) == NULL + text
    source = vp.std_vector_uint8_t(b"SECRET")
    rec.Token = source
    source.append(1)
    assert bytes(rec.Token) == b"SECRET" and "Token: (hidden)" in repr(rec)


def test_errors_name_no_token_bytes(vp, raw):
    # A bad byte beside the token: the text is the prototype list, without values.
    with pytest.raises(TypeError) as info:
        vp.M_Common_EncryptionType("A", b"SECRET", [256], b"", b"", b"")
    assert str(info.value) == (
        f"{OVERLOAD} 'new_M_Common_EncryptionType'.\n  Possible C/C++ prototypes are:\n"
        "    M_Common::EncryptionType::EncryptionType()\n"
        "    M_Common::EncryptionType::EncryptionType(std::string const &,M_Common::ByteSeqType const &,"
        "M_Common::ByteSeqType const &,M_Common::ByteSeqType const &,M_Common::ByteSeqType const &,"
        "M_Common::ByteSeqType const &)\n")
    with pytest.raises(ValueError) as info:
        vp.M_Common_EncryptionType("A", None, b"", b"", b"", b"")
    assert str(info.value) == (NULL + "in method 'new_M_Common_EncryptionType', argument 2 of type "
                               "'M_Common::ByteSeqType const &'")
    rec = encryption(vp, b"SECRET")
    with pytest.raises(ValueError) as info:
        raw.M_Common_EncryptionType_OperatorEqual(rec, None)
    assert str(info.value) == (NULL + "in method 'M_Common_EncryptionType_OperatorEqual', argument 2 of type "
                               "'M_Common::EncryptionType const &'")
    assert raw.M_Common_EncryptionType_OperatorEqual(rec, vp.M_Common_ImageType()) is NotImplemented


def test_descriptor_sequences_hold_copies_with_their_tokens(vp):
    rec = encryption(vp, b"SECRET")
    seq = vp.M_Common_EncryptionOptionalType([rec, vp.M_Common_EncryptionType()])
    rec.Token.clear()
    assert bytes(seq[0].Token) == b"SECRET" and repr(seq[0]).count("(hidden)") == 1
    assert repr(seq.pop()) == EMPTY_ENCRYPTION and len(seq) == 1
    assert [repr(e) for e in seq] == [repr(encryption(vp, b"x"))]
    clone = seq[0].clone()
    clone.Algorithm = "other"
    assert seq[0].Algorithm == "AES-256-GCM"


# ---------------------------------------------------------------------------
# Object dimensions: what the constructor arguments accept, views, copies.

def test_object_dimensions_arguments(vp, raw):
    new = raw.new_M_Common_ObjectDimensionsType
    cart = vp.M_Common_CartesianDimensionsType([1], [], [])
    rec = dims(vp, RotationAngle=[1, 2.5])
    assert list(rec.RotationAngle) == [1.0, 2.5] and type(rec.RotationAngle[0]) is float
    prototypes = (
        f"{OVERLOAD} 'new_M_Common_ObjectDimensionsType'.\n  Possible C/C++ prototypes are:\n"
        "    M_Common::ObjectDimensionsType::ObjectDimensionsType()\n"
        "    M_Common::ObjectDimensionsType::ObjectDimensionsType(M_Common::CartesianDimensionsOptionalType const &,"
        "M_Common::SphericalDimensionsOptionalType const &,M_Common::PixelRectSizeOptionalType const &,"
        "M_Common::AngleDegreesOptionalType const &,M_Common::UncertaintyOptionalType const &,std::string const &)\n")
    # Same-module sequences take only their class; a list of records or None is no overload.
    for field, bad in (("Cartesian", [cart]), ("Cartesian", None), ("Spherical", []), ("Pixels", None),
                       ("Uncertainty", [vp.M_Common_UncertaintyType()]), ("CoordinateFrame", b"Body"),
                       ("RotationAngle", ["1"])):
        with pytest.raises(TypeError) as info:
            dims(vp, **{field: bad})
        assert str(info.value) == prototypes, field
    for field, n, ctype in (("RotationAngle", 4, "M_Common::AngleDegreesOptionalType const &"),
                            ("CoordinateFrame", 6, "std::string const &")):
        with pytest.raises(ValueError) as info:
            dims(vp, **{field: None})
        assert str(info.value) == (f"{NULL}in method 'new_M_Common_ObjectDimensionsType', argument {n} of "
                                   f"type '{ctype}'")
    with pytest.raises(TypeError) as info:
        raw.M_Common_ObjectDimensionsType_RotationAngle_set(rec, [1.0])
    assert str(info.value) == ("in method 'M_Common_ObjectDimensionsType_RotationAngle_set', argument 2 of type "
                               "'M_Common::AngleDegreesOptionalType *'")
    assert new() is not None


def test_object_dimensions_views_and_copies(vp):
    rec = dims(vp, CoordinateFrame="Körper")
    assert rec.CoordinateFrame == "Körper" and repr(rec).endswith("CoordinateFrame: Körper]")
    rec.Pixels.append(vp.M_Common_PixelRectSizeType(2, 3))
    rec.Cartesian.append(vp.M_Common_CartesianDimensionsType([1], [], []))
    rec.Cartesian[0].Length.append(7.0)
    assert "Pixels: [[Width: 2, Height: 3]]" in repr(rec) and "Length: [7]" in repr(rec)
    clone = rec.clone()
    text = repr(rec)
    clone.Cartesian[0].Width.clear()
    clone.CoordinateFrame = "x"
    assert repr(rec) == text and clone.OperatorNotEqual(rec)
    # Index assignment copies into the element in place.
    seq = vp.M_Common_ObjectDimensionsOptionalType(2)
    view = seq[1]
    seq[1] = rec
    assert view.OperatorEqual(rec) and not hasattr(vp, "M_Common_ObjectDimensionsListType")


# ---------------------------------------------------------------------------
# Enumerations: out-of-range values in text forms, conversions, docstrings.

@pytest.mark.parametrize("make,written", [
    (lambda v: v.M_Common_ObjectRelationType("a", 9), "[Id: a, RelationKind: "),
    (lambda v: v.M_Common_ImageType(-1, v.M_Common_PixelRectSizeOptionalType(), b""), "[Format: "),
    (lambda v: v.M_Common_ColourStyleType(v.M_Common_ColourSchemeOptionalType(1, 7), [], [], [], []),
     "[ColourScheme: ["),
], ids=["relation", "image", "colour"])
def test_out_of_range_values_fail_the_text_form(vp, fatal_lines, make, written):
    rec = make(vp)
    fatal_lines()
    with pytest.raises(RuntimeError, match="^no such enum$"):
        repr(rec)
    assert len(fatal_lines()) == 1
    clone = rec.clone()
    assert clone.OperatorEqual(rec)


def test_relation_kind_is_any_32_bit_value(vp, raw):
    rec = vp.M_Common_ObjectRelationType("abc", 2**31 - 1)
    assert rec.RelationKind == 2**31 - 1
    with pytest.raises(OverflowError) as info:
        raw.M_Common_ObjectRelationType_RelationKind_set(rec, 2**31)
    assert str(info.value) == ("in method 'M_Common_ObjectRelationType_RelationKind_set', argument 2 of type "
                               "'M_Common::ObjectRelationKind::Type'")
    for args in (("abc", 2**31), (b"abc", 1), ("abc",)):
        with pytest.raises(TypeError) as info:
            vp.M_Common_ObjectRelationType(*args)
        assert str(info.value) == (
            f"{OVERLOAD} 'new_M_Common_ObjectRelationType'.\n  Possible C/C++ prototypes are:\n"
            "    M_Common::ObjectRelationType::ObjectRelationType()\n"
            "    M_Common::ObjectRelationType::ObjectRelationType(M_Common::ObjectIdType const &,"
            "M_Common::ObjectRelationKind::Type)\n")
    with pytest.raises(ValueError) as info:
        vp.M_Common_ObjectRelationType(None, 1)
    assert str(info.value) == (NULL + "in method 'new_M_Common_ObjectRelationType', argument 1 of type "
                               "'M_Common::ObjectIdType const &'")


@pytest.mark.parametrize("enum", ["ObjectRelationKind", "ImageKind", "ColourScheme", "OpticalSensorMode",
                                  "ZoomFactor"])
def test_conversion_docstrings(raw, enum):
    to, frm = getattr(raw, f"M_Common_{enum}_toString"), getattr(raw, f"M_Common_{enum}_fromString")
    assert to.__doc__ == (f"\nM_Common_{enum}_toString(M_Common::{enum}::Type val) -> std::string\n\nParameters\n"
                          f"----------\nval: enum M_Common::{enum}::Type\n\n")
    assert frm.__doc__ == (f"\nM_Common_{enum}_fromString(std::string const & val) -> M_Common::{enum}::Type\n\n"
                           "Parameters\n----------\nval: std::string const &\n\n")


def test_printer_less_enumeration_sequences(vp, raw):
    zoom = vp.M_Common_ZoomFactorListType(2)
    assert list(zoom) == [0, 0] and raw.M_Common_ZoomFactor_toString(zoom[0]) == "Zoom_0_25x"
    zoom.append(9)
    assert zoom[-1] == 9
    with pytest.raises(RuntimeError, match="^no such enum for the provided string$"):
        raw.M_Common_ZoomFactor_toString(zoom[-1])
    for bad, exc in ((2**31, OverflowError), (1.0, TypeError)):
        with pytest.raises(exc) as info:
            zoom.append(bad)
        assert str(info.value) == ("in method 'M_Common_ZoomFactorListType_append', argument 2 of type "
                                   "'std::vector< enum M_Common::ZoomFactor::Type >::value_type const &'")
    with pytest.raises(TypeError, match=f"^{OVERLOAD} 'M_Common_ZoomFactorListType___setitem__'"):
        zoom[0] = 2**31
    assert list(zoom) == [0, 0, 9]
    # Another enumeration's sequence is refused without being read.
    with pytest.raises(TypeError, match=f"^{OVERLOAD} 'new_M_Common_OpticalSensorModeListType'"):
        vp.M_Common_OpticalSensorModeListType(zoom)
    assert raw.M_Common_OpticalSensorMode_fromString("Daylight") == 1


# ---------------------------------------------------------------------------
# None as the record itself: setters refuse it, delete_ does nothing.

@pytest.mark.parametrize("cls,field,value", [
    ("M_Common_CartesianDimensionsType", "Width", lambda v: v.std_vector_double()),
    ("M_Common_ObjectDimensionsType", "CoordinateFrame", lambda v: "x"),
    ("M_Common_ObjectRelationType", "RelationKind", lambda v: 1),
    ("M_Common_ImageType", "Data", lambda v: v.std_vector_uint8_t()),
    ("M_Common_ColourStyleType", "ColourScheme", lambda v: v.M_Common_ColourSchemeOptionalType()),
    ("M_Common_EncryptionType", "Token", lambda v: v.std_vector_uint8_t(b"SECRET")),
])
def test_none_as_the_record(vp, raw, cls, field, value):
    with pytest.raises(ValueError) as info:
        getattr(raw, f"{cls}_{field}_set")(None, value(vp))
    assert str(info.value) == f"{NULL}in method '{cls}_{field}_set', argument 1 of type 'M_Common::{cls[9:]} *'"
    assert getattr(raw, "delete_" + cls)(None) is None
