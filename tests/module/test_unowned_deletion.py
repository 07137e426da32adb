"""delete_ of every class that has one, given a proxy that owns its object and
one that does not (ownership flag cleared, pointer object disowned, the bare
pointer object, the handler disowned), then used again: a second delete_,
each member, ownership set back and the proxy dropped.

Classes held by shared pointers (interfaces, sessions) and endpoints are
released once and emptied whoever owned them: every member then refuses the
proxy. Records, sequences and the frame's value classes destroy nothing for a
proxy that does not own its object (it may be a view), which stays intact.

Each group runs in child processes that report class by class, so that a
crash fails the test naming its class instead of ending the run. Run as a
script, this file is that child: it reads the cases from stdin."""
import functools
import gc
import json
import os
import re
import subprocess
import sys

import pytest

from helpers import error_of, model_manifest, null_object_answer


MODEL = model_manifest()
# Members that take no object of the class.
STATIC = {"create", "createWriteOnly", "createMonitor", "current", "instance", "swiginit", "swigregister"}
MARK = "@sweep "
ARITY = re.compile(r"Wrong number or type of arguments|takes exactly|takes no arguments|expected \d+ arguments|takes at (most|least)")
# The frame's classes with a delete_, each with how to make one.
FRAME = {
    "ActorConfiguration": "vp.ActorConfiguration()",
    "Base": "vp.Base()",
    "SwigPyIterator": "vp.std_vector_double([1.0, 2.0]).iterator()",
    "quarnix_actors_ActorInfo": "vp.quarnix_actors_ActorInfo()",
    "quarnix_actors_CallbackInfo": "vp.quarnix_actors_CallbackInfo()",
    "quarnix_actors_SessionFactory": "vp.quarnix_actors_SessionFactory.instance()",
    "std_map_k_string_v_vector_string": "vp.std_map_k_string_v_vector_string({'k': ['v']})",
    "std_matrix_double": "vp.std_matrix_double([[1.0]])",
    "std_set_quarnix_actors_ActorInfo": "vp.std_set_quarnix_actors_ActorInfo([vp.quarnix_actors_ActorInfo()])",
    "std_set_string": "vp.std_set_string(['a'])",
    **{f"std_vector_{t}": f"vp.std_vector_{t}([{v}])"
       for t, v in [("bool", "True"), ("char", "'c'"), ("double", "1.0"), ("int16_t", "1"), ("int32_t", "1"),
                    ("int64_t", "1"), ("uint16_t", "1"), ("uint32_t", "1"), ("uint64_t", "1"),
                    ("uint8_t", "1"), ("string", "'s'"), ("quarnix_actors_ActorInfo", "vp.quarnix_actors_ActorInfo()")]},
}
SESSIONS = {"quarnix_actors_Session": "factory.getSession(domain)",
            "quarnix_actors_MonitorSession": "factory.getMonitorSession(domain)"}


def cases():
    """(group, class, kind, how to make one) of every class with a delete_."""
    out = []
    for m in MODEL["modules"]:
        mod = m["name"]
        for i in m["interfaces"]:
            cls, side = i["class"], i["class"][len(mod) + 1:]
            out.append(("shared", cls, "shared", f"vp.{cls}()"))
            out.append(("shared", cls, "shared", f"type('Handler', (vp.{cls},), {{}})()"))
            if m["endpoints"]:
                # The peer proxy of an endpoint of the other side.
                ep = f"{mod}_{'Client' if side == 'IService' else 'Service'}"
                out.append(("shared", cls, "peer", f"vp.{ep}.createWriteOnly(session, 'unowned')"))
        for cls in m["endpoints"]:
            out.append(("endpoints", cls, "endpoint", f"vp.{cls}.createWriteOnly(session, 'unowned')"))
        out += [("records", r["class"], "value", f"vp.{r['class']}()") for r in m["records"]]
        out += [("sequences", s["class"], "value", f"grown(vp.{s['class']}())") for s in m["sequences"]]
    out += [("shared", cls, "shared", make) for cls, make in SESSIONS.items()]
    out += [("frame", cls, "value", make) for cls, make in FRAME.items()]
    return out


CASES = cases()


def test_the_sweep_reaches_every_delete(raw):
    assert {"delete_" + c for _, c, _, _ in CASES} == {n for n in raw.__dict__ if n.startswith("delete_")}


# The child ------------------------------------------------------------------

# An interface's operations take their parameters; other members are tried
# with more arguments until the count is one they take.
PARAMS = {f"{i['class']}_{o['name']}": o["params"] for m in MODEL["modules"] for i in m["interfaces"]
          for o in i["operations"]}


def call_member(name, f, obj):
    """The result of f(obj, "", ...) with the first count of arguments that
    the function takes: ('ok', None) or (exception type, text). A str passes
    the overload test of the members of sessions that take names."""
    extra, tried = PARAMS.get(name, 0), set()
    while extra < 12 and extra not in tried:
        tried.add(extra)
        try:
            f(obj, *[""] * extra)
            return ("ok", None)
        except Exception as e:  # noqa: BLE001 - every answer is recorded
            if not (isinstance(e, TypeError) and ARITY.search(str(e))):
                return (type(e).__name__, str(e))
            count = re.search(r"expected (\d+) arguments", str(e))
            extra = int(count.group(1)) - 1 if count else extra + 1
    return ("arity", None)


@functools.cache
def members(raw, cls):
    return [n for n in raw.__dict__ if n.startswith(cls + "_") and n[len(cls) + 1:] not in STATIC
            and callable(raw.__dict__[n])]


def give_up(raw, cls, obj, way):
    """Gives up obj in one way; returns what delete_ is to be given."""
    if way == "thisown":
        obj.thisown = False
    elif way in ("this.disown", "bare"):
        obj.this.disown()
    elif way == "disown_":
        getattr(raw, "disown_" + cls)(obj)
    return obj.this if way == "bare" else obj


def check(raw, cls, kind, obj, way, peer_of=None):
    """What is wrong with delete_ of obj given up in one way, and its use after."""
    wrong = []
    delete = getattr(raw, "delete_" + cls)
    before, owned = int(obj.this), obj.thisown
    text = repr(obj) if kind == "value" else None
    target = give_up(raw, cls, obj, way)
    if delete(target) is not None:
        wrong.append("delete_ gave a result")
    emptied = kind != "value" or (owned and way == "owning")
    if (int(obj.this) == 0) != emptied or (not emptied and int(obj.this) != before):
        wrong.append(f"pointer object holds {int(obj.this):#x} (before {before:#x})")
    # A second delete_ does nothing, or refuses the emptied object as its
    # interface class refuses None; a deleted record or sequence gives its
    # class's answer for a deleted proxy (some refuse it as they refuse None).
    second = {error_of(lambda: delete(obj)), error_of(lambda: delete(target))}
    answer = null_object_answer("delete_", cls) if kind != "value" else None
    if second != {answer or (None, None)} and not (kind == "value" and emptied and len(second) == 1
                                                   and next(iter(second))[0] is ValueError):
        wrong.append(f"a second delete_ gave {second}")
    if not emptied and repr(obj) != text:
        wrong.append("the object changed")
    if hasattr(raw, "disown_" + cls):
        try:
            got = getattr(raw, "disown_" + cls)(obj)
        except ValueError as e:
            got = (ValueError, str(e))
        if got != (null_object_answer("disown_", cls) if emptied else None):
            wrong.append(f"disown_ gave {got}")
    for name in members(raw, cls):
        got = call_member(name, raw.__dict__[name], obj)
        if emptied and kind != "value" and (got[0] != "ValueError" or "argument 1 of type" not in got[1]):
            wrong.append(f"{name}: {got}")
    if peer_of is not None:
        again = peer_of.send()
        if again is obj or not int(again.this):
            wrong.append("send() gave the emptied proxy")
    # Ownership back and the proxy dropped (no cycle holds it, so it ends
    # here): nothing is freed again.
    obj.thisown = True
    del obj, target
    return wrong


def grown(seq):
    seq.resize(1)
    return seq


def report(*msg):
    # Members print too (the runtime's leak line), so the reports are marked.
    print(MARK + json.dumps(msg), flush=True)


def child():
    import vantrelpython as vp
    import _vantrelpython as raw
    domain = int(sys.argv[1])
    factory = vp.quarnix_actors_SessionFactory.instance()
    session = factory.getSession(domain)
    env = {"vp": vp, "factory": factory, "session": session, "domain": domain, "grown": grown}
    for line in sys.stdin:
        index, cls, kind, make = json.loads(line)
        report("start", index)
        ways = ["owning", "thisown", "this.disown", "bare"] + (["disown_"] if hasattr(raw, "disown_" + cls) else [])
        wrong = []
        for way in ways:
            made = eval(make, env)  # noqa: S307 - the cases are this file's own
            if kind == "peer":
                ep, obj = made, made.send()
                wrong += [f"{way}: {w}" for w in check(raw, cls, "shared", obj, way, peer_of=ep)]
                if not ep.isValid():
                    wrong.append(f"{way}: the endpoint went with its peer proxy")
                ep.invalidate()
                del ep
            else:
                wrong += [f"{way}: {w}" for w in check(raw, cls, kind, made, way)]
            del made
        report("done", index, wrong)
    gc.collect()
    report("end")


# The parent -----------------------------------------------------------------

def run_children(domain, todo):
    """{case: what is wrong} for the cases, each child starting where the
    last one crashed."""
    results = {}
    while todo:
        proc = subprocess.run([sys.executable, __file__, str(domain)], capture_output=True, text=True,
                              input="".join(json.dumps([i, *CASES[i][1:]]) + "\n" for i in todo), timeout=600,
                              env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
        current, ended = None, False
        for line in proc.stdout.splitlines():
            if not line.startswith(MARK):
                continue
            msg = json.loads(line[len(MARK):])
            if msg[0] == "start":
                current = msg[1]
            elif msg[0] == "done":
                if msg[2]:
                    results[msg[1]] = msg[2]
                todo.remove(msg[1])
                current = None
            else:
                ended = True
        if "Exception ignored" in proc.stderr:
            pytest.fail(f"a proxy's end raised: {proc.stderr[-2000:]}")
        if current is not None:
            results[current] = [f"the process ended ({proc.returncode}): {proc.stderr[-2000:]}"]
            todo.remove(current)
        elif not ended or proc.returncode:
            pytest.fail(f"the child failed ({proc.returncode}) between cases: {proc.stderr[-2000:]}")
    return results


# Runs of cases of one group, sized for the test workers (interfaces and
# endpoints make DDS entities).
CHUNK = {"shared": 30, "endpoints": 30, "records": 160, "sequences": 120, "frame": 40}
CHUNKS = {}
for index, case in enumerate(CASES):
    group = case[0]
    runs = CHUNKS.setdefault(group, [[]])
    if len(runs[-1]) == CHUNK[group]:
        runs.append([])
    runs[-1].append(index)


@pytest.mark.timeout(600)
@pytest.mark.parametrize("todo", [pytest.param(run, id=f"{group}-{n}") for group, runs in CHUNKS.items()
                                  for n, run in enumerate(runs)])
def test_delete_of_an_unowned_object(domain, todo):
    wrong = run_children(domain, list(todo))
    assert not {f"{CASES[i][1]} ({CASES[i][3]})": w for i, w in wrong.items()}


if __name__ == "__main__":
    child()
