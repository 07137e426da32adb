"""A built-in test control client in this process starts test actions on the
simulated controller of bitctrl_peer.py in another process, and reads back its
status and the historical records that hold the built-in test statuses."""
import pytest

import bitctrl_peer as peer
import peers

NAME = "bit.controller-1"


@peers.forwarding(["ReportBitCtrlSettings", "ReportBitCtrlStatus", "ResponseHistoricalRecords"], to="record")
class Client(peers.Recorder, peer.vp.M_BuiltInTestCtrl_IClient):
    """Keeps a copy of every report, in arrival order."""



@pytest.fixture
def controller(vp, domain, start_peer):
    yield from peers.drive(start_peer, domain, "bitctrl_peer.py", NAME, vp.M_BuiltInTestCtrl_Client, Client())


def status_text(s):
    return (s.CurrentAction, s.IsTestRunning, s.IsStartTestAllowed, s.TotalNoRecords)


def test_tests_run_on_the_service_and_their_records_come_back(vp, controller):
    ctrl, handler = controller
    ctrl.CmdStartTest("power-up")
    ((refused, _),) = handler.expect("ReportBitCtrlStatus")
    assert status_text(refused) == ("refused:power-up", False, False, 0)

    ctrl.ConfigAllowTest(True)
    (settings,), (status, removed) = handler.expect("ReportBitCtrlSettings", "ReportBitCtrlStatus")
    assert list(settings.SupportedActions) == ["full", "power-up"]
    assert list(settings.SupportedRecordNames) == ["history"]
    assert status_text(status) == ("", False, True, 0) and removed is False

    ctrl.CmdStartTest("power-up")
    ctrl.CmdStartTest("full")
    ctrl.CmdCancelTest()
    states = [status_text(a[0]) for a in handler.expect(*["ReportBitCtrlStatus"] * 5)]
    assert states == [("power-up", True, True, 0), ("power-up", False, True, 2),
                      ("full", True, True, 2), ("full", False, True, 5), ("cancelled", False, True, 5)]

    # A page of the records of one routine, and then all of them.
    params = vp.M_BuiltInTestCtrl_HistoricalBitRecordParamsType("history", 0, "Memory")
    ctrl.RequestHistoricalRecords(params, 65535)
    ctrl.RequestHistoricalRecords(vp.M_BuiltInTestCtrl_HistoricalBitRecordParamsType("history", 1, ""), 3)
    (p1, memory, total1), (p2, page, total2) = handler.expect(*["ResponseHistoricalRecords"] * 2)
    assert p1.OperatorEqual(params) and total1 == 2 and total2 == 5
    assert type(memory) is tuple and [r.RecordName for r in memory] == ["power-up/Memory", "full/Memory"]
    assert [r.RecordName for r in page] == ["power-up/Memory", "full/PowerUp", "full/Memory"]
    assert (p2.IndexOfFirstRecord, p2.FilterExpression) == (1, "")

    # The statuses inside the records are the service's, of the module M_BuiltInTest.
    status = memory[0].Status
    assert type(status) is vp.M_BuiltInTest_BitStatusType
    assert status.OperatorEqual(peer.status_of("Memory", 2, [17]))
    assert (memory[0].Timestamp.Seconds, memory[0].Timestamp.Nanoseconds) == (1700000001, 1)
    assert repr(memory[0]) == (
        "[RecordName: power-up/Memory, Status: [RoutineName: Memory, Result: Type::Warning, ErrorCode: [17], "
        "ErrorCodeDescription: 1 codes, AdditionalInfo: [[Name: run, StrValue: Memory, DoubleValue: [], "
        "LongValue: [1], AccessMode: Type::Read_Only]]], Timestamp: [Seconds: 1700000001, Nanoseconds: 1]]")
    ctrl.RequestHistoricalRecords(vp.M_BuiltInTestCtrl_HistoricalBitRecordParamsType("history", 4, "full"), 9)
    (_, rest, total), = handler.expect("ResponseHistoricalRecords")
    assert rest == () and total == 3
