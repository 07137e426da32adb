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


REMOVED = (RuntimeError, "the iterator's element was removed from its container")


def _map(vp, keys):
    m = vp.std_map_k_string_v_vector_string()
    for k in keys:
        m[k] = [k]
    return m


# (container, steps from rbegin, change, what value() then gives): a reverse
# iterator designates the element before its base and refuses once either
# is gone, never reading a freed node.
@pytest.mark.parametrize("make,key", [(lambda vp, keys: vp.std_set_string(keys), lambda v: v),
                                      (_map, lambda v: v[0])], ids=["set", "map"])
@pytest.mark.parametrize("steps,change,want", [
    (0, lambda c: c.clear(), REMOVED),
    (0, lambda c: c.erase("c"), REMOVED),        # its element, the last
    (1, lambda c: c.erase("c"), REMOVED),        # the node it stands on
    (1, lambda c: c.erase("a"), "b"),            # another element
    (0, lambda c: c.erase("a"), "c"),
    (3, lambda c: c.clear(), REMOVED),           # at the reverse end
    (3, lambda c: c.erase("b"), StopIteration),  # at the reverse end, its node kept
])
def test_reverse_iterators_of_trees_after_a_change(vp, make, key, steps, change, want):
    c = make(vp, ["a", "b", "c"])
    it = c.rbegin()
    for _ in range(steps):
        it.incr()
    change(c)
    try:
        got = key(it.value())
    except (RuntimeError, StopIteration) as e:
        got = (type(e), str(e)) if isinstance(e, RuntimeError) else StopIteration
    assert got == want
