#!/usr/bin/env python3
"""A device client: finds the device service, sends it commands, prints its
reports, and finally shuts it down."""
import queue
import sys

import vantrelpython as vp
from support import command_line, open_client, run


class Reports(vp.M_Device_IClient):
    def __init__(self):
        super().__init__()
        self.received = queue.Queue()

    def show(self, text):
        print(f"client: {vp.quarnix_actors_CallbackInfo.current().operationName}: {text}", flush=True)
        self.received.put(text)

    def ReportDeviceSettings(self, Settings):
        self.show(Settings)

    def ReportDeviceStatus(self, Status, IsRemoved):
        self.show(f"{Status}, removed {IsRemoved}")

    def ReportValue(self, KeyId, Value, IsRemoved):
        self.show(f"{KeyId} = {Value}, removed {IsRemoved}")

    def ResponseValue(self, Id, Value):
        self.show(f"{Id} = {Value}")


def main():
    args = command_line(__doc__, name="device1", seconds=20.0,
                        seconds_help="longest wait for the service, then for each report")

    reports = Reports()  # kept by the program: the endpoint does not keep its handler alive
    client = open_client(vp.M_Device_Client, args, reports)
    if client is None:
        return 1

    device = client.send()
    read_write = 3  # M_Common::PropertyAccessKind::Read_Write
    gain = vp.M_Common_PropertyType("gain", "", [2.5], [], read_write)
    device.CmdIsDeviceAlive()       # answered by settings and status
    device.CmdEnableDevice(True)    # answered by status
    device.CmdSetValue("gain", gain)  # answered by the value
    device.RequestValue("gain")     # answered by the response
    expected = 5
    try:
        for _ in range(expected):
            reports.received.get(timeout=args.seconds)
    except queue.Empty:
        print("client: a report is missing", file=sys.stderr)
        return 1
    device.CmdShutdownDevice()
    client.invalidate()
    print(f"client: {expected} reports received", flush=True)
    return 0


if __name__ == "__main__":
    run(main, "client", stopped=1)
