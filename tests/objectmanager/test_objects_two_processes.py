"""A Python client drives the object manager of objects_peer.py, in another process:
point and multi-point objects with nested sequences, partial updates with their clear
flags, change events, removal, and a position request with its reports."""
import pytest

import objects_peer as peer
import peers

NAME = "objects.main"
OPS = ["ReportObjectManagerSettings", "ResponsePosition", "ReportOwnInfo", "ReportPoint", "ReportMultiPoint",
       "ReportCoordinateTransformations", "EventObjectChanged"]


@peers.forwarding(OPS, to="record")
class Client(peers.Recorder, peer.vp.M_ObjectManager_IClient):
    """Keeps a copy of every report, in arrival order."""


@pytest.fixture
def objects(vp, domain, start_peer):
    yield from peers.drive(start_peer, domain, "objects_peer.py", NAME, vp.M_ObjectManager_Client, Client())


def position(vp, frame):
    pos = vp.M_Common_PositionType()
    pos.CoordinateFrame = frame
    return pos


def point(vp):
    om = vp
    detection = om.M_ObjectManager_SensorRawDetectionType(
        "radar-1", 3, [vp.M_Common_ObjectClassificationType(4, "L1", [90.0], [])], [position(vp, "WGS84")], [],
        vp.M_Common_ObjectDimensionsOptionalType([vp.M_Common_ObjectDimensionsType()]))
    return om.M_ObjectManager_PointObjectType(
        17, [vp.M_Common_ObjectClassificationType(2, "L0", [], [])], 3, -2, "boat", "fast, ]small",
        vp.M_Common_TimeType(1700000000, 5), vp.M_Common_TimeType(1700000001, 0), "WGS84", position(vp, "WGS84"),
        [position(vp, "a"), position(vp, "b")], [], [], [], [],
        om.M_ObjectManager_SensorRawDetectionListType([detection]),
        om.M_ObjectManager_FusionInfoOptionalType([om.M_ObjectManager_FusionInfoType(["c1", "c2"], ["r1"])]),
        om.M_ObjectManager_AssignListType([om.M_ObjectManager_AssignType("watch", "unit-7")]),
        om.M_ObjectManager_ReportingUnitOptionalType([om.M_ObjectManager_ReportingUnitType("u1", "Unit One")]),
        [], [vp.M_Common_ImageType(3, vp.M_Common_PixelRectSizeOptionalType(), b"PNG")], 4,
        [vp.M_Common_ObjectRelationType("t9", 2)])


def test_points_modified_and_removed(vp, objects):
    svc, handler = objects
    p = point(vp)
    svc.CmdAddUpdatePoint("T17", p)
    (key, got, removed), = handler.expect("ReportPoint")
    assert (key, removed) == ("T17", False) and got.OperatorEqual(p) and repr(got) == repr(p)
    assert list(got.FusionInfo[0].AssociatedClusteredObjects) == ["c1", "c2"]
    assert got.SensorDetectionList[0].Classification[0].Confidence[0] == 90.0

    # A partial update: new identity and description, classification and assignments cleared.
    data = vp.M_ObjectManager_ModifyObjectType()
    data.Identity = vp.std_vector_uint32_t([21])
    data.Description = vp.std_vector_string(["slow"])
    data.ClearClassification = True
    data.ClearAssignedTo = True
    data.OperatorAcknowledge = vp.M_ObjectManager_OperatorAcknowledgeKindOptionalType(1, 2)
    modify = vp.M_ObjectManager_ModifyPointType(data, vp.M_Common_PositionOptionalType([position(vp, "local")]),
                                                [], False, vp.M_Common_ObjectDimensionsOptionalType(), True)
    svc.CmdModifyPoint("T17", modify)
    (key, got, _), (key2, diff) = handler.expect("ReportPoint", "EventObjectChanged")
    assert (key, key2, got.Identity, got.Description, got.OperatorAcknowledge) == ("T17", "T17", 21, "slow", 2)
    assert (len(got.Classification), len(got.AssignedTo), got.SourcePosition.CoordinateFrame) == (0, 0, "local")
    assert len(got.ObjectDimensions) == 0 and got.Label == "boat"
    assert (diff.OldData.Identity, diff.NewData.Identity) == (17, 21)
    assert repr(diff.OldData.AssignedTo[0]) == "[Name: watch, UnitName: unit-7]" and len(diff.NewData.AssignedTo) == 0
    assert repr(diff).startswith("[OldData: [Identity: 17, Classification: [[Category: 2, AbstractionLayer: L0, ")

    svc.CmdRemove("T17")
    (key, got, removed), = handler.expect("ReportPoint")
    assert (key, removed, got.Identity) == ("T17", True, 21)


def test_multi_points_and_position_request(vp, objects):
    svc, handler = objects
    multi = vp.M_ObjectManager_MultiPointObjectType()
    multi.Label = "area"
    multi.MultiPositionList = vp.M_Common_MultiPositionOptionalType([vp.M_Common_MultiPositionType()] * 3)
    svc.CmdAddUpdateMultiPoint("A1", multi)
    (_, got, _), = handler.expect("ReportMultiPoint")
    assert len(got.MultiPositionList) == 3 and got.IsClosed is False
    modify = vp.M_ObjectManager_ModifyMultiPointType(vp.M_ObjectManager_ModifyObjectType(),
                                                     vp.M_Common_MultiPositionOptionalType(), [True])
    svc.CmdModifyMultiPoint("A1", modify)
    (_, got, _), = handler.expect("ReportMultiPoint")
    assert got.IsClosed is True and got.Label == "area"

    svc.RequestPosition("P1", position(vp, "WGS84"), "ship-body")
    (pos_id, target), (transforms, removed), (platform, own, _), (settings,) = handler.expect(
        "ResponsePosition", "ReportCoordinateTransformations", "ReportOwnInfo", "ReportObjectManagerSettings")
    assert (pos_id, target.CoordinateFrame) == ("P1", "ship-body")
    assert type(transforms) is tuple and (transforms[0].Target, list(transforms[0].Source), removed) == \
        ("ship-body", ["WGS84"], False)
    assert (platform, own.UnitName, list(own.UnitId)) == ("platform-1", "ship", ["own-1"])
    assert list(settings.AdditionalInfo[0].LongValue) == [0]
