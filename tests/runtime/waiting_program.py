"""A client that waits for a service: `waiting_program.py DOMAIN SERVICENAME`
says "ready" and waits in waitUntilConnected() until it is killed."""
import sys

import vantrelpython as vp


class Reports(vp.M_Device_IClient):
    pass


reports = Reports()
client = vp.M_Device_Client.create(int(sys.argv[1]), sys.argv[2], reports)
print("ready", flush=True)
client.waitUntilConnected()
