#!/usr/bin/env python3
"""Whether a slow monitor holds up the senders it watches.

A device service, a client and a monitor of the service's commands, each in
a process of its own. The client sends a burst of CmdEnableDevice; the
monitor's handler sleeps --delay seconds in each. For each case the table
shows how long the burst's sends took (all, and the longest one), how many
failed, when the service had the last command, and when the monitor had
caught up, all from the first send. The cases: no monitor; the slow monitor
with the default window (VANTREL_READER_DEPTH + VANTREL_QUEUE_CALLS); the
same with a window of 32 calls, smaller than the burst; and that window with
a send timeout (VANTREL_SEND_TIMEOUT_MS) shorter than the monitor takes to
make room.

Run it after a build: `source scripts/env.sh; $PYTHON bench/slow_monitor.py`
(about 30 seconds).
"""
import argparse
import os
import subprocess
import sys
import time

from roles import line, say

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
NAME = "slow"

SMALL_WINDOW = {"VANTREL_READER_DEPTH": "16", "VANTREL_QUEUE_CALLS": "16"}
# case -> (with the monitor, environment of all three processes)
CASES = {
    "no monitor": (False, {}),
    "slow monitor, default window": (True, {}),
    "slow monitor, window 32": (True, SMALL_WINDOW),
    "slow monitor, window 32, send timeout 200 ms": (True, dict(SMALL_WINDOW, VANTREL_SEND_TIMEOUT_MS="200")),
}


# -- the three roles; time.monotonic() is one clock for all processes --------

def serve(args):
    import threading
    import vantrelpython as vp

    class Device(vp.M_Device_IService):
        def __init__(self):
            super().__init__()
            self.count, self.last = 0, None
            self.stopped = threading.Event()

        def CmdEnableDevice(self, IsEnabled):
            self.count += 1
            self.last = time.monotonic()

        def CmdShutdownDevice(self):
            self.stopped.set()

    device = Device()
    endpoint = vp.M_Device_Service.create(args.domain, NAME, device)
    say(ready=True)
    device.stopped.wait(120)
    say(count=device.count, last=device.last)
    endpoint.invalidate()


def monitor(args):
    import threading
    import vantrelpython as vp

    class Slow(vp.M_Device_IService):
        def __init__(self):
            super().__init__()
            self.count, self.probed = 0, False
            self.done = threading.Event()

        def CmdIsDeviceAlive(self):  # the client's probe: not slowed down
            if not self.probed:
                self.probed = True
                say(probed=True)

        def CmdEnableDevice(self, IsEnabled):
            time.sleep(args.delay)
            self.count += 1

        def CmdShutdownDevice(self):
            self.done.set()

    slow = Slow()
    endpoint = vp.M_Device_Service.createMonitor(args.domain, NAME, slow)
    say(ready=True)
    slow.done.wait(600)
    say(count=slow.count, last=time.monotonic())
    endpoint.invalidate()


def client(args):
    import threading
    import vantrelpython as vp

    session = vp.quarnix_actors_SessionFactory.instance().getSession(args.domain)
    endpoint = vp.M_Device_Client.create(session, NAME, vp.M_Device_IClient())
    deadline = time.monotonic() + 20
    while not session.findServices("M_Device"):
        if time.monotonic() > deadline:
            sys.exit("no service")
        time.sleep(0.05)
    endpoint.waitUntilConnected()
    device = endpoint.send()
    if args.probe:
        # Probes until the monitor says it has one: its reader has matched.
        probed = threading.Event()
        threading.Thread(target=lambda: (sys.stdin.readline(), probed.set()), daemon=True).start()
        while not probed.wait(0.05):
            device.CmdIsDeviceAlive()
    else:
        time.sleep(0.5)
    durations, failed = [], 0
    first = time.monotonic()
    for _ in range(args.burst):
        t = time.monotonic()
        try:
            device.CmdEnableDevice(True)
        except RuntimeError:
            failed += 1
        durations.append(time.monotonic() - t)
    sent = time.monotonic()
    shutdown_failed = 0
    for _ in range(100):  # the shutdown command may wait as the burst did
        try:
            device.CmdShutdownDevice()
            break
        except RuntimeError:
            shutdown_failed += 1
    say(first=first, sent=sent, longest=max(durations), failed=failed, shutdown_failed=shutdown_failed)
    endpoint.invalidate()


# -- the measurement -----------------------------------------------------------

def start(role, args, env, stdin=None):
    command = [sys.executable, __file__, "--role", role, "--domain", str(args.domain),
               "--burst", str(args.burst), "--delay", str(args.delay)]
    return subprocess.Popen(command + (["--probe"] if role == "client" and stdin else []),
                            stdin=stdin, stdout=subprocess.PIPE, text=True, env=dict(os.environ, **env))


def run_case(args, with_monitor, env):
    procs = [start("service", args, env)]
    line(procs[0])
    if with_monitor:
        procs.append(start("monitor", args, env))
        line(procs[1])
    client_proc = start("client", args, env, stdin=subprocess.PIPE if with_monitor else None)
    procs.append(client_proc)
    try:
        if with_monitor:
            line(procs[1])  # probed
            client_proc.stdin.write("go\n")
            client_proc.stdin.flush()
        sent = line(client_proc)
        served = line(procs[0])
        watched = line(procs[1]) if with_monitor else None
    finally:
        for p in procs:
            try:
                p.wait(timeout=30)
            except subprocess.TimeoutExpired:
                p.kill()
    ms = lambda t: (t - sent["first"]) * 1000  # noqa: E731
    return {
        "sends": ms(sent["sent"]), "longest": sent["longest"] * 1000,
        "failed": f"{sent['failed']} (+{sent['shutdown_failed']})" if sent["shutdown_failed"] else str(sent["failed"]),
        "service": f"{served['count']} at {ms(served['last']):.0f}" if served["last"] else "0",
        "monitor": f"{watched['count']} at {ms(watched['last']):.0f}" if watched else "-",
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--domain", type=int, default=92)
    parser.add_argument("--burst", type=int, default=200, help="commands in the burst")
    parser.add_argument("--delay", type=float, default=0.05, help="the monitor handler's sleep, seconds")
    parser.add_argument("--role", choices=["service", "monitor", "client"], help=argparse.SUPPRESS)
    parser.add_argument("--probe", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.role:
        return {"service": serve, "monitor": monitor, "client": client}[args.role](args)

    os.environ.setdefault("CYCLONEDDS_URI", "file://" + os.path.join(ROOT, "config", "cyclonedds-loopback.xml"))
    print(f"burst of {args.burst} CmdEnableDevice, monitor handler {args.delay * 1000:.0f} ms a call; "
          f"times in ms from the first send")
    print(f"{'case':46} {'all sends':>10} {'longest':>8} {'failed':>8} {'service has':>14} {'monitor has':>14}")
    for case, (with_monitor, env) in CASES.items():
        r = run_case(args, with_monitor, env)
        print(f"{case:46} {r['sends']:10.0f} {r['longest']:8.1f} {r['failed']:>8} {r['service']:>14} "
              f"{r['monitor']:>14}", flush=True)


if __name__ == "__main__":
    main()
