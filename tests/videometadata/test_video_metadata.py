"""What is particular to M_VideoMetadata: records without the Type suffix and
their names kept as declared, the names that clash, raw-byte and full-width
number text forms, None as the record and as the endpoint to move from, the
texts of empty sequences, and the video metadata interfaces (a service without
operations)."""

import pytest

import peers
import video_peer as peer

V = "M_VideoMetadata_"
vp = peer.vp


def test_cvar_version_and_fields_named_version_or_after_a_record():
    assert vp.cvar.M_VideoMetadata_Version == "3.5.0"
    for name in ("SecurityMetadataLS", "SecurityMetadataUniversalLS"):
        rec = peer.cls(name)()
        rec.Version = vp.std_vector_uint32_t([2**32 - 1])
        assert list(rec.Version) == [2**32 - 1] and repr(rec).endswith(
            ", Version: [4294967295], ClassifyingCountryAndReleasingInstructionsCountryCodingMethodVersionDate: [], "
            "ObjectCountryCodingMethodVersionDate: []]")
    link = vp.M_VideoMetadata_UasDatalinkLS()
    assert type(link.UasCorner) is vp.M_VideoMetadata_UasCornerOptionalType
    link.UasCorner.append(vp.M_VideoMetadata_UasCorner(*[[k] for k in range(8)]))
    assert type(link.UasCorner[0]) is vp.M_VideoMetadata_UasCorner
    assert repr(link.UasCorner[0]).startswith("[CornerLatitudePoint1Full: [0], CornerLongitudePoint1Full: [1], "
                                              "CornerlatitudePoint2Full: [2], ")


@pytest.mark.parametrize("record, fields", [
    ("VTrackLS", ["VmtiLsVersionNumber", "NumberOfTrackpoints", "VTrackItemSeries"]),
    ("VmtiLS", ["VmtiLsVersionnumber", "TotalNumberOfTargetsDetectedInTheFrame", "VTargetSeries"]),
    ("VTrackerLS", ["StartTimestamp", "EndTimeStamp", "NumberOfTrackPoints", "Locus"]),
    ("VTargetPack", ["BoundingBoxbottomRightLongitudeOffset", "BoundingBoxBottomRightLatitudeOffset", "VMaskLs",
                     "VObjectLs", "VFeatureLs", "VTrackerLs", "VChip", "VChipSeries"]),
    ("VTrackItemPack", ["VMaskLs", "VObject", "VFeatureLs", "VChip", "VChipSeries"]),
    ("RvtLS", ["MgrsLatitudeBandAndGridSquare", "MgrsLatitudeBandandGridSquareSecondValue", "UserDefinedLs"]),
    ("UasPlatform", ["PlatformSideslipAngle", "PlatformSideSlipAngleFull"]),
    ("UasCorner", ["CornerlatitudePoint2Full"]),
    ("UasDatalinkLS", ["UasDatalinkLsVersionNumber", "UasCorner", "SarMotionImageryLocalSet"]),
])
def test_names_as_declared(record, fields):
    rec = peer.cls(record)()
    for f in fields:
        getattr(rec, f)
        assert f", {f}: " in repr(rec) or repr(rec).startswith(f"[{f}: ")


@pytest.mark.parametrize("make, text", [
    (lambda: peer.cls("VChipLS")(["png"], ["chip17.png"], b"abc"),
     "[ImageType: [png], ImageUri: [chip17.png], EmbeddedImage: [a, b, c]]"),
    (lambda: peer.cls("VChipLS")("ab", [], bytes([255, 0, 0x41])),
     "[ImageType: [a, b], ImageUri: [], EmbeddedImage: [\udcff, \x00, A]]"),
    (lambda: peer.cls("VMaskLS")([10, 20], peer.seq("PixelNumberPlusRunLengthOptionalType",
                                                    peer.cls("PixelNumberPlusRunLength")([5], [3]))),
     "[Polygon: [10, 20], BitMask: [[PixelNumber: [5], RunLength: [3]]]]"),
    (lambda: peer.cls("FpaIndexPack")([7], [2**32 - 1]), "[FpaRow: [7], FpaColumn: [4294967295]]"),
    (lambda: peer.cls("PixelNumberPlusRunLength")([2**64 - 1], []),
     "[PixelNumber: [18446744073709551615], RunLength: []]"),
    (lambda: peer.cls("BoundarySeries")(peer.seq("LocationTruncationPackOptionalType",
                                                 peer.cls("LocationTruncationPack")(*[[48.1234567]] * 3 + [[]] * 6))),
     "[LocationPack: [[Latitude: [48.1235], Longitude: [48.1235], Height: [48.1235], SigmaEast: [], SigmaNorth: [], "
     "SigmaUp: [], RhoEastNorth: [], RhoEastUp: [], RhoNorthUp: []]]]"),
    (lambda: peer.cls("VelocityTruncationPack")([1234567], [], [], [], [], [], [], [], [-0.0001]),
     "[EastComponent: [1.23457e+06], NorthComponent: [], UpComponent: [], SigmaEast: [], SigmaNorth: [], "
     "SigmaUp: [], RhoEastNorth: [], RhoEastUp: [], RhoNorthUp: [-0.0001]]"),
])
def test_text_forms(make, text):
    assert repr(make()) == text


def test_container_printer_of_chip_sets():
    chips = peer.seq("VChipLSOptionalType", peer.cls("VChipLS")(["png"], ["chip17.png"], b"abc"), peer.cls("VChipLS")())
    item = peer.cls("VTrackItemPack")()
    item.VChipSeries = chips
    assert repr(item).endswith(", VChip: [], VChipSeries: [[ImageType: [png], ImageUri: [chip17.png], "
                               "EmbeddedImage: [a, b, c]], [ImageType: [], ImageUri: [], EmbeddedImage: []]]]")


def test_empty_datalink_set_text():
    text = repr(vp.M_VideoMetadata_UasDatalinkLS())
    assert len(text) == 854
    assert text.startswith("[Checksum: [], PrecisionTimeStamp: [], MissionId: [], Platform: [], ")
    assert text.endswith(", UasCorner: [], MiisCoreIdentifier: [], SarMotionImageryLocalSet: []]")


def test_matrix_field():
    sar = peer.sar()
    assert [list(r) for r in sar.RadarCrossSectionScaleFactorPolynomial] == [[1.0, 2.0, 3.0], [], [4.5]]
    assert ", RadarCrossSectionScaleFactorPolynomial: [[1, 2, 3], [], [4.5]], " in repr(sar)
    sar.RadarCrossSectionScaleFactorPolynomial = vp.std_matrix_double([[0.5]])
    assert sar.OperatorNotEqual(peer.sar())


def test_same_module_sequences_only_as_their_class():
    with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function "
                                        "'new_M_VideoMetadata_VMaskLS'"):
        peer.cls("VMaskLS")([10], [])
    with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function "
                                        "'new_M_VideoMetadata_BoundarySeries'"):
        peer.cls("BoundarySeries")(None)
    rvt = peer.rvt()        # M_Common's property list takes a list
    assert rvt.UserDefinedLs[0].Name == "key"


@pytest.mark.parametrize("entry, args, text", [
    ("M_VideoMetadata_VelocityTruncationPack_SigmaUp_set", lambda: (None, vp.std_vector_double()), None),
    ("M_VideoMetadata_VChipLS_EmbeddedImage_set", lambda: (None, vp.std_vector_uint8_t()), None),
    ("M_VideoMetadata_UasDatalinkLS_UasCorner_set", lambda: (None, vp.M_VideoMetadata_UasCornerOptionalType()), None),
    ("M_VideoMetadata_VTrackLS_TrackId_set", lambda: (None, vp.std_vector_string()),
     "invalid null reference in method 'M_VideoMetadata_VTrackLS_TrackId_set', argument 1 of type "
     "'M_VideoMetadata::VTrackLS *'"),
    ("M_VideoMetadata_VmtiLS_Checksum_set", lambda: (None, vp.std_vector_uint16_t()),
     "invalid null reference in method 'M_VideoMetadata_VmtiLS_Checksum_set', argument 1 of type "
     "'M_VideoMetadata::VmtiLS *'"),
])
def test_setters_and_none_as_the_record(raw, entry, args, text):
    """A setter stores nothing for None as the record, or refuses it (text)."""
    if text is None:
        assert getattr(raw, entry)(*args()) is None
    else:
        with pytest.raises(ValueError) as info:
            getattr(raw, entry)(*args())
        assert str(info.value) == text
    assert raw.delete_M_VideoMetadata_VmtiLS(None) is None


@pytest.mark.parametrize("seq, ends, pop_back", [
    ("VChipLSOptionalType", "container is empty", "container is empty"),
    ("VTrackLSOptionalType", "container is empty", "container is empty"),
    ("SecurityMetadataLSOptionalType", "container is empty", "container is empty"),
    ("RvtLSOptionalType", "index out of range", "pop from empty container"),
    ("AreaOfInterestLSOptionalType", "index out of range", "pop from empty container"),
    ("SarMotionImageryMetadataLSOptionalType", "index out of range", "pop from empty container"),
    ("UasSensorOptionalType", "index out of range", "pop from empty container"),
    ("UasDatalinkLSOptionalType", "index out of range", "pop from empty container"),
])
def test_empty_sequence_ends(seq, ends, pop_back):
    s = peer.cls(seq)()
    s.reserve(4)
    for op, text in (("front", ends), ("back", ends), ("pop_back", pop_back), ("pop", "pop from empty container")):
        with pytest.raises(IndexError) as info:
            getattr(s, op)()
        assert str(info.value) == text
    assert (len(s), s.capacity()) == (0, 4)


@peers.forwarding([op for op, _ in peer.EVENTS], to="record")
class Client(peers.Recorder, vp.M_VideoMetadata_IClient):
    pass


def test_service_interface_without_operations(raw):
    ops = [n for n in raw.__dict__ if n.startswith("M_VideoMetadata_IService_")]
    assert ops == ["M_VideoMetadata_IService_swigregister", "M_VideoMetadata_IService_swiginit"]
    for entry in ("new_", "delete_", "disown_"):
        assert callable(getattr(raw, entry + "M_VideoMetadata_IService"))
    assert [n for n in raw.__dict__ if n.startswith("M_VideoMetadata_IClient_") and "swig" not in n] == \
        ["M_VideoMetadata_IClient_" + op for op, _ in peer.EVENTS]


def test_empty_service_endpoint_connects_and_sends(domain):
    service_handler, client_handler = peer.Service(), Client()
    service = vp.M_VideoMetadata_Service.create(domain, "video.local", service_handler)
    client = vp.M_VideoMetadata_Client.create(domain, "video.local", client_handler)
    client.waitUntilConnected()
    proxy = client.send()
    assert isinstance(proxy, vp.M_VideoMetadata_IService)
    assert isinstance(service.send(), vp.M_VideoMetadata_IClient)
    sent = peer.vtrack()
    service.send().EventVTrackLS(sent)
    (op, (got,)), = client_handler.take(1)
    assert op == "EventVTrackLS" and got.OperatorEqual(sent)
    client.invalidate()
    service.invalidate()


def test_handler_errors_pass_through(raw):
    error = KeyError("refused")

    class Failing(vp.M_VideoMetadata_IClient):
        def EventVmtiLS(self, Vmti):
            raise error

    h = Failing()
    with pytest.raises(KeyError) as info:
        raw.M_VideoMetadata_IClient_EventVmtiLS(h.this, vp.M_VideoMetadata_VmtiLS())
    assert info.value is error


@pytest.mark.parametrize("side, other", [("Service", "Client"), ("Client", "Service")])
def test_endpoint_move_from_none(raw, side, other):
    new = getattr(raw, f"new_{V}{side}")
    with pytest.raises(ValueError) as info:
        new(None)
    assert str(info.value) == \
        f"invalid null reference in method 'new_{V}{side}', argument 1 of type 'M_VideoMetadata::{side} &&'"
    overload = (f"Wrong number or type of arguments for overloaded function 'new_{V}{side}'.\n"
                f"  Possible C/C++ prototypes are:\n    M_VideoMetadata::{side}::{side}()\n"
                f"    M_VideoMetadata::{side}::{side}(M_VideoMetadata::{side} &&)\n")
    for wrong in (getattr(vp, V + other)(), 5):
        with pytest.raises(TypeError) as info:
            new(wrong)
        assert str(info.value) == overload
    source = new()
    moved = new(source)
    with pytest.raises(RuntimeError, match=rf"^in method 'new_{V}{side}', cannot release ownership as memory "
                                           rf"is not owned for argument 1 of type 'M_VideoMetadata::{side} &&'$"):
        new(source)
    getattr(raw, f"delete_{V}{side}")(moved)
