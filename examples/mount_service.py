#!/usr/bin/env python3
"""An azimuth/elevation mount service, written from docs/reference/M_Mount.md
alone. It says what it supports in its settings report, takes commanded
angles (NotifyAngle), turns towards them at a bounded rate and reports where
it points and whether it has got there. It serves until a client has come and
gone (or --seconds pass).

The lines of M_Mount.md it relies on:
- M_Mount_MountSettingsType: `IsNotifyAngleSupported` "Says whether a service
  takes `NotifyAngle`", `HardLimits` "The mount's hard angular limits"
  (M_Mount_AngularLimitType, each limit optional, in degrees);
- M_Mount_IService row 18, `NotifyAngle`: a commanded angle, `Azimuth` and
  `Elevation` in degrees, `InputSourceClientId` the client that sends it;
- M_Mount_IClient rows 1-3: `ReportMountSettings` (what it supports),
  `ReportMountStatus`, `ReportMountPosition` (its angles and angular rates);
- M_Mount_MountStatusType: `PositionState` "Whether the mount has reached its
  position" (M_Mount::MovementState), `InputSourceClientId` "Client id of the
  mount's current input source";
- M_Mount_MountPositionType: `Azimuth`, `Elevation` in degrees, `AzimuthRate`,
  `ElevationRate` in degrees per second, each optional (zero or one element).
"""
import threading
import time

import vantrelpython as vp
from support import command_line, run

MODULE = "M_Mount"
RATE = 60.0         # degrees per second, in azimuth and in elevation
TICK = 0.05         # seconds between two steps of the mount
LIMITS = (-170.0, 170.0, -20.0, 60.0)   # azimuth, then elevation, minimum and maximum


def settings():
    s = vp.M_Mount_MountSettingsType()
    s.IsNotifyAngleSupported = True
    s.HardLimits = vp.M_Mount_AngularLimitType(*([x] for x in LIMITS))
    return s


def toward(angle, target):
    """angle moved towards target by at most one tick at RATE."""
    most = RATE * TICK
    return target if abs(target - angle) <= most else angle + (most if target > angle else -most)


def position_state(name):
    return vp.M_Mount_MovementStateOptionalType(1, vp.M_Mount_MovementState_fromString(name))


class Mount(vp.M_Mount_IService):
    def __init__(self):
        super().__init__()
        self.endpoint = None
        self.lock = threading.Lock()
        self.azimuth = self.elevation = 0.0
        self.target = None                  # (azimuth, elevation) while it turns
        self.source = ""

    def NotifyAngle(self, InputSourceClientId, Azimuth, Elevation, AngleParams):
        lo_az, hi_az, lo_el, hi_el = LIMITS
        if not (lo_az <= Azimuth <= hi_az and lo_el <= Elevation <= hi_el):
            print(f"service: NotifyAngle {Azimuth}, {Elevation} is beyond the hard limits, ignored", flush=True)
            return
        print(f"service: NotifyAngle from '{InputSourceClientId}': turning to {Azimuth}, {Elevation}", flush=True)
        with self.lock:
            self.target = (Azimuth, Elevation)
            self.source = InputSourceClientId
        self.report_status("Position_Not_Reached")

    # Every other operation keeps the base implementation, which does nothing.

    def report_status(self, state):
        status = vp.M_Mount_MountStatusType()
        status.InputSourceClientId = self.source
        status.PositionState = position_state(state)
        self.endpoint.send().ReportMountStatus(status, False)

    def step(self):
        """One tick: turn towards the target by at most RATE * TICK per axis,
        report the position, and the status once the target is reached."""
        with self.lock:
            target = self.target
        az_rate = el_rate = 0.0
        if target is not None:
            az, el = toward(self.azimuth, target[0]), toward(self.elevation, target[1])
            az_rate, el_rate = (az - self.azimuth) / TICK, (el - self.elevation) / TICK
            self.azimuth, self.elevation = az, el
        pos = vp.M_Mount_MountPositionType()
        pos.Azimuth = vp.std_vector_double([self.azimuth])
        pos.Elevation = vp.std_vector_double([self.elevation])
        pos.AzimuthRate = vp.std_vector_double([az_rate])
        pos.ElevationRate = vp.std_vector_double([el_rate])
        self.endpoint.send().ReportMountPosition(pos)
        if target is not None and (self.azimuth, self.elevation) == target:
            with self.lock:
                if self.target == target:
                    self.target = None
            print(f"service: reached {self.azimuth}, {self.elevation}", flush=True)
            self.report_status("Position_Reached")


def serve(session, mount, args):
    """Steps the mount and sends its settings every second (for clients that
    come later) until a client has come and gone, or args.seconds pass."""
    deadline = time.monotonic() + args.seconds
    came, ticks = False, 0
    while time.monotonic() < deadline:
        here = any(i.config.serviceName == args.name for i in session.findClients(MODULE))
        if came and not here:
            print("service: the client has gone, stopping", flush=True)
            break
        came = came or here
        if ticks % round(1 / TICK) == 0:
            mount.endpoint.send().ReportMountSettings(settings())
        mount.step()
        ticks += 1
        time.sleep(TICK)
    else:
        print("service: no client came and went, stopping", flush=True)
    mount.endpoint.invalidate()


def main():
    args = command_line(__doc__, name="mount1", seconds=60.0, seconds_help="longest time it serves")

    mount = Mount()  # kept by the program: the endpoint does not keep its handler alive
    session = vp.quarnix_actors_SessionFactory.instance().getSession(args.domain)
    mount.endpoint = vp.M_Mount_Service.create(session, args.name, mount)
    print(f"service: '{args.name}' is up on domain {args.domain}", flush=True)
    serve(session, mount, args)


if __name__ == "__main__":
    run(main, "service", stopped=0)
