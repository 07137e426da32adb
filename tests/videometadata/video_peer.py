"""The M_VideoMetadata service of the two-process tests.

Run as `video_peer.py DOMAIN SERVICENAME`. The service interface has no
operations, so the test drives the peer through its stdin: each line "go"
makes it send the six events once, with the sets that the builders below make;
it stops when stdin closes.
"""
import sys

import peers
import vantrelpython as vp

V = "M_VideoMetadata_"


def cls(name):
    return getattr(vp, V + name)


def seq(name, *items):
    return peers.seq(cls(name), items)


def packs(n, base):
    return seq("LocationTruncationPackOptionalType", *[
        cls("LocationTruncationPack")([base + i], [-base - i], [10.5 * i], [0.1], [0.2], [0.3], [0.01], [0.02], [0.03])
        for i in range(n)])


def boundary(n, base):
    return seq("BoundarySeriesOptionalType", cls("BoundarySeries")(packs(n, base)))


def sub_sets(i):
    """The chip, mask, object, feature and FPA sets that track items and targets nest."""
    chip = cls("VChipLS")(["png"], [f"chip{i}.png"], bytes(range(256)) + b"\x00end")
    runs = seq("PixelNumberPlusRunLengthOptionalType",
               *[cls("PixelNumberPlusRunLength")([2**64 - 1 - k], [k]) for k in range(3)])
    return dict(
        FpaIndex=seq("FpaIndexPackOptionalType", cls("FpaIndexPack")([i], [2**32 - 1])),
        VMaskLs=seq("VMaskLSOptionalType", cls("VMaskLS")([1, 2, 3, 2**63], runs)),
        VObject=seq("VObjectLSOptionalType", cls("VObjectLS")(["onto"], [f"class {i}"])),
        VFeatureLs=seq("VFeatureLSOptionalType", cls("VFeatureLS")(["schema"], ["féature"])),
        VChip=seq("VChipLSOptionalType", chip),
        VChipSeries=seq("VChipLSOptionalType", chip, cls("VChipLS")([], [], [])))


def velocity():
    return seq("VelocityTruncationPackOptionalType",
               cls("VelocityTruncationPack")([1.5], [-2.5], [0.25], [], [], [], [], [], [9e300]))


def acceleration():
    return seq("AccelerationTruncationPackOptionalType",
               cls("AccelerationTruncationPack")([], [], [], [1e-300], [], [], [], [], []))


def track_item(i):
    s = sub_sets(i)
    return cls("VTrackItemPack")(
        [2**64 - 1], [1700000000123456 + i], [i], [2**40], [3], [4], [5], [65535], [50], [1], [75], [0xFF00FF], [7],
        packs(1, i), boundary(4, i), velocity(), acceleration(), s["FpaIndex"], [i], [f"mi-{i}"], [1920], [1080],
        [12.5], [7.25], ["udp://239.0.0.1:5000"], s["VMaskLs"], s["VObject"], s["VFeatureLs"], s["VChip"],
        s["VChipSeries"])


def vtrack():
    return cls("VTrackLS")(
        [0xBEEF], [1700000000000000], ["track-7"], [2], [1], [2**64 - 1], boundary(3, 40), ["kalman"], [90],
        ["vmti system"], [5], ["EO"], [3], seq("VTrackItemPackOptionalType", *[track_item(i) for i in range(3)]))


def target(i):
    s = sub_sets(i)
    tracker = cls("VTrackerLS")([f"trk{i}"], [1], [10], [20], boundary(2, i), ["algo"], [99], [65535],
                                packs(3, i), velocity(), acceleration())
    return cls("VTargetPack")(
        [f"target-{i}"], [i], [10], [20], [1], [2], [3], [4], [5], [6], [0.5], [-0.5], [100.0], [1.0], [2.0], [3.0],
        [4.0], packs(1, i), boundary(2, i), [640], [480], s["FpaIndex"], s["VMaskLs"], s["VObject"],
        s["VFeatureLs"], seq("VTrackerLSOptionalType", tracker, tracker), s["VChip"], s["VChipSeries"])


def vmti():
    return cls("VmtiLS")(
        [1], [1700000000000001], ["vmti"], [5], [40], [20], [123456], [1920], [1080], ["IR"], [30.0], [20.0],
        ["motion-imagery-id"], seq("VTargetPackOptionalType", *[target(i) for i in range(20)]))


def security():
    return cls("SecurityMetadataLS")(*([[1], [2]] + [[f"s{k}"] for k in range(9)] + [[3]] + [[f"t{k}"] for k in range(6)]
                                       + [[2**32 - 1], ["2024-01-01"], ["2024-02-02"]]))


def security_universal():
    return cls("SecurityMetadataUniversalLS")(*([[f"u{k}"] for k in range(18)] + [[7], ["d1"], ["d2"]]))


def rvt():
    poi = cls("PointOfInterestLS")([1], [48.1], [11.5], [520.0], [2], ["text"], ["icon"], ["src"], ["label"], ["op"])
    aoi = cls("AreaOfInterestLS")([2], [48.0], [11.0], [49.0], [12.0], [3], ["area"], ["src"], ["label"], ["op"])
    return cls("RvtLS")(
        [2**32 + 1], [1700000000000000], [120.5], [118.0], [0.5], [25.0], [1.0], [4], [8000.0], ["mpeg-ts"],
        [vp.M_Common_PropertyType("key", "value", [1.5], [-2], 3)], seq("PointOfInterestLSOptionalType", poi, poi),
        seq("AreaOfInterestLSOptionalType", aoi), [32], ["UU"], [500000], [5300000], [33], ["VV"], [1], [2])


def sar():
    args = [[float(k)] for k in range(28)]
    args[21] = [[1.0, 2.0, 3.0], [], [4.5]]      # the polynomial matrix, ragged
    for k in (2, 3, 27):
        args[k] = [k]
    for k in (8, 9, 14, 22):
        args[k] = [2**64 - k]
    return cls("SarMotionImageryMetadataLS")(*args)


def uas_datalink():
    platform = cls("UasPlatform")(*[["tail"]] + [[1.5]] * 5 + [["designation"]] + [[2.5]] * 3 + [[300]] + [[0.5]]
                                  + [["callsign"]] + [[3.5]] * 5)
    sensor = cls("UasSensor")(*[[0.25]] * 8 + [[7]] + [[0.75]] * 3)
    tgt = cls("UasTarget")([1.0], [2.0], [3.0], [4.0], [5], [6], [7.0], [8.0], [9.0])
    offset = cls("UasOffsetCorner")(*[[-0.01 * k] for k in range(8)])
    corner = cls("UasCorner")(*[[0.01 * k] for k in range(8)])
    horizon = cls("UasImageHorizonPixelPack")([0], [1], [1919], [1079], [48.0], [11.0], [48.5], [11.5])
    alternate = cls("UasAlternatePlatform")([1.0], [2.0], [3.0], ["wingman"], [4.0], [5.0])
    return cls("UasDatalinkLS")(
        [1], [1700000000000000], ["mission"], seq("UasPlatformOptionalType", platform), ["EO"], ["WGS-84"],
        seq("UasSensorOptionalType", sensor), [1234.5], seq("UasTargetOptionalType", tgt), [48.0], [11.0], [500.0],
        seq("UasOffsetCornerOptionalType", offset), [0], [270.0], [12.0], [1013.0], [600.0], [-40, 2**31 - 1],
        [3], seq("SecurityMetadataLSOptionalType", security()), [1.0], [2.0], [3.0], [4.0], [5.0], [6], [7], [8],
        [19], seq("UasAlternatePlatformOptionalType", alternate), [1700000000000000],
        seq("RvtLSOptionalType", rvt(), rvt()), seq("VmtiLSOptionalType", vmti()), [1], [510.0],
        seq("UasImageHorizonPixelPackOptionalType", horizon), seq("UasCornerOptionalType", corner), ["miis"],
        seq("SarMotionImageryMetadataLSOptionalType", sar()))


EVENTS = [("EventRvtMetadata", rvt), ("EventSecurityMetadata", security),
          ("EventSecurityMetadataUniversal", security_universal), ("EventUasDatalinkLS", uas_datalink),
          ("EventVmtiLS", vmti), ("EventVTrackLS", vtrack)]


class Service(vp.M_VideoMetadata_IService):
    pass


def main():
    handler = Service()
    service = vp.M_VideoMetadata_Service.create(int(sys.argv[1]), sys.argv[2], handler)
    print("ready", service.actorInfo().actorId, flush=True)
    events = [(op, make()) for op, make in EVENTS]
    for line in sys.stdin:
        if line.strip() == "go":
            peers.send_all(service.send(), [(op, (rec,)) for op, rec in events])
    service = None


if __name__ == "__main__":
    main()
