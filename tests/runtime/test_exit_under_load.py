"""Interpreter exit while many endpoints are busy: the program's own exit code,
within a bound, whatever the handlers are doing at that moment."""
import subprocess
import sys
import textwrap
import time

import pytest

# Services answer every command with a report; clients read a field of each
# report (which releases the interpreter lock inside the handler). The program
# ends while reports still flow, with its own exit code.
BUSY_EXIT = textwrap.dedent("""
    import sys, threading
    import vantrelpython as vp
    domain, n, mode = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    flowing = threading.Event()
    class Svc(vp.M_Device_IService):
        def CmdIsDeviceAlive(self):
            try:
                self.ep.send().ReportDeviceStatus(vp.M_Device_DeviceStatusType(), False)
            except RuntimeError:
                pass
    class Cli(vp.M_Device_IClient):
        def ReportDeviceStatus(self, status, removed):
            status.IsEnabled
            flowing.set()
            if mode == "stuck":
                threading.Event().wait()
    handlers = [Svc() for _ in range(n)] + [Cli() for _ in range(n)]
    services = []
    for h in handlers[:n]:
        h.ep = vp.M_Device_Service.create(domain, "exit", h)
        services.append(h.ep)
    clients = [vp.M_Device_Client.create(domain, "exit", h) for h in handlers[n:]]
    for c in clients:
        c.waitUntilConnected()
    for c in clients:
        for _ in range(50):
            c.send().CmdIsDeviceAlive()
    flowing.wait(20)
    print("exiting", flush=True)
    sys.exit(7)
""")


@pytest.mark.parametrize("n, mode", [(10, "busy"), (10, "busy"), (20, "busy"), (5, "stuck")])
def test_exit_under_load_keeps_the_exit_code(domain, n, mode):
    proc = subprocess.Popen([sys.executable, "-c", BUSY_EXIT, str(domain), str(n), mode],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert proc.stdout.readline() == "exiting\n"
        t0 = time.monotonic()
        _, err = proc.communicate(timeout=30)
        took = time.monotonic() - t0
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    assert proc.returncode == 7, err[-2000:]
    assert "terminate" not in err
    assert took < 5, took


# A finaliser that runs while the interpreter ends uses the module: the first
# type lookup of the process may come then, when no module can be imported.
FINALISER = textwrap.dedent("""
    import os, sys
    import vantrelpython as vp
    domain, use = int(sys.argv[1]), sys.argv[2]
    class AtExit:
        def __init__(self):
            self.session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
            self.handlers = vp.M_Device_IService(), vp.M_Device_IClient()
            self.service = vp.M_Device_Service.create(self.session, "atexit", self.handlers[0])
            self.client = vp.M_Device_Client.create(self.session, "atexit", self.handlers[1])
            self.client.waitUntilConnected()
        def __del__(self):
            # The finds work; the exit has withdrawn this process's endpoints from them.
            if use == "findServices":
                done = len(self.session.findServices("M_Device")) == 0
            elif use == "findClients":
                done = len(self.session.findClients("atexit", "M_Device")) == 0
            elif use == "send":
                self.client.send().CmdIsDeviceAlive()
                done = True
            elif use == "invalidate":
                self.client.invalidate()
                self.service.invalidate()
                done = not self.service.isValid()
            elif use == "actorInfo":
                done = self.service.actorInfo().config.serviceName == "atexit"
            os.write(1, b"ran %d\\n" % done)
    kept = AtExit()
    sys.exit(5)
""")


@pytest.mark.parametrize("use", ["findServices", "findClients", "send", "invalidate", "actorInfo"])
def test_a_finaliser_at_exit_may_use_the_module(domain, use):
    proc = subprocess.run([sys.executable, "-c", FINALISER, str(domain), use], capture_output=True, text=True,
                          timeout=60)
    assert (proc.returncode, proc.stdout) == (5, "ran 1\n"), proc.stderr[-2000:]
