#!/usr/bin/env python3
"""What a steady stream, an idle pair and many endpoints cost, beside bare DDS.

Runs in a network namespace of its own (made for the run, only `lo` up; as
root), so that the datagrams counted (`/proc/net/snmp`, UDP OutDatagrams in
the namespace) are the pair's alone; CPU is the processes' ticks
(`/proc/PID/stat`, user + system) over the measured seconds. In rounds
(three unless --rounds says otherwise), alternating, each round runs:
- steady: --rate calls a second for --seconds, one M_Device client calling
  CmdIsDeviceAlive on one service (which only counts); beside it a bare DDS
  pair (`vantrel_bare_pair`: a reliable writer at the same rate, a waitset
  reader, the sessions' 3 s lease) and ddsperf pub/sub of 64-byte samples;
- idle: the same pairs, connected, sending nothing, datagrams a second;
- endpoints: --endpoints services in one process, each called once by a
  client of another process: how much the services' process grew (resident
  memory, MB) from before the clients came to after the calls.
Each Python case runs once per --build (default: this tree's build), so a
build before a change can be measured in the same run beside it.

Run it after a build: `source scripts/env.sh; $PYTHON bench/steady.py
[--build /path/to/other/build]`.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import textwrap
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
LOOPBACK = os.path.join(ROOT, "config", "cyclonedds-loopback.xml")
CLK = os.sysconf("SC_CLK_TCK")

SERVICE = textwrap.dedent("""
    import sys
    import vantrelpython as vp
    domain, count = int(sys.argv[1]), int(sys.argv[2])
    class Svc(vp.M_Device_IService):
        calls = 0
        def CmdIsDeviceAlive(self):
            Svc.calls += 1
    handlers = [Svc() for _ in range(count)]
    endpoints = [vp.M_Device_Service.create(domain, "steady%d" % i, h) for i, h in enumerate(handlers)]
    print("ready", flush=True)
    for line in sys.stdin:
        print(Svc.calls, flush=True)
    for e in endpoints:
        e.invalidate()
""")

CLIENT = textwrap.dedent("""
    import sys, time
    import vantrelpython as vp
    domain, count, rate, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
    class Cli(vp.M_Device_IClient):
        pass
    handlers = [Cli() for _ in range(count)]
    clients = [vp.M_Device_Client.create(domain, "steady%d" % i, h) for i, h in enumerate(handlers)]
    for c in clients:
        c.waitUntilConnected()
    time.sleep(1)
    print("go", flush=True)
    n = 0
    if count > 1:
        for c in clients:
            c.send().CmdIsDeviceAlive()
            n += 1
    elif rate > 0:
        sender = clients[0].send()
        start = time.monotonic()
        total = int(rate * seconds)
        while n < total:
            delay = start + n / rate - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            sender.CmdIsDeviceAlive()
            n += 1
    else:
        time.sleep(seconds)
    print("end", n, flush=True)
    sys.stdin.readline()
    for c in clients:
        c.invalidate()
""")


def ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))


class Namespace:
    def __init__(self):
        self.name = f"vantrel-steady-{os.getpid()}"
        subprocess.run(["ip", "netns", "add", self.name], check=True)
        subprocess.run(["ip", "netns", "exec", self.name, "ip", "link", "set", "lo", "up"], check=True)

    def prefix(self):
        return ["ip", "netns", "exec", self.name]

    def datagrams(self):
        out = subprocess.run(self.prefix() + ["cat", "/proc/net/snmp"], capture_output=True, text=True,
                             check=True).stdout.splitlines()
        udp = [line.split() for line in out if line.startswith("Udp:")]
        return int(udp[1][udp[0].index("OutDatagrams")])

    def close(self):
        subprocess.run(["ip", "netns", "delete", self.name], check=False)


def start(ns, argv, env):
    return subprocess.Popen(ns.prefix() + argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)


def child_pid(p):
    """The process `ip netns exec` became (it execs, so the same pid)."""
    return p.pid


def expect(p, word):
    line = p.stdout.readline()
    if not line.startswith(word):
        raise RuntimeError(f"expected {word!r}, got {line!r}")
    return line.split()[1:]


def finish(*procs):
    for p in procs:
        try:
            p.stdin.close()
        except OSError:
            pass
    for p in procs:
        try:
            p.wait(timeout=20)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def measure_pair(ns, reader, writer):
    """Starts `reader` (prints "ready") then `writer` (prints "go", then "end <calls>"): CPU ticks of both and
    datagrams between go and end, and the calls."""
    expect(reader, "ready")
    expect(writer, "go")
    pids = [child_pid(reader), child_pid(writer)]
    t0, d0, w0 = [ticks(p) for p in pids], ns.datagrams(), time.monotonic()
    calls = int(expect(writer, "end")[0])
    t1, d1, w1 = [ticks(p) for p in pids], ns.datagrams(), time.monotonic()
    return {"ticks": sum(t1) - sum(t0), "datagrams": d1 - d0, "calls": calls, "seconds": w1 - w0}


def python_env(build, domain_uri):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([os.path.join(build, "python"), os.path.join(build, "pytools")])
    env["CYCLONEDDS_URI"] = domain_uri
    return env


def run_python(ns, build, domain, count, rate, seconds, uri):
    env = python_env(build, uri)
    service = start(ns, [sys.executable, "-c", SERVICE, str(domain), str(count)], env)
    before = None
    if count > 1:
        # Before any client: what the endpoints cost until they are called.
        expect(service, "ready")
        time.sleep(1)
        before = rss_kb(child_pid(service))
    client = start(ns, [sys.executable, "-c", CLIENT, str(domain), str(count), str(rate), str(seconds)], env)
    try:
        if count > 1:
            expect(client, "go")
            n = int(expect(client, "end")[0])
            # Until the service has handled them all, then a second more.
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline:
                service.stdin.write("\n")
                service.stdin.flush()
                if int(service.stdout.readline()) >= n:
                    break
                time.sleep(0.1)
            time.sleep(1)
            return {"grown_mb": (rss_kb(child_pid(service)) - before) / 1024, "calls": n}
        return measure_pair(ns, service, client)
    finally:
        finish(client, service)


def run_bare(ns, bare, domain, rate, seconds, uri):
    env = dict(os.environ, CYCLONEDDS_URI=uri)
    reader = start(ns, [bare, str(domain), "read"], env)
    writer = start(ns, [bare, str(domain), "write", str(rate), str(seconds)], env)
    try:
        return measure_pair(ns, reader, writer)
    finally:
        finish(writer, reader)


def run_ddsperf(ns, domain, rate, seconds, uri):
    env = dict(os.environ, CYCLONEDDS_URI=uri)
    sub = subprocess.Popen(ns.prefix() + ["ddsperf", "-i", str(domain), "-D", str(seconds + 3), "sub"],
                           stdout=subprocess.DEVNULL, env=env)
    pub = subprocess.Popen(ns.prefix() + ["ddsperf", "-i", str(domain), "-D", str(seconds + 3), "pub",
                                          f"{int(rate)}Hz", "size", "64"], stdout=subprocess.DEVNULL, env=env)
    try:
        time.sleep(2)
        pids = [sub.pid, pub.pid]
        t0, d0 = sum(ticks(p) for p in pids), ns.datagrams()
        time.sleep(seconds)
        t1, d1 = sum(ticks(p) for p in pids), ns.datagrams()
        return {"ticks": t1 - t0, "datagrams": d1 - d0, "calls": int(rate * seconds), "seconds": seconds}
    finally:
        for p in (pub, sub):
            p.wait()


def spread(values, fmt):
    return f"{fmt.format(statistics.median(values))} ({fmt.format(min(values))}-{fmt.format(max(values))})"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--rate", type=float, default=1000)
    ap.add_argument("--seconds", type=float, default=12)
    ap.add_argument("--idle-seconds", type=float, default=10)
    ap.add_argument("--endpoints", type=int, default=100)
    ap.add_argument("--build", action="append", help="a build tree to measure (repeatable)")
    ap.add_argument("--cases", default="steady,idle,endpoints")
    args = ap.parse_args()
    builds = args.build or [os.environ.get("VANTREL_BUILD", os.path.join(ROOT, "build"))]
    bare = shutil.which("vantrel_bare_pair") or os.path.join(builds[0], "platform", "runtime", "vantrel_bare_pair")
    for b in builds:
        if os.path.exists(os.path.join(b, "platform", "runtime", "vantrel_bare_pair")):
            bare = os.path.join(b, "platform", "runtime", "vantrel_bare_pair")
            break
    cases = args.cases.split(",")
    ns = Namespace()
    # The loopback configuration; the bare pair gets the sessions' lease through its participants' QoS.
    uri = "file://" + LOOPBACK
    names = [f"build {i + 1}" for i in range(len(builds))]
    results = {}  # (case, name) -> list of dicts
    domain = 20
    try:
        for r in range(args.rounds):
            for case in cases:
                rows = []
                if case in ("steady", "idle"):
                    rate = args.rate if case == "steady" else 0
                    secs = args.seconds if case == "steady" else args.idle_seconds
                    rows.append(("bare", lambda: run_bare(ns, bare, domain, rate, secs, uri)))
                    if case == "steady":
                        rows.append(("ddsperf", lambda: run_ddsperf(ns, domain, rate, secs, uri)))
                    for name, b in zip(names, builds):
                        rows.append((name, lambda b=b: run_python(ns, b, domain, 1, rate, secs, uri)))
                else:
                    for name, b in zip(names, builds):
                        rows.append((name, lambda b=b: run_python(ns, b, domain, args.endpoints, 0, 0, uri)))
                for name, fn in rows:
                    domain += 1
                    res = fn()
                    results.setdefault((case, name), []).append(res)
                    print(f"round {r + 1} {case:9} {name:8} {res}", flush=True)
    finally:
        ns.close()

    print()
    for i, b in enumerate(builds):
        print(f"build {i + 1}: {b}")
    if "steady" in cases:
        print(f"\nsteady: {args.rate:.0f} calls/s for {args.seconds:.0f} s; median (lowest-highest) over "
              f"{args.rounds} rounds; x bare: the ratio to the bare pair's CPU in the same round")
        print(f"{'':10} {'CPU ticks':>20} {'x bare':>18} {'datagrams a call':>22}")
        bare_ticks = [x["ticks"] for x in results[("steady", "bare")]]
        for name in ["bare", "ddsperf"] + names:
            rs = results[("steady", name)]
            t = [x["ticks"] for x in rs]
            ratio = [x["ticks"] / max(1, bt) for x, bt in zip(rs, bare_ticks)]
            dpc = [x["datagrams"] / max(1, x["calls"]) for x in rs]
            print(f"{name:10} {spread(t, '{:.0f}'):>20} {spread(ratio, '{:.2f}'):>18} {spread(dpc, '{:.2f}'):>22}")
    if "idle" in cases:
        print(f"\nidle: datagrams a second over {args.idle_seconds:.0f} s")
        bare_rate = [x["datagrams"] / x["seconds"] for x in results[("idle", "bare")]]
        for name in ["bare"] + names:
            rs = results[("idle", name)]
            dps = [x["datagrams"] / x["seconds"] for x in rs]
            ratio = [a / max(1e-9, b) for a, b in zip(dps, bare_rate)]
            print(f"{name:10} {spread(dps, '{:.1f}'):>20} x bare {spread(ratio, '{:.2f}')}")
    if "endpoints" in cases:
        print(f"\nendpoints: {args.endpoints} services in one process, each called once: MB grown")
        for name in names:
            g = [x["grown_mb"] for x in results[("endpoints", name)]]
            print(f"{name:10} {spread(g, '{:.1f}'):>20}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
