"""A random program of endpoint churn on M_Device, for tests/runtime/test_churn.py.

    churn_program.py DOMAIN SEED STEPS SECONDS [peer]

Services, clients and monitors come and go on one service name ("churn"),
with single calls and bursts both ways, invalidation (also from inside a
handler), deletion, finds, and handler objects dropped once their endpoint
is gone. A second name ("churn-drop") has handlers dropped while their
endpoints live. Every call carries its sender's tag and a sequence number
(CmdSetValue / ReportValue with Id "tag:n"); each receiver checks that the
calls of one sender arrive in order and at most once. A stable service and
client, present from start to end, must also receive every call the other
sent without error. Prints one line "ok <counts>" and exits 0, or raises.

With "peer" the program only serves as the other process of a two-process
run: it churns the same way and never ends by itself.
"""
import gc
import random
import sys
import threading
import time

import vantrelpython as vp

DOMAIN, SEED, STEPS, SECONDS = (int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]),
                                float(sys.argv[4]))
PEER = sys.argv[5:] == ["peer"]
NAME, DROP_NAME = "churn", "churn-drop"
rnd = random.Random(SEED)
problems = []
lock = threading.Lock()


def problem(text):
    with lock:
        problems.append(text)


class Tally:
    """What one receiver got from each sender: the last sequence number and
    the count, checking order and duplicates as calls arrive."""

    def __init__(self, owner):
        self.owner = owner
        self.last = {}
        self.got = {}
        self.seen = {}

    def take(self, ident):
        tag, _, n = ident.rpartition(":")
        n = int(n)
        with lock:
            last = self.last.get(tag, -1)
            if n <= last:
                problems.append(f"{self.owner}: {tag}:{n} after {tag}:{last}")
            self.last[tag] = n
            self.got[tag] = self.got.get(tag, 0) + 1
            self.seen.setdefault(tag, set()).add(n)


class Sender:
    """Sequence numbers of one sending endpoint, and those of the calls that
    were sent without error. A call whose send failed may still have reached
    the peers that had room for it."""

    def __init__(self, tag):
        self.tag = tag
        self.next = 0
        self.ok = set()

    def ident(self):
        self.next += 1
        return f"{self.tag}:{self.next}"


class Svc(vp.M_Device_IService):
    def __init__(self, tag):
        super().__init__()
        self.tag = tag
        self.tally = Tally(tag)
        self.sender = Sender(tag)
        self.ep = None
        self.invalidate_next = False
        self.calls = 0

    def CmdIsDeviceAlive(self):
        self.calls += 1
        ep = self.ep
        if ep is None:
            return
        if self.invalidate_next:
            ep.invalidate()
            return
        try:
            ep.send().ReportDeviceStatus(vp.M_Device_DeviceStatusType(), False)
        except RuntimeError:
            pass  # overload or an endpoint invalidated meanwhile

    def CmdSetValue(self, Id, Value):
        self.calls += 1
        self.tally.take(Id)
        Value.Name


class Cli(vp.M_Device_IClient):
    def __init__(self, tag):
        super().__init__()
        self.tag = tag
        self.tally = Tally(tag)
        self.sender = Sender(tag)
        self.calls = 0

    def ReportDeviceStatus(self, Status, IsRemoved):
        self.calls += 1
        Status.IsEnabled

    def ReportValue(self, KeyId, Value, IsRemoved):
        self.calls += 1
        self.tally.take(KeyId)


class Mon(vp.M_Device_IService):
    def __init__(self, tag):
        super().__init__()
        self.tally = Tally(tag)

    def CmdSetValue(self, Id, Value):
        self.tally.take(Id)


def send_value(ep, handler, count):
    """Sends count sequence-numbered calls; an error ends the burst."""
    proxy = ep.send()
    is_client = isinstance(handler, Cli)
    for _ in range(count):
        ident = handler.sender.ident()
        try:
            if is_client:
                proxy.CmdSetValue(ident, vp.M_Common_PropertyType())
            else:
                proxy.ReportValue(ident, vp.M_Common_PropertyType(), False)
        except RuntimeError:
            return False
        handler.sender.ok.add(handler.sender.next)
    return True


def burst(ep, count):
    proxy = ep.send()
    for _ in range(count):
        try:
            proxy.CmdIsDeviceAlive()
        except RuntimeError:
            return


class World:
    def __init__(self):
        self.session = vp.quarnix_actors_SessionFactory.instance().getSession(DOMAIN)
        self.live = []      # (endpoint, handler, name)
        self.kept = []      # handlers of endpoints that are gone, still held
        self.n = 0
        self.stats = {}
        self.senders = {}   # tag -> Sender, of every endpoint ever made
        stable_svc, stable_cli = Svc(f"S{SEED}-stable"), Cli(f"C{SEED}-stable")
        self.stable = (self.make(vp.M_Device_Service, stable_svc, NAME),
                       self.make(vp.M_Device_Client, stable_cli, NAME))
        self.stable[1][0].waitUntilConnected()

    def tag(self, kind):
        self.n += 1
        return f"{kind}{SEED}-{self.n}"

    def make(self, cls, handler, name):
        ep = cls.create(DOMAIN, name, handler)
        self.senders[handler.tag] = handler.sender
        if isinstance(handler, Svc):
            handler.ep = ep
        entry = (ep, handler, name)
        return entry

    def count(self, what):
        self.stats[what] = self.stats.get(what, 0) + 1

    def churned(self, name=NAME):
        return [e for e in self.live if e[2] == name]

    def step(self):
        r = rnd.random()
        if r < 0.10 and len(self.live) < 24:
            name = DROP_NAME if rnd.random() < 0.2 else NAME
            if rnd.random() < 0.5:
                self.live.append(self.make(vp.M_Device_Service, Svc(self.tag("S")), name))
            else:
                self.live.append(self.make(vp.M_Device_Client, Cli(self.tag("C")), name))
            self.count("create")
        elif r < 0.14 and len(self.live) < 24:
            h = Mon(self.tag("M"))
            m = (vp.M_Device_Service.createMonitor(DOMAIN, NAME, h) if rnd.random() < 0.5
                 else vp.M_Device_Service.createMonitor(DOMAIN, h))
            self.live.append((m, h, NAME))
            self.count("monitor")
        elif r < 0.40:
            ep, h, _ = rnd.choice(self.endpoints_that_send())
            send_value(ep, h, rnd.randint(1, 20))
            self.count("send")
        elif r < 0.62:
            clients = [e for e in self.endpoints_that_send() if isinstance(e[1], Cli)]
            ep, h, _ = rnd.choice(clients)
            burst(ep, rnd.randint(1, 200))
            self.count("burst")
        elif r < 0.70 and self.churned():
            ep, h, name = rnd.choice(self.churned())
            ep.invalidate()
            self.count("invalidate")
        elif r < 0.76:
            svcs = [e for e in self.churned() if isinstance(e[1], Svc) and e[0].isValid()]
            if svcs:
                rnd.choice(svcs)[1].invalidate_next = True
                self.count("invalidate in handler")
        elif r < 0.86 and self.live:
            ep, h, name = self.live.pop(rnd.randrange(len(self.live)))
            if isinstance(h, Svc):
                h.ep = None  # the handler no longer reaches the endpoint
            del ep  # first the endpoint, so that its handler is not called once dropped
            if h is not None and name == NAME and rnd.random() < 0.5:
                self.kept.append(h)
                self.count("delete")
            else:
                self.count("delete, drop handler")
            del h
        elif r < 0.90 and self.kept:
            self.kept.pop(rnd.randrange(len(self.kept)))
            self.count("drop handler")
        elif r < 0.93:
            drop = self.churned(DROP_NAME)
            if drop:
                ep, h, name = drop[rnd.randrange(len(drop))]
                i = self.live.index((ep, h, name))
                self.live[i] = (ep, None, name)  # the endpoint lives on, its handler goes
                if isinstance(h, Svc):
                    h.ep = None
                del h
                self.count("drop live handler")
        else:
            self.session.findServices("M_Device")
            self.session.findClients(NAME, "M_Device")
            self.count("find")
        if rnd.random() < 0.05:
            gc.collect()

    def endpoints_that_send(self):
        return [self.stable[0], self.stable[1]] + [
            e for e in self.live if e[1] is not None and not isinstance(e[1], Mon)]


def settle(world, seconds):
    """Waits until the stable pair's counts stop changing."""
    deadline = time.monotonic() + seconds
    before = None
    while time.monotonic() < deadline:
        now = (world.stable[0][1].calls, world.stable[1][1].calls)
        if now == before:
            return
        before = now
        time.sleep(0.5)


def main():
    world = World()
    end = time.monotonic() + SECONDS
    steps = 0
    while (PEER or steps < STEPS) and time.monotonic() < end:
        world.step()
        steps += 1
        if PEER and steps == 20:
            print("ready", flush=True)
    if PEER:
        threading.Event().wait()
    settle(world, 20)
    (svc_ep, svc, _), (cli_ep, cli, _) = world.stable
    # Everything the stable pair sent each other without error arrived (once
    # and in order: Tally.take).
    for receiver, sender in ((svc, cli), (cli, svc)):
        missing = sorted(sender.sender.ok - receiver.tally.seen.get(sender.tag, set()))
        if missing:
            problem(f"{receiver.tag} lacks {len(missing)} of the {len(sender.sender.ok)} calls "
                    f"{sender.tag} sent, first {missing[:5]}, last seen {receiver.tally.last.get(sender.tag)}")
    # Nothing arrived that was never sent.
    for h in [e[1] for e in world.live + list(world.stable)] + world.kept:
        if h is None:
            continue
        for tag, seen in h.tally.seen.items():
            sender = world.senders.get(tag)
            if sender and max(seen) > sender.next:
                problem(f"{h.tally.owner} got {tag}:{max(seen)}, which was never sent")
    for ep, _, _ in world.live + list(world.stable):
        ep.invalidate()
    if problems:
        raise SystemExit("\n".join(problems[:20]))
    print("ok", steps, sorted(world.stats.items()), len(cli.sender.ok), len(svc.sender.ok), flush=True)


main()
