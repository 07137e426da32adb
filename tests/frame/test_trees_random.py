"""Random runs of set and map operations with iterators held across them
(trees_random.py), each batch in a process of its own: every run must end
as its model says, with the interpreter alive."""
import os
import subprocess
import sys

import pytest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "trees_random.py")


@pytest.mark.parametrize("first", [1, 41])
def test_random_runs_end_alive_and_as_modelled(first):
    seeds = [str(s) for s in range(first, first + 40)]
    out = subprocess.run([sys.executable, SCRIPT, *seeds, "--steps", "500"],
                         capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stdout + out.stderr
    assert out.stdout.count(" steps\n") == len(seeds), out.stdout
