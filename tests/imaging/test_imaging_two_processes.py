"""A recording client and an image processing client drive their services in
another process (imaging_peer.py)."""
import pytest

import imaging_peer as peer
import peers

NAME = "imaging.cam_1"
vp = peer.vp


@peers.forwarding(["ReportImageProcessingSettings", "ReportImageProcessingStatus"], to="record")
class ImageClient(peers.Recorder, vp.M_ImageProcessing_IClient):
    pass


@peers.forwarding(["ReportRecordingSettings", "ReportRecordingStatus"], to="record")
class RecordingClient(peers.Recorder, vp.M_RecordingCtrl_IClient):
    pass


@pytest.fixture
def services(domain, start_peer):
    proc, _ = start_peer("imaging_peer.py", NAME)
    handlers = ImageClient(), RecordingClient()
    clients = [cls.create(domain, NAME, h) for cls, h in zip((vp.M_ImageProcessing_Client, vp.M_RecordingCtrl_Client),
                                                                 handlers)]
    for c in clients:
        c.waitUntilConnected()
    yield [c.send() for c in clients], handlers
    for c in clients:
        c.invalidate()
    code, err = peers.finish(proc)
    assert code == 0, err


def token(algorithm, secret):
    return vp.M_Common_EncryptionType(algorithm, secret, b"aad", b"iv", b"", b"n")


def test_a_channel_with_an_encryption_descriptor_arrives_intact_and_prints_masked(services):
    (_, recorder), (_, handler) = services
    secret = bytes(range(256))
    channels = peer.rec("VideoChannelListType")()
    channels.append(peer.rec("VideoChannelType")("ch1", "Front", [token("AES-256-GCM", secret)]))
    channels.append(peer.rec("VideoChannelType")("ch2", "Rear", []))
    assert "(hidden)" in repr(channels[0]) and "\udcff" not in repr(channels[0])
    recorder.CmdStartRecording(channels)
    (op1, (status, removed)), (op2, (settings,)) = handler.take(2)
    assert (op1, op2, removed) == ("ReportRecordingStatus", "ReportRecordingSettings", False)
    seen = list(status.InProgressRecordingsList)
    assert seen[:2] == ["ch1", secret.hex()] and seen[3:5] == ["ch2", ""]
    assert seen[2] == ("[Id: ch1, Name: Front, EncryptionInfo: [[Algorithm: AES-256-GCM, Token: (hidden), "
                       "Aad: [a, a, d], Iv: [i, v], Mac: [], Nounce: [n]]]]")
    assert seen[5] == "[Id: ch2, Name: Rear, EncryptionInfo: []]"
    assert list(status.NumberOfCapturedImages) == [6]
    back = settings.SupportedRecordingChannels
    assert bytes(back[0].EncryptionInfo[0].Token) == secret and back[0].OperatorEqual(channels[0])
    for text in (repr(settings), repr(back[0]), repr(back[0].EncryptionInfo[0])):
        assert "(hidden)" in text and secret[32:40].decode() not in text


def test_image_processing_commands_and_reports(services):
    (image, _), (handler, _) = services
    region = vp.M_Common_ImageRegionType()
    region.RotationAngle = vp.std_vector_double([12.5])
    calls = [("CmdScale", (vp.M_Common_PixelRectSizeType(1920, 1080),)),
             ("ConfigInterpolation", (5,)),
             ("CmdFlip", (3,)),
             ("CmdRotate", (-90,)),
             ("ConfigFrameDrop", (vp.M_ImageProcessing_FrameDropType(2, [], (n for n in [4]), [12.5]),)),
             ("CmdSetRegion", (region,))]
    peers.send_all(image, calls)
    got = handler.take(len(calls))
    assert {op for op, _ in got} == {"ReportImageProcessingStatus"}
    status = got[-1][1][0]
    assert (status.InputImageSize.Width, status.InputImageSize.Height) == (1920, 1080)
    info = status.OutputImageInfo
    assert (list(info.Interpolation), list(info.FlipDirection), list(info.RotationAngle)) == ([5], [3], [-90.0])
    assert list(info.Region.RotationAngle) == [12.5]
    assert repr(status.FrameDropMethod[0]) == ("[Mode: Type::DropRandomPercentage, EveryNthFrameToPass: [], "
                                            "EveryNthFrameToDrop: [4], RandomFrameDropPercentage: [12.5]]")
    image.ConfigBitrate(2**32 - 1)
    (op, (settings,)), = handler.take(1)
    assert op == "ReportImageProcessingSettings"
    assert repr(settings) == ("[SupportedFrameDropModes: [Type::PassEveryNthFrame, Type::DropEveryNthFrame, "
                              "Type::DropRandomPercentage], IsCmdSetRegionSupported: 1, IsCmdScaleSupported: 1, "
                              "IsCmdRotateSupported: 0, IsCmdFlipSupported: 1]")
