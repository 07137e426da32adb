"""The M_SignalProcessing service of the two-process tests.

Run as `sp_peer.py DOMAIN SERVICENAME`: serves until stdin closes. It keeps the
HF components configured by key: ConfigHfComponent answers with
ReportHfComponent of what it stored (IsRemoved as given) and then
ReportSignalProcessingSettings of all components in key order; ConfigSoi
answers with ReportSoi; a band scan subscription is answered with a ReportSoi
whose Id names the scan's step count. A component whose text form fails (an
enumeration value outside its enumeration) is reported under the key
"refused:" + KeyId, and the service goes on.
"""
import peers
import vantrelpython as vp


def component(name="rx1", kind=1):
    """The HF component of the text-form example: one channel with one subchannel."""
    modulation = vp.M_SignalProcessing_ModulationOptionalType()
    modulation.append(vp.M_SignalProcessing_ModulationType(4, [True]))
    subchannels = vp.M_SignalProcessing_SubchannelListType()
    subchannels.append(vp.M_SignalProcessing_SubchannelType("sc1", [3000], vp.M_SignalProcessing_FftOptionalType(),
                                                            modulation))
    fft = vp.M_SignalProcessing_FftOptionalType()
    fft.append(vp.M_SignalProcessing_FftType(1024, 5))
    channels = vp.M_SignalProcessing_ChannelListType()
    channels.append(vp.M_SignalProcessing_ChannelType("ch1", vp.M_SignalProcessing_GainOptionalType(), fft,
                                                      subchannels))
    gain = vp.M_SignalProcessing_GainOptionalType()
    gain.append(vp.M_SignalProcessing_GainType(0, [10]))
    return vp.M_SignalProcessing_HfComponentType(name, kind, [7.1e6], gain, vp.M_SignalProcessing_FftOptionalType(),
                                                 channels)


class Service(vp.M_SignalProcessing_IService):
    def __init__(self):
        super().__init__()
        self.endpoint = None
        self.components = {}

    def ConfigHfComponent(self, KeyId, HfComponent, IsRemoved):
        try:
            repr(HfComponent)
        except RuntimeError:
            self.endpoint.send().ReportHfComponent("refused:" + KeyId, HfComponent, True)
            return
        if IsRemoved:
            self.components.pop(KeyId, None)
        else:
            self.components[KeyId] = HfComponent.clone()
        self.endpoint.send().ReportHfComponent(KeyId, HfComponent, IsRemoved)
        settings = vp.M_SignalProcessing_SignalProcessingSettingsType()
        for key in sorted(self.components):
            settings.HfComponentList.append(self.components[key])
        self.endpoint.send().ReportSignalProcessingSettings(settings)

    def ConfigSoi(self, KeyId, Soi, IsRemoved):
        self.endpoint.send().ReportSoi(KeyId, Soi, IsRemoved)

    def ConfigBandScanSubscription(self, KeyId, BandScan, IsRemoved):
        soi = vp.M_SignalProcessing_SoiType()
        soi.Id = f"scan:{BandScan.NumberOfFrequencySteps}:{len(BandScan.Demodulation)}"
        soi.Frequency = BandScan.StartFrequency
        self.endpoint.send().ReportSoi(KeyId, soi, IsRemoved)


if __name__ == "__main__":
    peers.serve(Service(), vp.M_SignalProcessing_Service)
