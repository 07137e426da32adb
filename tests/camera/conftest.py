import pytest


@pytest.fixture
def fatal_lines(capfd):
    """The fatal log lines "no such enum" written to stderr since the last call."""
    def read():
        return [line for line in capfd.readouterr().err.splitlines() if "no such enum" in line]
    return read
