"""A soak: N services and M clients of one name with bursts both ways for a
fixed time, and endpoints made and deleted meanwhile. The process survives and
its resident memory after the soak stays within a bound of that after the
warm-up."""
import os
import subprocess
import sys
import textwrap

import peers

SOAK = textwrap.dedent("""
    import gc, sys, time
    import vantrelpython as vp
    domain, n, m, warmup, seconds = (int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]),
                                     float(sys.argv[4]), float(sys.argv[5]))

    def rss_kib():
        with open("/proc/self/status") as f:
            return next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))

    class Svc(vp.M_Device_IService):
        def CmdIsDeviceAlive(self):
            try:
                self.ep.send().ReportDeviceStatus(vp.M_Device_DeviceStatusType(), False)
            except RuntimeError:
                pass
    class Cli(vp.M_Device_IClient):
        def __init__(self):
            super().__init__()
            self.n = 0
        def ReportDeviceStatus(self, status, removed):
            status.IsEnabled
            self.n += 1

    def service():
        h = Svc()
        h.ep = vp.M_Device_Service.create(domain, "soak", h)
        return h
    def client():
        h = Cli()
        return h, vp.M_Device_Client.create(domain, "soak", h)
    def burst(ep, count):
        p = ep.send()
        for _ in range(count):
            try:
                p.CmdIsDeviceAlive()
            except RuntimeError:
                return

    services = [service() for _ in range(n)]
    clients = [client() for _ in range(m)]
    clients[0][1].waitUntilConnected()

    def run(until):
        i = 0
        while time.monotonic() < until:
            i += 1
            burst(clients[i % m][1], 100)
            # An extra pair made and deleted now and then.
            if i % 5 == 0:
                extra_s, (extra_h, extra_c) = service(), client()
                burst(extra_c, 20)
                extra_s.ep = None
                del extra_s, extra_h, extra_c
        gc.collect()
        time.sleep(1)

    # The warm-up brings the caches (DDS, allocator, interpreter) to their size.
    run(time.monotonic() + warmup)
    before = rss_kib()
    run(time.monotonic() + seconds)
    after = rss_kib()
    got = sum(h.n for h, _ in clients)
    for s in services:
        s.ep.invalidate()
    print(before, after, got, flush=True)
""")


def test_soak_keeps_memory_bounded(domain):
    proc = subprocess.run([sys.executable, "-c", SOAK, str(domain), "4", "4", "10", "10"],
                          capture_output=True, text=True, timeout=120,
                          env=dict(os.environ, VANTREL_READER_DEPTH="256", VANTREL_SEND_TIMEOUT_MS="300"))
    assert proc.returncode == 0, proc.stderr[-3000:]
    before, after, got = map(int, proc.stdout.split())
    assert got > 0
    # On a loaded machine the caches are still growing after the warm-up
    # (measured: up to 16 MiB); a leak per call or per endpoint grows by far
    # more over the tens of thousands of them. The sanitizer's quarantine of
    # freed memory grows resident memory by itself.
    assert peers.SANITIZED or after - before < 32 * 1024, (before, after)
