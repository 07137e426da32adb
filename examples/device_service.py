#!/usr/bin/env python3
"""A device service: answers the commands of M_Device clients until one of
them shuts it down (or --seconds pass)."""
import threading

import vantrelpython as vp
from support import command_line, run


class Device(vp.M_Device_IService):
    def __init__(self, name):
        super().__init__()
        self.name = name
        self.enabled = False
        self.values = {}
        self.endpoint = None
        self.stopped = threading.Event()

    def log(self, text):
        info = vp.quarnix_actors_CallbackInfo.current()
        print(f"service: {info.operationName} from '{info.clientName}': {text}", flush=True)

    def status(self):
        return vp.M_Device_DeviceStatusType(self.enabled, vp.M_Common_OperationStatusType())

    def settings(self):
        hw = vp.M_Device_HardwareInfoType("main board", "rev B", "PN-1001", "SN-0042")
        sw = vp.M_Device_SoftwareVersionType("firmware", ["bootloader"], 1, 4, 2, "PN-2001", "v1.4.2",
                                             "a1b2c3d", "A", [], [], "0xBEEF")
        return vp.M_Device_DeviceSettingsType(
            self.name, "an example device", vp.M_Device_HardwareInfoListType([hw]),
            vp.M_Device_SoftwareVersionListType([sw]), False, [], True, [5], False, [], [])

    # -- commands -------------------------------------------------------------

    def CmdIsDeviceAlive(self):
        self.log("alive, sending settings and status")
        self.endpoint.send().ReportDeviceSettings(self.settings())
        self.endpoint.send().ReportDeviceStatus(self.status(), False)

    def CmdEnableDevice(self, IsEnabled):
        self.log(f"enabled = {IsEnabled}")
        self.enabled = IsEnabled
        self.endpoint.send().ReportDeviceStatus(self.status(), False)

    def CmdSetValue(self, Id, Value):
        self.log(f"{Id} = {Value}")
        self.values[Id] = Value.clone()  # the argument is valid only during the call
        self.endpoint.send().ReportValue(Id, Value, False)

    def RequestValue(self, Id):
        value = self.values.get(Id, vp.M_Common_PropertyType())
        self.log(f"{Id} is {value}")
        self.endpoint.send().ResponseValue(Id, value)

    def CmdShutdownDevice(self):
        self.log("shutting down")
        self.stopped.set()


def main():
    args = command_line(__doc__, name="device1", seconds=60.0, seconds_help="longest wait for the shutdown command")

    device = Device(args.name)
    device.endpoint = vp.M_Device_Service.create(args.domain, args.name, device)
    print(f"service: '{args.name}' is up on domain {args.domain}", flush=True)
    if not device.stopped.wait(args.seconds):
        print("service: no shutdown command, stopping", flush=True)
    device.endpoint.invalidate()


if __name__ == "__main__":
    run(main, "service", stopped=0)
