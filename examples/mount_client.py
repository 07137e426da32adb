#!/usr/bin/env python3
"""An azimuth/elevation mount client, written from docs/reference/M_Mount.md
alone: it reads the mount's settings report, checks the flag that says the
mount takes NotifyAngle, commands an angle within the hard limits and waits,
with a deadline, until the reports say that the mount stands there.

The lines of M_Mount.md it relies on:
- M_Mount_IClient row 1, `ReportMountSettings`: the mount's settings;
  M_Mount_MountSettingsType: `IsNotifyAngleSupported` "Says whether a service
  takes `NotifyAngle`", `HardLimits` (M_Mount_AngularLimitType: minimum and
  maximum azimuth and elevation, each optional, in degrees);
- M_Mount_IService row 18, `NotifyAngle`: `InputSourceClientId` the client
  that sends it, `Azimuth` and `Elevation` in degrees, `AngleParams`
  (M_Mount_MountAngleParamsType: `RelativeTo`, the reference system that the
  commanded angles are relative to);
- M_Mount_IClient rows 2 and 3, `ReportMountStatus` and `ReportMountPosition`;
  M_Mount_MountStatusType `PositionState` "Whether the mount has reached its
  position" (M_Mount::MovementState `Position_Reached`); M_Mount_MountPositionType
  `Azimuth`, `Elevation` in degrees and `AzimuthRate`, `ElevationRate` in degrees
  per second, each optional (zero or one element).
"""
import queue
import sys
import time

import vantrelpython as vp
from support import command_line, open_client, run

CLIENT_ID = "example client"    # the name open_client gives the client endpoint


class Reports(vp.M_Mount_IClient):
    """Queues each report as (kind, record clone): a handler's record
    arguments are valid only until the call returns."""

    def __init__(self):
        super().__init__()
        self.received = queue.Queue()

    def ReportMountSettings(self, Settings):
        self.received.put(("settings", Settings.clone()))

    def ReportMountStatus(self, Status, IsRemoved):
        self.received.put(("status", Status.clone()))

    def ReportMountPosition(self, Pos):
        self.received.put(("position", Pos.clone()))


def next_report(reports, kinds, deadline):
    """The next report of one of kinds before deadline, as (kind, record), or None."""
    while True:
        try:
            kind, record = reports.received.get(timeout=max(0.0, deadline - time.monotonic()))
        except queue.Empty:
            return None
        if kind in kinds:
            return kind, record


def within(limits, azimuth, elevation):
    """Whether an angle lies within hard limits whose every bound is optional."""
    checks = [(limits.MinimumAzimuth, azimuth, 1), (limits.MaximumAzimuth, azimuth, -1),
              (limits.MinimumElevation, elevation, 1), (limits.MaximumElevation, elevation, -1)]
    return all(not bound or (value - bound[0]) * sign >= 0 for bound, value, sign in checks)


def command(client, reports, args):
    # 1. The settings report says what the mount supports.
    got = next_report(reports, {"settings"}, time.monotonic() + args.seconds)
    if got is None:
        print(f"client: no settings report within {args.seconds} s", file=sys.stderr)
        return 1
    settings = got[1]
    if not settings.IsNotifyAngleSupported:
        print("client: the mount does not take NotifyAngle", file=sys.stderr)
        return 1
    if not within(settings.HardLimits, args.azimuth, args.elevation):
        print(f"client: {args.azimuth}, {args.elevation} is beyond the hard limits {settings.HardLimits}",
              file=sys.stderr)
        return 1
    print("client: the mount takes NotifyAngle", flush=True)

    # 2. The command that turns it: an angle, relative to the zero position.
    params = vp.M_Mount_MountAngleParamsType()
    params.RelativeTo = vp.M_Mount_RelativeToCoordSystem_fromString("Zero_Position")
    client.send().NotifyAngle(CLIENT_ID, args.azimuth, args.elevation, params)

    # 3. The reports that say where it is: positions while it turns, then a
    #    status whose PositionState is Position_Reached.
    reached = vp.M_Mount_MovementState_fromString("Position_Reached")
    deadline = time.monotonic() + args.seconds
    position, turning = None, 0
    while True:
        got = next_report(reports, {"position", "status"}, deadline)
        if got is None:
            print(f"client: the mount did not reach {args.azimuth}, {args.elevation} within {args.seconds} s",
                  file=sys.stderr)
            return 1
        kind, record = got
        if kind == "position" and record.Azimuth and record.Elevation:
            position = (record.Azimuth[0], record.Elevation[0])
            turning += any(rate and rate[0] for rate in (record.AzimuthRate, record.ElevationRate))
        elif (kind == "status" and list(record.PositionState) == [reached]
              and position == (args.azimuth, args.elevation)):
            break
    print(f"client: the mount stands at azimuth {position[0]}, elevation {position[1]} degrees, "
          f"after {turning} position reports while turning", flush=True)
    return 0


def main():
    args = command_line(__doc__, name="mount1", seconds=20.0,
                        seconds_help="longest wait for the service, then for the reports",
                        azimuth=dict(type=float, default=45.0, help="degrees"),
                        elevation=dict(type=float, default=10.0, help="degrees"))

    reports = Reports()  # kept by the program: the endpoint does not keep its handler alive
    client = open_client(vp.M_Mount_Client, args, reports)
    if client is None:
        return 1
    try:
        return command(client, reports, args)
    finally:
        client.invalidate()


if __name__ == "__main__":
    run(main, "client", stopped=1)
