"""A call in flight on one thread while another thread ends what it uses: a
handler's record argument read or copied by a thread of the program while the
handler returns, and an endpoint, interface or session deleted while two
threads call it. A few hundred rounds in a child process per case, so that a
crash or an abort fails the test with its exit code and its log; every value
read before the end must be the one sent."""
import json
import subprocess
import sys
import textwrap

import pytest

import peers


def run_child(script, *args, timeout=90):
    """The summary that script prints as its last line, once it exits with 0."""
    try:
        proc = subprocess.run([sys.executable, "-c", script, *map(str, args)], capture_output=True, text=True,
                              timeout=timeout)
    except subprocess.TimeoutExpired as e:
        err = e.stderr.decode(errors="replace") if isinstance(e.stderr, bytes) else e.stderr or ""
        pytest.fail(f"still running after {timeout} s\n{err[-3000:]}")
    # Under the sanitizer its report goes to the log directory, not to stderr.
    where = " (the sanitizer's report is in its log directory)" if peers.SANITIZED else ""
    assert proc.returncode == 0, f"exit code {proc.returncode}{where}\n{proc.stderr[-3000:]}"
    return json.loads(proc.stdout.splitlines()[-1])


# The service's handler hands its record argument to a reader thread and
# returns once the reader has read it once; the reader goes on until the
# argument is refused. Texts of every round differ, from a few bytes held in
# the record itself to a megabyte, so that a read of freed storage shows.
HANDED_OVER = textwrap.dedent("""
    import json, queue, sys, threading
    import vantrelpython as vp
    domain, use, rounds = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    SIZES = (12, 40, 300, 4000, 1000000)

    def record(k):
        size = SIZES[k % len(SIZES)]
        text = (f"<round {k}>" + f"{k:06d}:the quick brown fox|" * (size // 28 + 1))[:size]
        doubles = [k + i / 8 for i in range((2, 100)[k // len(SIZES) % 2])]
        return vp.M_Common_PropertyType(f"name {k}", text, doubles, [3 * k + i for i in range(50)], 2)

    USES = {  # the use, and what it must give for the record sent
        "getter": (lambda v: v.StrValue, lambda sent: sent.StrValue),
        "clone": (lambda v: v.clone(), lambda sent: sent),
        "repr": (repr, repr),
    }
    read, expected = USES[use]
    same = (lambda got, want: got.OperatorEqual(want)) if use == "clone" else (lambda got, want: got == want)
    REFUSED = "invalid null reference in method 'M_Common_PropertyType_"

    handed, results, begun = queue.Queue(), queue.Queue(), threading.Event()

    class Keeper(vp.M_Device_IService):
        def CmdSetValue(self, Id, Value):
            begun.clear()
            handed.put((int(Id), Value))
            begun.wait(10)

    def reader():
        while (item := handed.get()) is not None:
            k, v = item
            want = expected(record(k))
            reads, wrong, error = 0, None, None
            while True:
                try:
                    got = read(v)
                except ValueError as e:
                    if not str(e).startswith(REFUSED):
                        error = repr(e)[:200]
                    break
                except Exception as e:
                    error = repr(e)[:200]
                    break
                if wrong is None and not same(got, want):
                    wrong = f"read {reads + 1}: " + repr(got)[:120]
                reads += 1
                begun.set()
            begun.set()
            results.put((k, reads, wrong, error))

    thread = threading.Thread(target=reader)
    thread.start()
    keeper = Keeper()
    service = vp.M_Device_Service.create(domain, "handed", keeper)
    client = vp.M_Device_Client.createWriteOnly(domain, "handed")
    client.waitUntilConnected()
    device = client.send()
    faults, unread = [], 0
    for k in range(rounds):
        device.CmdSetValue(str(k), record(k))
        k, reads, wrong, error = results.get(timeout=20)
        unread += reads == 0
        if wrong or error:
            faults.append(f"round {k} (size {SIZES[k % len(SIZES)]}): {wrong or error}")
    handed.put(None)
    thread.join()
    for endpoint in (client, service):
        endpoint.invalidate()
    print(json.dumps({"faults": len(faults), "unread": unread, "first": faults[:5]}))
""")


@pytest.mark.parametrize("use", ["getter", "clone", "repr"])
def test_a_handler_argument_used_by_another_thread_as_the_handler_returns(domain, use):
    # Each round is read at least once during the call, and every read gives
    # what was sent or is refused with ValueError.
    summary = run_child(HANDED_OVER, domain, use, 300)
    assert (summary["faults"], summary["unread"]) == (0, 0), summary


# Two threads call the object until it is refused; the main thread deletes it
# once both have called it, a little later each round.
DELETED_UNDER_CALLS = textwrap.dedent("""
    import json, sys, threading, time
    import vantrelpython as vp, _vantrelpython as raw
    domain, case, rounds = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    sys.setswitchinterval(0.0005)
    prop = vp.M_Common_PropertyType("id", "value " * 20, [1.5], [2], 1)
    GONE = "vantrel: the M_Device::Client endpoint is not valid (invalidated or destroyed)"

    def make(k):
        # What is deleted, the call the threads make, its deletion, and the
        # errors that end the calls: ValueError once the object is deleted, a
        # RuntimeError once the endpoint of a peer interface is.
        if case == "client endpoint":
            c = vp.M_Device_Client.createWriteOnly(domain, f"c{k}")
            return c, lambda: c.setName("name"), raw.delete_M_Device_Client, (ValueError,)
        if case == "client endpoint moved from":
            c = vp.M_Device_Client.createWriteOnly(domain, f"c{k}")
            return c, lambda: c.setName("name"), lambda c: raw.delete_M_Device_Client(vp.M_Device_Client(c)), \
                (ValueError,)
        if case == "endpoint of a peer interface":
            c = vp.M_Device_Client.createWriteOnly(domain, f"c{k}")
            p = c.send()
            return c, lambda: p.CmdSetValue("id", prop), raw.delete_M_Device_Client, (GONE,)
        if case == "interface object":
            i = vp.M_Device_IService()
            return i, lambda: i.CmdSetValue("id", prop), raw.delete_M_Device_IService, (ValueError,)
        if case == "session":
            s = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
            return s, lambda: s.findServices("M_Device"), raw.delete_quarnix_actors_Session, (ValueError,)

    faults, calls = [], [0, 0]

    def caller(call, ends, begun, slot):
        while True:
            try:
                call()
            except Exception as e:
                if type(e) not in ends and str(e) not in ends:
                    faults.append(repr(e)[:200])
                return
            calls[slot] += 1
            begun.set()

    for k in range(rounds):
        target, call, delete, ends = make(k)
        begun = [threading.Event(), threading.Event()]
        threads = [threading.Thread(target=caller, args=(call, ends, b, i), daemon=True)
                   for i, b in enumerate(begun)]
        for t in threads:
            t.start()
        for b in begun:
            b.wait(10)
        time.sleep(0.0005 * (k % 5))
        delete(target)
        for t in threads:
            t.join(20)
        if any(t.is_alive() for t in threads):
            faults.append(f"round {k}: a call did not end")
            break
        try:
            call()
            faults.append(f"round {k}: a call after the deletion went through")
        except Exception as e:
            if type(e) not in ends and str(e) not in ends:
                faults.append(f"round {k}, after the deletion: " + repr(e)[:200])
    print(json.dumps({"faults": len(faults), "calls": calls, "first": faults[:5]}))
""")


@pytest.mark.parametrize("case, rounds", [("client endpoint", 300), ("client endpoint moved from", 300),
                                          ("endpoint of a peer interface", 300),
                                          ("interface object", 300), ("session", 150)])
def test_an_object_deleted_while_two_threads_call_it(domain, case, rounds):
    summary = run_child(DELETED_UNDER_CALLS, domain, case, rounds)
    assert summary["faults"] == 0 and min(summary["calls"]) >= rounds, summary
