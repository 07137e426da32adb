"""What is particular to the imaging, overlay, recording, export and replay
modules: the masked token inside the recording channel's text forms, one-shot
iterables arriving whole, enumeration texts and sequences, None as the record,
handler errors per module, and classes named after their ListType."""
import pytest

import peers

SECRET = b"\x00top\xffsecret"


def channel(vp, token=SECRET):
    return vp.M_RecordingCtrl_VideoChannelType("ch1", "Front", [vp.M_Common_EncryptionType("AES", token, b"", b"", b"", b"")])


def test_channel_token_prints_masked_everywhere(vp):
    ch = channel(vp)
    masked = "[Id: ch1, Name: Front, EncryptionInfo: [[Algorithm: AES, Token: (hidden), Aad: [], Iv: [], Mac: [], Nounce: []]]]"
    assert repr(ch) == masked
    assert repr(channel(vp, b"")) == masked.replace("(hidden)", "[]")
    channels = peers.seq(vp.M_RecordingCtrl_VideoChannelListType, [ch, ch])
    settings = vp.M_RecordingCtrl_RecordingSettingsType(True, False, channels, True, vp.M_RecordingCtrl_VideoChannelListType())
    for text in (repr(settings), repr(ch.EncryptionInfo[0]), repr(ch.clone())):
        assert "(hidden)" in text and "secret" not in text and "\udcff" not in text
    assert repr(settings).count("(hidden)") == 2
    assert bytes(settings.SupportedRecordingChannels[1].EncryptionInfo[0].Token) == SECRET


def test_one_shot_iterables_arrive_whole(vp, raw):
    fused = vp.M_ImageFusion_FusedChannelType("blend", "ir", "tv", (x for x in [50.0, 25]))
    assert list(fused.PrimaryChannelLevel) == [50.0, 25.0]
    settings = vp.M_ImageFusion_ImageFusionSettingsType(True, iter(["blend", "max"]), (c for c in "ab"), iter([]))
    assert (list(settings.SupportedMethodList), list(settings.SupportedChannelList)) == (["blend", "max"], ["a", "b"])
    drop = vp.M_ImageProcessing_FrameDropType(0, (n for n in [3]), iter([]), map(float, [1, 2]))
    assert repr(drop) == ("[Mode: Type::PassEveryNthFrame, EveryNthFrameToPass: [3], EveryNthFrameToDrop: [], "
                          "RandomFrameDropPercentage: [1, 2]]")

    got = []

    class Fusion(vp.M_ImageFusion_IService):
        def ConfigFuseChannels(self, *args):
            got.append(args)

    h = Fusion()
    raw.M_ImageFusion_IService_ConfigFuseChannels(h.this, "blend", "ir", "tv", (x for x in [75.5]))
    assert got == [("blend", "ir", "tv", (75.5,))]


@pytest.mark.parametrize("call, error, text", [
    (lambda vp: vp.M_ImageProcessing_InterpolationKind_toString(6), RuntimeError, "no such enum for the provided string"),
    (lambda vp: vp.M_ImageProcessing_InterpolationKind_toString(-1), RuntimeError, "no such enum for the provided string"),
    (lambda vp: vp.M_ImageProcessing_InterpolationKind_toString(2**31), OverflowError,
     "in method 'M_ImageProcessing_InterpolationKind_toString', argument 1 of type "
     "'M_ImageProcessing::InterpolationKind::Type'"),
    (lambda vp: vp.M_ImageProcessing_FlipDirectionKind_fromString("horizontal"), RuntimeError,
     "no valid M_ImageProcessing::FlipDirectionKind::Type value for specified string"),
    (lambda vp: vp.M_ImageProcessing_FrameDropKind_toString(3), RuntimeError, "no such enum for the provided string"),
    (lambda vp: vp.M_ReplayCtrl_ReplayLoopMode_fromString("Loop"), RuntimeError,
     "no valid M_ReplayCtrl::ReplayLoopMode::Type value for specified string"),
    (lambda vp: repr(vp.M_ImageProcessing_FrameDropType(7, [], [], [])), RuntimeError, "no such enum"),
])
def test_enumeration_texts(vp, call, error, text):
    with pytest.raises(error) as info:
        call(vp)
    assert str(info.value) == text


def test_enumeration_conversions(vp):
    assert [vp.M_ImageProcessing_InterpolationKind_toString(i) for i in (5, True)] == ["Wavelet", "Bilinear"]
    assert vp.M_ImageProcessing_FlipDirectionKind_fromString("None") == 0
    assert vp.M_ImageProcessing_FrameDropKind_fromString("DropRandomPercentage") == 2
    assert [vp.M_ReplayCtrl_ReplayStartMode_toString(i) for i in (0, 1)] == ["Play", "Pause"]
    assert vp.M_ReplayCtrl_ReplayLoopMode_fromString("Infinite_Loop") == 1


def test_enumeration_sequences(vp):
    cls = vp.M_ImageProcessing_InterpolationOptionalType
    assert len(cls([])) == 0 and len(cls(x for x in [])) == 0
    assert list(vp.M_ImageProcessing_FrameDropListType(3)) == [0, 0, 0]
    for bad in ([1], (x for x in [1]), vp.M_ImageProcessing_FlipDirectionOptionalType()):
        with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function "
                                            "'new_M_ImageProcessing_InterpolationOptionalType'"):
            cls(bad)
    flips = peers.seq(vp.M_ImageProcessing_FlipDirectionOptionalType, [1, 3])
    info = vp.M_ImageProcessing_ImageInfoType(vp.M_Common_ImageRegionType(), [], flips, cls())
    assert ", FlipDirection: [Type::Horizontal, Type::Horizontal_Vertical], Interpolation: []]" in repr(info)
    flips.append(7)
    assert flips.pop() == 7


def test_classes_named_after_their_list_type(vp):
    for name in ("M_ImageComposer_ViewportListType", "M_RecordingCtrl_VideoChannelListType",
                 "M_RecordingCtrl_VideoCutoutInfoListType", "M_VideoObjectExport_MarkerPositionListType",
                 "M_ReplayCtrl_ReplayChannelInfoListType", "M_ReplayCtrl_ReplayTimelineListType",
                 "M_ReplayCtrl_SupportedReplayChannelsListType", "M_ImageFusion_FusedChannelOptionalType",
                 "M_ImageProcessing_FrameDropOptionalType"):
        assert hasattr(vp, name), name
    assert not hasattr(vp, "M_ImageComposer_ViewportOptionalType")


@pytest.mark.parametrize("entry, args, refused", [
    ("M_RecordingCtrl_VideoChannelType_EncryptionInfo_set", lambda vp: (None, vp.M_Common_EncryptionOptionalType()),
     None),
    ("M_RecordingCtrl_VideoChannelType_Name_set", lambda vp: (None, "n"), "'M_RecordingCtrl::VideoChannelType *'"),
    ("M_VideoObjectExport_MarkerObjectType_Position_set", lambda vp: (None, vp.M_Common_PositionType()), None),
    ("M_VideoObjectExport_MarkerObjectType_Snapshot_set", lambda vp: (None, vp.M_Common_ImageOptionalType()),
     "'M_VideoObjectExport::MarkerObjectType *'"),
    ("M_ImageProcessing_FrameDropType_Mode_set", lambda vp: (None, 1), "'M_ImageProcessing::FrameDropType *'"),
    ("M_OverlayCtrl_OverlayCtrlStatusType_IsEnabled_set", lambda vp: (None, True),
     "'M_OverlayCtrl::OverlayCtrlStatusType *'"),
    ("M_ReplayCtrl_ReplayTimelineType_IntervalList_set", lambda vp: (None, vp.M_Common_TimeIntervalOptionalType()),
     None),
])
def test_none_as_the_record_of_a_setter(vp, raw, entry, args, refused):
    if refused is None:
        assert getattr(raw, entry)(*args(vp)) is None
        return
    with pytest.raises(ValueError) as info:
        getattr(raw, entry)(*args(vp))
    assert str(info.value) == f"invalid null reference in method '{entry}', argument 1 of type {refused}"


def test_handler_errors_per_module(vp, raw):
    error = ValueError("refused")

    class Processing(vp.M_ImageProcessing_IService):
        def CmdRotate(self, RotationAngle):
            raise error

    class Recording(vp.M_RecordingCtrl_IService):
        def CmdRemoveAllVideoCutouts(self):
            raise error

    processing, recording = Processing(), Recording()
    with pytest.raises(RuntimeError, match="^Unknown exception$"):
        raw.M_ImageProcessing_IService_CmdRotate(processing.this, 1.0)
    with pytest.raises(ValueError) as info:
        raw.M_RecordingCtrl_IService_CmdRemoveAllVideoCutouts(recording.this)
    assert info.value is error


def test_marker_object_text_and_fields(vp):
    marker = vp.M_VideoObjectExport_MarkerObjectType(
        [1.5], [], 3, 2**32 - 1, "EO", vp.M_VideoObjectExport_MarkerPositionListType(), vp.M_Common_PositionType(), [],
        [vp.M_Common_ImageType(3, vp.M_Common_PixelRectSizeOptionalType(), b"\x89PNG")])
    text = repr(marker)
    assert text.startswith("[Height: [1.5], Width: [], TypeOfDetectingSensor: 3, Identity: 4294967295, "
                           "DetectingSensorName: EO, MarkerPositionList: [], Position: [")
    assert text.endswith("Snapshot: [[Format: Type::Png, Size: [], Data: [\udc89, P, N, G]]]]")
    with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function "
                                        "'new_M_VideoObjectExport_MarkerObjectType'"):
        vp.M_VideoObjectExport_MarkerObjectType([], [], 0, 0, "", [], vp.M_Common_PositionType(), [], [])
