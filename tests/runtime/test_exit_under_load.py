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
