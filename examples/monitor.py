#!/usr/bin/env python3
"""A monitor of the device pair: prints each call between the M_Device service
--name and its clients as it passes, commands and reports, one line a call,
until it sees CmdShutdownDevice (or --seconds pass). --name '*' watches every
service name."""
import threading
import time

import vantrelpython as vp
from support import command_line, run

STRAGGLERS = 0.5  # seconds to go on printing after CmdShutdownDevice


class Printer:
    """One line per call, whole, from the two monitors' threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.shutdown = threading.Event()

    def call(self, kind, detail=""):
        info = vp.quarnix_actors_CallbackInfo.current()
        if kind == "command":
            # The client's name (setName), or its actor id if it has none.
            line = f"command {info.operationName} from '{info.clientName or info.sendingActor}' to '{info.serviceName}'"
        else:
            line = f"report {info.operationName} from '{info.serviceName}'"
        with self.lock:
            print(f"monitor: {line}{': ' + detail if detail else ''}", flush=True)


class Commands(vp.M_Device_IService):
    """What the clients send to the service."""

    def __init__(self, printer):
        super().__init__()
        self.printer = printer

    def CmdIsDeviceAlive(self):
        self.printer.call("command")

    def CmdEnableDevice(self, IsEnabled):
        self.printer.call("command", f"IsEnabled {IsEnabled}")

    def CmdShutdownDevice(self):
        self.printer.call("command")
        self.printer.shutdown.set()

    def CmdRestartDevice(self):
        self.printer.call("command")

    def CmdSetDeviceMode(self, Mode):
        self.printer.call("command")

    def CmdSetValue(self, Id, Value):
        self.printer.call("command", f"Id '{Id}'")

    def CmdSetValueIncrementally(self, Id, Value):
        self.printer.call("command", f"Id '{Id}'")

    def RequestValue(self, Id):
        self.printer.call("command", f"Id '{Id}'")


class Reports(vp.M_Device_IClient):
    """What the service sends to its clients."""

    def __init__(self, printer):
        super().__init__()
        self.printer = printer

    def ReportDeviceSettings(self, Settings):
        self.printer.call("report", f"DeviceName '{Settings.DeviceName}'")

    def ReportDeviceStatus(self, Status, IsRemoved):
        self.printer.call("report", f"IsEnabled {Status.IsEnabled}")

    def ReportValue(self, KeyId, Value, IsRemoved):
        self.printer.call("report", f"KeyId '{KeyId}'")

    def ResponseValue(self, Id, Value):
        self.printer.call("report", f"Id '{Id}'")


def main():
    args = command_line(__doc__, name="device1", seconds=60.0,
                        seconds_help="longest watch if no CmdShutdownDevice comes")

    printer = Printer()
    commands, reports = Commands(printer), Reports(printer)  # kept: the endpoints do not keep them
    session = vp.quarnix_actors_SessionFactory.instance().getMonitorSession(args.domain)
    if args.name == "*":
        monitors = [vp.M_Device_Service.createMonitor(session, commands),
                    vp.M_Device_Client.createMonitor(session, reports)]
        watched = "every service name"
    else:
        monitors = [vp.M_Device_Service.createMonitor(session, args.name, commands),
                    vp.M_Device_Client.createMonitor(session, args.name, reports)]
        watched = f"'{args.name}'"
    print(f"monitor: watching {watched} on domain {args.domain}", flush=True)

    if printer.shutdown.wait(args.seconds):
        time.sleep(STRAGGLERS)
    else:
        print("monitor: no CmdShutdownDevice, stopping", flush=True)
    for m in monitors:
        m.invalidate()


if __name__ == "__main__":
    run(main, "monitor", stopped=0)
