"""The programs of docs/first-service.md, run as written (on the test's
domain): the client gets the service's settings and a measured temperature and
ends by itself; the service answers the client and ends cleanly on the signal."""
import os
import re
import signal
import subprocess
import sys

import pytest

import peers

PAGE = os.path.join(os.path.dirname(peers.HERE), "docs", "first-service.md")


def programs():
    with open(PAGE, encoding="utf-8") as f:
        blocks = re.findall(r"```python\n(.*?)```", f.read(), re.S)
    assert [b.split(":")[0] for b in blocks] == ["# met_service.py", "# met_client.py"]
    return blocks


def start(code, domain):
    return subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=dict(peers.environment(), VANTREL_DOMAIN=str(domain)),
                            start_new_session=True)


@pytest.mark.parametrize("stop", [signal.SIGTERM, signal.SIGINT], ids=["SIGTERM", "SIGINT"])
def test_first_service_and_client(domain, stop):
    service_code, client_code = programs()
    service = start(service_code, domain)
    try:
        assert service.stdout.readline() == "service: serving 'met1'\n"
        client = start(client_code, domain)
        out, err = client.communicate(timeout=60)
        assert (client.returncode, out, err) == (
            0, "client: temperature 288.15 K, measured from 233.15 to 323.15 K\n", "")
        assert service.poll() is None, "the service keeps serving"
    finally:
        service.send_signal(stop)
        out, err = service.communicate(timeout=30)
    assert (service.returncode, out, err) == (0, "service: CmdIsMetSensorAlive from 'first client'\n"
                                                 "service: stopped\n", "")
