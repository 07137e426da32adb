"""The example pairs of examples/, each service and its client in two
processes started together, as the main job runs them: the client finds the
service, gets every report it waits for, and both end by themselves with 0."""
import os
import subprocess
import sys

import pytest

import peers

EXAMPLES = os.path.join(os.path.dirname(peers.HERE), "examples")

# pair -> (lines the service prints, lines the client prints)
PAIRS = {
    "device": (["service: CmdShutdownDevice from 'example client': shutting down"],
               ["client: connected to 'device1'", "client: 5 reports received"]),
    "range_finder": (["service: CmdIsSensorAlive from 'example client': alive, sending the sensor status",
                      "service: CmdSingleFireLaser from 'example client': shot 1, sending the range finder status",
                      "service: the client has gone, stopping"],
                     ["client: connected to 'lrf1'",
                      "client: the range finder is Firing_Single_Pulse_Mode, 1 shot(s) fired"]),
    # 45 degrees at 3 degrees a step: 15 position reports while it turns.
    "mount": (["service: NotifyAngle from 'example client': turning to 45.0, 10.0", "service: reached 45.0, 10.0",
               "service: the client has gone, stopping"],
              ["client: connected to 'mount1'", "client: the mount takes NotifyAngle",
               "client: the mount stands at azimuth 45.0, elevation 10.0 degrees, after 15 position reports "
               "while turning"]),
}


def run(program, *args):
    return subprocess.Popen([sys.executable, os.path.join(EXAMPLES, program), *args],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=peers.environment())


def outcome(proc, timeout=60):
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
    return proc.returncode, out.splitlines(), err


@pytest.mark.parametrize("pair", PAIRS)
def test_pair_talks_between_two_processes(domain, pair):
    service_lines, client_lines = PAIRS[pair]
    service = run(f"{pair}_service.py", "--domain", str(domain))
    client = run(f"{pair}_client.py", "--domain", str(domain))
    (client_code, client_out, client_err), (code, out, err) = outcome(client), outcome(service)
    assert client_code == 0, (client_out, client_err)
    assert code == 0, (out, err)
    assert set(client_lines) <= set(client_out), client_out
    assert set(service_lines) <= set(out), out
    assert not client_err and not err, (client_err, err)


def test_file_transfer_pair_copies_refuses_and_cancels(domain, tmp_path):
    root = tmp_path / "root"
    root.mkdir()
    data = os.urandom(1_000_000)    # a second at the service's default rate
    (root / "data.bin").write_bytes(data)
    (tmp_path / "outside.bin").write_bytes(b"outside the root")
    service = run("file_transfer_service.py", "--domain", str(domain), "--root", str(root))
    client = run("file_transfer_client.py", "--domain", str(domain))
    (client_code, client_out, client_err), (code, out, err) = outcome(client), outcome(service)
    assert (client_code, code, client_err, err) == (0, 0, "", ""), (client_out, out)
    refusals = [line for line in client_out if " to file:" in line]
    assert refusals == ["client: file:///../outside.bin to file:///copy.bin: Failed 'unsupported URL', removed",
                        "client: file://user:secret@host/data.bin to file:///copy.bin: Failed 'unsupported URL', "
                        "removed",
                        "client: file:///data.bin to file:///a/%2e%2e/x.bin: Failed 'unsupported URL', removed",
                        "client: file:///data.bin to file:///copy.bin: Failed 'the offset is past the end', removed"]
    copy = [line for line in client_out if line.startswith("client: copy: ")]
    assert copy[0] == "client: copy: In_Progress 'copying', 0 of 1000000 bytes", copy
    assert any(line.startswith("client: copy: Paused 'paused', ") for line in copy), copy
    assert copy[-1] == "client: copy: Success 'done', 1000000 of 1000000 bytes, removed", copy
    second = [line for line in client_out if line.startswith("client: second copy: ")]
    assert second[-1].startswith("client: second copy: Failed 'cancelled', ") and second[-1].endswith(", removed")
    assert client_out[-1] == "client: 4 requests refused, 1000000 bytes copied, the second copy cancelled"
    # The other client's cancel was refused; the service names no URL.
    assert out == [f"service: 'files1' is up on domain {domain}",
                   "service: CmdCancelFileTransfer: not from the client that started the transfer, ignored",
                   "service: the client has gone, stopping"]
    # The copy is whole and private; the cancelled one, and the refused ones, left nothing.
    assert (root / "copy.bin").read_bytes() == data
    assert (root / "copy.bin").stat().st_mode & 0o777 == 0o600
    assert sorted(p.name for p in tmp_path.rglob("*")) == ["copy.bin", "data.bin", "outside.bin", "root"]
    assert (tmp_path / "outside.bin").read_bytes() == b"outside the root"


@pytest.mark.parametrize("make, reason", [
    (lambda path, outside: os.mkfifo(path), "the source is no regular file"),     # opening it would wait
    (lambda path, outside: os.symlink(outside, path), "no such file, or not allowed"),
])
def test_file_transfer_service_copies_regular_files_of_its_root_only(domain, tmp_path, make, reason):
    root = tmp_path / "root"
    root.mkdir()
    (tmp_path / "outside.bin").write_bytes(b"outside the root")
    make(root / "data.bin", tmp_path / "outside.bin")
    service = run("file_transfer_service.py", "--domain", str(domain), "--root", str(root))
    client = run("file_transfer_client.py", "--domain", str(domain), "--seconds", "10")
    (client_code, client_out, client_err), (code, out, err) = outcome(client), outcome(service)
    assert (client_code, client_err, code, err) == (1, "client: the copy failed\n", 0, ""), (client_out, out)
    assert f"client: copy: Failed '{reason}', removed" in client_out
    assert sorted(p.name for p in root.iterdir()) == ["data.bin"]


@pytest.mark.parametrize("pair", [*PAIRS, "file_transfer"])
def test_client_gives_up_without_a_service(domain, pair):
    code, out, err = outcome(run(f"{pair}_client.py", "--domain", str(domain), "--name", "nobody", "--seconds", "1"))
    assert (code, out, err) == (1, [], f"client: no service 'nobody' on domain {domain}\n")


# What examples/monitor.py prints of the device pair's calls, each once; the two
# directions come from two monitors, so their lines interleave in any order.
MONITOR_LINES = [
    "monitor: command CmdIsDeviceAlive from 'example client' to 'device1'",
    "monitor: command CmdEnableDevice from 'example client' to 'device1': IsEnabled True",
    "monitor: command CmdSetValue from 'example client' to 'device1': Id 'gain'",
    "monitor: command RequestValue from 'example client' to 'device1': Id 'gain'",
    "monitor: command CmdShutdownDevice from 'example client' to 'device1'",
    "monitor: report ReportDeviceSettings from 'device1': DeviceName 'device1'",
    "monitor: report ReportDeviceStatus from 'device1': IsEnabled False",
    "monitor: report ReportDeviceStatus from 'device1': IsEnabled True",
    "monitor: report ReportValue from 'device1': KeyId 'gain'",
    "monitor: report ResponseValue from 'device1': Id 'gain'",
]


def watch_device_pair(domain, name):
    """The monitor's first line, then how the client, the service and the
    monitor ended: the monitor started first, the pair once it watches."""
    monitor = run("monitor.py", "--domain", str(domain), "--name", name, "--seconds", "20")
    # Nothing else is printed before the pair starts, so communicate() loses
    # nothing to this read's buffer.
    first = monitor.stdout.readline()
    service = run("device_service.py", "--domain", str(domain))
    client = run("device_client.py", "--domain", str(domain))
    return first, {"client": outcome(client), "service": outcome(service), "monitor": outcome(monitor)}


@pytest.mark.parametrize("name, watched", [("device1", "'device1'"), ("*", "every service name")])
def test_monitor_prints_both_directions_of_the_device_pair(domain, name, watched):
    # A call sent before the client's writer has found the monitor's reader
    # does not reach it, and rarely discovery takes longer than the client
    # lives: then one more run.
    for _ in range(2):
        first, ends = watch_device_pair(domain, name)
        assert first == f"monitor: watching {watched} on domain {domain}\n"
        assert all(code == 0 and not err for code, _, err in ends.values()), ends
        if sorted(ends["monitor"][1]) == sorted(MONITOR_LINES):
            break
    assert sorted(ends["monitor"][1]) == sorted(MONITOR_LINES), ends["monitor"][1]


# Each program stopped by timeout while it waits (SIGTERM to it, then once more
# to its process group): it ends its endpoints (they leave the finds at once,
# not after the lease), says so and exits with its own code, with nothing on
# stderr. The clients wait for a service that is not there.
STOPPED = [
    ("device_service.py", "M_Device", ["--seconds", "60"], "service", 0),
    ("range_finder_service.py", "M_LaserRangeFinder", ["--seconds", "60"], "service", 0),
    ("mount_service.py", "M_Mount", ["--seconds", "60"], "service", 0),
    ("file_transfer_service.py", "M_FileTransfer", ["--seconds", "60", "--root", "."], "service", 0),
    ("monitor.py", None, ["--seconds", "60"], "monitor", 0),
    ("device_client.py", "M_Device", ["--seconds", "60", "--name", "nobody"], "client", 1),
    ("range_finder_client.py", "M_LaserRangeFinder", ["--seconds", "60", "--name", "nobody"], "client", 1),
    ("mount_client.py", "M_Mount", ["--seconds", "60", "--name", "nobody"], "client", 1),
    ("file_transfer_client.py", "M_FileTransfer", ["--seconds", "60", "--name", "nobody"], "client", 1),
    ("discover.py", None, ["--wait", "60"], "discover", 1),
]


@pytest.mark.parametrize("program, module, args, who, code", STOPPED, ids=[s[0] for s in STOPPED])
def test_a_program_stopped_by_timeout_ends_cleanly(vp, domain, program, module, args, who, code):
    session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
    listed = lambda: module and session.findServices(module) + session.findClients(module)
    proc = subprocess.Popen(["timeout", "--preserve-status", "6", sys.executable, os.path.join(EXAMPLES, program),
                             *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            start_new_session=True, env=peers.environment({"VANTREL_DOMAIN": str(domain)}))
    try:
        seen = not module or peers.wait_for(listed, timeout=6)
        out, err = proc.communicate(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    assert (proc.returncode, err) == (code, ""), out
    assert out.splitlines()[-1] == f"{who}: stopped by SIGTERM"
    assert seen and peers.wait_for(lambda: not listed(), timeout=1.0)
