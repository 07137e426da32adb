"""The M_ScanCtrl service of the two-process tests: it stores scan patterns by
name, runs a pattern given by content or by name, and answers scan actions with
its status; Init also reports the settings, Reset the assignment search offset.

Run as `scan_peer.py DOMAIN SERVICENAME`: serves until stdin closes.
"""
import peers
import vantrelpython as vp

INIT, RESET, RUN_AUTO = 1, 2, 4


def settings():
    return vp.M_ScanCtrl_ScanCtrlSettingsType(vp.M_ScanCtrl_ActionSupportedType(True, False, True), True, [64],
                                              [vp.M_Common_PropertyType("model", "sim", [], [], 1)])


class Scanner(vp.M_ScanCtrl_IService):
    def __init__(self):
        super().__init__()
        self.endpoint = None
        self.stored = {}
        self.status = vp.M_ScanCtrl_ScanCtrlStatusType()

    def client(self):
        return self.endpoint.send()

    def report(self):
        self.client().ReportScanCtrlStatus(self.status, False)

    def ConfigStoreScanPattern(self, KeyPatternName, ScanPattern, IsRemoved):
        if IsRemoved:
            self.stored.pop(KeyPatternName, None)
        else:
            self.stored[KeyPatternName] = ScanPattern.clone()
        self.client().ReportStoredScanPattern(KeyPatternName, ScanPattern, IsRemoved)

    def CmdDeleteScanPattern(self, PatternName):
        pattern = self.stored.pop(PatternName, vp.M_ScanCtrl_ScanPatternType())
        self.client().ReportStoredScanPattern(PatternName, pattern, True)

    def CmdScanPattern(self, PatternName, ScanPattern):
        # The patterns arrive as a tuple of copies; none given means the stored one.
        pattern = ScanPattern[0] if ScanPattern else self.stored[PatternName]
        self.status.Mode = RUN_AUTO
        self.status.CurrentPatternName = PatternName
        self.status.ScanPattern = pattern
        self.status.NumberOfScanCycles = vp.std_vector_uint32_t([1])
        self.status.NumberOfScanPoint = vp.std_vector_uint32_t([len(pattern.PositionList) + len(pattern.GridMotion)])
        self.report()

    def CmdScanAction(self, Action):
        self.status.Mode = Action
        if Action == INIT:
            self.client().ReportScanCtrlSettings(settings())
        if Action == RESET:
            offset = vp.M_Common_PositionType()
            offset.CoordinateFrame = "reset"
            self.client().ReportAssignmentSearchOffset(offset)
        self.report()


if __name__ == "__main__":
    peers.serve(Scanner(), vp.M_ScanCtrl_Service)
