"""The M_GenericInputOutput service of the two-process tests: a loopback device.

Run as `gio_peer.py DOMAIN SERVICENAME`: serves until stdin closes. Data written
with CmdWriteData is kept; CmdRead answers with one EventDataReceived holding
all of it. Registers are properties by key: CmdWriteRegister stores and
reports one, CmdReadRegister reports it (IsRemoved when there is none).
ConfigInterfaceProperties answers with ReportInputOutputStatus naming the
active configuration sources; CmdStopWriting with ReportActiveErrors, after
which writes are refused the same way.
"""
import peers
import vantrelpython as vp


class Device(vp.M_GenericInputOutput_IService):
    def __init__(self):
        super().__init__()
        self.endpoint = None
        self.data = bytearray()
        self.registers = {}
        self.sources = {}
        self.stopped = False

    def ConfigInterfaceProperties(self, KeySource, Config, IsRemoved):
        if IsRemoved:
            self.sources.pop(KeySource, None)
        else:
            self.sources[KeySource] = Config.clone()
        active = self.sources[max(self.sources)] if self.sources else vp.M_GenericInputOutput_InputOutputConfiguration()
        self.endpoint.send().ReportInputOutputStatus(
            vp.M_GenericInputOutput_InputOutputStatus(True, sorted(self.sources), active, []), False)

    def CmdRead(self):
        stamp = vp.M_Common_TimeType(1700000000, len(self.data))
        self.endpoint.send().EventDataReceived(vp.M_GenericInputOutput_InputOutputData(bytes(self.data), [stamp], []))

    def CmdWriteData(self, Data):
        if self.stopped:
            self.endpoint.send().ReportActiveErrors(["write refused: writing stopped"], False)
            return
        self.data += bytes(Data.Data)

    def CmdReadRegister(self, KeyId):
        value = self.registers.get(KeyId)
        self.endpoint.send().ReportRegister(KeyId, value or vp.M_Common_PropertyType(), value is None)

    def CmdWriteRegister(self, KeyId, Value):
        self.registers[KeyId] = Value.clone()
        self.endpoint.send().ReportRegister(KeyId, Value, False)

    def CmdStopWriting(self):
        self.stopped = True
        self.endpoint.send().ReportActiveErrors(["writing stopped"], False)


if __name__ == "__main__":
    peers.serve(Device(), vp.M_GenericInputOutput_Service)
