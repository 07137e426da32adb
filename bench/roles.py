"""The talk between a bench script and the role processes it starts: each
role prints one JSON object a line (say), and the script reads them (line)."""
import json
import sys


def say(**fields):
    print(json.dumps(fields), flush=True)


def line(proc):
    """The next object proc printed; the bench ends if proc ended instead."""
    text = proc.stdout.readline()
    if not text:
        sys.exit(f"a process ended early ({proc.args[3]})")
    return json.loads(text)
