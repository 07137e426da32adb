"""What counts as a pointer object, and Python code that runs while a call's
arguments are converted (an attribute "this" made on access, __index__, an
iterable's __iter__, a weak reference's referent going): each form runs in a
process of its own and must leave it alive, what an earlier argument found
kept until the call returns."""
import os
import subprocess
import sys

import pytest

from peers import BUILD

PRELUDE = """
import gc, weakref
import vantrelpython as vp, _vantrelpython as m

def attempt(call):
    try:
        result = call()
    except Exception as e:
        print(type(e).__name__, str(e).splitlines()[0])
    else:
        print("ok", result if result is None or isinstance(result, (bool, int, float, str)) else type(result).__name__)

class SwigPyObject:
    pass

class SwigPyObjectSized:
    __slots__ = ("ptr", "ty", "own", "next")
SwigPyObjectSized.__name__ = "SwigPyObject"

r = vp.M_Common_MultiPositionType()
lst = vp.M_Common_CartesianPositionOptionalType([vp.M_Common_CartesianPositionType() for i in range(50)])

class EndsR:
    @property
    def this(self):
        del r.this
        return lst.this
"""

ARG1 = "in method 'M_Common_PropertyType_StrValue_get', argument 1 of type 'M_Common::PropertyType *'"
APPEND = "TypeError Attempt to append a non SwigPyObject"

FORMS = {
    "a class of that name as an argument": ("""
for cls in (SwigPyObject, SwigPyObjectSized):
    attempt(lambda: m.M_Common_PropertyType_StrValue_get(cls()))
""", ["TypeError " + ARG1] * 2),
    "a class of that name as this": ("""
p = vp.M_Common_PropertyType.__new__(vp.M_Common_PropertyType)
p.this = SwigPyObject()
attempt(lambda: p.StrValue)
""", ["TypeError " + ARG1]),
    "a class of that name appended": ("""
x = vp.M_Common_PropertyType()
for cls in (SwigPyObject, SwigPyObjectSized):
    attempt(lambda: x.this.append(cls()))
    attempt(lambda: m.M_Common_PropertyType_swiginit(x, cls()))
attempt(lambda: x.StrValue)
attempt(lambda: x.this == SwigPyObject())
""", [APPEND] * 4 + ["ok ", "ok False"]),
    "this of an earlier argument deleted": ("""
attempt(lambda: m.M_Common_MultiPositionType_Cartesian_set(r, EndsR()))
attempt(lambda: r.Cartesian)
""", ["ok None", "TypeError in method 'M_Common_MultiPositionType_Cartesian_get', argument 1 of type "
      "'M_Common::MultiPositionType *'"]),
    "the earlier argument's dict cleared, its record deleted": ("""
class Clears:
    @property
    def this(self):
        r.__dict__.clear()
        return lst.this
attempt(lambda: m.M_Common_MultiPositionType_Cartesian_set(r, Clears()))
r = vp.M_Common_MultiPositionType()
class Deletes:
    @property
    def this(self):
        attempt(lambda: m.delete_M_Common_MultiPositionType(r))
        return lst.this
attempt(lambda: m.M_Common_MultiPositionType_Cartesian_set(r, Deletes()))
print(len(r.Cartesian))
attempt(lambda: m.delete_M_Common_MultiPositionType(r))
attempt(lambda: r.Cartesian)
""", ["ok None", "RuntimeError the object is in use by a call that has not returned", "ok None", "50", "ok None",
      "ValueError invalid null reference in method 'M_Common_MultiPositionType_Cartesian_get', argument 1 of type "
      "'M_Common::MultiPositionType *'"]),
    "a sequence's this deleted by an item's": ("""
v = vp.M_Common_CartesianPositionOptionalType([vp.M_Common_CartesianPositionType()] * 100)
item = vp.M_Common_CartesianPositionType()
class EndsV:
    @property
    def this(self):
        del v.this
        return item.this
attempt(lambda: v.append(EndsV()))
""", ["ok None"]),
    "a weak reference's referent ends": ("""
holder = [vp.M_Common_MultiPositionType()]
proxy = weakref.proxy(holder[0])
class EndsReferent:
    @property
    def this(self):
        holder.clear()
        gc.collect()
        return lst.this
attempt(lambda: m.M_Common_MultiPositionType_Cartesian_set(proxy, EndsReferent()))
attempt(lambda: proxy.Cartesian)
""", ["ok None", "ReferenceError weakly-referenced object no longer exists"]),
    "a comparison": ("""
r2 = vp.M_Common_MultiPositionType()
class Other:
    @property
    def this(self):
        global r2
        del r.this
        r2 = None
        return vp.M_Common_MultiPositionType().this
attempt(lambda: m.M_Common_MultiPositionType_OperatorEqual(r, Other()))
""", ["ok True"]),
    "an earlier item's storage moved": ("""
seq = vp.M_Common_CartesianPositionOptionalType([vp.M_Common_CartesianPositionType()] * 2)
class Grows:
    @property
    def this(self):
        for i in range(1000):
            seq.append(vp.M_Common_CartesianPositionType())
        return vp.M_Common_CartesianPositionType().this
attempt(lambda: m.M_Common_CartesianPositionType_OperatorEqual(seq[0], Grows()))
attempt(lambda: m.M_Common_CartesianPositionType_OperatorEqual(seq[0], seq[1]))
""", ["ValueError in method 'M_Common_CartesianPositionType_OperatorEqual', an argument's storage changed while a later "
      "argument was converted", "ok True"]),
    "a slice bound's __index__": ("""
keep = []
for form in ("set", "del", "get"):
    v = vp.std_vector_string(["x" * 100] * 100)
    class I:
        def __index__(self):
            del v.this
            keep.append(vp.std_vector_double(64, 1.0))
            return 0
    if form == "set":
        def run(): v[I():] = ["y" * 100] * 3
    elif form == "del":
        def run(): del v[I():50]
    else:
        def run(): return len(v[I():])
    attempt(run)
""", ["ok None", "ok None", "ok 100"]),
    "a this made on each access": ("""
class O:
    def __getattr__(self, name):
        return O()
attempt(lambda: m.M_Common_PropertyType_StrValue_get(O()))
class Fresh:
    @property
    def this(self):
        return m.new_M_Common_PropertyType()
attempt(lambda: m.M_Common_PropertyType_StrValue_get(Fresh()))
attempt(lambda: m.M_Common_PropertyType_StrValue_set(Fresh(), "x"))
""", ["TypeError " + ARG1, "ok ", "ok None"]),
    "an iterable's __iter__": ("""
for form in ("push_back", "assign", "append"):
    mat = vp.std_matrix_double([[1.0] * 8 for i in range(200)])
    class It:
        def __iter__(self):
            del mat.this
            return iter([1.0, 2.0])
    if form == "push_back":
        attempt(lambda: mat.push_back(It()))
    elif form == "assign":
        attempt(lambda: mat.assign(100, It()))
    else:
        attempt(lambda: mat.append(It()))
rec = vp.M_Common_UncertaintyType()
class Deletes:
    def __iter__(self):
        attempt(lambda: m.delete_M_Common_UncertaintyType(rec))
        return iter([1.0, 2.0])
def run(): rec.StandardDeviation[0:0] = Deletes()
attempt(run)
print(list(rec.StandardDeviation))
""", ["ok None"] * 3 + ["RuntimeError the object is in use by a call that has not returned", "ok None", "[1.0, 2.0]"]),
    "an interface entry's sequence argument": ("""
class H(vp.M_AnalogueIo_IClient):
    def ReportSignal(self, *args):
        print("handler", len(args[1]))
corr = vp.M_AnalogueIo_SignalCorridorOptionalType([vp.M_AnalogueIo_SignalCorridorType()] * 30)
def gen():
    del corr.this
    yield vp.M_AnalogueIo_SignalType()
h = H()
attempt(lambda: m.M_AnalogueIo_IClient_ReportSignal(h.this, "k", corr, gen(), False))
""", ["handler 30", "ok None"]),
}


def run(code, *args):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([os.path.join(BUILD, "tests", "python"),
                                                         os.environ.get("PYTHONPATH", "")]))
    return subprocess.run([sys.executable, "-c", PRELUDE + code, *args], capture_output=True, text=True,
                          timeout=120, env=env)


@pytest.mark.parametrize("form", sorted(FORMS))
def test_conversions_keep_what_earlier_ones_found(form):
    code, expected = FORMS[form]
    out = run(code)
    assert out.returncode == 0, out.stdout + out.stderr
    assert out.stdout.splitlines() == expected
    assert "memory leak" not in out.stdout and "Exception ignored" not in out.stderr


def test_a_sender_entry_keeps_its_record_argument(domain):
    out = run("""
import sys
svc = vp.M_AnalogueIo_Service.createWriteOnly(int(sys.argv[1]), "lookup")
snd = svc.send()
corr = vp.M_AnalogueIo_SignalCorridorOptionalType([vp.M_AnalogueIo_SignalCorridorType()] * 30)
def gen():
    del corr.this
    yield vp.M_AnalogueIo_SignalType()
attempt(lambda: snd.ReportSignal("k", corr, gen(), False))
del snd
svc.invalidate()
""", str(domain))
    assert out.returncode == 0, out.stdout + out.stderr
    assert out.stdout.splitlines() == ["ok None"]


def test_pointer_objects_of_this_module_and_another_are_taken():
    out = run("""
import _second_swig as other
a, b = vp.M_Common_PropertyType(), vp.M_Common_PropertyType()
b.StrValue = "kept"
point = other.new_Point()
a.this.append(point)
print(repr(a.this).count("<Swig Object"), a.StrValue == "")
first = other.new_Point()
first.append(b.this)
c = vp.M_Common_PropertyType.__new__(vp.M_Common_PropertyType)
c.this = first
print(c.StrValue, m.M_Common_PropertyType_StrValue_get(b.this), b.this == b.this, a.this == point)
view = vp.M_Common_UncertaintyType().StandardDeviation
a.this.append(view.this)
print(repr(a.this).count("<Swig Object"))
other.delete_Point(point)
other.delete_Point(first)
""")
    assert out.returncode == 0, out.stdout + out.stderr
    assert out.stdout.splitlines() == ["2 True", "kept kept True False", "3"]
