#!/usr/bin/env python3
"""M_Device between two Python processes, side by side with ddsperf.

Measures, in one run on this machine:
- the round trip of CmdIsDeviceAlive from a Python client answered by a
  ReportDeviceStatus from a Python service in another process (median, p99);
- the sustained rate of ReportDeviceStatus from that service to the client
  (reports received per second; every report is counted, none may be lost);
- ddsperf's ping/pong round trip and pub/sub rate on the same machine,
and prints each of ours as a ratio to ddsperf's figure; then
- records built, field reads and __repr__ per second for a small and a large
  record, and the module's import time (against a bare interpreter start).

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
        self.arrived = threading.Event()

    def ReportDeviceStatus(self, Status, IsRemoved):
        self.count += 1
        if self.count >= self.target:
            self.arrived.set()


def serve(domain, name):
    service = BenchService()
    service.endpoint = vp.M_Device_Service.create(domain, name, service)
    print("ready", flush=True)
    service.done.wait(600)
    service.endpoint.invalidate()


def run_client(domain, name, round_trips, reports):
    client = BenchClient()
    session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
    endpoint = vp.M_Device_Client.create(session, name, client)
    endpoint.waitUntilConnected()
    device = endpoint.send()

    def expect(n, send, timeout=60.0):
        client.count, client.target = 0, n
        client.arrived.clear()
        send()
        if not client.arrived.wait(timeout):
            raise SystemExit(f"only {client.count} of {n} reports arrived")

    for _ in range(200):  # warm-up
        expect(1, device.CmdIsDeviceAlive)
    samples = []
    for _ in range(round_trips):
        start = time.perf_counter()
        expect(1, device.CmdIsDeviceAlive)
        samples.append(time.perf_counter() - start)
    samples.sort()

    flood = vp.M_Common_PropertyType(FLOOD, "", [], [reports], 0)
    start = time.perf_counter()
    expect(reports, lambda: device.CmdSetValue(FLOOD, flood))
    elapsed = time.perf_counter() - start
    time.sleep(0.2)
    lost_or_extra = client.count - reports
    device.CmdShutdownDevice()
    endpoint.invalidate()
    return {
        "median_us": statistics.median(samples) * 1e6,
        "p99_us": samples[int(len(samples) * 0.99) - 1] * 1e6,
        "rate": reports / elapsed,
        "extra": lost_or_extra,
    }


def ddsperf(domain, seconds):
    exe = shutil.which("ddsperf")
    if not exe:
        return None
    env = dict(os.environ)

    def pair(server_args, client_args):
        server = subprocess.Popen([exe, "-i", str(domain), "-D", str(seconds + 2)] + server_args,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
        time.sleep(0.5)
        client = subprocess.run([exe, "-i", str(domain), "-D", str(seconds)] + client_args,
                                capture_output=True, text=True, env=env)
        server_out, _ = server.communicate(timeout=seconds + 10)
        return client.stdout + client.stderr, server_out

    ping_out, _ = pair(["pong"], ["ping", "size", "64"])
    lat = [(float(a), float(b)) for a, b in
           re.findall(r"size 64 mean \S+ min \S+ 50% ([\d.]+)us 90% \S+ 99% ([\d.]+)us", ping_out)]
    _, sub_out = pair(["sub"], ["pub", "size", "64"])
    rates = [float(r) for r in re.findall(r"rate ([\d.]+) kS/s", sub_out)]
    if not lat or not rates:
        return None
    lat = lat[1:] or lat  # the first second includes discovery
    return {
        "median_us": statistics.median(a for a, _ in lat),
        "p99_us": statistics.median(b for _, b in lat),
        "rate": max(rates) * 1e3,
    }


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
    parser.add_argument("--round-trips", type=int, default=5000)
    parser.add_argument("--reports", type=int, default=100000)
    parser.add_argument("--ddsperf-seconds", type=int, default=4)
    parser.add_argument("--serve", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    name = f"bench{os.getpid()}"
    if args.serve:
        serve(args.domain, os.environ["BENCH_SERVICE_NAME"])
        return 0

    env = dict(os.environ, BENCH_SERVICE_NAME=name)
    service = subprocess.Popen([sys.executable, __file__, "--serve", "--domain", str(args.domain)],
                               stdout=subprocess.PIPE, text=True, env=env)
    try:
        assert service.stdout.readline().strip() == "ready"
        ours = run_client(args.domain, name, args.round_trips, args.reports)
    finally:
        service.wait(timeout=60)
    raw = ddsperf(args.domain + 1, args.ddsperf_seconds)

    print(f"M_Device, Python client <-> Python service, two processes, {args.round_trips} round trips, "
          f"{args.reports} reports")
    print(f"  round trip  median {ours['median_us']:8.1f} us   p99 {ours['p99_us']:8.1f} us")
    print(f"  reports     {ours['rate']:10.0f} /s   (count off by {ours['extra']})")
    if raw is None:
        print("ddsperf: not available")
        print_records()
        return 0
    print("ddsperf (64-byte samples, reliable, two processes)")
    print(f"  round trip  median {raw['median_us']:8.1f} us   p99 {raw['p99_us']:8.1f} us")
    print(f"  pub/sub     {raw['rate']:10.0f} /s")
    print("ratios (ours / ddsperf)")
    print(f"  round trip median x{ours['median_us'] / raw['median_us']:.1f}, p99 x{ours['p99_us'] / raw['p99_us']:.1f}")
    print(f"  throughput        x{ours['rate'] / raw['rate']:.3f}")
    print_records()
    return 0


if __name__ == "__main__":
    sys.exit(main())
