"""The M_VideoTrackerCommon service of the two-process tests: a video tracker
seen as a sensor. Run as `vtc_peer.py DOMAIN SERVICENAME`: serves until stdin
closes. Its own commands are answered with processing statistics whose
FrameDrops tell what arrived; track information is echoed as a sensor track.
"""
import peers
import vantrelpython as vp


def stat(frames, seconds=0.004):
    return vp.M_VideoTracker_VtProcessingStatType(seconds, frames, vp.M_Common_TimeType(1700000000, 5))


class Tracker(vp.M_VideoTrackerCommon_IService):
    def __init__(self):
        super().__init__()
        self.endpoint = None

    def CmdIsSensorAlive(self):
        settings = vp.M_Sensor_SensorSettingsType()
        settings.SensorName, settings.IsSensorTrackingSupported = "vt-1", True
        self.endpoint.send().ReportSensorSettings(settings)

    def CmdDeleteTracks(self, KeyIdList):
        for key in KeyIdList:
            self.endpoint.send().ReportSensorTrack(key, vp.M_Sensor_SensorDetectionType(), True)

    def CmdLoadParameterSet(self, ParameterSetName):
        status = vp.M_Sensor_SensorStatusType()
        status.ActivePreset = vp.std_vector_string([ParameterSetName])
        self.endpoint.send().ReportSensorStatus(status, False)

    def CmdSelectObject(self, Horizontal, Vertical, Position):
        # Counts of the three optional arguments, and the azimuth of the position.
        frames = 100 * len(Horizontal) + 10 * len(Vertical) + len(Position)
        self.endpoint.send().ReportVtProcessingStat(4294967295, stat(frames, Position[0].Azimuth), False)

    def ConfigVtTrackInfo(self, KeyId, Detection, IsRemoved):
        self.endpoint.send().ReportSensorTrack(KeyId, Detection, IsRemoved)


if __name__ == "__main__":
    peers.serve(Tracker(), vp.M_VideoTrackerCommon_Service)
