#!/usr/bin/env python3
"""M_Device between two Python processes on a plain and on a closed domain.

The same measurement as device_bench.py (round trip CmdIsDeviceAlive ->
ReportDeviceStatus, median and p99; reports received per second), in one run
and taken in turns, for:
- plain: the project's loopback configuration;
- message: the closed domain of scripts/secure-domain.sh, each RTPS message
  encrypted as a whole (the default);
- sample: the closed domain with each sample's data and metadata encrypted
  instead (--protection sample);
plus the time a new client takes to connect to the service (participant
creation, authentication handshake, discovery). Then, on each domain with the
grant widened to every topic, the C++ endpoint runtime alone (two-process
figures of vantrel_runtime_bench) and ddsperf's round trip and pub/sub rate
(64-byte samples). Each figure is printed beside the plain one as a ratio.

Run it after a build: `source scripts/env.sh; $PYTHON bench/secure_bench.py`.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
LOOPBACK = "file://" + os.path.join(ROOT, "config", "cyclonedds-loopback.xml")
DEVICE_BENCH = os.path.join(HERE, "device_bench.py")
VARIANTS = ("plain", "message", "sample")


def client_main(domain, name, round_trips, reports):
    """In the client process: the connect time, then device_bench's figures, as JSON."""
    sys.path.insert(0, HERE)
    import device_bench
    vp = device_bench.vp
    start = time.perf_counter()
    session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
    probe = vp.M_Device_Client.create(session, name, vp.M_Device_IClient())
    probe.waitUntilConnected()
    connect = time.perf_counter() - start
    probe.invalidate()
    figures = device_bench.run_client(domain, name, round_trips, reports)
    figures["connect_ms"] = connect * 1e3
    print(json.dumps(figures), flush=True)


def secure_domain(directory, variant, *names):
    out = subprocess.run(["bash", os.path.join(ROOT, "scripts", "secure-domain.sh"), "--protection", variant,
                          directory, *names], check=True, capture_output=True, text=True).stdout
    return dict(line.split(" CYCLONEDDS_URI=") for line in out.splitlines())


def widen_grant(directory):
    """Grants every topic (ddsperf's too) in directory's permissions and signs them again."""
    path = os.path.join(directory, "permissions.xml")
    with open(path) as f:
        text = re.sub(r"<topic>[^<]*</topic>", "<topic>*</topic>", f.read())
    with open(path, "w") as f:
        f.write(text)
    subprocess.run(["openssl", "smime", "-sign", "-in", path, "-text", "-signer", os.path.join(directory, "ca.pem"),
                    "-inkey", os.path.join(directory, "ca.key"), "-out", os.path.join(directory, "permissions.p7s")],
                   check=True, capture_output=True)


def make_domains(directory):
    """{variant: (service URI, client URI, ddsperf URI)}"""
    uris = {"plain": (LOOPBACK, LOOPBACK, LOOPBACK)}
    for variant in VARIANTS[1:]:
        pair = secure_domain(os.path.join(directory, variant), variant, "service", "client")
        raw = os.path.join(directory, variant + "-ddsperf")
        perf = secure_domain(raw, variant, "raw")
        widen_grant(raw)
        uris[variant] = (pair["service"], pair["client"], perf["raw"])
    return uris


def runtime_bench(domain, config):
    """Two-process round trip median (us) and reports/s of the C++ runtime bench, or None."""
    build = os.environ.get("VANTREL_BUILD", os.path.join(ROOT, "build"))
    exe = os.path.join(build, "platform", "runtime", "vantrel_runtime_bench")
    if not os.path.exists(exe):
        return None
    out = subprocess.run([exe, str(domain)], capture_output=True, text=True, timeout=600,
                         env=dict(os.environ, CYCLONEDDS_URI=config)).stdout
    rt = re.search(r"two processes round trip\s+median\s+([\d.]+) us\s+p99\s+([\d.]+) us", out)
    rate = re.search(r"two processes throughput\s+([\d.]+) reports/s", out)
    if not rt or not rate:
        return None
    return {"median_us": float(rt.group(1)), "p99_us": float(rt.group(2)), "rate": float(rate.group(1))}


def ddsperf(domain, config, seconds):
    sys.path.insert(0, HERE)
    import device_bench
    saved = os.environ["CYCLONEDDS_URI"]
    os.environ["CYCLONEDDS_URI"] = config
    try:
        return device_bench.ddsperf(domain, seconds)
    finally:
        os.environ["CYCLONEDDS_URI"] = saved


def measure(domain, service_uri, client_uri, round_trips, reports):
    name = f"sbench{os.getpid()}d{domain}"
    env = dict(os.environ, BENCH_SERVICE_NAME=name, CYCLONEDDS_URI=service_uri)
    service = subprocess.Popen([sys.executable, DEVICE_BENCH, "--serve", "--domain", str(domain)],
                               stdout=subprocess.PIPE, text=True, env=env)
    try:
        if service.stdout.readline().strip() != "ready":
            raise SystemExit("the bench service did not start")
        client = subprocess.run([sys.executable, __file__, "--client", "--domain", str(domain), "--name", name,
                                 "--round-trips", str(round_trips), "--reports", str(reports)],
                                capture_output=True, text=True, timeout=600,
                                env=dict(os.environ, CYCLONEDDS_URI=client_uri))
        if client.returncode:
            raise SystemExit(f"the bench client failed:\n{client.stderr}")
        return json.loads(client.stdout.splitlines()[-1])
    finally:
        try:
            service.wait(timeout=60)
        except subprocess.TimeoutExpired:
            service.kill()
            service.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--domain", type=int, default=95)
    parser.add_argument("--round-trips", type=int, default=3000)
    parser.add_argument("--reports", type=int, default=50000)
    parser.add_argument("--turns", type=int, default=3, help="measurements of each variant, taken in turns")
    parser.add_argument("--ddsperf-seconds", type=int, default=4, help="0: no ddsperf figures")
    parser.add_argument("--client", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--name", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.client:
        client_main(args.domain, args.name, args.round_trips, args.reports)
        return 0

    with tempfile.TemporaryDirectory(prefix="vantrel-secure-bench-") as directory:
        uris = make_domains(directory)
        runs = {v: [] for v in VARIANTS}
        raw = {}
        for turn in range(args.turns):
            for i, variant in enumerate(VARIANTS):
                runs[variant].append(measure(args.domain + i, *uris[variant][:2], args.round_trips, args.reports))
        for i, variant in enumerate(VARIANTS):
            raw[variant] = {"runtime": runtime_bench(args.domain + len(VARIANTS) + i, uris[variant][2])}
            if args.ddsperf_seconds > 0:
                raw[variant]["ddsperf"] = ddsperf(args.domain + 2 * len(VARIANTS) + i, uris[variant][2],
                                                  args.ddsperf_seconds)

    def med(variant, key):
        return statistics.median(r[key] for r in runs[variant])

    print(f"M_Device, Python client <-> Python service, two processes, {args.round_trips} round trips, "
          f"{args.reports} reports; median of {args.turns} turns")
    print(f"  {'domain':8s} {'rt median':>10s} {'rt p99':>10s} {'reports/s':>10s} {'connect':>9s}"
          f"   ratios to plain (rt median, p99, reports/s, connect)")
    for variant in VARIANTS:
        row = [med(variant, k) for k in ("median_us", "p99_us", "rate", "connect_ms")]
        base = [med("plain", k) for k in ("median_us", "p99_us", "rate", "connect_ms")]
        lost = max(abs(r["extra"]) for r in runs[variant])
        print(f"  {variant:8s} {row[0]:8.1f}us {row[1]:8.1f}us {row[2]:10.0f} {row[3]:7.1f}ms   "
              + "  ".join(f"x{a / b:.2f}" for a, b in zip(row, base))
              + (f"   (count off by up to {lost})" if lost else ""))
    for tool, title in (("runtime", "C++ endpoint runtime alone (vantrel_runtime_bench, two processes)"),
                        ("ddsperf", f"ddsperf (64-byte samples, reliable, two processes, "
                                    f"{args.ddsperf_seconds} s each)")):
        if any(raw[v].get(tool) is None for v in VARIANTS):
            print(f"{title}: not run or not available")
            continue
        print(title)
        print(f"  {'domain':8s} {'rt median':>10s} {'rt p99':>10s} {'samples/s':>10s}   ratios to plain")
        base = [raw["plain"][tool][k] for k in ("median_us", "p99_us", "rate")]
        for variant in VARIANTS:
            row = [raw[variant][tool][k] for k in ("median_us", "p99_us", "rate")]
            print(f"  {variant:8s} {row[0]:8.1f}us {row[1]:8.1f}us {row[2]:10.0f}   "
                  + "  ".join(f"x{a / b:.2f}" for a, b in zip(row, base)))
    return 0

if __name__ == "__main__":
    sys.exit(main())
