"""A video metadata service in another process sends its events with large nested
sets; the client receives them equal."""
import video_peer as peer
import peers

NAME = "video.metadata_1"
OPS = [op for op, _ in peer.EVENTS]


@peers.forwarding(OPS, to="record")
class Client(peers.Recorder, peer.vp.M_VideoMetadata_IClient):
    pass


def test_events_with_nested_sets_arrive_equal(vp, domain, start_peer):
    proc, service_id = start_peer("video_peer.py", NAME)
    handler = Client()
    client = vp.M_VideoMetadata_Client.create(domain, NAME, handler)
    client.waitUntilConnected()
    sent = [(op, make()) for op, make in peer.EVENTS]
    for _ in range(2):
        proc.stdin.write("go\n")
        proc.stdin.flush()
        got = handler.take(len(sent))
        assert [op for op, _ in got] == OPS
        for (op, want), (_, (rec,)) in zip(sent, got):
            assert type(rec) is type(want), op
            assert rec.OperatorEqual(want), op
            assert repr(rec) == repr(want), op

    vmti = next(args[0] for op, args in got if op == "EventVmtiLS")
    assert len(vmti.VTargetSeries) == 20
    chip = vmti.VTargetSeries[19].VChipSeries[0]
    assert bytes(chip.EmbeddedImage) == bytes(range(256)) + b"\x00end"
    link = next(args[0] for op, args in got if op == "EventUasDatalinkLS")
    assert len(link.VmtiLocalSet[0].VTargetSeries[3].VTrackerLs[1].Locus) == 3
    assert [list(r) for r in link.SarMotionImageryLocalSet[0].RadarCrossSectionScaleFactorPolynomial] == \
        [[1.0, 2.0, 3.0], [], [4.5]]
    assert list(link.OutsideAirTemperature) == [-40, 2**31 - 1]
    info = client.actorInfo()
    assert info.config.serviceName == NAME and not info.config.isService
    client.invalidate()
    code, err = peers.finish(proc)
    assert code == 0, err
    assert service_id
