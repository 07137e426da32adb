"""An M_Device service whose handler keeps a proxy that does not own the
endpoint, and deletes the endpoint through it when CmdShutdownDevice arrives.

Run as `unowned_peer.py DOMAIN SERVICENAME`: says "ready <actorId>", then
"deleted: <what the emptied proxy's isValid raised>" once the endpoint is
deleted, and ends when stdin closes, dropping the emptied proxy.
"""
import sys

import vantrelpython as vp
import _vantrelpython as raw


class Ending(vp.M_Device_IService):
    def CmdShutdownDevice(self):
        raw.delete_M_Device_Service(self.endpoint)
        try:
            self.endpoint.isValid()
        except ValueError as e:
            print("deleted:", e, flush=True)


if __name__ == "__main__":
    handler = Ending()
    handler.endpoint = vp.M_Device_Service.create(int(sys.argv[1]), sys.argv[2], handler)
    handler.endpoint.thisown = False
    print("ready", handler.endpoint.actorInfo().actorId, flush=True)
    sys.stdin.read()
    handler.endpoint = None
