"""Peers of the human interface two-process tests, run as `hmi_peer.py KIND DOMAIN SERVICENAME`.

- hmi: an M_HmiAppCtrl service that keeps registered applications; CmdRegisterApp
  and CmdInstallApp answer with ReportManagedApps, the other application commands
  with ReportAppState, ConfigView with ReportView, CmdActivateContext with
  ReportActiveContexts.
- auth: an M_Auth service; a line "login USER ROLE..." on stdin makes it report
  EventLogin and ReportAuthStatus for the user, "fail USER" a failed login;
  CmdLogoutUser answers with ReportAuthStatus (removed). Each line is answered by "sent".
- joystick: an M_HidJoystick service; CmdIsJoystickAlive answers with
  ReportJoystickSettings and the events and reports of JOYSTICK_REPORTS;
  ConfigJoystickCurve with ReportJoystickCurve.
"""
import sys

import peers
import vantrelpython as vp


class Hmi(vp.M_HmiAppCtrl_IService):
    def __init__(self):
        super().__init__()
        self.endpoint = None
        self.apps = {}
        self.installed = set()
        self.running = set()
        self.contexts = []

    def managed(self):
        self.endpoint.send().ReportManagedApps([self.apps[k] for k in sorted(self.apps)])

    def state(self, app):
        self.endpoint.send().ReportAppState(app, vp.M_HmiAppCtrl_ApplicationStateType(
            app in self.installed, app in self.running, [app in self.running]), app not in self.apps)

    def CmdRegisterApp(self, AppId, AppDesc):
        self.apps[AppId] = AppDesc.clone()
        self.managed()

    def CmdInstallApp(self, AppId, AppDesc):
        self.apps[AppId] = AppDesc.clone()
        self.installed.add(AppId)
        self.managed()

    def CmdRunApp(self, AppId):
        if AppId in self.installed:
            self.running.add(AppId)
        self.state(AppId)

    def CmdTerminateApp(self, AppId):
        self.running.discard(AppId)
        self.state(AppId)

    def CmdUnregisterApp(self, AppId):
        self.apps.pop(AppId, None)
        self.installed.discard(AppId)
        self.running.discard(AppId)
        self.state(AppId)

    def ConfigView(self, KeyViewId, ViewDesc, IsRemoved):
        self.endpoint.send().ReportView(KeyViewId, ViewDesc, IsRemoved)

    def CmdActivateContext(self, ContextName, IsActive):
        if IsActive and ContextName not in self.contexts:
            self.contexts.append(ContextName)
        elif not IsActive and ContextName in self.contexts:
            self.contexts.remove(ContextName)
        self.endpoint.send().ReportActiveContexts(self.contexts)


class Auth(vp.M_Auth_IService):
    def __init__(self):
        super().__init__()
        self.endpoint = None

    def CmdLogoutUser(self, KeyUserId):
        self.endpoint.send().ReportAuthStatus(KeyUserId, vp.M_Auth_AuthStatusType(0, vp.M_Auth_UserIdentityOptionalType()),
                                              True)


def auth_main(domain, name):
    handler = Auth()
    handler.endpoint = vp.M_Auth_Service.create(domain, name, handler)
    print("ready", handler.endpoint.actorInfo().actorId, flush=True)
    for line in sys.stdin:
        words = line.split()
        if words[0] == "login":
            identity = vp.M_Auth_UserIdentityOptionalType()
            identity.append(vp.M_Auth_UserIdentityType(words[1], [int(r) for r in words[2:]]))
            handler.endpoint.send().EventLogin(words[1], vp.M_Auth_LoginEventType(1, vp.M_Auth_FailureReasonOptionalType()))
            handler.endpoint.send().ReportAuthStatus(words[1], vp.M_Auth_AuthStatusType(1, identity), False)
        elif words[0] == "fail":
            reasons = vp.M_Auth_FailureReasonOptionalType()
            reasons.append(vp.M_Auth_FailureReasonType(0))       # a generic reason only
            handler.endpoint.send().EventLogin(words[1], vp.M_Auth_LoginEventType(0, reasons))
        print("sent", flush=True)
    handler.endpoint = None


def joystick_settings():
    axes = vp.M_HidJoystick_AxisInfoListType()
    axes.append(vp.M_HidJoystick_AxisInfoType(0, "X", "left/right", [7], []))
    buttons = vp.M_HidJoystick_ButtonInfoListType()
    buttons.append(vp.M_HidJoystick_ButtonInfoType(3, "Fire", "trigger", [7], [0x2a]))
    inputs = vp.M_HidJoystick_ValueInputInfoListType()
    inputs.append(vp.M_HidJoystick_ValueInputInfoType(1, "Gain", "wheel"))
    return vp.M_HidJoystick_JoystickSettingsType(axes, buttons, vp.M_HidJoystick_IncrementEncoderInfoListType(),
                                                 inputs, vp.M_HidJoystick_DeviceInfoType("stick", "USB", [7], []),
                                                 True, [])


JOYSTICK_REPORTS = [
    ("EventButton", (3, "Fire", True)),
    ("EventIncrement", (2, -5)),
    ("ReportAxis", (0, -0.75, False)),
    ("ReportInputValue", (1, vp.M_Common_PropertyType("Gain", "", [0.5], [], 3), False)),
    ("ReportMenuStatus", (4, True, False)),
    ("ReportAxis", (0, 0.0, True)),
]


class Joystick(vp.M_HidJoystick_IService):
    def __init__(self):
        super().__init__()
        self.endpoint = None

    def CmdIsJoystickAlive(self):
        self.endpoint.send().ReportJoystickSettings(joystick_settings())
        peers.send_all(self.endpoint.send(), JOYSTICK_REPORTS)

    def ConfigJoystickCurve(self, KeyAxisIndex, Curve, IsRemoved):
        self.endpoint.send().ReportJoystickCurve(KeyAxisIndex, Curve, IsRemoved)


if __name__ == "__main__":
    kind = sys.argv.pop(1)
    if kind == "auth":
        auth_main(int(sys.argv[1]), sys.argv[2])
    else:
        peers.serve({"hmi": Hmi, "joystick": Joystick}[kind](), {"hmi": vp.M_HmiAppCtrl_Service,
                                                                 "joystick": vp.M_HidJoystick_Service}[kind])
