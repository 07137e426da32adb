"""An iterable that raises while it is read, given as the sequence itself to
the overloaded entries of every sequence class: the argument-1 TypeError (as
a list of elements gets) where the class's model asks for it, else the
overload text."""
import pytest

from helpers import Raises, error_of, model_manifest, raising_generator

MODEL = model_manifest()
ELEMENT_KINDS = {s["class"]: s["elem"]["kind"] for m in MODEL["modules"] for s in m["sequences"]}
FRAME_CLASSES = {"std_vector_double": "float", "std_vector_int32_t": "int", "std_vector_string": "string",
                 "std_matrix_double": "sequence"}
CLASSES = sorted(ELEMENT_KINDS) + sorted(FRAME_CLASSES)

OVERLOAD = "Wrong number or type of arguments for overloaded function"

ARGUMENT_ERROR = {
    *(f"M_Common_{c}OptionalType" for c in (
        "AxisScalar", "CartesianLinearVelocity", "SphericalLinearVelocity", "SphericalPositionRate",
        "EllipsoidalPositionRate", "Attitude", "LinearVelocity")),
    *(f"M_VideoMetadata_{c}OptionalType" for c in (
        "VChipLS", "VFeatureLS", "VObjectLS", "PixelNumberPlusRunLength", "VMaskLS", "FpaIndexPack",
        "LocationTruncationPack", "VelocityTruncationPack", "AccelerationTruncationPack", "BoundarySeries",
        "VTrackItemPack", "VTrackLS",
        "VTrackerLS", "VTargetPack", "VmtiLS",
        "UasCorner", "UasOffsetCorner", "UasImageHorizonPixelPack", "UasAlternatePlatform",
        "SecurityMetadataLS", "SecurityMetadataUniversalLS")),
    "M_ReplayCtrl_SupportedReplayChannelsListType", "M_ReplayCtrl_ReplayChannelInfoListType",
    "M_ReplayCtrl_ReplayTimelineListType", "M_RecordingCtrl_VideoChannelListType",
    "M_RecordingCtrl_VideoCutoutInfoListType", "M_VideoObjectExport_MarkerPositionListType",
}


def test_the_table_names_real_classes():
    assert len(ARGUMENT_ERROR) == 34 and ARGUMENT_ERROR <= set(ELEMENT_KINDS)


def _forms(s, x):
    """Each form of the seven entries, as the arguments after the sequence
    itself; s is another sequence of the class holding one element x."""
    return {
        "__getitem__": [(slice(0, 1),), (0,)],
        "__setitem__": [(slice(0, 1), []), (slice(0, 1),), (0, x)],
        "__delitem__": [(0,), (slice(0, 1),)],
        "__setslice__": [(0, 1), (0, 1, [])],
        "insert": [(s.begin(), x), (s.begin(), 2, x)],
        "erase": [(s.begin(),), (s.begin(), s.end())],
        "resize": [(2,), (2, x)],
    }


MAKES = {
    "generator": raising_generator,
    "iterable": Raises,
    "at once": lambda items: raising_generator([]),
}


@pytest.mark.parametrize("make", MAKES)
@pytest.mark.parametrize("cls", CLASSES)
def test_raising_iterable_as_the_sequence_itself(vp, raw, cls, make):
    s = getattr(vp, cls)(1)
    x = s[0]
    # No item converts to an enumeration value: only an empty iterable
    # passes the test of such a sequence.
    items = [] if ELEMENT_KINDS.get(cls) == "enum" else list(s)
    wrong = []
    for entry, forms in _forms(s, x).items():
        name = f"{cls}_{entry}"
        f = getattr(raw, name)
        for args in forms:
            # the other arguments pass: a list of elements reaches the
            # conversion of argument 1
            kind, text = error_of(lambda: f(list(items), *args))
            assert kind is TypeError and text.startswith(f"in method '{name}', argument 1 of type "), (name, text)
            got = error_of(lambda: f(MAKES[make](items), *args))
            if cls in ARGUMENT_ERROR:
                ok = got == (TypeError, text)
            else:
                ok = got[0] is TypeError and got[1].startswith(f"{OVERLOAD} '{name}'")
            if not ok:
                wrong.append((name, len(args), got))
            # a wrong item ahead of the raise fails the test everywhere
            kind, text = error_of(lambda: f(MAKES[make]([*items, object()]), *args))
            if make != "at once" and not (kind is TypeError and text.startswith(f"{OVERLOAD} '{name}'")):
                wrong.append((name, len(args), "wrong item", kind, text))
    assert not wrong
    assert len(s) == 1
