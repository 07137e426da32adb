"""The README's service and client snippets, run as written (on the test's
domain): the service started in the background with no terminal, the client
gets its report, and the service stops on kill."""
import os
import re
import signal
import subprocess
import sys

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
        service.send_signal(signal.SIGTERM)
        out, err = service.communicate(timeout=30)
    assert (service.returncode, out, err) == (0, "", "")
