#!/usr/bin/env python3
"""How long a client takes to find a service, and to be connected to it.

Two cases, each run --runs times with new processes (a service name of its
own per run):
- service first: the service runs; then a client process starts, opens its
  session and its client endpoint and asks findServices until the service is
  listed, then waits in waitUntilConnected;
- client first: the client runs, asking findServices; then the service
  process starts and opens its session and its service endpoint.
Times are from the moment the process that comes second asks the session
factory for its session (its DDS participant starts then) to the client's
first findServices that lists the service ("found") and to the return of
its waitUntilConnected ("connected"), on the one clock of all processes
(time.monotonic). The table shows the median and the worst of the runs.

Run it after a build: `source scripts/env.sh; $PYTHON bench/discovery.py`
(about 20 seconds).
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

from roles import line, say

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
POLL = 0.001  # seconds between two findServices


# -- the two roles --------------------------------------------------------------

def serve(args):
    import vantrelpython as vp

    start = time.monotonic()
    session = vp.quarnix_actors_SessionFactory.instance().getSession(args.domain)
    endpoint = vp.M_Device_Service.create(session, args.name, vp.M_Device_IService())
    say(start=start, ready=time.monotonic())
    sys.stdin.read()  # until the measurement is done
    endpoint.invalidate()


def client(args):
    import vantrelpython as vp

    start = time.monotonic()
    session = vp.quarnix_actors_SessionFactory.instance().getSession(args.domain)
    endpoint = vp.M_Device_Client.create(session, args.name, vp.M_Device_IClient())
    say(start=start, ready=time.monotonic())
    deadline = time.monotonic() + 30
    while not any(i.config.serviceName == args.name for i in session.findServices("M_Device")):
        if time.monotonic() > deadline:
            sys.exit("no service")
        time.sleep(POLL)
    found = time.monotonic()
    endpoint.waitUntilConnected()
    say(found=found, connected=time.monotonic())
    endpoint.invalidate()


# -- the measurement -------------------------------------------------------------

def start(role, args, name):
    return subprocess.Popen([sys.executable, __file__, "--role", role, "--domain", str(args.domain), "--name", name],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)


def one_run(args, service_first, name):
    """(found, connected) in seconds from the start of the second process."""
    procs = []
    try:
        first = start("service" if service_first else "client", args, name)
        procs.append(first)
        line(first)
        second = start("client" if service_first else "service", args, name)
        procs.append(second)
        t0 = line(second)["start"]
        client_proc = second if service_first else first
        times = line(client_proc)
        return times["found"] - t0, times["connected"] - t0
    finally:
        for p in procs:
            p.stdin.close()
        for p in procs:
            try:
                p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                p.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--domain", type=int, default=93)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--role", choices=["service", "client"], help=argparse.SUPPRESS)
    parser.add_argument("--name", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.role:
        return {"service": serve, "client": client}[args.role](args)

    os.environ.setdefault("CYCLONEDDS_URI", "file://" + os.path.join(ROOT, "config", "cyclonedds-loopback.xml"))
    load = os.getloadavg()[0]
    print(f"M_Device client and service in two processes, {args.runs} runs a case, load {load:.1f}; "
          f"ms from the second process's getSession")
    print(f"{'case':14} {'found: median':>14} {'worst':>8} {'connected: median':>18} {'worst':>8}")
    for case, service_first in (("service first", True), ("client first", False)):
        runs = [one_run(args, service_first, f"disc{os.getpid()}_{case[0]}{i}") for i in range(args.runs)]
        found = [f * 1000 for f, _ in runs]
        connected = [c * 1000 for _, c in runs]
        print(f"{case:14} {statistics.median(found):14.1f} {max(found):8.1f} "
              f"{statistics.median(connected):18.1f} {max(connected):8.1f}", flush=True)


if __name__ == "__main__":
    main()
