"""The M_LaserRangeFinder service of the two-process tests: a small simulated
range finder. Run as `lrf_peer.py DOMAIN SERVICENAME`: serves until stdin closes.

Inherited sensor commands are answered with sensor reports, the range
finder's own commands with its status report; a laser firing is answered
with a detection event whose detection holds the measured ranges, a child
detection with its own range, then the status.
"""
import peers
import vantrelpython as vp


def strength(*values):
    return peers.seq(vp.M_LaserRangeFinder_MeasurementStrengthOptionalType, values)


def measurement(rng, *values):
    return vp.M_LaserRangeFinder_RangeMeasurementType(rng, strength(*values))


def detection(shot):
    """The detection of laser shot number shot: a first and a last echo, and a child."""
    child = vp.M_Sensor_ChildDetectionType()
    child.Identity = 100 + shot
    child.RangeMeasurementList = peers.seq(vp.M_LaserRangeFinder_RangeMeasurementListType,
                                           [measurement(80.25, 2)])
    d = vp.M_Sensor_SensorDetectionType()
    d.TypeOfDetection = 2
    d.Identity = shot
    d.RangeMeasurementList = peers.seq(vp.M_LaserRangeFinder_RangeMeasurementListType,
                                       [measurement(1234.5, 1), measurement(1500.0)])
    d.ChildDetections = peers.seq(vp.M_Sensor_ChildDetectionListType, [child])
    d.IsLockedOn = vp.std_vector_bool([False])
    return d


def settings():
    s = vp.M_Sensor_SensorSettingsType()
    s.SensorName, s.TypeOfSensor, s.IsDeleteSupported = "lrf-1", 4, True
    s.Presets = peers.seq(vp.M_Sensor_SensorPresetListType, [vp.M_Sensor_SensorPresetType("far", "Far range")])
    return s


class RangeFinder(vp.M_LaserRangeFinder_IService):
    def __init__(self):
        super().__init__()
        self.endpoint = None
        self.shots = 0
        self.status = vp.M_LaserRangeFinder_LrfStatusType()
        self.status.State = 2
        self.sensor = vp.M_Sensor_SensorStatusType()

    def report(self):
        self.endpoint.send().ReportLrfStatus(self.status, False)

    def report_sensor(self):
        self.endpoint.send().ReportSensorStatus(self.sensor, False)

    # -- inherited sensor operations --

    def CmdIsSensorAlive(self):
        self.report_sensor()

    def CmdDeleteTracks(self, KeyIdList):
        for key in KeyIdList:
            self.endpoint.send().ReportSensorTrack(key, vp.M_Sensor_SensorDetectionType(), True)

    def CmdDeleteAllTracks(self):
        self.endpoint.send().ReportSensorSettings(settings())

    def CmdDeactivateSensor(self, Deactivate):
        self.sensor.IsDeactivated = Deactivate
        self.report_sensor()

    def ConfigSensorCoverage(self, KeyId, Coverage, IsRemoved):
        self.endpoint.send().ReportSensorCoverage(KeyId, Coverage, IsRemoved)

    def CmdSetPreset(self, Preset):
        self.sensor.ActivePreset = vp.std_vector_string(Preset)
        self.report_sensor()

    def CmdLockOnTracks(self, KeyIdList):
        for key in KeyIdList:
            track = detection(0)
            track.IsLockedOn = vp.std_vector_bool([True])
            self.endpoint.send().ReportSensorTrack(key, track, False)

    # -- the range finder's own operations --

    def CmdSingleFireLaser(self):
        self.shots += 1
        self.status.LaserFireCountTotal = vp.std_vector_uint64_t([self.shots])
        self.endpoint.send().EventSensorDetection(f"shot-{self.shots}", detection(self.shots))
        self.report()

    def CmdMultiFireLaser(self, IsActivated):
        self.status.State = 3 if IsActivated else 2
        self.report()

    def ConfigSetFirstOrLastMeasurement(self, StrongestMeasurement):
        self.status.StrongestMeasurement = StrongestMeasurement
        self.report()

    def ConfigSetUserRange(self, MinimumRange, MaximumRange):
        self.status.UserDefinedMinimumRange = vp.std_vector_double(MinimumRange)
        self.status.UserDefinedMaximumRange = vp.std_vector_double(MaximumRange)
        self.report()

    def ConfigInhibitLaserFiring(self, KeyComponentId, IsRemoved):
        ids = [i for i in self.status.FiringInhibitingComponentIds if i != KeyComponentId]
        self.status.FiringInhibitingComponentIds = vp.std_vector_string(ids if IsRemoved else ids + [KeyComponentId])
        self.status.State = 1 if self.status.FiringInhibitingComponentIds else 2
        self.report()

    def ConfigMultiFireFrequency(self, Frequency):
        self.status.MultiFireFrequency = vp.std_vector_double([Frequency])
        self.report()


if __name__ == "__main__":
    peers.serve(RangeFinder(), vp.M_LaserRangeFinder_Service)
