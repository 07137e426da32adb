"""The M_Teleoperation service of the two-process tests.

Run as `teleop_peer.py DOMAIN SERVICENAME`. The service interface has no
operation, so the service is driven through stdin, one line each, answered by
"sent": "probe" sends a control settings report with the property "phase"
"probe"; "go" sends the reports of REPORTS, the first being control settings
with the phase "go". Ends when stdin closes.
"""
import sys

import vantrelpython as vp


class Service(vp.M_Teleoperation_IService):
    """The handler that a service endpoint needs; no call ever reaches it."""

    def ReportBatteryStatus(self, *args):
        print("handler called", flush=True)


def settings(phase):
    return vp.M_Teleoperation_TeleoperationCtrlSettingsType([vp.M_Common_PropertyType("phase", phase, [], [], 1)])


def battery(volts, charge):
    status = vp.M_Common_OperationStatusType()
    mode = vp.M_Common_OperationModeType()
    mode.Name = "Operate"
    status.Mode.append(mode)
    return vp.M_Teleoperation_BatteryStatusType(status, [volts], [1.5], [300, 301.5], [charge], [])


def radio(state, strength):
    return vp.M_Teleoperation_RadioConnectionStatusType([strength], [], [], [20e6], state, [0.002],
                                                        [vp.M_Common_TimeType(0, 25000000)])


REPORTS = [
    ("ReportTeleoperationCtrlSettings", (settings("go"),)),
    ("ReportBatteryStatus", ("main", battery(24.5, 80.0), False)),
    ("ReportBatteryStatus", ("backup", battery(12.25, 99.5), False)),
    ("ReportRadioConnectionStatus", ("link-1", radio(2, 10.0), False)),
    ("ReportRadioConnectionStatus", ("link-1", radio(4, 87.5), False)),
    ("ReportBatteryStatus", ("backup", battery(12.25, 99.5), True)),
    ("ReportRadioConnectionStatus", ("", radio(3, 0.0), True)),
]


def main():
    handler = Service()
    service = vp.M_Teleoperation_Service.create(int(sys.argv[1]), sys.argv[2], handler)
    print("ready", service.actorInfo().actorId, flush=True)
    for line in sys.stdin:
        if line.strip() == "probe":
            service.send().ReportTeleoperationCtrlSettings(settings("probe"))
        elif line.strip() == "go":
            for op, args in REPORTS:
                getattr(service.send(), op)(*args)
        print("sent", flush=True)
    service = None


if __name__ == "__main__":
    main()
