"""The M_MissionCtrl service of the two-process tests: it stores missions, performs
them and reports their status, and a surface map built from the mission performed:
one row per action, one cell per waypoint of the action, one patch per integer value
of the action's task.

Run as `mission_peer.py DOMAIN SERVICENAME`: serves until stdin closes.
"""
import peers
import vantrelpython as vp


def settings():
    loiter = vp.M_MissionCtrl_TaskType(vp.M_MissionCtrl_TaskCategoryOptionalType(1, 13), [], [], [])
    return vp.M_MissionCtrl_MissionCtrlSettingsType(
        True, vp.M_MissionCtrl_TaskOptionalType([loiter]), [vp.M_Common_PropertyType("vendor", "sim", [], [], 1)])


def surface_map(name, mission):
    rows = [[vp.M_MissionCtrl_CellType(r, c, vp.M_MissionCtrl_SurfacePatchListType(
                [vp.M_MissionCtrl_SurfacePatchType(v, v / 2, 0.01, 0) for v in action.Task.IntegerValue]))
             for c in range(len(action.Waypoint))]
            for r, action in enumerate(mission.Actions)]
    anchor = [w.Position for a in mission.Actions for w in a.Waypoint][:1]
    return vp.M_MissionCtrl_MultiLevelSurfaceMapType(name, 0.5, vp.M_MissionCtrl_CellMatrixType(rows), anchor)


class Missions(vp.M_MissionCtrl_IService):
    def __init__(self):
        super().__init__()
        self.endpoint = None
        self.stored = {}

    def client(self):
        return self.endpoint.send()

    def status(self, name, current, following=None, removed=False):
        action = vp.M_MissionCtrl_ActionType(
            current.Task, vp.M_MissionCtrl_TaskOptionalType([following.Task] if following else []),
            current.Waypoint, following.Waypoint if following else vp.M_MissionCtrl_WaypointOptionalType())
        allowed = settings()
        self.client().ReportMissionStatus(vp.M_MissionCtrl_MissionStatusType(
            name, action, allowed.AllowedMissionTasks, len(self.stored)), removed)

    def ConfigStoreMission(self, KeyName, Mission, IsRemoved):
        if IsRemoved:
            self.stored.pop(KeyName, None)
        else:
            self.stored[KeyName] = Mission.clone()      # the argument is valid during the call only
        self.client().ReportStoredMission(KeyName, Mission, IsRemoved)

    def CmdDeleteMission(self, Name):
        mission = self.stored.pop(Name, vp.M_MissionCtrl_MissionType())
        self.client().ReportStoredMission(Name, mission, True)

    def CmdPerformMission(self, Name, Mission):
        # The missions arrive as a tuple of copies; none given means the stored one.
        mission = Mission[0] if Mission else self.stored[Name]
        actions = list(mission.Actions)
        self.status(Name, actions[0], actions[1] if len(actions) > 1 else None)
        self.client().ReportMap(surface_map(Name, mission))

    def CmdPerformAction(self, Action):
        self.status("", Action)

    def CmdAbortMission(self, Name):
        self.status(Name, vp.M_MissionCtrl_CommandedActionType(), removed=True)
        self.client().ReportMissionCtrlSettings(settings())


if __name__ == "__main__":
    peers.serve(Missions(), vp.M_MissionCtrl_Service)
