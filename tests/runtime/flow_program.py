"""A handler that blocks while its senders go on, for tests/runtime/test_flow_control.py.

    flow_program.py DOMAIN            the receiving process; starts the sender
    flow_program.py DOMAIN send       the sending process

The sender floods service name "full" and sends one call every 10 ms on
"other". The receiver's client of "full" blocks in its handler from the
third second on; meanwhile it counts what its client of "other" gets each
second, and makes and invalidates a client of "full" every half second.
Prints "ok <fewest calls of 'other' in a second while blocked> <longest
invalidate in seconds>".
"""
import subprocess
import sys
import threading
import time

import vantrelpython as vp

DOMAIN = int(sys.argv[1])
PROP = vp.M_Common_PropertyType("k", "", [], [1], 0)


def send():
    full = vp.M_Device_Service.createWriteOnly(DOMAIN, "full")
    other = vp.M_Device_Service.createWriteOnly(DOMAIN, "other")
    full_sender, other_sender = full.send(), other.send()
    end = time.monotonic() + 30

    def ticks():
        while time.monotonic() < end:
            time.sleep(0.01)
            try:
                other_sender.ReportValue("t", PROP, False)
            except RuntimeError:
                pass
    threading.Thread(target=ticks, daemon=True).start()
    print("ready", flush=True)
    while time.monotonic() < end:
        try:
            full_sender.ReportValue("v", PROP, False)
        except RuntimeError:
            pass


def receive():
    release = threading.Event()
    block_from = [float("inf")]
    got = []

    class Blocking(vp.M_Device_IClient):
        def ReportValue(self, KeyId, Value, IsRemoved):
            if time.monotonic() >= block_from[0]:
                release.wait(30)

    class Counting(vp.M_Device_IClient):
        def ReportValue(self, KeyId, Value, IsRemoved):
            got.append(time.monotonic())

    blocking, counting, quiet = Blocking(), Counting(), vp.M_Device_IClient()
    full = vp.M_Device_Client.create(DOMAIN, "full", blocking)
    other = vp.M_Device_Client.create(DOMAIN, "other", counting)
    sender = subprocess.Popen([sys.executable, __file__, str(DOMAIN), "send"], stdout=subprocess.PIPE, text=True)
    try:
        assert sender.stdout.readline().strip() == "ready"
        other.waitUntilConnected()
        start = time.monotonic()
        block_from[0] = start + 2
        longest = 0.0
        while time.monotonic() < start + 6:
            extra = vp.M_Device_Client.create(DOMAIN, "full", quiet)
            time.sleep(0.5)
            t0 = time.monotonic()
            extra.invalidate()
            longest = max(longest, time.monotonic() - t0)
        fewest = min(sum(1 for t in got if s <= t < s + 1) for s in (start + 3, start + 4, start + 5))
        print("ok", fewest, f"{longest:.3f}", flush=True)
    finally:
        release.set()
        sender.kill()
        sender.wait()
        full.invalidate()
        other.invalidate()


if __name__ == "__main__":
    send() if sys.argv[2:] == ["send"] else receive()
