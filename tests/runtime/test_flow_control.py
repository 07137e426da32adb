"""Flow control across processes: a handler that blocks holds up only the
senders of its own endpoint. Another endpoint of the process goes on
receiving, and endpoints are made and invalidated promptly meanwhile
(flow_program.py)."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# Small transport limits, so that the blocked endpoint's senders reach them at once.
LIMITS = {"VANTREL_READER_DEPTH": "64", "VANTREL_QUEUE_CALLS": "256", "VANTREL_SEND_TIMEOUT_MS": "200"}


def test_a_blocked_handler_holds_up_only_its_own_senders(domain):
    env = dict(os.environ, **LIMITS)
    run = subprocess.run([sys.executable, os.path.join(HERE, "flow_program.py"), str(domain)],
                         capture_output=True, text=True, env=env, timeout=90)
    assert run.returncode == 0, run.stderr[-3000:]
    word, fewest, longest = run.stdout.split()
    assert word == "ok"
    # The other endpoint gets its calls (about 100 a second) while the handler blocks ...
    assert int(fewest) >= 20, run.stdout
    # ... and an endpoint of the blocked name is invalidated without waiting for it.
    assert float(longest) < 2.0, run.stdout
