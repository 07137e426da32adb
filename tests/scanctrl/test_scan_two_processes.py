"""A Python client drives the scan controller of scan_peer.py, in another process:
patterns with grids and scan parameters stored, run by content and by name, deleted,
and the scan actions with their reports."""
import pytest

import peers
import scan_peer as peer

NAME = "scan.ctrl"


@peers.forwarding(["ReportScanCtrlSettings", "ReportScanCtrlStatus", "ReportStoredScanPattern",
                   "ReportAssignmentSearchOffset"], to="record")
class Client(peers.Recorder, peer.vp.M_ScanCtrl_IClient):
    """Keeps a copy of every report, in arrival order."""


@pytest.fixture
def scanner(vp, domain, start_peer):
    yield from peers.drive(start_peer, domain, "scan_peer.py", NAME, vp.M_ScanCtrl_Client, Client())


def pattern(vp):
    sector = vp.M_Common_PositionType()
    sector.CoordinateFrame = "sector-N"
    grid = vp.M_ScanCtrl_GridType(sector, [], vp.M_ScanCtrl_ScanDirectionOptionalType(1, 3), 2, 1)
    params = vp.M_ScanCtrl_ScanParameterType([], [0.25], [])
    return vp.M_ScanCtrl_ScanPatternType([vp.M_Common_MultiPositionType()] * 2,
                                         vp.M_ScanCtrl_GridOptionalType([grid]), [60.0], params)


def test_patterns(vp, scanner):
    svc, handler = scanner
    p = pattern(vp)
    svc.ConfigStoreScanPattern("north", p, False)
    (key, stored, removed), = handler.expect("ReportStoredScanPattern")
    assert (key, removed) == ("north", False) and stored.OperatorEqual(p) and repr(stored) == repr(p)
    assert "Direction: [Type::Both_Step], StartDirectionHorizontal: Type::Left, StartDirectionVertical: Type::Up]]" \
        in repr(stored)

    svc.CmdScanPattern("adhoc", [p, vp.M_ScanCtrl_ScanPatternType()])
    (status, _), = handler.expect("ReportScanCtrlStatus")
    assert (status.Mode, status.CurrentPatternName, list(status.NumberOfScanPoint)) == (4, "adhoc", [3])
    assert status.ScanPattern.OperatorEqual(p) and list(status.ScanPattern.ScanParameter.ScanPointWaitTime) == [0.25]
    assert repr(status).startswith("[Mode: Type::Run_Auto, CurrentPatternName: adhoc, ScanPattern: [PositionList: [[")
    svc.CmdScanPattern("north", ())
    (status, _), = handler.expect("ReportScanCtrlStatus")
    assert status.CurrentPatternName == "north" and status.ScanPattern.GridMotion[0].ScanSector.CoordinateFrame == \
        "sector-N"
    svc.CmdDeleteScanPattern("north")
    (key, gone, removed), = handler.expect("ReportStoredScanPattern")
    assert (key, removed) == ("north", True) and gone.OperatorEqual(p)


def test_actions(vp, scanner):
    svc, handler = scanner
    svc.CmdScanAction(peer.INIT)
    (settings,), (status, _) = handler.expect("ReportScanCtrlSettings", "ReportScanCtrlStatus")
    assert settings.OperatorEqual(peer.settings()) and status.Mode == 1
    assert repr(settings.SupportedActions) == "[IsResetSupported: 1, IsPauseAutoSupported: 0, IsRunAutoSupported: 1]"
    svc.CmdScanAction(peer.RESET)
    (offset,), (status, _) = handler.expect("ReportAssignmentSearchOffset", "ReportScanCtrlStatus")
    assert offset.CoordinateFrame == "reset" and status.Mode == 2
    # Any 32-bit value travels; the text form refuses one outside the enumeration.
    svc.CmdScanAction(99)
    (status, _), = handler.expect("ReportScanCtrlStatus")
    assert status.Mode == 99
    with pytest.raises(RuntimeError, match="^no such enum$"):
        repr(status)
