"""The README's service and client snippets, run as written (on the test's
domain): the service started in the background with no terminal, the client
gets its report, and the service stops on kill."""
import os
import re
import signal
import subprocess
import sys
import time

import peers

README = os.path.join(os.path.dirname(peers.HERE), "README.md")


def snippets(domain):
    with open(README, encoding="utf-8") as f:
        blocks = re.findall(r"```python\n(.*?)```", f.read(), re.S)
    assert len(blocks) == 2, "the README shows a service and a client"
    return [re.sub(r"\b71\b", str(domain), b) for b in blocks]


def start(code):
    return subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=peers.environment(),
                            start_new_session=True)


def test_readme_pair_runs_in_the_background(domain):
    service_code, client_code = snippets(domain)
    service = start(service_code)
    try:
        assert service.stdout.readline() == "serving 'device1'; Ctrl-C or kill stops it\n"
        client = start(client_code)
        out, err = client.communicate(timeout=60)
        assert (client.returncode, out, err) == (0, "enabled: True\n", "")
        assert service.poll() is None, "the service keeps serving"
    finally:
        # As timeout sends it: to the program, and again to its group while it ends.
        service.send_signal(signal.SIGTERM)
        time.sleep(0.02)
        for _ in range(2):
            if service.poll() is None:
                os.killpg(service.pid, signal.SIGTERM)
            time.sleep(0.05)
        out, err = service.communicate(timeout=30)
    assert (service.returncode, out, err) == (0, "", "")


def test_kill_ends_a_client_that_waits_for_a_connection(domain):
    # No service: waitUntilConnected() waits for ever; the default SIGTERM ends it all the same.
    client = start("import vantrelpython as vp\n"
                   f"client = vp.M_Device_Client.create({domain}, 'nobody', vp.M_Device_IClient())\n"
                   "print('waiting', flush=True)\n"
                   "client.waitUntilConnected()\n")
    try:
        assert client.stdout.readline() == "waiting\n"
        time.sleep(0.5)
        client.send_signal(signal.SIGTERM)
        client.wait(timeout=10)
    finally:
        if client.poll() is None:
            client.kill()
            client.wait()
    assert client.returncode == -signal.SIGTERM


def test_timeout_ends_the_readme_service_cleanly(domain):
    # timeout sends SIGTERM to the program and once more to its process group.
    service_code = snippets(domain)[0]
    proc = subprocess.run(["timeout", "--preserve-status", "5", sys.executable, "-c", service_code],
                          capture_output=True, text=True, timeout=60, start_new_session=True,
                          env=peers.environment())
    assert (proc.returncode, proc.stdout, proc.stderr) == (0, "serving 'device1'; Ctrl-C or kill stops it\n", "")
