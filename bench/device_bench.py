#!/usr/bin/env python3
"""The transport between two processes, side by side with ddsperf, then
record operations and import time.

Measures, in one run on this machine, in rounds (five unless --rounds says
otherwise), each round running ddsperf, the C++ runtime and Python one after
another; the table shows the median of each figure over the rounds and its
spread (lowest and highest round), ratios taken within each round:
- ddsperf's ping/pong round trip (twice its printed latency, which is half
  the round trip) and its pub/sub rate of 64-byte samples: the reference;
- bare DDS with the runtime's message type and QoS across two processes,
  answered by a listener and by a waitset (vantrel_runtime_bench);
- the C++ endpoint runtime: a call answered from the service's handler, the
  round trip ending in the client's handler; reports per second;
- M_Device between a Python client and a Python service: CmdIsDeviceAlive
  answered by ReportDeviceStatus, the round trip ending in the client's
  handler, the main thread's wake-up from the handler shown apart, and the
  round trip as the program sees it (until the main thread has the answer,
  beside the C++ runtime's until its measuring thread has it); the rate
  of ReportDeviceStatus received (every report counted, none may be lost);
then records built, field reads and __repr__ per second for a small and a
large record, and the module's import time (against a bare interpreter).

Run it after a build: `source scripts/env.sh; $PYTHON bench/device_bench.py`.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
os.environ.setdefault("CYCLONEDDS_URI", "file://" + os.path.join(ROOT, "config", "cyclonedds-loopback.xml"))

import vantrelpython as vp  # noqa: E402

FLOOD = "flood"


def status():
    return vp.M_Device_DeviceStatusType(True, vp.M_Common_OperationStatusType())


class BenchService(vp.M_Device_IService):
    """Answers CmdIsDeviceAlive with one status report; CmdSetValue("flood", n)
    with n status reports as fast as they can be sent."""

    def __init__(self):
        super().__init__()
        self.endpoint = None
        self.status = status()
        self.done = threading.Event()

    def CmdIsDeviceAlive(self):
        self.endpoint.send().ReportDeviceStatus(self.status, False)

    def CmdSetValue(self, Id, Value):
        if Id == FLOOD:
            sender = self.endpoint.send()
            st = self.status
            for _ in range(Value.LongValue[0]):
                sender.ReportDeviceStatus(st, False)

    def CmdShutdownDevice(self):
        self.done.set()


class BenchClient(vp.M_Device_IClient):
    def __init__(self):
        super().__init__()
        self.count = 0
        self.target = 1
        self.handled = 0.0
        self.arrived = threading.Event()

    def ReportDeviceStatus(self, Status, IsRemoved):
        self.handled = time.perf_counter()
        self.count += 1
        if self.count >= self.target:
            self.arrived.set()


def serve(domain, name):
    service = BenchService()
    service.endpoint = vp.M_Device_Service.create(domain, name, service)
    print("ready", flush=True)
    service.done.wait(600)
    service.endpoint.invalidate()


def percentile(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * q))]


class PythonPair:
    """A Python client here and the bench service in another process."""

    def __init__(self, domain):
        self.name = f"bench{os.getpid()}"
        env = dict(os.environ, BENCH_SERVICE_NAME=self.name)
        self.service = subprocess.Popen([sys.executable, __file__, "--serve", "--domain", str(domain)],
                                        stdout=subprocess.PIPE, text=True, env=env)
        assert self.service.stdout.readline().strip() == "ready"
        self.client = BenchClient()
        session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
        self.endpoint = vp.M_Device_Client.create(session, self.name, self.client)
        self.endpoint.waitUntilConnected()
        self.device = self.endpoint.send()
        for _ in range(200):  # warm-up
            self.expect(1, self.device.CmdIsDeviceAlive)

    def expect(self, n, send, timeout=60.0):
        client = self.client
        client.count, client.target = 0, n
        client.arrived.clear()
        send()
        if not client.arrived.wait(timeout):
            raise SystemExit(f"only {client.count} of {n} reports arrived")

    def measure(self, round_trips, reports):
        client, device = self.client, self.device
        rt, wake, seen = [], [], []
        for _ in range(round_trips):
            start = time.perf_counter()
            self.expect(1, device.CmdIsDeviceAlive)
            woke = time.perf_counter()
            rt.append(client.handled - start)
            wake.append(woke - client.handled)
            seen.append(woke - start)
        flood = vp.M_Common_PropertyType(FLOOD, "", [], [reports], 0)
        start = time.perf_counter()
        self.expect(reports, lambda: device.CmdSetValue(FLOOD, flood))
        elapsed = client.handled - start
        time.sleep(0.2)
        return {
            "python": (statistics.median(rt) * 1e6, percentile(rt, 0.99) * 1e6, reports / elapsed,
                       client.count - reports),
            "python_wakeup": (statistics.median(wake) * 1e6, percentile(wake, 0.99) * 1e6, 0, 0),
            "python_seen": (statistics.median(seen) * 1e6, percentile(seen, 0.99) * 1e6, 0, 0),
        }

    def close(self):
        self.device.CmdShutdownDevice()
        self.endpoint.invalidate()
        self.service.wait(timeout=60)


def ddsperf(domain, seconds):
    """ddsperf's round trip (twice the printed latency) and pub/sub rate."""
    exe = shutil.which("ddsperf")
    if not exe:
        return {}

    def pair(server_args, client_args):
        server = subprocess.Popen([exe, "-i", str(domain), "-D", str(seconds + 2)] + server_args,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        time.sleep(0.5)
        client = subprocess.run([exe, "-i", str(domain), "-D", str(seconds)] + client_args,
                                capture_output=True, text=True)
        server_out, _ = server.communicate(timeout=seconds + 10)
        return client.stdout + client.stderr, server_out

    ping_out, _ = pair(["pong"], ["ping", "size", "64"])
    lat = [(float(a), float(b)) for a, b in
           re.findall(r"size 64 mean \S+ min \S+ 50% ([\d.]+)us 90% \S+ 99% ([\d.]+)us", ping_out)]
    _, sub_out = pair(["sub"], ["pub", "size", "64"])
    rates = [float(r) for r in re.findall(r"rate ([\d.]+) kS/s", sub_out)]
    out = {}
    lat = lat[1:] or lat  # the first second includes discovery
    if lat:
        out["ddsperf"] = (2 * statistics.median(a for a, _ in lat), 2 * statistics.median(b for _, b in lat), 0, 0)
    rates = rates[1:] or rates
    if rates:
        out["ddsperf_pubsub"] = (0, 0, statistics.median(rates) * 1e3, 0)
    return out


def runtime_bench(domain, round_trips, reports):
    """The bare DDS and C++ runtime figures of vantrel_runtime_bench."""
    exe = os.path.join(os.environ.get("VANTREL_BUILD", os.path.join(ROOT, "build")),
                       "platform", "runtime", "vantrel_runtime_bench")
    if not os.path.exists(exe):
        return {}
    run = subprocess.run([exe, str(domain), "--machine", f"--round-trips={round_trips}", f"--reports={reports}"],
                         capture_output=True, text=True, timeout=120)
    out = {}
    for line in run.stdout.splitlines():
        parts = line.split()
        if len(parts) == 6 and parts[0] == "row":
            out[parts[1]] = tuple(float(v) for v in parts[2:])
    if not out:
        print((run.stderr.strip().splitlines() or ["vantrel_runtime_bench failed"])[-1], file=sys.stderr)
    return out


ROWS = [  # key, label, the reference it is compared with, the C++ runtime's row
    ("ddsperf", "ddsperf ping/pong, round trip (2 x printed)", "ddsperf", None),
    ("bare_listener", "bare DDS, our type, listener answers", "ddsperf", None),
    ("bare_waitset", "bare DDS, our type, waitset answers", "ddsperf", None),
    ("runtime", "C++ runtime, round trip to the handler", "ddsperf", None),
    ("runtime_wakeup", "  then the measuring thread wakes", None, None),
    ("runtime_seen", "C++ runtime, round trip as the program sees it", "ddsperf", None),
    ("python", "Python, round trip to the handler", "ddsperf", "runtime"),
    ("python_wakeup", "  then the main thread wakes", None, "runtime_wakeup"),
    ("python_seen", "Python, round trip as the program sees it", "ddsperf", "runtime_seen"),
    ("ddsperf_pubsub", "ddsperf pub/sub, 64-byte samples", "ddsperf_pubsub", None),
    ("runtime_rate", "C++ runtime reports", "ddsperf_pubsub", None),
    ("python_rate", "Python reports (ReportDeviceStatus)", "ddsperf_pubsub", "runtime_rate"),
]


def one_round(args, pair):
    figures = {}
    figures.update(ddsperf(args.domain + 1, args.ddsperf_seconds))
    figures.update(runtime_bench(args.domain + 2, args.cxx_round_trips, args.cxx_reports))
    figures.update(pair.measure(args.round_trips, args.reports))
    for key in ("runtime", "python"):
        if key in figures:
            median, p99, rate, lost = figures[key]
            figures[key], figures[key + "_rate"] = (median, p99, 0, 0), (0, 0, rate, lost)
    return figures


def ratio(figures, key, ref):
    """Median/median, p99/p99 or rate/rate against the reference row."""
    if key not in figures or ref not in figures:
        return None
    mine, theirs = figures[key], figures[ref]
    if theirs[2]:
        return (mine[2] / theirs[2],)
    return (mine[0] / theirs[0], mine[1] / theirs[1])


def print_table(rounds):
    """Each figure's median over the rounds and its spread (the lowest and the
    highest round); each ratio the median of the ratios within the rounds."""
    def med(values):
        values = [v for v in values if v is not None]
        return statistics.median(values) if values else None

    def ratio_text(key, ref):
        rs = [x for x in (ratio(r, key, ref) for r in rounds) if x]
        if not rs:
            return ""
        if len(rs[0]) == 2:
            return f"x{med(x[0] for x in rs):.2f} (p99 x{med(x[1] for x in rs):.2f})"
        return f"x{med(x[0] for x in rs):.3f}"

    print(f"{'figure':47s} {'median':>8s} {'spread':>13s} {'p99':>8s} {'per second':>10s} {'spread':>15s}"
          f"  {'to ddsperf':18s} to C++")
    for key, label, ref, cxx in ROWS:
        got = [r[key] for r in rounds if key in r]
        if not got:
            continue
        median, p99, rate, _ = (med(v[i] for v in got) for i in range(4))
        if median:
            lo, hi = min(v[0] for v in got), max(v[0] for v in got)
            cells = [f"{median:6.1f}us", f"{lo:5.1f}-{hi:5.1f}", f"{p99:6.1f}us", "", ""]
        else:
            lo, hi = min(v[2] for v in got), max(v[2] for v in got)
            cells = ["", "", "", f"{rate:10.0f}", f"{lo / 1e3:6.0f}-{hi / 1e3:4.0f}k"]
        line = (f"{label:47s} {cells[0]:>8s} {cells[1]:>13s} {cells[2]:>8s} {cells[3]:>10s} {cells[4]:>15s}"
                f"  {ratio_text(key, ref) if ref and ref != key else '':18s} {ratio_text(key, cxx) if cxx else ''}")
        if key.endswith("_rate"):
            line += f"  lost {int(max(v[3] for v in got))}"
        print(line.rstrip())


def machine():
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            model = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    load = os.getloadavg()[0]
    return f"{model}, {os.cpu_count()} CPUs, {os.uname().sysname} {os.uname().release}, load {load:.1f}"


def per_second(fn, seconds=0.5):
    n, start = 0, time.perf_counter()
    while True:
        for _ in range(200):
            fn()
        n += 200
        elapsed = time.perf_counter() - start
        if elapsed >= seconds:
            return n / elapsed


def record_figures():
    small = lambda: vp.M_Common_TimeType(1700000000, 5)
    large = lambda: vp.M_Device_DeviceSettingsType(
        "device", "description", vp.M_Device_HardwareInfoListType([vp.M_Device_HardwareInfoType("a", "b", "c", "d")] * 4),
        vp.M_Device_SoftwareVersionListType(), True, [], True, [5], False, [], [])
    out = []
    for label, make, field in (("small (TimeType)", small, "Seconds"),
                               ("large (DeviceSettingsType)", large, "DeviceName")):
        rec = make()
        out.append((label, per_second(make), per_second(lambda: getattr(rec, field)), per_second(rec.__repr__)))
    return out


def import_time(runs=5):
    def best(code):
        times = []
        for _ in range(runs):
            start = time.perf_counter()
            subprocess.run([sys.executable, "-c", code], check=True)
            times.append(time.perf_counter() - start)
        return min(times)
    return best("import vantrelpython") - best("pass")


def print_records():
    print("records (per second: construction, field read, __repr__)")
    for label, built, read, text in record_figures():
        print(f"  {label:28s} {built:10.0f} {read:10.0f} {text:10.0f}")
    print(f"module import: {import_time() * 1e3:.0f} ms beyond a bare interpreter start")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--domain", type=int, default=90)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--round-trips", type=int, default=3000)
    parser.add_argument("--reports", type=int, default=50000)
    parser.add_argument("--cxx-round-trips", type=int, default=10000)
    parser.add_argument("--cxx-reports", type=int, default=200000)
    parser.add_argument("--ddsperf-seconds", type=int, default=3)
    parser.add_argument("--serve", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.serve:
        serve(args.domain, os.environ["BENCH_SERVICE_NAME"])
        return 0

    print(f"machine: {machine()}")
    started = time.perf_counter()
    pair = PythonPair(args.domain)
    try:
        rounds = [one_round(args, pair) for _ in range(args.rounds)]
    finally:
        pair.close()
    print(f"transport, two processes, 64-byte samples, median of {args.rounds} rounds "
          f"({time.perf_counter() - started:.0f} s)")
    print_table(rounds)
    print_records()
    return 0


if __name__ == "__main__":
    sys.exit(main())
