#!/usr/bin/env python3
"""How long a client takes to find a service, to be connected to it, and to
have the answer to a command sent at once after.

Two cases, each run --runs times with new processes (a service name of its
own per run):
- service first: the service runs; then a client process starts, opens its
  session and its client endpoint and asks findServices until the service is
  listed, then waits in waitUntilConnected;
- client first: the client runs, asking findServices; then the service
  process starts and opens its session and its service endpoint.
Times are from the moment the process that comes second asks the session
factory for its session (its DDS participant starts then) to the client's
first findServices that lists the service ("found"), to the return of
its waitUntilConnected ("connected"), and to the arrival of the service's
ReportDeviceStatus answering the CmdIsDeviceAlive the client sent at once
("answered"; "lost": the runs where none came within 2 s), on the one clock
of all processes (time.monotonic). The table shows the median and the worst
of the runs.

With --build DIR (a build tree; repeatable) the same runs are made with each
build's module in turn, run by run, and a table is printed per build: a
before and after in one run.

Run it after a build: `source scripts/env.sh; $PYTHON bench/discovery.py`
(about 20 seconds a build).
"""
import argparse
import os
import queue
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
    class Answering(vp.M_Device_IService):
        def CmdIsDeviceAlive(self):
            endpoint.send().ReportDeviceStatus(vp.M_Device_DeviceStatusType(), False)

    handler = Answering()
    endpoint = vp.M_Device_Service.create(session, args.name, handler)
    say(start=start, ready=time.monotonic())
    sys.stdin.read()  # until the measurement is done
    endpoint.invalidate()


def client(args):
    import vantrelpython as vp

    start = time.monotonic()
    session = vp.quarnix_actors_SessionFactory.instance().getSession(args.domain)
    answers = queue.Queue()

    class Reports(vp.M_Device_IClient):
        def ReportDeviceStatus(self, Status, IsRemoved):
            answers.put(time.monotonic())

    handler = Reports()
    endpoint = vp.M_Device_Client.create(session, args.name, handler)
    say(start=start, ready=time.monotonic())
    deadline = time.monotonic() + 30
    while not any(i.config.serviceName == args.name for i in session.findServices("M_Device")):
        if time.monotonic() > deadline:
            sys.exit("no service")
        time.sleep(POLL)
    found = time.monotonic()
    endpoint.waitUntilConnected()
    connected = time.monotonic()
    endpoint.send().CmdIsDeviceAlive()
    try:
        answered = answers.get(timeout=2)
    except queue.Empty:
        answered = None
    say(found=found, connected=connected, answered=answered)
    endpoint.invalidate()


# -- the measurement -------------------------------------------------------------

def start(role, args, name, build):
    env = dict(os.environ)
    if build:
        env["PYTHONPATH"] = os.pathsep.join([os.path.join(build, "python"), os.path.join(build, "pytools")] +
                                            [p for p in [os.environ.get("PYTHONPATH")] if p])
    return subprocess.Popen([sys.executable, __file__, "--role", role, "--domain", str(args.domain), "--name", name],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)


def one_run(args, service_first, name, build=None):
    """(found, connected, answered or None) in seconds from the start of the second process."""
    procs = []
    try:
        first = start("service" if service_first else "client", args, name, build)
        procs.append(first)
        line(first)
        second = start("client" if service_first else "service", args, name, build)
        procs.append(second)
        t0 = line(second)["start"]
        client_proc = second if service_first else first
        times = line(client_proc)
        answered = times["answered"]
        return times["found"] - t0, times["connected"] - t0, None if answered is None else answered - t0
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
    parser.add_argument("--build", action="append", default=[],
                        help="a build tree whose module to measure (repeatable; default: the one on the path)")
    parser.add_argument("--role", choices=["service", "client"], help=argparse.SUPPRESS)
    parser.add_argument("--name", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.role:
        return {"service": serve, "client": client}[args.role](args)

    os.environ.setdefault("CYCLONEDDS_URI", "file://" + os.path.join(ROOT, "config", "cyclonedds-loopback.xml"))
    load = os.getloadavg()[0]
    builds = [os.path.abspath(b) for b in args.build] or [None]
    tables = {b: [] for b in builds}
    for case, service_first in (("service first", True), ("client first", False)):
        runs = {b: [] for b in builds}
        for i in range(args.runs):
            for k, b in enumerate(builds):
                runs[b].append(one_run(args, service_first, f"disc{os.getpid()}_{case[0]}{i}_{k}", b))
        for b in builds:
            found = [r[0] * 1000 for r in runs[b]]
            connected = [r[1] * 1000 for r in runs[b]]
            answered = [r[2] * 1000 for r in runs[b] if r[2] is not None]
            cells = (f"{case:14} {statistics.median(found):14.1f} {max(found):8.1f} "
                     f"{statistics.median(connected):18.1f} {max(connected):8.1f}")
            cells += (f" {statistics.median(answered):17.1f} {max(answered):8.1f}" if answered
                      else f" {'-':>17} {'-':>8}")
            tables[b].append(cells + f" {len(runs[b]) - len(answered):5}")
    for b in builds:
        print(f"M_Device client and service in two processes, {args.runs} runs a case, load {load:.1f}; "
              f"ms from the second process's getSession" + (f"; build {b}" if b else ""))
        print(f"{'case':14} {'found: median':>14} {'worst':>8} {'connected: median':>18} {'worst':>8} "
              f"{'answered: median':>17} {'worst':>8} {'lost':>5}")
        for row in tables[b]:
            print(row)
        print(flush=True)


if __name__ == "__main__":
    main()
