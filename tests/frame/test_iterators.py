"""SwigPyIterator: closed and open iterators, stepping, distances,
comparisons and the operator entries."""
import gc
import weakref

import pytest


@pytest.fixture
def five(vp):
    return vp.std_vector_double([1.0, 2.0, 3.0, 4.0, 5.0])


def test_closed_iterator_reads_and_stops(vp):
    v = vp.std_vector_int32_t([10, 20, 30])
    it = v.iterator()
    assert [it.next(), it.next(), it.next()] == [10, 20, 30]
    with pytest.raises(StopIteration):
        it.next()
    assert it.previous() == 30
    empty = vp.std_vector_int32_t().iterator()
    for read in (empty.next, empty.value, empty.previous):
        with pytest.raises(StopIteration):
            read()


def test_closed_iterator_steps_keep_what_was_made(vp):
    it = vp.std_vector_int32_t([10, 20, 30]).iterator()
    with pytest.raises(StopIteration):
        it.incr(5)
    with pytest.raises(StopIteration):
        it.value()
    it.decr(2)
    assert it.value() == 20
    it.decr()
    with pytest.raises(StopIteration):
        it.decr()
    assert it.value() == 10
    assert it.incr(0).value() == 10 and it.advance(0).value() == 10
    with pytest.raises(TypeError, match=r"^Wrong number or type of arguments for overloaded function "
                                        r"'SwigPyIterator_incr'.\n  Possible C/C\+\+ prototypes are:\n"
                                        r"    swig::SwigPyIterator::incr\(size_t\)\n    swig::SwigPyIterator::incr\(\)\n$"):
        it.incr(-1)


def test_closed_iterator_keeps_its_container_alive(vp):
    v = vp.std_vector_string(["a", "b"])
    alive = weakref.ref(v)
    it = v.iterator()
    del v
    gc.collect()
    assert alive() is not None and list(it) == ["a", "b"]


def test_open_iterators_never_outlive_their_container(vp, raw):
    it = vp.std_vector_string(["a", "b"]).begin()  # of a temporary
    gc.collect()
    assert it.value() == "a"
    s = vp.std_set_string(["x"])
    found = s.find("x")
    raw.delete_std_set_string(s)
    for use in (found.value, found.incr, found.decr, lambda: found.distance(found)):
        with pytest.raises(RuntimeError, match="^the iterator's container was deleted$"):
            use()


def test_open_iterators_stop_at_their_ends(vp, five):
    for it in (five.end(), five.rend(), vp.std_vector_double().begin()):
        with pytest.raises(StopIteration):
            it.value()
        with pytest.raises(StopIteration):
            it.incr()
    with pytest.raises(StopIteration):
        five.begin().decr()
    it = five.begin()
    with pytest.raises(StopIteration):
        it.incr(2**64 - 1)
    assert it == five.end()
    r = five.rbegin()
    assert [r.next(), r.next(), r.next(), r.next(), r.next()] == [5.0, 4.0, 3.0, 2.0, 1.0]
    assert r == five.rend()


def test_distances_and_equality(vp, five, raw):
    assert raw.SwigPyIterator_distance(five.begin(), five.end()) == 5
    assert raw.SwigPyIterator_distance(five.end(), five.begin()) == -5
    assert five.end() - five.begin() == 5
    assert raw.SwigPyIterator_distance(five.rbegin(), five.rend()) == 5
    assert five.begin().equal(five.iterator()) and five.begin() == five.iterator()
    assert (five.begin() == 5) is False and five.begin() != five.end()
    s = vp.std_set_string(["a", "b", "c"])
    assert raw.SwigPyIterator_distance(s.begin(), s.end()) == 3
    assert raw.SwigPyIterator_distance(s.end(), s.begin()) == -3
    other = vp.std_set_string(["x"])
    with pytest.raises(RuntimeError) as info:
        raw.SwigPyIterator_distance(s.begin(), other.begin())
    assert "std::invalid_argument *" in repr(info.value.args[0])



# Positions of two containers of one class: never equal, no distance.
@pytest.mark.parametrize("make", [
    lambda vp: (vp.std_vector_int32_t([1, 2, 3]).begin(), vp.std_vector_int32_t([4, 5]).begin()),
    lambda vp: (vp.std_vector_int32_t().begin(), vp.std_vector_int32_t().begin()),
    lambda vp: (vp.std_vector_int32_t().end(), vp.std_vector_int32_t([1]).iterator()),
    lambda vp: (vp.std_vector_double([1.0]).rbegin(), vp.std_vector_double([2.0]).rbegin()),
    lambda vp: (vp.std_vector_quarnix_actors_ActorInfo(2).end(), vp.std_vector_quarnix_actors_ActorInfo(1).begin()),
    lambda vp: (vp.std_set_string(["a"]).begin(), vp.std_set_string(["a"]).begin()),
], ids=["int32", "empty", "end and iterator", "reverse", "records", "sets"])
def test_positions_of_two_containers(vp, raw, make):
    a, b = make(vp)
    for measure in (lambda: a.distance(b), lambda: b.distance(a), lambda: raw.SwigPyIterator_distance(a, b),
                    lambda: a - b, lambda: b - a):
        with pytest.raises(RuntimeError) as info:
            measure()
        assert len(info.value.args) == 1 and "std::invalid_argument *" in repr(info.value.args[0])
    assert (a == b, a != b, a.equal(b), b.equal(a)) == (False, True, False, False)


def test_positions_of_one_sequence_through_two_views(vp):
    rec = vp.M_Common_PropertyType()
    rec.DoubleValue = vp.std_vector_double([1.5, 2.5])
    first, last = rec.DoubleValue.begin(), rec.DoubleValue.end()
    assert first.distance(last) == 2 and last - first == 2
    assert first == rec.DoubleValue.begin() and rec.DoubleValue.begin() + 2 == last

def test_mismatched_iterators(vp, five, raw):
    for compare in (lambda: five.begin() == five.rbegin(), lambda: five.begin() != five.rbegin(),
                    lambda: five.begin() - five.rbegin(), lambda: five.begin().equal(five.rbegin()),
                    lambda: five.begin().distance(vp.std_vector_int32_t().begin())):
        with pytest.raises(RuntimeError) as info:
            compare()
        assert len(info.value.args) == 1 and "std::invalid_argument *" in repr(info.value.args[0])
    with pytest.raises(ValueError, match=r"^invalid null reference in method 'SwigPyIterator___eq__', argument 2 of "
                                         r"type 'swig::SwigPyIterator const &'$"):
        five.begin() == None  # noqa: E711
    with pytest.raises(TypeError, match=r"^in method 'SwigPyIterator_distance', argument 2 of type "
                                        r"'swig::SwigPyIterator const &'$"):
        five.begin().distance(5)
    assert raw.SwigPyIterator___sub__(five.begin(), 1, 2) is NotImplemented
    assert raw.SwigPyIterator___sub__(five.begin(), None) is NotImplemented
    assert raw.SwigPyIterator___add__(five.begin(), "x") is NotImplemented
    assert raw.SwigPyIterator___eq__(five.begin()) is NotImplemented
    with pytest.raises(OverflowError, match=r"^in method 'SwigPyIterator___add__', argument 2 of type 'ptrdiff_t'$"):
        raw.SwigPyIterator___add__(five.begin(), 2**63)


def test_operators(five):
    it = five.begin() + 2
    assert it.value() == 3.0
    assert (it + 0) == it and (it - 1).value() == 2.0 and (it + 1).previous() == 3.0
    copy = it.copy()
    copy.decr()
    assert (copy.value(), it.value()) == (2.0, 3.0)
    same = it
    it += 2
    assert it.value() == 5.0 and it.this.own()
    it -= 4
    assert it.value() == 1.0 and same is not it and not same.this.own()
    with pytest.raises(StopIteration):
        five.begin() - 1
    closed = five.iterator()
    closed.next()
    assert (closed.copy() - 1).value() == 1.0


def test_iterator_values_are_copies(vp):
    items = vp.std_vector_quarnix_actors_ActorInfo(1)
    record = items.iterator().next()
    record.actorId = "changed"
    assert items[0].actorId == "" and record.this.own()
    assert vp.std_vector_uint64_t([2**64 - 1]).begin().value() == 2**64 - 1
    assert vp.std_vector_char([-23]).begin().value() == "\udce9"


REMOVED = "the iterator's element was removed from its container"


class Tree:
    """A set of strings, a set of actors or a map of string lists, keyed by
    strings."""

    def __init__(self, vp, kind, keys):
        self.vp, self.kind = vp, kind
        self.c = {"set": vp.std_set_string, "actors": vp.std_set_quarnix_actors_ActorInfo,
                  "map": vp.std_map_k_string_v_vector_string}[kind]()
        for k in keys:
            self.add(k)

    def element(self, k):
        if self.kind != "actors":
            return k
        a = self.vp.quarnix_actors_ActorInfo()
        a.actorId = k
        return a

    def key(self, value):
        return {"set": lambda: value, "actors": lambda: value.actorId, "map": lambda: value[0]}[self.kind]()

    def add(self, k):
        if self.kind == "map":
            self.c[k] = [k]
        else:
            self.c.add(self.element(k))

    def clear(self):
        self.c.clear()

    def erase(self, k):
        if self.kind == "map":
            del self.c[k]
        else:
            self.c.erase(self.element(k))


def _outcome(tree, call):
    try:
        return tree.key(call())
    except StopIteration:
        return StopIteration
    except RuntimeError as e:
        assert str(e) == REMOVED
        return REMOVED


TREES = pytest.mark.parametrize("kind", ["set", "actors", "map"])


# An iterator of a tree made at its end never steps outside what the tree
# holds now, also after the tree emptied.
@TREES
@pytest.mark.parametrize("make", [lambda t: t.c.end(), lambda t: t.c.find(t.element("x"))], ids=["end", "find"])
@pytest.mark.parametrize("empty", [lambda t: t.c.clear(), lambda t: t.erase("a"), lambda t: t.c.erase(t.c.begin())],
                         ids=["clear", "erase", "erase_at"])
def test_an_end_iterator_stays_inside_an_emptied_tree(vp, kind, make, empty):
    t = Tree(vp, kind, ["a"])
    it = make(t)
    empty(t)
    for step in (lambda: it.decr(), lambda: it.previous(), lambda: it.advance(-1), lambda: it.decr(2),
                 lambda: it - 1, lambda: it.value(), lambda: it.next()):
        with pytest.raises(StopIteration):
            step()
    assert it == t.c.end() and it - t.c.begin() == 0
    t.add("b")
    assert t.key(it.previous()) == "b" and t.key(it.value()) == "b"


# (where it starts: forward from begin or reverse from rbegin, steps, the
# change, what next() then yields until StopIteration (or the refusal), what
# previous() gives): an iterator stands on its element (a reverse one on the
# element it designates) and works while that element is in the tree,
# whatever happens to the others.
@TREES
@pytest.mark.parametrize("start,steps,change,walk,back", [
    ("rbegin", 0, ("add", "d"), ["c", "b", "a"], "d"),
    ("rbegin", 1, ("erase", "c"), ["b", "a"], StopIteration),   # its old base
    ("rbegin", 1, ("erase", "a"), ["b"], "c"),
    ("rbegin", 0, ("erase", "a"), ["c", "b"], StopIteration),
    ("rbegin", 2, ("add", "bb"), ["a"], "b"),
    ("rbegin", 3, ("erase", "b"), [], "a"),                     # at the reverse end, its base kept
    ("rbegin", 0, ("erase", "c"), REMOVED, REMOVED),            # its own element
    ("rbegin", 0, ("clear",), REMOVED, REMOVED),
    ("rbegin", 3, ("clear",), REMOVED, REMOVED),                # at the reverse end, its base gone
    ("begin", 1, ("add", "d"), ["b", "c", "d"], "a"),
    ("begin", 1, ("erase", "a"), ["b", "c"], StopIteration),
    ("begin", 1, ("erase", "c"), ["b"], "a"),
    ("begin", 3, ("clear",), [], StopIteration),                # the end
    ("begin", 1, ("erase", "b"), REMOVED, REMOVED),
    ("begin", 0, ("clear",), REMOVED, REMOVED),
])
def test_tree_iterators_after_a_change(vp, kind, start, steps, change, walk, back):
    t = Tree(vp, kind, ["a", "b", "c"])
    it = getattr(t.c, start)()
    for _ in range(steps):
        it.incr()
    getattr(t, change[0])(*change[1:])
    reverse = start == "rbegin"
    uses = {"value": lambda i: i.value(), "incr": lambda i: i.incr().value(), "decr": lambda i: i.decr().value(),
            "advance": lambda i: i.advance(-1).value(), "plus": lambda i: (i + 1).value()}
    if walk == REMOVED:
        for use in uses.values():
            assert _outcome(t, lambda: use(it.copy())) == REMOVED
        for use in (it.next, it.previous, lambda: it - getattr(t.c, start)()):
            assert _outcome(t, use) == REMOVED
        return
    # the steps of every kind, on copies
    after = walk[1] if len(walk) > 1 else StopIteration
    assert _outcome(t, lambda: uses["value"](it.copy())) == (walk[0] if walk else StopIteration)
    assert _outcome(t, lambda: uses["incr"](it.copy())) == (after if walk else StopIteration)
    assert _outcome(t, lambda: uses["plus"](it.copy())) == (after if walk else StopIteration)
    assert _outcome(t, lambda: uses["decr"](it.copy())) == back
    assert _outcome(t, lambda: uses["advance"](it.copy())) == back
    # where it stands, against iterators made now
    keys = sorted(t.key(x) for x in (t.c.items() if kind == "map" else t.c))
    here = len(keys) - len(walk) if not reverse else len(walk)
    fresh = t.c.begin() if not reverse else t.c.rend()
    fresh.advance(here if not reverse else -here)
    assert it == fresh and not it != fresh
    assert it - getattr(t.c, start)() == (here if not reverse else len(keys) - here)
    # next() and previous() on the iterator itself
    assert [t.key(it.next()) for _ in walk] == walk
    assert _outcome(t, it.next) is StopIteration
    prev = it.copy()
    assert _outcome(t, prev.previous) == (walk[-1] if walk else back)
