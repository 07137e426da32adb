#!/usr/bin/env python3
"""A laser range finder client: finds the range finder service, sends it an
inherited sensor command and one of the range finder's own, and waits, with a
deadline, for the report that answers each."""
import queue
import sys
import time

import vantrelpython as vp
from support import command_line, open_client, run


class Reports(vp.M_LaserRangeFinder_IClient):
    """Queues each report as (operation, record). The record is a clone: a
    handler's record arguments are valid only until the call returns."""

    def __init__(self):
        super().__init__()
        self.received = queue.Queue()

    def ReportSensorStatus(self, Status, IsRemoved):  # inherited from M_Sensor_IClient
        self.received.put(("ReportSensorStatus", Status.clone()))

    def ReportLrfStatus(self, Status, IsRemoved):
        self.received.put(("ReportLrfStatus", Status.clone()))


def wait_for_reports(reports, operations, seconds):
    """The records of the reports of operations, by operation, as many of them
    as arrive within seconds."""
    deadline = time.monotonic() + seconds
    got = {}
    while not set(operations) <= got.keys():
        try:
            op, record = reports.received.get(timeout=max(0.0, deadline - time.monotonic()))
        except queue.Empty:
            break
        got[op] = record
    return got


def main():
    args = command_line(__doc__, name="lrf1", seconds=20.0,
                        seconds_help="longest wait for the service, then for the reports")

    reports = Reports()  # kept by the program: the endpoint does not keep its handler alive
    client = open_client(vp.M_LaserRangeFinder_Client, args, reports)
    if client is None:
        return 1

    finder = client.send()
    finder.CmdIsSensorAlive()    # M_Sensor's, answered by ReportSensorStatus
    finder.CmdSingleFireLaser()  # M_LaserRangeFinder's, answered by ReportLrfStatus
    expected = ["ReportSensorStatus", "ReportLrfStatus"]
    got = wait_for_reports(reports, expected, args.seconds)
    client.invalidate()
    for op, record in got.items():
        print(f"client: {op}: {record}", flush=True)
    missing = [op for op in expected if op not in got]
    if missing:
        print(f"client: no {', '.join(missing)} within {args.seconds} s", file=sys.stderr)
        return 1
    lrf = got["ReportLrfStatus"]
    print(f"client: the range finder is {vp.M_LaserRangeFinder_LrfState_toString(lrf.State)}, "
          f"{lrf.LaserFireCountTotal[0]} shot(s) fired", flush=True)
    return 0


if __name__ == "__main__":
    run(main, "client", stopped=1)
