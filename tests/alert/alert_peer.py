"""The M_Alert service of the two-process tests: it raises, acknowledges, overrides
and clears alarms and raises and cancels threat alerts, reporting the alarm and
threat logs, their annunciations and the alert status after each change.

Run as `alert_peer.py DOMAIN SERVICENAME`: serves until stdin closes.
"""
import peers
import vantrelpython as vp

WARNING = 1


def tone(frequency=880.0):
    return vp.M_Alert_AudioToneInfoType(frequency, "pulsed", 2.0, 0.5)


def category(abbreviation):
    return vp.M_Alert_AlarmCategoryInfoType(abbreviation, False, 0, False, True, 30,
                                            vp.M_Alert_AudioToneInfoOptionalType([tone()]), ["commander"])


def settings():
    return vp.M_Alert_AlertSettingsType(category("W"), category("A"), category("C"),
                                        vp.M_Alert_AudioToneInfoOptionalType([tone(1200.0)]))


class Alerts(vp.M_Alert_IService):
    def __init__(self):
        super().__init__()
        self.endpoint = None
        self.alarms = {}            # id -> AlarmLogType
        self.threats = {}           # id -> ThreatLogType
        self.overridden = set()

    def client(self):
        return self.endpoint.send()

    def status(self):
        conditions = vp.M_Alert_AlarmConditionStatusListType([
            vp.M_Alert_AlarmConditionStatusType(log.Condition, log.Category, "Warning", log.Condition.Nature, False,
                                                key in self.overridden)
            for key, log in sorted(self.alarms.items())])
        threats = vp.M_Alert_ThreatConditionInfoListType([t.ThreatInfo for _, t in sorted(self.threats.items())])
        self.client().ReportAlertStatus(vp.M_Alert_AlertStatusType(
            conditions, threats, len(self.alarms), 0, 0, len(self.threats)), False)

    def CmdRaiseAlarm(self, Condition):
        key = f"A{len(self.alarms) + 1}"
        log = vp.M_Alert_AlarmLogType(2, False, False, False, Condition, WARNING, vp.M_Common_TimeType(100, 0),
                                      vp.M_Common_TimeOptionalType())
        self.alarms[key] = log
        self.client().ReportAlarmLog(key, log, False)
        self.client().ReportAlarmAnnunciation("commander", vp.M_Alert_AlarmAnnunciationType(
            key, Condition, WARNING, vp.M_Alert_AudioToneInfoOptionalType([tone()]), log.TimeRaised), False)
        self.status()

    def CmdAcknowledgeAlarm(self, AlarmIdList):
        for key in AlarmIdList:
            log = self.alarms[key]
            log.IsAcknowledged = True
            log.TimeAcknowledged = vp.M_Common_TimeOptionalType([vp.M_Common_TimeType(101, 0)])
            self.client().ReportAlarmLog(key, log, False)

    def CmdClearAlarm(self, AlarmIdList):
        for key in AlarmIdList:
            self.client().ReportAlarmLog(key, self.alarms.pop(key), True)
        self.status()

    def override(self, Condition, on):
        for key, log in self.alarms.items():
            if log.Condition.OperatorEqual(Condition):
                (self.overridden.add if on else self.overridden.discard)(key)
        self.status()

    def CmdOverrideAlarmCondition(self, Condition):
        self.override(Condition, True)

    def CmdUnoverrideAlarmCondition(self, Condition):
        self.override(Condition, False)

    def CmdResolveAlarm(self, Condition):
        for key, log in self.alarms.items():
            if log.Condition.OperatorEqual(Condition):
                log.Status = 1
                self.client().ReportAlarmLog(key, log, False)
        self.client().ReportAlertSettings(settings())

    def CmdRaiseThreatAlert(self, ThreatId, Threat):
        self.threats[ThreatId] = Threat.clone()
        self.client().ReportThreatLog(ThreatId, Threat, False)
        self.client().ReportThreatAnnunciation(vp.M_Alert_ThreatAnnunciationType(
            ThreatId, Threat.ThreatInfo, vp.M_Alert_AudioToneInfoOptionalType([tone(1200.0)]),
            Threat.TimeOfDetection), False)
        self.status()

    def CmdCancelThreatAlert(self, ThreatIdList):
        for key in ThreatIdList:
            self.client().ReportThreatLog(key, self.threats.pop(key), True)
        self.status()


if __name__ == "__main__":
    peers.serve(Alerts(), vp.M_Alert_Service)
