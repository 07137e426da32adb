"""A process whose endpoints have had a run of quick calls both ways, and then
none, stays idle: no thread goes on looking for calls that do not come."""
import subprocess
import sys
import textwrap

IDLE = textwrap.dedent("""
    import sys, threading, time
    import vantrelpython as vp
    domain, quiet = int(sys.argv[1]), float(sys.argv[2])

    class Svc(vp.M_Device_IService):
        def CmdIsDeviceAlive(self):
            self.ep.send().ReportDeviceStatus(vp.M_Device_DeviceStatusType(), False)
    class Cli(vp.M_Device_IClient):
        def __init__(self):
            super().__init__()
            self.got = threading.Event()
        def ReportDeviceStatus(self, status, removed):
            self.got.set()

    svc, cli = Svc(), Cli()
    svc.ep = vp.M_Device_Service.create(domain, "idle", svc)
    client = vp.M_Device_Client.create(domain, "idle", cli)
    client.waitUntilConnected()
    # Round trips one after another: each call follows the last closely.
    for _ in range(3000):
        cli.got.clear()
        client.send().CmdIsDeviceAlive()
        assert cli.got.wait(10)
    time.sleep(1)
    start = time.process_time()
    time.sleep(quiet)
    print(time.process_time() - start, flush=True)
    client.invalidate()
    svc.ep.invalidate()
""")


def test_a_process_without_calls_uses_no_processor(domain):
    quiet = 10.0
    proc = subprocess.run([sys.executable, "-c", IDLE, str(domain), str(quiet)],
                          capture_output=True, text=True, timeout=100)
    assert proc.returncode == 0, proc.stderr[-3000:]
    # The DDS threads' own timers cost milliseconds; one thread still looking
    # for calls would cost the whole time.
    assert float(proc.stdout) < 0.05 * quiet, proc.stdout
