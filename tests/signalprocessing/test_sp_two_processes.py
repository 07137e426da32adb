"""A signal processing client configures HF components, signals of interest and
a band scan on the service of sp_peer.py in another process and gets the
component chain back in its reports."""
import pytest

import peers
import sp_peer as peer

NAME = "sigproc.hf-1"


@peers.forwarding(["ReportSignalProcessingSettings", "ReportHfComponent", "ReportSoi"], to="record")
class Client(peers.Recorder, peer.vp.M_SignalProcessing_IClient):
    """Keeps a copy of every report, in arrival order."""



@pytest.fixture
def service(vp, domain, start_peer):
    yield from peers.drive(start_peer, domain, "sp_peer.py", NAME, vp.M_SignalProcessing_Client, Client())


EXAMPLE = ("[Id: rx1, Type: Type::Receiver, CentreFrequency: [7.1e+06], AnalogueGain: [[Mode: Type::Manual, "
           "Value: [10]]], FftProperties: [], ChannelList: [[Id: ch1, DigitalGain: [], FftProperties: "
           "[[NumberOfSamples: 1024, MaximumUpdateFrequency: 5]], SubchannelList: [[Id: sc1, Bandwidth: [3000], "
           "FftProperties: [], Modulation: [[Type: Type::LSB, IsAlcActive: [1]]]]]]]]")


def test_hf_component_chain_crosses_both_ways(vp, service):
    sender, handler = service
    rx = peer.component()
    assert repr(rx) == EXAMPLE
    sender.ConfigHfComponent("rx", rx, False)
    (key, got, removed), (settings,) = handler.expect("ReportHfComponent", "ReportSignalProcessingSettings")
    assert (key, removed) == ("rx", False) and got.OperatorEqual(rx) and repr(got) == EXAMPLE
    assert repr(settings) == f"[HfComponentList: [{EXAMPLE}]]"
    assert got.ChannelList[0].SubchannelList[0].Modulation[0].IsAlcActive[0] is True

    tx = peer.component("tx1", 0)
    tx.ChannelList[0].SubchannelList.append(vp.M_SignalProcessing_SubchannelType())
    sender.ConfigHfComponent("tx", tx, False)
    _, (settings,) = handler.expect("ReportHfComponent", "ReportSignalProcessingSettings")
    assert [c.Id for c in settings.HfComponentList] == ["rx1", "tx1"]
    assert len(settings.HfComponentList[1].ChannelList[0].SubchannelList) == 2

    # A kind outside its enumeration arrives as it was sent; the service's
    # text form fails on it (one fatal line there), and it goes on.
    bad = peer.component("bad", 7)
    sender.ConfigHfComponent("x", bad, False)
    (key, got, removed), = handler.expect("ReportHfComponent")
    assert (key, got.Type, removed) == ("refused:x", 7, True)
    sender.ConfigHfComponent("rx", rx, True)
    _, (settings,) = handler.expect("ReportHfComponent", "ReportSignalProcessingSettings")
    assert [c.Id for c in settings.HfComponentList] == ["tx1"]

    threshold = vp.M_SignalProcessing_ThresholdingType(1, [-90.5], [])
    soi = vp.M_SignalProcessing_SoiType("s1", 14.2e6, 2400, vp.M_SignalProcessing_ModulationType(5, []), threshold)
    sender.ConfigSoi("s1", soi, False)
    demod = vp.M_SignalProcessing_ModulationOptionalType()
    demod.append(vp.M_SignalProcessing_ModulationType(2, [False]))
    scan = vp.M_SignalProcessing_BandScanType(3e6, 25e3, 4294967295, 3e3, demod,
                                              vp.M_SignalProcessing_ThresholdingOptionalType())
    sender.ConfigBandScanSubscription("scan", scan, False)
    (key, got, _), (_, scanned, _) = handler.expect("ReportSoi", "ReportSoi")
    assert got.OperatorEqual(soi) and list(got.Thresholding.Threshold) == [-90.5]
    assert (scanned.Id, scanned.Frequency) == ("scan:4294967295:1", 3e6)
