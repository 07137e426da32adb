"""The camera service and client interfaces: argument kinds of the operation
functions in both directions, their texts and docstrings, handler errors
passing through, and the safety-code list argument."""
import math

import pytest

import camera_peer as peer

S = "M_Camera_IService_"
C = "M_Camera_IClient_"


class Recording(peer.vp.M_Camera_IService, peer.vp.M_Camera_IClient):
    """Records what every Python method receives; raises when told to."""

    def __init__(self, fail=None):
        peer.vp.M_Camera_IService.__init__(self)
        peer.vp.M_Camera_IClient.__init__(self)
        self.calls, self.fail, self.addresses = [], fail, []


def _recorder(op):
    def method(self, *args):
        self.calls.append((op, args))
        self.addresses.append([int(a.this) for a in args if hasattr(a, "this")])
        if self.fail:
            raise self.fail
    return method


for _op in [op for op, _ in peer.service_calls()] + [op for op, _ in peer.client_calls()]:
    setattr(Recording, _op, _recorder(_op))


def pointers(h):
    """The service and client pointer objects of a handler: a call through them is no upcall."""
    service, client = h.this, h.this.next()
    return service, client


@pytest.mark.parametrize("op, arg, received", [
    ("ConfigExposureTime", 65535, 65535),
    ("ConfigExposureTime", True, 1),
    ("CmdSetFocusByStep", -2**31, -2**31),
    ("CmdSetFocusByStep", True, 1),
    ("ConfigAutoFocus", 7, 7),
    ("ConfigPolarity", -1, -1),
    ("CmdStartZoomEngine", 2**31 - 1, 2**31 - 1),
    ("ConfigZoomLevel", 50, 50.0),
    ("ConfigAperture", True, 1.0),
    ("ConfigHdrMode", 2**31 - 1, 2**31 - 1),
    ("ConfigDigitalZoom", False, False),
    ("ConfigSelectCameraPreset", "", ""),
    ("ConfigSelectCameraPreset", "A\u00ff", "A\u00ff"),
])
def test_operation_arguments_reach_the_handler_converted(op, arg, received):
    h = Recording()
    getattr(peer.vp._vantrelpython, S + op)(pointers(h)[0], arg)
    assert h.calls == [(op, (received,))] and type(h.calls[0][1][0]) is type(received)


def test_special_values_and_records_reach_the_handler(vp, raw):
    h = Recording()
    service, client = pointers(h)
    raw.M_Camera_IService_ConfigGainLevel(service, math.nan)
    raw.M_Camera_IService_CmdSetFalseColour(service, True, "rainbow")
    raw.M_Camera_IService_CmdFreezeImage(service)
    rect = peer.region()
    raw.M_Camera_IService_CmdSetRegionOfInterest(service, rect)
    status = peer.status()
    raw.M_Camera_IClient_ReportCameraStatus(client, status, False)
    (n, (gain,)), fc, freeze, (_, (view,)), (_, (got, removed)) = h.calls
    assert math.isnan(gain) and fc == ("CmdSetFalseColour", (True, "rainbow")) and freeze == ("CmdFreezeImage", ())
    # Records arrive as views of the caller's record, not as copies, and end with the call.
    assert h.addresses[3] == [int(rect.this)] and h.addresses[4] == [int(status.this)]
    assert type(view) is vp.M_Common_PixelRegionType and not view.thisown
    assert type(got) is vp.M_Camera_CameraStatusType and removed is False
    for kept in (view, got):
        with pytest.raises(ValueError, match="^invalid null reference in method"):
            repr(kept)


def test_safety_code_list_argument(vp, raw):
    h = Recording()
    client = pointers(h)[1]
    a = vp.M_Camera_SafetyCodeType([1], b"A", [], [], [], [])
    b = vp.M_Camera_SafetyCodeType([2], [], [], [], b"\xff", [peer.region()])
    codes = vp.M_Camera_SafetyCodeListType([a, b])
    for arg in ([], (a, b), (x for x in [a, b]), codes):
        raw.M_Camera_IClient_EventSafetyCode(client, arg)
    got = [c[1][0] for c in h.calls]
    assert got[0] == ()
    for value in got[1:]:
        # A new tuple of owned copies, in list order.
        assert type(value) is tuple and [x.thisown for x in value] == [True, True]
        assert [x.OperatorEqual(y) for x, y in zip(value, (a, b))] == [True, True]
        assert value[0].this != a.this
    text = ("in method 'M_Camera_IClient_EventSafetyCode', argument 2 of type "
            "'M_Camera::SafetyCodeListType const &'")
    for bad in ([a, None], a, [1], vp.M_Camera_ZoomStateListType(), 5):
        with pytest.raises(TypeError) as info:
            raw.M_Camera_IClient_EventSafetyCode(client, bad)
        assert str(info.value) == text
    with pytest.raises(ValueError) as info:
        raw.M_Camera_IClient_EventSafetyCode(client, None)
    assert str(info.value) == "invalid null reference " + text
    assert len(h.calls) == 4


@pytest.mark.parametrize("side, op, args", [
    ("service", "ConfigPolarity", (1,)),
    ("service", "CmdStopZoomEngine", ()),
    ("client", "ReportCameraSettings", (peer.settings(),)),
    ("client", "EventSafetyCode", ([],)),
])
def test_handler_error_passes_through_unchanged(vp, raw, side, op, args):
    error = ValueError("refused")
    h = Recording(fail=error)
    obj = pointers(h)[0 if side == "service" else 1]
    with pytest.raises(ValueError) as info:
        getattr(raw, (S if side == "service" else C) + op)(obj, *args)
    assert info.value is error


def test_methods_not_overridden_upcall_to_the_library(vp, raw):
    class ZoomOnly(vp.M_Camera_IService):
        def __init__(self):
            super().__init__()
            self.levels = []

        def ConfigZoomLevel(self, Level):
            self.levels.append(Level)

    h = ZoomOnly()
    assert h.CmdFreezeImage() is None and h.CmdSetFalseColour(True, "x") is None
    raw.M_Camera_IService_ConfigZoomLevel(h.this, 25)
    assert h.levels == [25.0]
    plain = vp.M_Camera_IService()
    for op, args in peer.service_calls():
        assert getattr(plain, op)(*args) is None
    client = vp.M_Camera_IClient()
    for op, args in peer.client_calls():
        assert getattr(client, op)(*args) is None


OBJ = {"s": lambda v: v.M_Camera_IService(), "c": lambda v: v.M_Camera_IClient(), "mode": lambda v: peer.mode(),
       "region": lambda v: peer.region(), "status": lambda v: peer.status(), "settings": lambda v: peer.settings()}


@pytest.mark.parametrize("func, args, exc, text", [
    (S + "ConfigExposureTime", ("s", 65536), OverflowError,
     "in method 'M_Camera_IService_ConfigExposureTime', argument 2 of type 'uint16_t'"),
    (S + "ConfigExposureTime", ("s", -1), OverflowError,
     "in method 'M_Camera_IService_ConfigExposureTime', argument 2 of type 'uint16_t'"),
    (S + "ConfigExposureTime", ("s", 1.0), TypeError,
     "in method 'M_Camera_IService_ConfigExposureTime', argument 2 of type 'uint16_t'"),
    (S + "CmdSetFocusByStep", ("s", 2**70), OverflowError,
     "in method 'M_Camera_IService_CmdSetFocusByStep', argument 2 of type 'int32_t'"),
    (S + "ConfigAutoFocus", ("s", 2**31), OverflowError,
     "in method 'M_Camera_IService_ConfigAutoFocus', argument 2 of type 'M_Camera::AutoFocusKind::Type'"),
    (S + "CmdStartZoomEngine", ("s", 0.0), TypeError,
     "in method 'M_Camera_IService_CmdStartZoomEngine', argument 2 of type 'M_Camera::ScaleDirection::Type'"),
    (S + "ConfigDigitalZoom", ("s", 1), TypeError,
     "in method 'M_Camera_IService_ConfigDigitalZoom', argument 2 of type 'bool'"),
    (S + "ConfigZoomLevel", ("s", "50"), TypeError,
     "in method 'M_Camera_IService_ConfigZoomLevel', argument 2 of type 'M_Common::PercentType'"),
    (S + "ConfigAperture", ("s", 10**400), TypeError,
     "in method 'M_Camera_IService_ConfigAperture', argument 2 of type 'M_Common::ProportionalType'"),
    (S + "CmdSetFalseColour", ("s", 1, None), TypeError,
     "in method 'M_Camera_IService_CmdSetFalseColour', argument 2 of type 'bool'"),
    (S + "CmdSetFalseColour", ("s", True, None), ValueError,
     "invalid null reference in method 'M_Camera_IService_CmdSetFalseColour', argument 3 of type 'std::string const &'"),
    (S + "CmdSetFalseColour", ("s", True, b"x"), TypeError,
     "in method 'M_Camera_IService_CmdSetFalseColour', argument 3 of type 'std::string const &'"),
    (S + "CmdSetFalseColour", ("s", True), TypeError, "M_Camera_IService_CmdSetFalseColour expected 3 arguments, got 2"),
    (S + "ConfigSelectCameraPreset", ("s", "\udcff"), TypeError,
     "in method 'M_Camera_IService_ConfigSelectCameraPreset', argument 2 of type 'std::string const &'"),
    (S + "CmdSetRegionOfInterest", ("s", None), ValueError,
     "invalid null reference in method 'M_Camera_IService_CmdSetRegionOfInterest', "
     "argument 2 of type 'M_Common::PixelRegionType const &'"),
    (S + "CmdSetRegionOfInterest", ("s", "mode"), TypeError,
     "in method 'M_Camera_IService_CmdSetRegionOfInterest', argument 2 of type 'M_Common::PixelRegionType const &'"),
    (S + "ConfigOperationMode", ("s", None), ValueError,
     "invalid null reference in method 'M_Camera_IService_ConfigOperationMode', "
     "argument 2 of type 'M_Common::OperationModeType const &'"),
    (S + "CmdFreezeImage", ("c",), TypeError,
     "in method 'M_Camera_IService_CmdFreezeImage', argument 1 of type 'M_Camera::IService *'"),
    (S + "ConfigCooler", (None, True), ValueError,
     "invalid null reference in method 'M_Camera_IService_ConfigCooler', argument 1 of type 'M_Camera::IService *'"),
    ("disown_M_Camera_IService", ("c",), TypeError,
     "in method 'disown_M_Camera_IService', argument 1 of type 'M_Camera::IService *'"),
    (C + "ReportCameraSettings", ("c", "status"), TypeError,
     "in method 'M_Camera_IClient_ReportCameraSettings', argument 2 of type 'M_Camera::CameraSettingsType const &'"),
    (C + "ReportCameraStatus", ("c", None, 1), ValueError,
     "invalid null reference in method 'M_Camera_IClient_ReportCameraStatus', "
     "argument 2 of type 'M_Camera::CameraStatusType const &'"),
    (C + "ReportCameraStatus", ("c", "status", 1), TypeError,
     "in method 'M_Camera_IClient_ReportCameraStatus', argument 3 of type 'bool'"),
    (C + "ReportCameraStatus", ("s", "status", True), TypeError,
     "in method 'M_Camera_IClient_ReportCameraStatus', argument 1 of type 'M_Camera::IClient *'"),
    ("delete_M_Camera_IClient", ("s",), TypeError,
     "in method 'delete_M_Camera_IClient', argument 1 of type 'M_Camera::IClient *'"),
])
def test_operation_argument_errors(vp, raw, func, args, exc, text):
    args = [OBJ[a](vp) if isinstance(a, str) and a in OBJ else a for a in args]
    with pytest.raises(exc) as info:
        getattr(raw, func)(*args)
    assert str(info.value) == text


@pytest.mark.parametrize("func, doc", [
    (S + "ConfigOperationMode", "\nM_Camera_IService_ConfigOperationMode(M_Camera_IService self, "
     "M_Common_OperationModeType Mode)\n\nParameters\n----------\nMode: M_Common::OperationModeType const &\n\n"),
    (S + "ConfigAutoFocus", "\nM_Camera_IService_ConfigAutoFocus(M_Camera_IService self, M_Camera::AutoFocusKind::Type "
     "State)\n\nParameters\n----------\nState: enum M_Camera::AutoFocusKind::Type\n\n"),
    (S + "CmdSetFalseColour", "\nM_Camera_IService_CmdSetFalseColour(M_Camera_IService self, bool Enable, "
     "std::string const & Name)\n\nParameters\n----------\nEnable: bool\nName: std::string const &\n\n"),
    (S + "CmdFreezeImage", "M_Camera_IService_CmdFreezeImage(M_Camera_IService self)"),
    ("new_M_Camera_IService", "\nnew_M_Camera_IService(PyObject * _self) -> M_Camera_IService\n\nParameters\n"
     "----------\nself: PyObject *\n\n"),
    ("delete_M_Camera_IService", "delete_M_Camera_IService(M_Camera_IService self)"),
    ("disown_M_Camera_IService", None),
    (C + "ReportCameraStatus", "\nM_Camera_IClient_ReportCameraStatus(M_Camera_IClient self, M_Camera_CameraStatusType "
     "Status, bool IsRemoved)\n\nParameters\n----------\nStatus: M_Camera::CameraStatusType const &\n"
     "IsRemoved: bool\n\n"),
    (C + "EventSafetyCode", "\nM_Camera_IClient_EventSafetyCode(M_Camera_IClient self, M_Camera_SafetyCodeListType "
     "SafetyCodeList)\n\nParameters\n----------\nSafetyCodeList: M_Camera::SafetyCodeListType const &\n\n"),
])
def test_docstrings(raw, func, doc):
    assert getattr(raw, func).__doc__ == doc


def test_operations_in_slot_order(raw):
    names = [n[len(S):] for n in raw.__dict__ if n.startswith(S) and not n.startswith(S + "swig")]
    assert names == [op for op, _ in peer.service_calls()[:-1]]
    assert [n[len(C):] for n in raw.__dict__ if n.startswith(C) and not n.startswith(C + "swig")] == \
        ["ReportCameraSettings", "ReportCameraStatus", "EventSafetyCode"]
