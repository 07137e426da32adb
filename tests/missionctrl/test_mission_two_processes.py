"""A Python client drives the mission control service of mission_peer.py, in another
process: stored missions with nested tasks and waypoints, and the surface map report
with its cell matrix."""
import pytest

import mission_peer as peer
import peers

NAME = "mission.ctrl_1"


@peers.forwarding(["ReportMissionCtrlSettings", "ReportMissionStatus", "ReportStoredMission", "ReportMap"],
                  to="record")
class Client(peers.Recorder, peer.vp.M_MissionCtrl_IClient):
    """Keeps a copy of every report, in arrival order."""


@pytest.fixture
def missions(vp, domain, start_peer):
    yield from peers.drive(start_peer, domain, "mission_peer.py", NAME, vp.M_MissionCtrl_Client, Client())


def waypoint(vp, frame, eta=()):
    pos = vp.M_Common_PositionType()
    pos.CoordinateFrame = frame
    return vp.M_MissionCtrl_WaypointType(pos, vp.M_Common_AttitudeOptionalType(), [], [], eta, [], [], [])


def mission(vp):
    climb = vp.M_MissionCtrl_TaskType(vp.M_MissionCtrl_TaskCategoryOptionalType(1, 7), [4, 6], ["to FL100"],
                                      [vp.M_Common_PropertyType("rate", "", [2.5], [], 1)])
    land = vp.M_MissionCtrl_TaskType(vp.M_MissionCtrl_TaskCategoryOptionalType(1, 10), [], [], [])
    actions = vp.M_MissionCtrl_CommandedActionListType([
        vp.M_MissionCtrl_CommandedActionType(climb, vp.M_MissionCtrl_WaypointOptionalType(
            [waypoint(vp, "WGS84", [120.0]), waypoint(vp, "local")])),
        vp.M_MissionCtrl_CommandedActionType(land, vp.M_MissionCtrl_WaypointOptionalType()),
    ])
    return vp.M_MissionCtrl_MissionType(actions, 3, [])


def test_store_perform_and_map(vp, missions):
    svc, handler = missions
    m = mission(vp)
    svc.ConfigStoreMission("patrol", m, False)
    (key, stored, removed), = handler.expect("ReportStoredMission")
    assert (key, removed) == ("patrol", False) and stored.OperatorEqual(m) and repr(stored) == repr(m)

    # Performed from a list (any iterable of missions); the map comes back with its matrix.
    svc.CmdPerformMission("patrol", [m])
    (status, removed), (mls,) = handler.expect("ReportMissionStatus", "ReportMap")
    assert (status.CurrentMissionName, status.Revision, removed) == ("patrol", 1, False)
    assert status.CurrentAction.CurrentTask.OperatorEqual(m.Actions[0].Task)
    assert list(status.CurrentAction.NextTask[0].EnumeratedValue) == [10]
    assert [w.CoordinateFrame for w in (status.CurrentAction.CurrentWaypoint[i].Position for i in range(2))] == \
        ["WGS84", "local"]
    assert (mls.PartitionName, mls.CellWidth, len(mls.ReferencePosition)) == ("patrol", 0.5, 1)
    rows = list(mls.CellMatrix)
    assert [len(r) for r in rows] == [2, 0] and all(type(r) is tuple for r in rows)
    assert [(c.RowId, c.ColumnId, [p.Id for p in c.SurfacePatchList]) for c in rows[0]] == \
        [(0, 0, [4, 6]), (0, 1, [4, 6])]
    assert repr(mls).startswith("[PartitionName: patrol, CellWidth: 0.5, CellMatrix: [[[RowId: 0, ColumnId: 0, "
                                "SurfacePatchList: [[Id: 4, Height: 2, HeightVariance: 0.01, Depth: 0], "
                                "[Id: 6, Height: 3, HeightVariance: 0.01, Depth: 0]]], [RowId: 0, ColumnId: 1, ")
    assert "]]]], []], ReferencePosition: [[" in repr(mls)

    # The stored mission, by name alone.
    svc.CmdPerformMission("patrol", ())
    _, (again,) = handler.expect("ReportMissionStatus", "ReportMap")
    assert again.OperatorEqual(mls)


def test_action_abort_and_delete(vp, missions):
    svc, handler = missions
    svc.CmdPerformAction(mission(vp).Actions[1])
    (status, _), = handler.expect("ReportMissionStatus")
    assert "CurrentTask: [EnumeratedValue: [Type::Land], " in repr(status)
    svc.CmdAbortMission("patrol")
    (status, removed), (settings,) = handler.expect("ReportMissionStatus", "ReportMissionCtrlSettings")
    assert removed is True and status.CurrentMissionName == "patrol"
    assert settings.OperatorEqual(peer.settings()) and settings.AreMissionsSupported is True
    svc.ConfigStoreMission("m2", mission(vp), False)
    svc.CmdDeleteMission("m2")
    (_, _, first), (key, gone, removed) = handler.expect("ReportStoredMission", "ReportStoredMission")
    assert (first, key, removed) == (False, "m2", True) and gone.OperatorEqual(mission(vp))
