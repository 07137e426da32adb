"""An M_Device participant of the closed-domain tests, driven over stdin.

Run as `member.py DOMAIN SERVICENAME [client=NAME] [reports] [commands]`, with the
DDS configuration of its identity in CYCLONEDDS_URI. It opens what its words
ask for: `client=NAME` a client endpoint of that client name, `reports` a monitor of the reports to
clients, `commands` a monitor of the commands to services (of every service
name). Once they are open it says "ready"; if one fails, it writes the error
to stderr and exits with 3. Then each stdin line is answered by one JSON line:

  connect      waits until the client endpoint is connected; null
  send ID      sends RequestValue(ID); answers null, or the error text
  exchange     sends every operation of the device peer, in order; null
  seen         what arrived so far: [[operation, what], ...] in arrival order,
               what being the KeyId, value name and text of a ReportValue, the
               first argument of a command, else whether the arguments equal
               the device peer's
  finds        {"services": [service names], "clients": [client names]}
  actor        the client endpoint's actorId
"""
import json
import sys
import threading

from closed import peer, peers
import vantrelpython as vp

REPORTS = [op for op, _ in peer.client_calls()]
COMMANDS = [op for op, _ in peer.service_calls()]


class Seen:
    def __init__(self):
        self.lock = threading.Lock()
        self.items = []

    def add(self, op, args, expected):
        if op == "ReportValue":
            what = [args[0], args[1].Name, args[1].StrValue]
        elif op in COMMANDS and args and isinstance(args[0], str):
            what = args[0]
        else:
            what = peer.same(args, expected[op])
        with self.lock:
            self.items.append([op, what])


def handler(base, ops, seen, expected):
    @peers.forwarding(ops, to="record")
    class Handler(base):
        def record(self, op, *args):
            seen.add(op, args, expected)
    return Handler()


def main():
    domain, name = int(sys.argv[1]), sys.argv[2]
    words = dict(w.partition("=")[::2] for w in sys.argv[3:])
    seen = Seen()
    handlers, endpoints = [], []
    try:
        if "client" in words:
            h = handler(vp.M_Device_IClient, REPORTS, seen, dict(peer.client_calls()))
            client = vp.M_Device_Client.create(domain, name, h)
            client.setName(words["client"])
            handlers.append(h)
            endpoints.append(client)
        if "reports" in words:
            h = handler(vp.M_Device_IClient, REPORTS, seen, dict(peer.client_calls()))
            handlers.append(h)
            endpoints.append(vp.M_Device_Client.createMonitor(domain, h))
        if "commands" in words:
            h = handler(vp.M_Device_IService, COMMANDS, seen, dict(peer.service_calls()))
            handlers.append(h)
            endpoints.append(vp.M_Device_Service.createMonitor(domain, h))
    except RuntimeError as e:
        print(e, file=sys.stderr, flush=True)
        return 3
    session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
    print("ready", flush=True)

    for line in sys.stdin:
        cmd, _, arg = line.strip().partition(" ")
        if cmd == "send" or cmd == "exchange":
            try:
                if cmd == "send":
                    client.send().RequestValue(arg)
                else:
                    peers.send_all(client.send(), peer.service_calls())
                out = None
            except RuntimeError as e:
                out = str(e)
        elif cmd == "connect":
            client.waitUntilConnected()
            out = None
        elif cmd == "seen":
            with seen.lock:
                out = list(seen.items)
        elif cmd == "actor":
            out = client.actorInfo().actorId
        elif cmd == "finds":
            out = {"services": [i.config.serviceName for i in session.findServices("M_Device")],
                   "clients": [i.clientName for i in session.findClients("M_Device")]}
        else:
            out = f"unknown command {cmd!r}"
        print(json.dumps(out), flush=True)
    for e in endpoints:
        e.invalidate()
    return 0


if __name__ == "__main__":
    sys.exit(main())
