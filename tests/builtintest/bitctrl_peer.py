"""The M_BuiltInTestCtrl service of the two-process tests: a simulated test controller.

Run as `bitctrl_peer.py DOMAIN SERVICENAME`: serves until stdin closes. A test
action runs one built-in test per name in TESTS; each run adds one record,
whose status holds the test's result, to the record list "history".
ConfigAllowTest answers with the settings and the status; CmdStartTest and
CmdCancelTest with the status, RequestHistoricalRecords with a page of the
records whose RecordName contains the filter expression.
"""
import peers
import vantrelpython as vp

# action -> (routine name, result, error codes) of each test it runs
TESTS = {
    "power-up": [("PowerUp", 1, []), ("Memory", 2, [17])],
    "full": [("PowerUp", 1, []), ("Memory", 1, []), ("Gimbal", 4, [3, 4])],
}


def status_of(routine, result, codes):
    return vp.M_BuiltInTest_BitStatusType(routine, result, codes, f"{len(codes)} codes",
                                          [vp.M_Common_PropertyType("run", routine, [], [len(codes)], 1)])


class Controller(vp.M_BuiltInTestCtrl_IService):
    def __init__(self):
        super().__init__()
        self.endpoint = None
        self.allowed = False
        self.records = vp.M_BuiltInTestCtrl_BitRecordListType()

    def status(self, action="", running=False):
        self.endpoint.send().ReportBitCtrlStatus(
            vp.M_BuiltInTestCtrl_BitCtrlStatusType(action, running, self.allowed, len(self.records), []), False)

    def ConfigAllowTest(self, IsAllowed):
        self.allowed = IsAllowed
        self.endpoint.send().ReportBitCtrlSettings(
            vp.M_BuiltInTestCtrl_BitCtrlSettingsType(sorted(TESTS), ["history"], []))
        self.status()

    def CmdStartTest(self, Action):
        if not self.allowed or Action not in TESTS:
            self.status("refused:" + Action)
            return
        self.status(Action, True)
        for n, (routine, result, codes) in enumerate(TESTS[Action]):
            self.records.append(vp.M_BuiltInTestCtrl_BitRecordType(
                f"{Action}/{routine}", status_of(routine, result, codes),
                vp.M_Common_TimeType(1700000000 + len(self.records), n)))
        self.status(Action, False)

    def CmdCancelTest(self):
        self.status("cancelled")

    def RequestHistoricalRecords(self, RecordParams, MaxNoRecords):
        params = RecordParams.clone()
        chosen = [r for r in self.records if params.FilterExpression in r.RecordName]
        first = params.IndexOfFirstRecord
        self.endpoint.send().ResponseHistoricalRecords(params, chosen[first:first + MaxNoRecords], len(chosen))


if __name__ == "__main__":
    peers.serve(Controller(), vp.M_BuiltInTestCtrl_Service)
