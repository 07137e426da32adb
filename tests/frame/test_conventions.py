"""Wrapper conventions: the object itself and None, destruction, views and
their owners, equality, exception mapping."""
import gc
import subprocess
import sys
import weakref

import pytest

import peers


@pytest.mark.parametrize("name,type_text", [
    ("std_vector_double_size", "std::vector< double > const *"),
    ("std_vector_double_pop", "std::vector< double > *"),
    ("std_set_string_size", "std::set< std::string > const *"),
    ("std_map_k_string_v_vector_string_keys", "std::map< std::string,std::vector< std::string > > *"),
    ("SwigPyIterator_value", "swig::SwigPyIterator const *"),
    ("SwigPyIterator_next", "swig::SwigPyIterator *"),
    ("quarnix_actors_ActorInfo_actorId_get", "quarnix::actors::ActorInfo *"),
    ("quarnix_actors_ActorInfo___repr__", "quarnix::actors::ActorInfo const *"),
])
def test_none_as_frame_object_itself(raw, name, type_text):
    with pytest.raises(ValueError) as info:
        getattr(raw, name)(None)
    assert str(info.value) == f"in method '{name}', argument 1 of type '{type_text}'"


def test_none_as_frame_object_in_setters(raw, vp):
    with pytest.raises(ValueError, match=r"^in method 'quarnix_actors_ActorInfo_actorId_set', argument 1 of type "
                                         r"'quarnix::actors::ActorInfo \*'$"):
        raw.quarnix_actors_ActorInfo_actorId_set(None, "x")
    with pytest.raises(ValueError, match=r"^in method 'quarnix_actors_ActorInfo_openReaders_set', argument 2 of "
                                         r"type 'std::vector< std::string,std::allocator< std::string > > \*'$"):
        raw.quarnix_actors_ActorInfo_openReaders_set(vp.quarnix_actors_ActorInfo(), None)


def test_none_as_record(raw, vp):
    with pytest.raises(ValueError, match=r"^invalid null reference in method 'M_Common_PropertyType_Name_get', "
                                         r"argument 1 of type 'M_Common::PropertyType \*'$"):
        raw.M_Common_PropertyType_Name_get(None)
    # A record setter given None stores nothing, or refuses where its class says so.
    assert raw.M_Device_HardwareInfoType_ModuleName_set(None, "x") is None
    with pytest.raises(ValueError, match=r"^invalid null reference in method 'M_Common_PropertyType_Name_set', "
                                         r"argument 1 of type 'M_Common::PropertyType \*'$"):
        raw.M_Common_PropertyType_Name_set(None, "x")
    with pytest.raises(ValueError, match=r"^invalid null reference in method 'M_Common_PropertyType_DoubleValue_set', "
                                         r"argument 2 of type 'M_Common::DoubleOptionalType \*'$"):
        raw.M_Common_PropertyType_DoubleValue_set(vp.M_Common_PropertyType(), None)


@pytest.mark.parametrize("cls", ["std_vector_double", "std_set_string", "std_map_k_string_v_vector_string",
                                 "std_matrix_double", "std_vector_quarnix_actors_ActorInfo",
                                 "quarnix_actors_ActorInfo", "M_Common_PropertyType"])
def test_delete_destroys_once_and_the_object_stays_safe(vp, raw, cls):
    delete = getattr(raw, "delete_" + cls)
    assert delete(None) is None
    obj = getattr(vp, cls)()
    assert delete(obj) is None
    assert not obj.this.own()
    with pytest.raises(ValueError):
        obj.__repr__() if cls.startswith(("quarnix", "M_")) else len(obj)
    assert delete(obj) is None
    del obj
    gc.collect()


def test_delete_of_a_shared_object(vp, raw, domain):
    session = vp.quarnix_actors_Session(domain)
    assert raw.delete_quarnix_actors_Session(session) is None
    with pytest.raises(ValueError, match=r"^in method 'quarnix_actors_Session_sessionId', argument 1 of type "
                                         r"'quarnix::actors::Session \*'$"):
        session.sessionId()
    del session
    gc.collect()


def test_delete_of_a_view_destroys_nothing(vp, raw):
    rec = vp.M_Common_PropertyType()
    rec.DoubleValue = vp.std_vector_double([1.5])
    view = rec.DoubleValue
    raw.delete_std_vector_double(view)
    assert list(rec.DoubleValue) == [1.5] and list(view) == [1.5]
    items = vp.std_vector_quarnix_actors_ActorInfo(2)
    raw.delete_quarnix_actors_ActorInfo(items[0])
    items[0].actorId = "still here"
    assert items[0].actorId == "still here"


def test_delete_of_another_class_is_refused(raw, vp):
    with pytest.raises(TypeError, match=r"^in method 'delete_Base', argument 1 of type "
                                        r"'quarnix::utils::callback::Base \*'$"):
        raw.delete_Base(5)
    with pytest.raises(TypeError, match=r"^in method 'delete_std_vector_double', argument 1 of type "
                                        r"'std::vector< double > \*'$"):
        raw.delete_std_vector_double(vp.std_vector_int32_t())


def test_field_view_keeps_its_record_alive(vp):
    rec = vp.M_Common_PropertyType()
    alive = weakref.ref(rec)
    view = rec.DoubleValue
    assert view.__swig_container is rec
    del rec
    gc.collect()
    assert alive() is not None
    view.append(2.5)
    view.append(3.5)
    assert list(alive().DoubleValue) == [2.5, 3.5]
    del view
    gc.collect()
    assert alive() is None


def test_view_of_a_view_keeps_the_chain_alive(vp):
    items = vp.std_vector_quarnix_actors_ActorInfo(1)
    alive = weakref.ref(items)
    readers = items[0].openReaders
    del items
    gc.collect()
    readers.append("topic")
    assert alive() is not None and list(alive()[0].openReaders) == ["topic"]


def test_iterator_handle_keeps_its_owner_alive(vp):
    it = vp.std_vector_double([1, 2, 3]).iterator()
    alive = weakref.ref(it)
    handle = it.incr()
    assert not handle.this.own()
    del it
    gc.collect()
    assert alive() is not None and handle.value() == 2.0
    handle += 1  # a handle stays a handle
    assert not handle.this.own() and handle.value() == 3.0


# Iterator objects that do not own their iterator (a handle of incr or
# decr, the object an in-place operator moved from), marked owning by the
# program and dropped or used once the owner is gone: each line of a case
# in a process of its own, since a double destruction aborted it.
ITERATOR_OWNERSHIP_CASES = {
    "handle marked owning": ("h = it.incr(); h.thisown = True; del h; gc.collect(); print(it.value())", ["3.0"]),
    "handle acquired, moved on": ("h = it.decr(0); h.this.acquire(); h += 1; del h; gc.collect(); print(it.value())",
                                  ["3.0"]),
    "moved-from marked owning": ("old = it; it += 1; print(it.this.own(), old.this.own()); old.thisown = True;"
                                 " del old; gc.collect(); print(it.value())", ["True False", "3.0"]),
    "handle of a deleted owner": ("h = it.incr(0); m.delete_SwigPyIterator(it); print(use(h.value))",
                                  ["ValueError"]),
    "moved-from of a deleted owner": ("old = it; it += 1; m.delete_SwigPyIterator(it); print(use(old.value))",
                                      ["ValueError"]),
}


@pytest.mark.parametrize("case", sorted(ITERATOR_OWNERSHIP_CASES))
def test_iterator_objects_without_ownership_destroy_nothing(case):
    code, expected = ITERATOR_OWNERSHIP_CASES[case]
    prelude = ("import gc, vantrelpython as vp, _vantrelpython as m\n"
               "def use(f):\n    try:\n        return f()\n    except Exception as e:\n        return type(e).__name__\n"
               "s = vp.std_vector_double([1, 2, 3]); it = s.begin(); it.incr()\n")
    out = subprocess.run([sys.executable, "-c", prelude + code + "\ndel it, s; gc.collect()\n"],
                         capture_output=True, text=True, timeout=60)
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines() == expected
    assert out.stderr == ""


def test_equality_entries(vp, raw):
    a, b = vp.M_Common_PropertyType(), vp.M_Common_PropertyType()
    assert a.OperatorEqual(b) is True and a.OperatorNotEqual(b) is False
    b.Name = "x"
    assert a.OperatorEqual(b) is False
    assert a.OperatorEqual(5) is NotImplemented
    assert raw.M_Common_PropertyType_OperatorEqual(a) is NotImplemented
    assert raw.M_Common_PropertyType_OperatorEqual(a, b, 3) is NotImplemented
    with pytest.raises(ValueError, match=r"^invalid null reference in method 'M_Common_PropertyType_OperatorEqual', "
                                         r"argument 2 of type 'M_Common::PropertyType const &'$"):
        a.OperatorEqual(None)
    with pytest.raises(ValueError, match=r"^invalid null reference in method 'M_Common_PropertyType_OperatorEqual'"):
        raw.M_Common_PropertyType_OperatorEqual(None, b)


def test_library_errors_become_runtime_errors(vp):
    with pytest.raises(RuntimeError, match=r"^vector::reserve$"):
        vp.std_vector_double().reserve(2**62)


@pytest.mark.parametrize("value,exc", [(2**31, OverflowError), (1.5, TypeError), (True, None)])
def test_int_parameter_of_one_signature(vp, value, exc):
    config = vp.ActorConfiguration()
    if exc is None:
        config.domain = value
        assert config.domain == 1
    else:
        with pytest.raises(exc, match=r"^in method 'ActorConfiguration_domain_set', argument 2 of type 'int'$"):
            config.domain = value


def test_use_after_delete_in_a_fresh_process():
    # Destroying explicitly, then using and dropping the object: no crash, and
    # the native object is destroyed once.
    code = ("import vantrelpython as p, _vantrelpython as m\n"
            "s = p.std_set_string(['a'])\n"
            "m.delete_std_set_string(s)\n"
            "try:\n    s.add('b')\nexcept ValueError as e:\n    print(e)\n"
            "del s\n")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert out.returncode == 0, out.stderr
    assert out.stdout == "in method 'std_set_string_add', argument 1 of type 'std::set< std::string > *'\n"


# The pointer object's chain, each case in a process of its own: a chain that
# came back to itself hung or crashed the process.
CHAIN_PRELUDE = """
import vantrelpython as vp, _vantrelpython as m

def chain(p, names):
    out = []
    while p is not None and len(out) < 10:
        out.append(names.get(id(p), "?"))
        p = p.next()
    return "".join(out)

def append(call):
    try:
        call()
    except ValueError as e:
        return "refused" if str(e) == "Attempt to append a SwigPyObject that leads back into the chain" else repr(e)
    return "appended"
"""

CHAIN_CASES = {
    "the object itself": ("""
r = vp.M_Device_DeviceStatusType()
print(append(lambda: r.this.append(r.this)))
try:
    m.M_Common_TimeType_Seconds_get(r)
except TypeError as e:
    print(e)
print(repr(r.this).count("<Swig Object"), r.this.next())
""", ["refused", "in method 'M_Common_TimeType_Seconds_get', argument 1 of type 'M_Common::TimeType *'", "1 None"]),
    "an object anywhere in the chain": ("""
a, b, c = (m.new_M_Common_TimeType() for _ in range(3))
names = {id(a): "a", id(b): "b", id(c): "c"}
a.append(c)
a.append(b)
print(chain(a, names))
print(*(append(lambda: x.append(y)) for x, y in [(a, a), (a, b), (a, c), (b, b), (b, c), (c, c)]))
print(chain(a, names), chain(b, names), repr(a).count("<Swig Object"))
""", ["abc", "refused refused refused refused refused refused", "abc bc 3"]),
    # An append takes the appended object out of its own chain: no loop.
    "the head of a chain that holds the object": ("""
p, q = m.new_M_Common_TimeType(), m.new_M_Common_TimeType()
names = {id(p): "p", id(q): "q"}
p.append(q)
print(append(lambda: q.append(p)), chain(q, names), chain(p, names))
""", ["appended qp p"]),
    "swiginit of an object in the chain": ("""
p = m.new_M_Common_TimeType()
t = vp.M_Common_TimeType()
m.M_Common_TimeType_swiginit(t, p)
print(append(lambda: m.M_Common_TimeType_swiginit(t, p)), append(lambda: m.M_Common_TimeType_swiginit(t, t.this)))
print(chain(t.this, {id(t.this): "t", id(p): "p"}), repr(t.this).count("<Swig Object"), t.Seconds)
""", ["refused refused", "tp 2 0"]),
    # A view holds the pointer object it was reached through.
    "a view of the chain's object": ("""
r = vp.M_Device_DeviceStatusType()
v = r.OperationStatus
items = vp.std_vector_quarnix_actors_ActorInfo(1)
readers = items[0].openReaders
print(append(lambda: r.this.append(v.this)), append(lambda: v.this.append(v.this)),
      append(lambda: items.this.append(readers.this)))
other = vp.M_Device_DeviceStatusType().OperationStatus
print(append(lambda: r.this.append(other.this)), append(lambda: v.this.append(r.this)),
      append(lambda: readers.this.append(items.this)))
print(repr(v.this).count("<Swig Object"), r.OperationStatus.this.own())
""", ["refused refused refused", "appended appended appended", "2 False"]),
    "a long chain": ("""
head = cur = m.new_M_Common_TimeType()
for _ in range(200000):
    nxt = m.new_M_Common_TimeType()
    cur.append(nxt)
    cur = nxt
print(repr(head).count("<Swig Object"))
del head, cur, nxt
print("dropped")
""", ["200001", "dropped"]),
    "proxies whose this attributes come back": ("""
class P:
    pass
p, q, s = P(), P(), P()
p.this, q.this, s.this = q, p, s
for x in (p, s):
    try:
        m.M_Common_TimeType_Seconds_get(x)
    except TypeError as e:
        print(e)
inner = P()
inner.this = vp.M_Common_TimeType()
print(m.M_Common_TimeType_Seconds_get(inner))
""", ["in method 'M_Common_TimeType_Seconds_get', argument 1 of type 'M_Common::TimeType *'"] * 2 + ["0"]),
}


@pytest.mark.parametrize("case", sorted(CHAIN_CASES))
def test_pointer_object_chain(case):
    code, expected = CHAIN_CASES[case]
    out = subprocess.run([sys.executable, "-c", CHAIN_PRELUDE + code], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines() == expected
    assert "Exception ignored" not in out.stderr


# An append drops what the appended object led to before; the chain held a
# reference to it, which must go with it. Each form, in a process of its own,
# chains a record of 100 MB so and drops every proxy: the memory comes back.
CHAIN_LEAK = """
import gc, os, sys
import vantrelpython as vp, _vantrelpython as m

def rss():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

base = rss()
x, y, z = (vp.M_Common_PropertyType() for _ in range(3))
z.StrValue = "x" * 100_000_000
grown = rss() - base
form = sys.argv[1]
if form == "append":
    y.this.append(z.this)
    x.this.append(y.this)
elif form == "swiginit":
    y.this.append(z.this)
    m.M_Common_PropertyType_swiginit(x, y.this)
elif form == "each behind the other":
    z.this.append(x.this)
    x.this.append(z.this)
print(grown > 90_000_000, repr(x.this).count("<Swig Object"))
del x, y, z
gc.collect()
print(rss() - base < 20_000_000)
"""


@pytest.mark.skipif(peers.SANITIZED, reason="the sanitizer keeps freed memory resident (its quarantine)")
@pytest.mark.parametrize("form", ["append", "swiginit", "each behind the other"])
def test_an_append_releases_what_the_appended_object_led_to(form):
    out = subprocess.run([sys.executable, "-c", CHAIN_LEAK, form], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines() == ["True 2", "True"]


def test_a_misspelled_field_is_an_attribute_of_the_object_alone(vp):
    # What the reference pages say a test may check.
    p = vp.M_Common_PropertyType()
    assert set(vars(p)) == {"this"}
    p.Nmae = "gain"
    assert (p.Name, p.Nmae, set(vars(p))) == ("", "gain", {"this", "Nmae"})
    assert set(vars(p.clone())) == {"this"} and "Nmae" not in repr(p)


class RaisingTruth:
    def __bool__(self):
        raise KeyError("x")


@pytest.mark.parametrize("make,owned", [
    (lambda vp: vp.M_Device_DeviceStatusType(), True),
    (lambda vp: vp.M_Device_DeviceStatusType(), False),
    (lambda vp: vp.M_Device_DeviceStatusType().OperationStatus, False),
], ids=["owned", "not owned", "view"])
def test_own_with_a_raising_truth_test(vp, make, owned):
    obj = make(vp)
    obj.this.own(owned)
    with pytest.raises(KeyError, match="^'x'$"):
        obj.this.own(RaisingTruth())
    with pytest.raises(KeyError, match="^'x'$"):
        obj.thisown = RaisingTruth()
    assert obj.this.own() is owned
    assert obj.this.own(not owned) is owned and obj.thisown is not owned
    obj.thisown = owned
