"""The M_Camera service of the two-process tests, and the records both sides use.

Run as `camera_peer.py DOMAIN SERVICENAME`: serves until stdin closes. Every
command is answered by a ReportCameraStatus whose Preset is the operation's
name, whose FalseColorAlgorithmName holds the arguments' Python types and
values, and whose IsRemoved tells whether they equal the expected ones.
ConfigSelectCameraPreset("reports") is answered by every client operation with
the records of client_calls(). ConfigPolarity raises after its answer, so that
the test sees delivery go on.
"""
import peers
import vantrelpython as vp
from peers import seq


def region(x=-3, y=4, width=640, height=480):
    return vp.M_Common_PixelRegionType(vp.M_Common_PixelOffsetType(x, y), vp.M_Common_PixelRectSizeType(width, height))


def fov(azimuth=-1.5, elevation=0.25, width=30, height=22.5):
    return vp.M_Common_DegreeRegionType(vp.M_Common_DegreeOffsetType(azimuth, elevation),
                                        vp.M_Common_DegreeRectSizeType(width, height))


def prop(name="gain", text="auto \u00e9"):
    return vp.M_Common_PropertyType(name, text, [1.5], [-2], 3)


def mode():
    return vp.M_Common_OperationModeType(
        "Observe", seq(vp.M_Common_OperationModeStateOptionalType, [6]), [42], ["wide"],
        seq(vp.M_Common_ModeTransitionOptionalType, [2]), vp.M_Common_PropertyOptionalType([prop()]))


def settings():
    """A settings record with every field away from its default."""
    zooms = vp.M_Camera_ZoomStateListType([vp.M_Camera_ZoomStateType(0, fov()),
                                           vp.M_Camera_ZoomStateType(100, fov(0, 0, 3.5, 2.25))])
    hot = vp.M_Camera_SupportedPolarityHotColorType(True, False, True)
    render = vp.M_Camera_RenderSettingsOptionalType([vp.M_Camera_RenderSettingsType(1920, 1080, 0, -5)])
    flags = [i % 3 != 1 for i in range(29)]
    return vp.M_Camera_CameraSettingsType(
        zooms, 0.5, 10, 12.345678, 1, 0.25, [1.4, 2.8], *flags[:11], hot, *flags[11:24],
        ["iron", "rainbow \u00e9"], *flags[24:], ["day", "night"], render,
        [vp.M_Common_PositionType()], [vp.M_Common_EulerAttitudeType([1.0], [-2.5], [180])],
        [prop(), prop("focus", "")])


def status():
    """A status record with every field away from its default."""
    gs = lambda *v: seq(vp.M_Common_GeneralStatusOptionalType, v)  # noqa: E731
    op = vp.M_Common_OperationStatusType()
    op.SubmodeList.append(mode())
    flags = iter([True, False, True, True, False, True, False, True, True])
    return vp.M_Camera_CameraStatusType(
        op, gs(1), next(flags), [12.5], next(flags), gs(2), next(flags),
        vp.M_Camera_ZoomStateType(42.5, fov()), gs(0), next(flags), next(flags), [3], next(flags), next(flags),
        gs(1), next(flags), gs(2), [55.5], gs(1), [60.25], seq(vp.M_Camera_PolarityHotColorOptionalType, [2]),
        gs(2), gs(1), [310.15], next(flags), gs(1), [33.3], gs(2), [40000], [0.7], gs(1), gs(2), [region()],
        [2**64 - 1], [12345], [vp.M_Common_PixelRectSizeType(1280, 1024)], gs(1), gs(2), -7,
        "iron \u00e9", "night")


def safety_codes():
    return vp.M_Camera_SafetyCodeListType([
        vp.M_Camera_SafetyCodeType([7], b"A", [1000], [65535], bytes([0, 200, 255]), [region()]),
        vp.M_Camera_SafetyCodeType([], [], [], [], [], []),
    ])


# What the client sends, in this order: every operation of the service
# interface, with arguments at the edges of their kinds.
def service_calls():
    return [
        ("ConfigOperationMode", (mode(),)),
        ("ConfigAutoFocus", (3,)),
        ("ConfigFocusLevel", (12.5,)),
        ("CmdSetFocusByStep", (-2**31,)),
        ("ConfigDigitalZoom", (True,)),
        ("ConfigZoomLevel", (float("inf"),)),
        ("CmdSetZoomByStep", (2**31 - 1,)),
        ("ConfigPredefinedZoomFov", (65535,)),
        ("CmdSetPredefinedZoomFovByStep", (-1,)),
        ("ConfigAutoBrightness", (False,)),
        ("ConfigBrightnessLevel", (-0.5,)),
        ("CmdSetBrightnessByStep", (2,)),
        ("ConfigAutoContrast", (True,)),
        ("ConfigContrastLevel", (1e-300,)),
        ("CmdSetContrastByStep", (-3,)),
        ("ConfigHdrMode", (7,)),
        ("ConfigPolarity", (5,)),                  # not a hot colour: passed on as it is
        ("ConfigEconomyMode", (True,)),
        ("ConfigCooler", (False,)),
        ("ConfigAutoGain", (True,)),
        ("ConfigGainLevel", (99.9,)),
        ("CmdSetGainByStep", (4,)),
        ("ConfigExposureTime", (40000,)),          # above the int16 range
        ("ConfigAutoExposure", (False,)),
        ("ConfigAperture", (0.35,)),
        ("CmdSetRegionOfInterest", (region(-1, 2, 3, 4),)),
        ("CmdClearRegionOfInterest", ()),
        ("ConfigExternalTriggerMode", (True,)),
        ("ConfigGrabbing", (False,)),
        ("CmdCalibrateNuc", (True,)),
        ("ConfigAutoCalibrateNuc", (False,)),
        ("ConfigAlphaBlendingLevel", (50.0,)),
        ("CmdSetFalseColour", (True, "rainbow \u00e9")),
        ("ConfigInfraredDynamicMode", (True,)),
        ("ConfigSelectCameraPreset", ("",)),
        ("CmdStartFocusEngine", (1,)),
        ("CmdStopFocusEngine", ()),
        ("CmdStartZoomEngine", (0,)),
        ("CmdStopZoomEngine", ()),
        ("CmdFreezeImage", ()),
        ("ConfigSelectCameraPreset", ("reports",)),
    ]


# What the service answers ConfigSelectCameraPreset("reports") with, in this order.
def client_calls():
    return [
        ("ReportCameraSettings", (settings(),)),
        ("ReportCameraStatus", (status(), True)),
        ("EventSafetyCode", (safety_codes(),)),
        ("EventSafetyCode", ([],)),
    ]


def same(a, b):
    """Values equal by type and value; records by their operator==, lists element by element."""
    if hasattr(b, "OperatorEqual"):
        return type(a) is type(b) and a.OperatorEqual(b)
    if isinstance(b, (list, tuple, vp.M_Camera_SafetyCodeListType)):
        return isinstance(a, tuple) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return (type(a), a) == (type(b), b)


def describe(args):
    return "|".join(f"{type(a).__name__}:{a!r}" for a in args)


@peers.forwarding([op for op, _ in service_calls()], to="answer")
class Service(vp.M_Camera_IService):
    """Answers every command with a status report that describes it."""

    def __init__(self):
        super().__init__()
        self.endpoint = None
        self.expected = {}
        for op, args in service_calls():
            self.expected.setdefault(op, []).append(args)

    def answer(self, op, *args):
        report = vp.M_Camera_CameraStatusType()
        report.Preset = op
        report.FalseColorAlgorithmName = describe(args)
        ok = any(len(args) == len(e) and all(same(a, b) for a, b in zip(args, e)) for e in self.expected[op])
        self.endpoint.send().ReportCameraStatus(report, ok)

    def ConfigPolarity(self, HotIs):
        self.answer("ConfigPolarity", HotIs)
        raise ValueError("no such polarity")

    def ConfigSelectCameraPreset(self, Name):
        self.answer("ConfigSelectCameraPreset", Name)
        if Name == "reports":
            peers.send_all(self.endpoint.send(), client_calls())


if __name__ == "__main__":
    peers.serve(Service(), vp.M_Camera_Service)
