"""A service that sends in bulk from inside its handler, run as `flood_peer.py
DOMAIN SERVICENAME`: CmdSetValue(Id, Value) sends Value.LongValue[0]
ReportDeviceStatus, all from inside that one call."""
import peers
import vantrelpython as vp


class Flooder(vp.M_Device_IService):
    def __init__(self):
        super().__init__()
        self.endpoint = None
        self.status = vp.M_Device_DeviceStatusType(True, vp.M_Common_OperationStatusType())

    def CmdSetValue(self, Id, Value):
        sender, status = self.endpoint.send(), self.status
        for _ in range(Value.LongValue[0]):
            sender.ReportDeviceStatus(status, False)


if __name__ == "__main__":
    peers.serve(Flooder(), vp.M_Device_Service)
