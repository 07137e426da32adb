"""A handler object that the program drops while its endpoint lives gets no
further calls: each is logged as the handler's failure, and the process goes on."""
import os
import select
import subprocess
import sys
import textwrap
import time

DROPPED = textwrap.dedent("""
    import gc, sys, threading
    import vantrelpython as vp
    domain = int(sys.argv[1])
    class Seen(vp.M_Device_IService):
        def __init__(self):
            super().__init__()
            self.seen = threading.Event()
        def CmdIsDeviceAlive(self):
            self.seen.set()
    # Handlers made inline: nothing keeps them once the factory returns.
    svc = vp.M_Device_Service.create(domain, "dropped", Seen())
    cli = vp.M_Device_Client.create(domain, "dropped", vp.M_Device_IClient())
    gc.collect()
    cli.waitUntilConnected()
    for _ in range(2):
        cli.send().CmdIsDeviceAlive()
        svc.send().ReportValue("k", vp.M_Common_PropertyType(), False)
    # A handler that is still held is called as usual.
    kept = Seen()
    other = vp.M_Device_Service.create(domain, "kept", kept)
    probe = vp.M_Device_Client.create(domain, "kept", vp.M_Device_IClient())
    probe.waitUntilConnected()
    probe.send().CmdIsDeviceAlive()
    assert kept.seen.wait(10)
    print("sent", flush=True)
    sys.stdin.read()
    for ep in (svc, cli, other, probe):
        ep.invalidate()
    print("done", flush=True)
""")


def run_until_logged(script, domain, texts, count):
    """Runs script until it has sent, waits until each of texts is on its
    stderr count times, lets it end; returns its stderr."""
    proc = subprocess.Popen([sys.executable, "-c", script, str(domain)], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert proc.stdout.readline() == "sent\n"
        err, deadline = "", time.monotonic() + 20
        while any(err.count(t) < count for t in texts) and time.monotonic() < deadline:
            if select.select([proc.stderr], [], [], 0.5)[0]:
                err += os.read(proc.stderr.fileno(), 65536).decode()
        proc.stdin.close()
        assert proc.wait(timeout=20) == 0
        assert proc.stdout.read() == "done\n"
    finally:
        if proc.poll() is None:
            proc.kill()
    return err + proc.stderr.read()


# The warning of a call to a handler that is gone, after the endpoint's name.
GONE = ("dropped a call of {}: the handler object is gone; keep a reference to the handler object while "
        "its endpoint lives")


def test_dropped_handlers_get_no_calls(domain):
    # Both calls to each dropped handler are refused; the probe's handler gets none.
    texts = ["WARNING quarnix: vantrel: M_Device::IService (service 'dropped'): " + GONE.format("CmdIsDeviceAlive"),
             "WARNING quarnix: vantrel: M_Device::IClient (service 'dropped'): " + GONE.format("ReportValue")]
    err = run_until_logged(DROPPED, domain, texts, 2)
    assert [err.count(t) for t in texts] == [2, 2], err
    assert err.count("quarnix: ") == 4, err


# Handlers dropped, one after the other, while calls keep arriving at their
# endpoints; a disowned one is kept alive by its bridge and still called.
FLOODED = textwrap.dedent("""
    import sys, threading, time
    import vantrelpython as vp
    domain = int(sys.argv[1])
    class Svc(vp.M_Device_IService):
        def __init__(self):
            super().__init__()
            self.n = 0
        def CmdIsDeviceAlive(self):
            self.n += 1
    writer = vp.M_Device_Client.createWriteOnly(domain, "flood")
    stop = threading.Event()
    def flood():
        p = writer.send()
        while not stop.is_set():
            try:
                p.CmdIsDeviceAlive()
            except RuntimeError:
                pass
            time.sleep(0)
    threading.Thread(target=flood).start()
    endpoints = []
    for i in range(30):
        h = Svc()
        endpoints.append(vp.M_Device_Service.create(domain, "flood", h))
        deadline = time.monotonic() + 10
        while h.n == 0 and time.monotonic() < deadline:
            time.sleep(0.001)
        assert h.n > 0
        del h
        time.sleep(0.005)
        del endpoints[:-3]
    calls = [0]
    class Kept(vp.M_Device_IService):
        def CmdIsDeviceAlive(self):
            calls[0] += 1
    kept = Kept()
    kept.__disown__()
    endpoints.append(vp.M_Device_Service.create(domain, "flood", kept))
    del kept
    deadline = time.monotonic() + 10
    while calls[0] < 10 and time.monotonic() < deadline:
        time.sleep(0.01)
    assert calls[0] >= 10
    stop.set()
    print("done", flush=True)
""")


def test_handlers_dropped_while_calls_arrive(domain):
    proc = subprocess.run([sys.executable, "-c", FLOODED, str(domain)], capture_output=True, text=True,
                          timeout=120)
    assert (proc.returncode, proc.stdout) == (0, "done\n"), proc.stderr[-3000:]
    lines = [l for l in proc.stderr.splitlines() if "quarnix: " in l]
    assert lines and all(l.startswith("WARNING ") and l.endswith(GONE.format("CmdIsDeviceAlive"))
                         for l in lines), lines[:5]


# Handlers released by delete_ while their endpoints live, through a proxy
# that owns its object and through ones that do not: the calls that come
# after are refused as for a dropped handler, and the process goes on.
RELEASED = textwrap.dedent("""
    import sys
    import vantrelpython as vp, _vantrelpython as raw
    domain = int(sys.argv[1])
    calls = []
    class Seen(vp.M_Device_IService):
        def CmdIsDeviceAlive(self):
            calls.append(1)
    kept = []
    for way in ("owning", "thisown", "this.disown", "disown_"):
        h = Seen()
        svc = vp.M_Device_Service.create(domain, way, h)
        if way == "thisown":
            h.thisown = False
        elif way == "this.disown":
            h.this.disown()
        elif way == "disown_":
            raw.disown_M_Device_IService(h)
        raw.delete_M_Device_IService(h)
        cli = vp.M_Device_Client.create(domain, way, vp.M_Device_IClient())
        cli.waitUntilConnected()
        cli.send().CmdIsDeviceAlive()
        kept += [h, svc, cli]
    print("sent", flush=True)
    sys.stdin.read()
    assert not calls and all(ep.isValid() for ep in kept[1::3])
    print("done", flush=True)
""")


def test_handlers_released_by_delete_get_no_calls(domain):
    texts = [f"WARNING quarnix: vantrel: M_Device::IService (service '{way}'): " + GONE.format("CmdIsDeviceAlive")
             for way in ("owning", "thisown", "this.disown", "disown_")]
    err = run_until_logged(RELEASED, domain, texts, 1)
    assert all(err.count(t) == 1 for t in texts) and err.count("quarnix: ") == 4, err
