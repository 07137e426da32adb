"""The image processing and recording services of the two-process tests.

Run as `imaging_peer.py DOMAIN SERVICENAME`: serves both modules under that
name until stdin closes. The image processing service keeps a status that
every command changes and reports it back; the recording service answers
CmdStartRecording with a status that lists, per channel received, its Id, the
hex of each descriptor's Token and the channel's text form as the service sees
it, and with settings that hold the channels as received.
"""
import sys

import peers
import vantrelpython as vp


def rec(name):
    return getattr(vp, "M_RecordingCtrl_" + name)


class ImageProcessing(vp.M_ImageProcessing_IService):
    def __init__(self):
        super().__init__()
        self.endpoint = None
        self.status = vp.M_ImageProcessing_ImageProcessingStatusType()

    def report(self):
        self.endpoint.send().ReportImageProcessingStatus(self.status, False)

    def ConfigInterpolation(self, Interpolation):
        self.status.OutputImageInfo.Interpolation = peers.seq(vp.M_ImageProcessing_InterpolationOptionalType,
                                                              [Interpolation])
        self.report()

    def ConfigFrameDrop(self, FrameDropMethod):
        self.status.FrameDropMethod = peers.seq(vp.M_ImageProcessing_FrameDropOptionalType, [FrameDropMethod])
        self.report()

    def ConfigBitrate(self, Bitrate):
        modes = peers.seq(vp.M_ImageProcessing_FrameDropListType, [0, 1, 2])
        self.endpoint.send().ReportImageProcessingSettings(
            vp.M_ImageProcessing_ImageProcessingSettingsType(modes, Bitrate > 0, True, False, Bitrate > 2**31))

    def CmdSetRegion(self, Region):
        self.status.OutputImageInfo.Region = Region
        self.report()

    def CmdScale(self, Size):
        self.status.InputImageSize = Size
        self.report()

    def CmdRotate(self, RotationAngle):
        self.status.OutputImageInfo.RotationAngle = vp.std_vector_double([RotationAngle])
        self.report()

    def CmdFlip(self, FlipDirection):
        self.status.OutputImageInfo.FlipDirection = peers.seq(vp.M_ImageProcessing_FlipDirectionOptionalType,
                                                              [FlipDirection])
        self.report()


class Recording(vp.M_RecordingCtrl_IService):
    def __init__(self):
        super().__init__()
        self.endpoint = None

    def CmdStartRecording(self, VideoChannelList):
        seen = []
        for ch in VideoChannelList:
            seen += [ch.Id, ",".join(bytes(e.Token).hex() for e in ch.EncryptionInfo), repr(ch)]
        client = self.endpoint.send()
        client.ReportRecordingStatus(rec("RecordingStatusType")(rec("VideoCutoutInfoListType")(), seen, [len(seen)]),
                                     False)
        channels = peers.seq(rec("VideoChannelListType"), [ch.clone() for ch in VideoChannelList])
        client.ReportRecordingSettings(rec("RecordingSettingsType")(True, False, channels, False,
                                                                    rec("VideoChannelListType")()))


def main():
    domain, name = int(sys.argv[1]), sys.argv[2]
    handlers = [ImageProcessing(), Recording()]
    for h, service in zip(handlers, (vp.M_ImageProcessing_Service, vp.M_RecordingCtrl_Service)):
        h.endpoint = service.create(domain, name, h)
    print("ready", handlers[0].endpoint.actorInfo().actorId, flush=True)
    sys.stdin.read()
    for h in handlers:
        h.endpoint = None


if __name__ == "__main__":
    main()
