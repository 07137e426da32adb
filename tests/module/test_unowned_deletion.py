"""delete_ of every class that has one, given a proxy that owns its object and
one that does not (ownership flag cleared, pointer object disowned, the bare
pointer object, the handler disowned), then used again: a second delete_,
each member, ownership set back and the proxy dropped.

Classes held by shared pointers (interfaces, sessions) and endpoints are
released once and emptied whoever owned them: every member then refuses the
proxy. Records, sequences and the frame's value classes destroy nothing for a
proxy that does not own its object (it may be a view), which stays intact.

Views (field views, the items of record sequences, a handler's record
arguments) marked owning, by the flag or by their pointer object, are given
to delete_ and dropped: delete_ answers as for the unmarked view, and the
owner stays whole and usable.

Each group runs in child processes that report class by class, so that a
crash fails the test naming its class instead of ending the run. Run as a
script, this file is that child: it reads the cases from stdin."""
import faulthandler
import functools
import gc
import json
import os
import re
import resource
import subprocess
import sys
import threading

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


# The frame's views: fields of ActorInfo, items of its sequence.
ACTOR = "vp.quarnix_actors_ActorInfo()"
ACTORS = "vp.std_vector_quarnix_actors_ActorInfo([vp.quarnix_actors_ActorInfo()] * 2)"
FRAME_VIEWS = [("ActorConfiguration", ACTOR, ".config"), ("std_vector_string", ACTOR, ".openReaders"),
               ("std_vector_string", ACTOR, ".openWriters")] + [
    ("quarnix_actors_ActorInfo", ACTORS, path) for path in ("[0]", ".front()", ".back()")]
MARKS = ("thisown", "acquire")
ITEMS = ("[0]", ".front()", ".back()")


def vector_of(elem):
    """The frame's sequence class of a field of numbers, strings or truth values."""
    if elem["kind"] == "int":
        return f"std_vector_{'' if elem['signed'] else 'u'}int{elem['bits']}_t"
    return "std_vector_" + {"float": "double", "string": "string", "bool": "bool"}[elem["kind"]]


def views():
    """(view class, how to make its owner, the view's path) of every view
    the records and sequences hand out: record, sequence and matrix fields,
    and the items of record sequences (a matrix's rows are tuples)."""
    out = []
    for m in MODEL["modules"]:
        for r in m["records"]:
            for f in r["fields"]:
                if f["kind"] in ("record", "sequence", "matrix"):
                    cls = f.get("class") or (vector_of(f["elem"]) if f["kind"] == "sequence" else "std_matrix_double")
                    out.append((cls, f"vp.{r['class']}()", "." + f["name"]))
        out += [(s["elem"]["class"], f"vp.{s['class']}(2)", path) for s in m["sequences"]
                if s["elem"]["kind"] == "record" for path in ITEMS]
    return out + FRAME_VIEWS


def handler_arguments():
    """(record class, interface class, operation, index of the record, the
    arguments' sources) of one operation with a record argument per module."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    sys.path.insert(0, os.path.join(root, "generator"))
    from vantrelgen.loader import load_models
    from vantrelgen.model import Builtin, Enum, Record

    def source(t):
        base = t.resolved
        if isinstance(base, Builtin):
            return {"bool": "True", "char": "'c'", "int": "0", "float": "0.0", "string": "'s'"}[base.kind]
        if isinstance(base, Enum):
            return "0"
        if isinstance(base, Record):
            return f"vp.{base.module.name}_{base.name}()"
        return "[]"

    out = []
    lib = load_models(os.path.join(root, "model"))
    for mod in lib.modelled:
        found = [(f"{p.type.resolved.module.name}_{p.type.resolved.name}", i.pyname, op.name, n,
                  [source(q.type) for q in op.params])
                 for i in mod.interfaces for op in i.operations for n, p in enumerate(op.params)
                 if isinstance(p.type.resolved, Record)]
        out += found[:1]
    return out


def view_cases():
    """Each view marked owning each way."""
    out = [("views", cls, "view", [owner, path, way]) for cls, owner, path in views() for way in MARKS]
    for cls, iface, op, index, args in handler_arguments():
        out += [("arguments", cls, "argument", [iface, op, index, args, way]) for way in MARKS]
    # One through a delivery: the record is the endpoint's.
    out += [("arguments", "M_Common_PropertyType", "delivery",
             ["M_Device_IClient", "ReportValue", 1, ["'k'", "vp.M_Common_PropertyType()", "False"], way])
            for way in MARKS]
    return out


# The child takes its cases from stdin and does not load the models.
CASES = cases() + (view_cases() if __name__ != "__main__" else [])


def describe(case):
    _, cls, kind, make = case
    if kind == "view":
        return f"{cls} {make[0]}{make[1]} marked by {make[2]}"
    if kind in ("argument", "delivery"):
        return f"{cls} argument {make[2]} of {make[0]}.{make[1]} ({kind}) marked by {make[4]}"
    return f"{cls} ({make})"


def test_the_sweep_reaches_every_delete(raw):
    assert {"delete_" + c for _, c, _, _ in CASES} == {n for n in raw.__dict__ if n.startswith("delete_")}


def test_the_view_sweep_reaches_every_view(vp):
    # Every field and item of a new record or sequence that is a proxy.
    found = set()
    for m in MODEL["modules"]:
        for r in m["records"]:
            owner = getattr(vp, r["class"])()
            found |= {(type(v).__name__, f"vp.{r['class']}()", "." + f["name"]) for f in r["fields"]
                      if hasattr(v := getattr(owner, f["name"]), "this")}
        for s in m["sequences"]:
            owner = getattr(vp, s["class"])(2)
            found |= {(type(v).__name__, f"vp.{s['class']}(2)", path) for path in ITEMS
                      if hasattr(v := eval("owner" + path), "this")}  # noqa: S307 - this file's own paths
    swept = {(c, *make[:2]) for _, c, kind, make in CASES if kind == "view"}
    assert swept - set(FRAME_VIEWS) == found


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


def mark(view, way):
    if way == "thisown":
        view.thisown = True
    else:
        view.this.acquire()


def state(obj):
    """What a record or sequence holds, as text (without the address of the
    pointer object that the text of a class without a printer shows)."""
    def text(x):
        return re.sub(r" at 0x[0-9a-f]+", "", repr(x))
    return [text(x) for x in obj] if hasattr(obj, "__len__") else text(obj)


def check_view(vp, raw, cls, make, way):
    """What is wrong when a view marked owning is given to delete_, dropped,
    and its owner used after. Nothing here makes a cycle: each del ends its
    object."""
    owner_src, path, _ = make
    wrong = []
    delete = getattr(raw, "delete_" + cls)
    owner = eval(owner_src, {"vp": vp})  # noqa: S307 - the cases are this file's own
    get = eval("lambda owner: owner" + path)  # noqa: S307
    # The reference: a copy, or one made alike where the class has no copy.
    copy = owner.clone() if hasattr(owner, "clone") else type(owner)(owner) if hasattr(owner, "append") else \
        eval(owner_src, {"vp": vp})  # noqa: S307
    before = state(owner)
    view = get(owner)
    if type(view).__name__ != cls:
        return [f"the view is a {type(view).__name__}"]
    text = state(view)
    unmarked = error_of(lambda: delete(view))
    mark(view, way)
    for _ in range(2):
        if (got := error_of(lambda: delete(view))) != unmarked:
            wrong.append(f"delete_ gave {got}, for the view unmarked {unmarked}")
    if state(view) != text:
        wrong.append("the view changed")
    del view
    dropped = get(owner)
    mark(dropped, way)
    del dropped
    if state(owner) != before or state(get(owner)) != text:
        wrong.append("the owner changed")
    # The owner used: its field written, or an item appended.
    if path.startswith(".") and not path.endswith("()"):
        setattr(owner, path[1:], getattr(copy, path[1:]))
    else:
        owner.append(getattr(vp, cls)())
        copy.append(getattr(vp, cls)())
    if state(owner) != state(copy):
        wrong.append("the owner differs from its copy")
    # The owner's last name goes first; the view that holds it, last.
    last = get(owner)
    mark(last, way)
    del owner, copy
    del last
    return wrong


def check_argument(vp, raw, cls, make, domain, delivered):
    """What is wrong when a handler's record argument is marked owning and
    given to delete_ during the call, or marked and kept, and given to
    delete_ and dropped after the call."""
    iface, op, index, sources, way = make
    delete = getattr(raw, "delete_" + cls)
    wrong, kept, done = [], [], threading.Event()

    def handle(self, *args):
        try:
            view = args[index]
            text = repr(view)
            unmarked = error_of(lambda: delete(view))
            if self.mode in ("delete", "mark"):
                mark(view, way)
            if self.mode == "delete":
                for _ in range(2):
                    if (got := error_of(lambda: delete(view))) != unmarked:
                        wrong.append(f"during the call delete_ gave {got}, for the view unmarked {unmarked}")
            if repr(view) != text:
                wrong.append(f"{self.mode}: the argument changed during the call")
            kept.append(view)
        except Exception as e:  # noqa: BLE001 - reported, not raised into the call
            wrong.append(f"{self.mode}: {e!r}")
        finally:
            done.set()

    handler = type("Handler", (getattr(vp, iface),), {op: handle})()
    args = [eval(a, {"vp": vp}) for a in sources]  # noqa: S307 - the cases are this file's own
    before = repr(args[index])
    if delivered:
        name = "view-" + way
        client = vp.M_Device_Client.create(domain, name, handler)
        service = vp.M_Device_Service.create(domain, name, vp.M_Device_IService())
        client.waitUntilConnected()
        peer = service.send()
        # Calls until one comes (the endpoints have found each other), and
        # until the last of them has come.
        handler.mode = "probe"
        for _ in range(400):
            getattr(peer, op)(*args)
            if done.wait(0.05):
                break
        while done.wait(0.5):
            done.clear()
        kept.clear()

        def call():
            done.clear()
            getattr(peer, op)(*args)
            if not done.wait(10):
                wrong.append(f"{handler.mode}: no call came")
    else:
        def call():
            getattr(raw, f"{iface}_{op}")(handler.this, *args)
    for mode in ("unmarked", "delete", "mark"):
        handler.mode = mode
        call()
    if len(kept) != 3:
        return wrong + [f"{len(kept)} calls came"]
    after = error_of(lambda: delete(kept[0]))
    for view in kept[1:]:
        mark(view, way)
        for _ in range(2):
            if (got := error_of(lambda: delete(view))) != after:
                wrong.append(f"after the call delete_ gave {got}, for the view unmarked {after}")
    del view, kept[:]
    gc.collect()
    if repr(args[index]) != before:
        wrong.append("the caller's record changed")
    if delivered:
        client.invalidate()
        service.invalidate()
    return wrong


def grown(seq):
    seq.resize(1)
    return seq


def report(*msg):
    # On stderr, where the runtime's lines and a crash's go too, so that
    # the parent sees them in the order they came; marked to tell them apart.
    print(MARK + json.dumps(msg), file=sys.stderr, flush=True)


def child():
    # A case that reads freed storage may take a size from it: bounded, so
    # that the child fails instead of the machine running out of memory
    # (the sanitizer reserves its shadow and bounds allocations itself).
    if "libasan" not in os.environ.get("LD_PRELOAD", ""):
        resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
        faulthandler.enable()  # a crash names the line it came from
    import vantrelpython as vp
    import _vantrelpython as raw
    domain = int(sys.argv[1])
    factory = vp.quarnix_actors_SessionFactory.instance()
    session = factory.getSession(domain)
    env = {"vp": vp, "factory": factory, "session": session, "domain": domain, "grown": grown}
    for line in sys.stdin:
        index, cls, kind, make = json.loads(line)
        report("start", index)
        if kind in ("view", "argument", "delivery"):
            try:
                if kind == "view":
                    wrong = check_view(vp, raw, cls, make, make[-1])
                else:
                    wrong = check_argument(vp, raw, cls, make, domain, kind == "delivery")
            except Exception as e:  # noqa: BLE001 - a view that went away raises
                wrong = [f"raised {e!r}"]
            report("done", index, wrong)
            continue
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

def run_children(domain, todo, quiet=False):
    """{case: what is wrong} for the cases, each child starting where the
    last one crashed. quiet: any other line the child writes is wrong, the
    case's if it came during one."""
    results = {}
    while todo:
        proc = subprocess.run([sys.executable, __file__, str(domain)], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, errors="replace", timeout=600,
                              input="".join(json.dumps([i, *CASES[i][1:]]) + "\n" for i in todo),
                              env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), PYTHONUNBUFFERED="1"))
        if "Exception ignored" in proc.stdout and not quiet:
            pytest.fail(f"a proxy's end raised: {proc.stdout[-2000:]}")
        current, last, ended, lines, between = None, None, False, [], []
        for line in proc.stdout.splitlines():
            if not line.startswith(MARK):
                lines.append(line)
                continue
            msg = json.loads(line[len(MARK):])
            if msg[0] == "start":
                current, between, lines = msg[1], between + lines, []
            elif msg[0] == "done":
                wrote = ["wrote: " + "\n".join(lines)[-2000:]] if quiet and lines else []
                if msg[2] or wrote:
                    results[msg[1]] = msg[2] + wrote
                todo.remove(msg[1])
                current, last, lines = None, msg[1], []
            else:
                ended = True
        if current is not None:
            results[current] = [f"the process ended ({proc.returncode}): " + "\n".join(lines)[-2000:]]
            todo.remove(current)
        elif quiet and not ended and last is not None:
            # Memory a case damaged may fail only after it: the case is named.
            results.setdefault(last, []).append(f"the process ended ({proc.returncode}) after the case: "
                                                + "\n".join(lines)[-2000:])
        elif not ended or proc.returncode or (quiet and between + lines):
            pytest.fail(f"the child failed ({proc.returncode}) or wrote between cases: "
                        + "\n".join(between + lines)[-2000:])
    return results


# Runs of cases of one group, sized for the test workers (interfaces and
# endpoints make DDS entities; a run of views where each crashes still ends
# within the test's time).
CHUNK = {"shared": 30, "endpoints": 30, "records": 160, "sequences": 120, "frame": 40, "views": 200,
         "arguments": 40}
CHUNKS = {}
for index, case in enumerate(CASES):
    group = case[0]
    runs = CHUNKS.setdefault(group, [[]])
    if len(runs[-1]) == CHUNK[group]:
        runs.append([])
    runs[-1].append(index)


VIEWS = ("views", "arguments")


def failures(wrong):
    """One line per case: its faults, each cut short."""
    def short(fault):
        fault = " / ".join(l.strip() for l in fault.splitlines() if l.strip())
        return fault if len(fault) < 500 else fault[:500] + " ..."
    return "\n".join(f"{describe(CASES[i])}: " + " | ".join(map(short, w)) for i, w in sorted(wrong.items()))


@pytest.mark.timeout(600)
@pytest.mark.parametrize("todo", [pytest.param(run, id=f"{group}-{n}") for group, runs in CHUNKS.items()
                                  if group not in VIEWS for n, run in enumerate(runs)])
def test_delete_of_an_unowned_object(domain, todo):
    wrong = run_children(domain, list(todo))
    assert not wrong, failures(wrong)


@pytest.mark.timeout(600)
@pytest.mark.parametrize("todo", [pytest.param(run, id=f"{group}-{n}") for group in VIEWS
                                  for n, run in enumerate(CHUNKS.get(group, []))])
def test_delete_of_a_view_marked_owning(domain, todo):
    # Nothing written besides the reports, and an exit status of 0.
    wrong = run_children(domain, list(todo), quiet=True)
    assert not wrong, failures(wrong)


if __name__ == "__main__":
    child()
