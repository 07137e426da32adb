"""The other side of the teardown tests, run as `burst_peer.py DOMAIN SERVICENAME ROLE`.

ROLE "sender": a service that, for each line "N HOW" on stdin, sends N
ReportDeviceStatus to its clients, ends its endpoint by HOW (invalidate,
delete or drop) and answers "ended <seconds the end took>", then opens a new
endpoint for the next line. ROLE "counter": a service that counts the
CmdEnableDevice it gets and answers each line "N" with the count once it has
N or has had none for two seconds, then counts again from 0.
"""
import sys
import threading
import time

import vantrelpython as vp

domain, name, role = int(sys.argv[1]), sys.argv[2], sys.argv[3]


def end(endpoint, how):
    if how == "invalidate":
        endpoint.invalidate()
    elif how == "delete":
        vp._vantrelpython.delete_M_Device_Service(endpoint)


class Counter(vp.M_Device_IService):
    def __init__(self):
        super().__init__()
        self.count = 0
        self.changed = threading.Condition()

    def CmdEnableDevice(self, IsEnabled):
        with self.changed:
            self.count += 1
            self.changed.notify_all()


if role == "counter":
    counter = Counter()
    endpoint = vp.M_Device_Service.create(domain, name, counter)
    print("ready", endpoint.actorInfo().actorId, flush=True)
    for line in sys.stdin:
        want = int(line)
        with counter.changed:
            while counter.count < want and counter.changed.wait(2):
                pass
            print(counter.count, flush=True)
            counter.count = 0
    endpoint.invalidate()
else:
    endpoint = vp.M_Device_Service.createWriteOnly(domain, name)
    print("ready", endpoint.actorInfo().actorId, flush=True)
    status = vp.M_Device_DeviceStatusType(True, vp.M_Common_OperationStatusType())
    for line in sys.stdin:
        n, how = line.split()
        sender = endpoint.send()
        for _ in range(int(n)):
            sender.ReportDeviceStatus(status, False)
        del sender
        start = time.monotonic()
        end(endpoint, how)
        endpoint = None  # "drop": the last reference goes here
        print("ended", time.monotonic() - start, flush=True)
        endpoint = vp.M_Device_Service.createWriteOnly(domain, name)
