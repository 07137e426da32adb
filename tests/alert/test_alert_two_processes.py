"""A Python client drives the alert service of alert_peer.py, in another process:
alarms raised, acknowledged, overridden, resolved and cleared, threat alerts raised
and cancelled, with the logs, annunciations, status and settings reported."""
import pytest

import alert_peer as peer
import peers

NAME = "alert.panel"
OPS = ["ReportAlertSettings", "ReportAlertStatus", "ReportAlarmLog", "ReportAlarmAnnunciation", "ReportThreatLog",
       "ReportThreatAnnunciation"]


@peers.forwarding(OPS, to="record")
class Client(peers.Recorder, peer.vp.M_Alert_IClient):
    """Keeps a copy of every report, in arrival order."""


@pytest.fixture
def alerts(vp, domain, start_peer):
    yield from peers.drive(start_peer, domain, "alert_peer.py", NAME, vp.M_Alert_Client, Client())


def condition(vp, nature="overheat"):
    return vp.M_Alert_AlarmConditionInfoType("power", "battery-2", "temperature", nature, "Battery hot, ]")


def test_alarms(vp, alerts):
    svc, handler = alerts
    hot = condition(vp)
    svc.CmdRaiseAlarm(hot)
    (key, log, _), (role, annunciation, _), (status, _) = handler.expect(
        "ReportAlarmLog", "ReportAlarmAnnunciation", "ReportAlertStatus")
    assert (key, log.Status, log.Condition.OperatorEqual(hot), role, annunciation.AlarmId) == \
        ("A1", 2, True, "commander", "A1")
    assert repr(log) == ("[Status: Type::Active, IsSuppressed: 0, IsAcknowledged: 0, IsAutoAcknowledged: 0, "
                         "Condition: [SubsystemName: power, ComponentName: battery-2, Measure: temperature, "
                         "Nature: overheat, AlarmDescription: Battery hot, ]], Category: Type::Warning, "
                         "TimeRaised: [Seconds: 100, Nanoseconds: 0], TimeAcknowledged: []]")
    assert annunciation.NotifyingTone[0].ToneModulationType == "pulsed"
    assert (status.NumberOfActiveWarningAlarms, status.AlarmConditionStatusList[0].ConditionName) == (1, "overheat")

    svc.CmdRaiseAlarm(condition(vp, "smoke"))
    handler.expect("ReportAlarmLog", "ReportAlarmAnnunciation", "ReportAlertStatus")
    # A str is an iterable of one-character ids; the ids go as a list here.
    svc.CmdAcknowledgeAlarm(["A1", "A2"])
    (k1, l1, _), (k2, l2, _) = handler.expect("ReportAlarmLog", "ReportAlarmLog")
    assert (k1, k2, l1.IsAcknowledged, l2.TimeAcknowledged[0].Seconds) == ("A1", "A2", True, 101)
    svc.CmdOverrideAlarmCondition(hot)
    (status, _), = handler.expect("ReportAlertStatus")
    assert [s.IsOverridden for s in status.AlarmConditionStatusList] == [True, False]
    svc.CmdUnoverrideAlarmCondition(hot)
    (status, _), = handler.expect("ReportAlertStatus")
    assert [s.IsOverridden for s in status.AlarmConditionStatusList] == [False, False]
    svc.CmdResolveAlarm(hot)
    (_, log, _), (settings,) = handler.expect("ReportAlarmLog", "ReportAlertSettings")
    assert log.Status == 1 and settings.OperatorEqual(peer.settings())
    assert list(settings.AlarmCategoryCaution.RelevantCrewRoles) == ["commander"]
    svc.CmdClearAlarm(("A1",))
    (key, _, removed), (status, _) = handler.expect("ReportAlarmLog", "ReportAlertStatus")
    assert (key, removed, status.NumberOfActiveWarningAlarms) == ("A1", True, 1)


def test_threats(vp, alerts):
    svc, handler = alerts
    info = vp.M_Alert_ThreatConditionInfoType("missile", "inbound", "bearing 045")
    threat = vp.M_Alert_ThreatLogType(info, ["obj-9"], vp.M_Common_PositionOptionalType([vp.M_Common_PositionType()]),
                                      vp.M_Common_TimeType(55, 7))
    svc.CmdRaiseThreatAlert("T1", threat)
    (key, log, _), (annunciation, removed), (status, _) = handler.expect(
        "ReportThreatLog", "ReportThreatAnnunciation", "ReportAlertStatus")
    assert key == "T1" and log.OperatorEqual(threat) and list(log.ObjectId) == ["obj-9"]
    assert (annunciation.ThreatAlertId, annunciation.TimeOfDetection.Nanoseconds, removed) == ("T1", 7, False)
    assert (status.NumberOfActiveThreatAlerts, status.ThreatConditionStatusList[0].TypeOfThreat) == (1, "missile")
    svc.CmdCancelThreatAlert(["T1"])
    (key, _, removed), (status, _) = handler.expect("ReportThreatLog", "ReportAlertStatus")
    assert (key, removed, status.NumberOfActiveThreatAlerts) == ("T1", True, 0)
