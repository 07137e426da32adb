"""The M_Device service of the two-process tests, and the records both sides use.

Run as `peer.py DOMAIN SERVICENAME`: serves until stdin closes. Every command
is answered by a ReportValue whose KeyId is the operation's name and whose
Value describes what arrived: its Name the arguments' text forms, its StrValue
whether they are the expected ones and what CallbackInfo said. RequestValue("reports") is answered by every client
operation with the records of client_calls(). CmdRestartDevice raises after
its answer, so that the test sees delivery go on.
"""
import peers
import vantrelpython as vp
from peers import seq


def prop(name="speed", text="fast \u00e9", doubles=(1.5, -0.25), longs=(-3, 7), access=3):
    return vp.M_Common_PropertyType(name, text, doubles, longs, access)


def mode():
    return vp.M_Common_OperationModeType(
        "Observe", seq(vp.M_Common_OperationModeStateOptionalType, [6, 8]), [42], ["wide", ""],
        seq(vp.M_Common_ModeTransitionOptionalType, [2]), vp.M_Common_PropertyOptionalType([prop("zoom")]))


def settings():
    hw = vp.M_Device_HardwareInfoType("board", "rev C", "PN-1", "SN\u00e9-2")
    sw = vp.M_Device_SoftwareVersionType(
        "firmware", ["boot", "app"], 4, 2, 4294967295, "PN-9", "v4.2", "abc123", "R1",
        [vp.M_Common_TimeType(1700000000, 5)], [], "crc")
    return vp.M_Device_DeviceSettingsType(
        "Device 1", "line one\nline two", vp.M_Device_HardwareInfoListType([hw, hw]),
        vp.M_Device_SoftwareVersionListType([sw]), True, [], False, [30], True, [],
        [prop(), prop("b")])


def status():
    st = vp.M_Device_DeviceStatusType()
    st.IsEnabled = True
    return st


# What the client sends, in this order.
def service_calls():
    return [
        ("CmdIsDeviceAlive", ()),
        ("CmdEnableDevice", (True,)),
        ("CmdShutdownDevice", ()),
        ("CmdRestartDevice", ()),
        ("CmdSetDeviceMode", (mode(),)),
        ("CmdSetValue", ("id \u00e9", prop())),
        ("CmdSetValueIncrementally", ("", prop("", "", (), (), 0))),
        ("RequestValue", ("reports",)),
    ]


# What the service answers RequestValue("reports") with, in this order.
def client_calls():
    return [
        ("ReportDeviceSettings", (settings(),)),
        ("ReportDeviceStatus", (status(), True)),
        ("ReportValue", ("key", prop(), False)),
        ("ResponseValue", ("reports", prop("answer"))),
    ]


def same(args, expected):
    """Argument lists equal value by value; records compare with their operator==."""
    return len(args) == len(expected) and all(
        a.OperatorEqual(b) if hasattr(a, "OperatorEqual") else (type(a), a) == (type(b), b)
        for a, b in zip(args, expected))


def describe_call(args, expected):
    info = vp.quarnix_actors_CallbackInfo.current()
    return "|".join(str(x) for x in (
        same(args, expected), info.operationName, info.serviceName, info.isFromClient,
        info.isToService, info.clientName))


@peers.forwarding([op for op, _ in service_calls()], to="answer")
class Service(vp.M_Device_IService):
    def __init__(self):
        super().__init__()
        self.endpoint = None
        self.expected = dict(service_calls())

    def answer(self, op, *args):
        text = describe_call(args, self.expected[op])
        self.endpoint.send().ReportValue(op, prop(" ".join(str(a) for a in args), text), False)

    def CmdRestartDevice(self):
        self.answer("CmdRestartDevice")
        raise ValueError("restart refused")

    def RequestValue(self, Id):
        self.answer("RequestValue", Id)
        if Id == "reports":
            peers.send_all(self.endpoint.send(), client_calls())


if __name__ == "__main__":
    peers.serve(Service(), vp.M_Device_Service)
