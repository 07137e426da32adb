"""The M_Device service of tests/runtime/test_connect.py, run as

    connect_peer.py DOMAIN SERVICENAME MODE

MODE "answer": each CmdIsDeviceAlive is answered at once with a
ReportDeviceStatus. MODE "first": the main thread sends a ReportValue whose
KeyId is a client's actorId as soon as the handler got that client's first
call. MODE "print": prints "got <Id>" for each CmdSetValue. Serves until
stdin closes.
"""
import queue
import sys
import threading

import vantrelpython as vp

DOMAIN, NAME, MODE = int(sys.argv[1]), sys.argv[2], sys.argv[3]
firsts = queue.Queue()


class Service(vp.M_Device_IService):
    def __init__(self):
        super().__init__()
        self.seen = set()

    def CmdIsDeviceAlive(self):
        sender = vp.quarnix_actors_CallbackInfo.current().sendingActor
        if MODE == "answer":
            self.endpoint.send().ReportDeviceStatus(vp.M_Device_DeviceStatusType(), False)
        elif MODE == "first" and sender not in self.seen:
            self.seen.add(sender)
            firsts.put(sender)

    def CmdSetValue(self, Id, Value):
        print("got", Id, flush=True)


handler = Service()
handler.endpoint = vp.M_Device_Service.create(DOMAIN, NAME, handler)
print("ready", handler.endpoint.actorInfo().actorId, flush=True)
threading.Thread(target=lambda: (sys.stdin.read(), firsts.put(None)), daemon=True).start()
for sender in iter(firsts.get, None):
    handler.endpoint.send().ReportValue(sender, vp.M_Common_PropertyType(), False)
handler.endpoint = None
