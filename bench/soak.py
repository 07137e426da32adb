#!/usr/bin/env python3
"""Memory of a long run: calls all the time and a client that comes and goes.

Two processes on one domain. The service answers every CmdIsDeviceAlive with
a ReportDeviceStatus. The client process keeps one client that sends bursts
of CmdIsDeviceAlive all the time, and once a second makes a second client
endpoint, makes a call with it, waits for its answer and ends it. Every
--every seconds both processes print their heap in use (malloc's) and their
resident memory; the table shows them from the end of the warm-up on, and
the last line how much each grew over the run.

Run it after a build: `source scripts/env.sh; $PYTHON bench/soak.py`
(ten minutes by default; `--seconds 60` for a short run).
"""
import argparse
import os
import subprocess
import sys
import textwrap

MEASURE = textwrap.dedent("""
    import ctypes, gc
    class _Mallinfo(ctypes.Structure):
        _fields_ = [(n, ctypes.c_size_t) for n in
                    "arena ordblks smblks hblks hblkhd usmblks fsmblks uordblks fordblks keepcost".split()]
    _libc = ctypes.CDLL(None)
    _libc.mallinfo2.restype = _Mallinfo
    def memory():
        gc.collect()
        m = _libc.mallinfo2()
        with open("/proc/self/status") as f:
            rss = next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))
        return (m.uordblks + m.hblkhd) // 1024, rss
""")

SERVICE = MEASURE + textwrap.dedent("""
    import sys, threading, time
    import vantrelpython as vp
    domain, every = int(sys.argv[1]), float(sys.argv[2])
    class Svc(vp.M_Device_IService):
        calls = 0
        def CmdIsDeviceAlive(self):
            Svc.calls += 1
            try:
                self.ep.send().ReportDeviceStatus(vp.M_Device_DeviceStatusType(), False)
            except RuntimeError:
                pass
    h = Svc()
    h.ep = vp.M_Device_Service.create(domain, "soak", h)
    print("ready", flush=True)
    stop = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.readline(), stop.set()), daemon=True).start()
    while not stop.wait(every):
        heap, rss = memory()
        print("service", heap, rss, Svc.calls, flush=True)
    h.ep.invalidate()
""")

CLIENT = MEASURE + textwrap.dedent("""
    import sys, threading, time
    import vantrelpython as vp
    domain, seconds, every = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
    class Cli(vp.M_Device_IClient):
        def __init__(self):
            super().__init__()
            self.got = threading.Event()
            self.n = 0
        def ReportDeviceStatus(self, status, removed):
            self.n += 1
            self.got.set()
    steady_h = Cli()
    steady = vp.M_Device_Client.create(domain, "soak", steady_h)
    steady.waitUntilConnected()
    stop = threading.Event()
    def churn():
        made = answered = 0
        next_at = time.monotonic()
        while not stop.is_set():
            next_at += 1.0
            h = Cli()
            c = vp.M_Device_Client.create(domain, "soak", h)
            c.waitUntilConnected()
            c.send().CmdIsDeviceAlive()
            answered += h.got.wait(5)
            c.invalidate()
            made += 1
            churned[:] = [made, answered]
            stop.wait(max(0.0, next_at - time.monotonic()))
    churned = [0, 0]
    t = threading.Thread(target=churn)
    t.start()
    end = time.monotonic() + seconds
    next_report = time.monotonic() + every
    sent = 0
    while time.monotonic() < end:
        for _ in range(50):
            try:
                steady.send().CmdIsDeviceAlive()
                sent += 1
            except RuntimeError:
                pass
        time.sleep(0.01)
        if time.monotonic() >= next_report:
            next_report += every
            heap, rss = memory()
            print("client", heap, rss, sent, steady_h.n, *churned, flush=True)
    stop.set()
    t.join()
    steady.invalidate()
""")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--seconds", type=float, default=600)
    ap.add_argument("--every", type=float, default=30)
    ap.add_argument("--warmup", type=float, default=60, help="seconds before the first figure counts")
    ap.add_argument("--domain", type=int, default=0)
    args = ap.parse_args()
    domain = args.domain or 150 + os.getpid() % 50
    service = subprocess.Popen([sys.executable, "-c", SERVICE, str(domain), str(args.every)],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    assert service.stdout.readline() == "ready\n"
    client = subprocess.Popen([sys.executable, "-c", CLIENT, str(domain), str(args.seconds), str(args.every)],
                              stdout=subprocess.PIPE, text=True)
    print(f"{'s':>5} {'service heap kB':>16} {'rss kB':>8} {'calls':>9} | {'client heap kB':>15} {'rss kB':>8} "
          f"{'sent':>9} {'answers':>9} {'clients':>8}")
    rows = {"service": [], "client": []}
    t = 0.0
    for line in client.stdout:
        fields = line.split()
        rows["client"].append(fields[1:])
        service_fields = service.stdout.readline().split()
        rows["service"].append(service_fields[1:])
        t += args.every
        s, c = rows["service"][-1], rows["client"][-1]
        print(f"{t:5.0f} {s[0]:>16} {s[1]:>8} {s[2]:>9} | {c[0]:>15} {c[1]:>8} {c[2]:>9} {c[3]:>9} {c[4]:>8}",
              flush=True)
    client.wait()
    service.stdin.write("\n")
    service.stdin.flush()
    service.wait()
    first = int(args.warmup // args.every) - 1
    if 0 <= first < len(rows["client"]) - 1:
        for side in ("service", "client"):
            a, b = rows[side][first], rows[side][-1]
            print(f"{side}: heap {int(b[0]) - int(a[0]):+d} kB, rss {int(b[1]) - int(a[1]):+d} kB "
                  f"from {(first + 1) * args.every:.0f} s to the end")
    return client.returncode or service.returncode


if __name__ == "__main__":
    sys.exit(main())
