"""The general containers: matrix of doubles, sequence and set of actor
information, set of strings, map of string to string list."""
import gc
import weakref

import pytest


def actor(vp, actor_id, module="M_Device"):
    a = vp.quarnix_actors_ActorInfo()
    a.actorId = actor_id
    a.config.module = module
    return a


# ----------------------------------------------------------------- matrix
def test_matrix_rows_are_tuples(vp):
    m = vp.std_matrix_double([[1, 2], [3.5]])
    assert (len(m), m[0], m[1], m.front(), m.back()) == (2, (1.0, 2.0), (3.5,), (1.0, 2.0), (3.5,))
    assert list(m) == [(1.0, 2.0), (3.5,)]
    row = m[0]
    m[0] = (7, 8)
    del m[1]
    assert row == (1.0, 2.0) and list(m) == [(7.0, 8.0)]
    assert m.pop() == (7.0, 8.0)
    with pytest.raises(IndexError, match="^pop from empty container$"):
        m.pop()
    assert list(vp.std_matrix_double(2)) == [(), ()]
    assert list(vp.std_matrix_double(2, [0.0, 1.0])) == [(0.0, 1.0)] * 2
    assert isinstance(vp.std_matrix_double([[1]])[0:1], vp.std_matrix_double)


def test_matrix_row_arguments(vp):
    m = vp.std_matrix_double()
    m.append(vp.std_vector_double([1]))
    m.append((2, 3))
    m.append([True, False])
    m.append("")
    m.append(x for x in (4.0,))
    assert list(m) == [(1.0,), (2.0, 3.0), (1.0, 0.0), (), (4.0,)]
    text = "in method 'std_matrix_double_append', argument 2 of type 'std::vector< std::vector< double > >::value_type const &'"
    for bad in (vp.std_vector_int32_t([1]), ["x"], [10**400], "ab"):
        with pytest.raises(TypeError) as info:
            m.append(bad)
        assert str(info.value) == text
    with pytest.raises(ValueError) as info:
        m.append(None)
    assert str(info.value) == "invalid null reference " + text
    with pytest.raises(ValueError, match=r"^invalid null reference in method 'std_matrix_double_resize', argument 3"):
        m.resize(3, None)
    with pytest.raises(TypeError, match=r"^in method 'new_std_matrix_double', argument 1 of type "
                                        r"'std::vector< std::vector< double,std::allocator< double > > > const &'$"):
        vp.std_matrix_double([[1], None])
    assert len(m) == 5


# ------------------------------------------------ sequence of actor information
def test_actor_sequence_item_views(vp):
    items = vp.std_vector_quarnix_actors_ActorInfo([actor(vp, "a"), actor(vp, "b"), actor(vp, "c")])
    alive = weakref.ref(items)
    popped = items.pop()
    popped.actorId = "x"
    assert len(items) == 2 and items[1].actorId == "b"
    first = items[0]
    assert first.__swig_container is items and not first.this.own()
    first.actorId = "changed"
    items.front().procName = "p"
    assert (items[0].actorId, items[0].procName) == ("changed", "p")
    del items
    gc.collect()
    assert alive() is not None and first.actorId == "changed"


def test_actor_sequence_arguments(vp):
    source = [actor(vp, "a")]
    items = vp.std_vector_quarnix_actors_ActorInfo(source)
    source[0].actorId = "other"
    assert items[0].actorId == "a"
    assert len(vp.std_vector_quarnix_actors_ActorInfo(3)) == 3
    assert len(vp.std_vector_quarnix_actors_ActorInfo(True)) == 1
    assert len(vp.std_vector_quarnix_actors_ActorInfo(a for a in source)) == 1
    for bad in (vp.std_set_quarnix_actors_ActorInfo(), -1, [1]):
        with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function "
                                            "'new_std_vector_quarnix_actors_ActorInfo'"):
            vp.std_vector_quarnix_actors_ActorInfo(bad)
    with pytest.raises(ValueError, match=r"^invalid null reference in method 'new_std_vector_quarnix_actors_ActorInfo', "
                                         r"argument 1 of type 'std::vector< quarnix::actors::ActorInfo > const &'$"):
        vp.std_vector_quarnix_actors_ActorInfo(None)
    with pytest.raises(TypeError, match=r"^in method 'new_std_vector_quarnix_actors_ActorInfo', argument 1 of type "
                                        r"'std::vector< quarnix::actors::ActorInfo > const &'$"):
        vp.std_vector_quarnix_actors_ActorInfo([None])
    text = "in method 'std_vector_quarnix_actors_ActorInfo_append', argument 2 of type " \
           "'std::vector< quarnix::actors::ActorInfo >::value_type const &'"
    with pytest.raises(TypeError) as info:
        items.append(1)
    assert str(info.value) == text
    with pytest.raises(ValueError) as info:
        items.append(None)
    assert str(info.value) == "invalid null reference " + text


def test_actor_sequence_slices_and_ends(vp):
    ids = ["a", "b", "c", "d"]
    items = vp.std_vector_quarnix_actors_ActorInfo([actor(vp, i) for i in ids])
    assert [a.actorId for a in items[::-1]] == ids[::-1]
    items[::-2] = [actor(vp, "x"), actor(vp, "y")]
    assert [a.actorId for a in items] == ["a", "y", "c", "x"]
    del items[::2]
    assert [a.actorId for a in items] == ["y", "x"]
    items.insert(items.begin(), items[1])  # an item view of the same sequence
    assert [a.actorId for a in items] == ["x", "y", "x"]
    empty = vp.std_vector_quarnix_actors_ActorInfo()
    for end in (empty.front, empty.back, empty.pop_back):
        with pytest.raises(IndexError, match="^container is empty$"):
            end()


# ------------------------------------------------------------ set of strings
def test_string_set_order_and_lookup(vp):
    s = vp.std_set_string(["a", "B", "z", "ab", "é", "a\x00b"])
    assert list(s) == ["B", "a", "a\x00b", "ab", "z", "é"]
    assert (s[0], s[-1], s[True]) == ("B", "é", "a")
    for i in (6, -7):
        with pytest.raises(IndexError, match="^index out of range$"):
            s[i]
    assert (s.count("a"), "a" in s, s.erase("q"), s.discard("q")) == (1, True, 0, None)
    lo, hi = s.equal_range("ab")
    assert (lo.value(), hi.value()) == ("ab", "z")
    it, inserted = s.insert("c")
    assert (it.value(), inserted, s.insert("c")[1]) == ("c", True, False)
    assert s.lower_bound("b").value() == "c" and s.upper_bound("é") == s.end()
    assert s.find("zz") == s.end()


def test_string_set_arguments(vp):
    assert list(vp.std_set_string("ba")) == ["a", "b"]
    assert list(vp.std_set_string(x for x in ["b", "a", "b"])) == ["a", "b"]
    for bad in (["a", 1], [b"a"], ["a", None], 5, vp.std_vector_string(["a"])):
        with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function 'new_std_set_string'"):
            vp.std_set_string(bad)
    s = vp.std_set_string()
    with pytest.raises(TypeError, match=r"^in method 'std_set_string_add', argument 2 of type "
                                        r"'std::set< std::string >::value_type'$"):
        s.add(None)
    with pytest.raises(ValueError, match=r"^invalid null reference in method 'std_set_string_count', argument 2"):
        s.count(None)
    with pytest.raises(ValueError, match=r"^invalid null reference in method 'std_set_string_erase', argument 2"):
        s.erase(None)
    with pytest.raises(TypeError, match=r"^in method 'std_set_string___getitem__', argument 2 of type "
                                        r"'std::set< std::string >::difference_type'$"):
        s[0:1]
    with pytest.raises(OverflowError, match=r"^in method 'std_set_string___getitem__', argument 2"):
        s[2**63]


def test_string_set_erase_positions(vp):
    s = vp.std_set_string(["a", "b", "c"])
    other = vp.std_set_string(["a"])
    for bad in (lambda: s.erase(s.end()), lambda: s.erase(other.begin()), lambda: s.erase(s.end(), s.begin()),
                lambda: s.erase(other.begin(), other.end())):
        with pytest.raises(ValueError, match="^invalid iterator position$"):
            bad()
    with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function 'std_set_string_erase'"):
        s.erase(s.rbegin())
    p = s.find("b")
    assert s.erase(p, p) is None and s.erase(p) is None and list(s) == ["a", "c"]
    assert s.erase(s.begin(), s.end()) is None and len(s) == 0


def test_set_iterator_reads_never_pass_the_ends(vp):
    s = vp.std_set_string(["a", "b"])
    empty = vp.std_set_string()
    for it in (s.end(), s.rend(), empty.begin(), empty.rbegin(), s.find("x")):
        with pytest.raises(StopIteration):
            it.value()
        with pytest.raises(StopIteration):
            it.incr()
    with pytest.raises(StopIteration):
        empty.end().decr()
    with pytest.raises(StopIteration):
        s.begin().decr()
    assert s.end().previous() == "b"


# ------------------------------------------------- set of actor information
def test_actor_set(vp):
    records = [actor(vp, "b"), actor(vp, "a"), actor(vp, "b", module="M_Other")]
    s = vp.std_set_quarnix_actors_ActorInfo(records)
    assert [a.actorId for a in s] == ["a", "b", "b"]
    copy = s[0]
    copy.actorId = "z"
    assert s[0].actorId == "a"
    duplicate = actor(vp, "a")
    duplicate.procName = "other"
    it, inserted = s.insert(duplicate)
    assert (inserted, it.value().procName, len(s)) == (False, "", 3)
    with pytest.raises(ValueError, match=r"^invalid null reference in method 'std_set_quarnix_actors_ActorInfo_add', "
                                         r"argument 2 of type 'std::set< quarnix::actors::ActorInfo >::value_type'$"):
        s.add(None)
    with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function "
                                        "'std_set_quarnix_actors_ActorInfo_erase'"):
        s.erase(None)
    with pytest.raises(TypeError, match=r"^in method 'new_std_set_quarnix_actors_ActorInfo', argument 1"):
        vp.std_set_quarnix_actors_ActorInfo([None])
    assert s.erase(actor(vp, "a")) == 1 and s.erase(s.begin()) is None and len(s) == 1



# ------------------------------------------- one-shot iterables, every class
@pytest.mark.parametrize("name,items,show", [
    ("std_vector_quarnix_actors_ActorInfo", lambda vp: [actor(vp, "b"), actor(vp, "a")], lambda a: a.actorId),
    ("std_set_quarnix_actors_ActorInfo", lambda vp: [actor(vp, "b"), actor(vp, "a")], lambda a: a.actorId),
    ("std_set_string", lambda vp: ["b", "a"], str),
], ids=["actor sequence", "actor set", "string set"])
def test_one_shot_iterables_are_judged_as_their_items(vp, name, items, show):
    cls = getattr(vp, name)

    def outcome(given):
        try:
            return "done", [show(x) for x in cls(given)]
        except Exception as e:
            return type(e), str(e).split(".\n")[0]

    good = items(vp)
    for variant in (good, good + [object()], good + [None]):
        assert outcome(x for x in variant) == outcome(list(variant)), variant
    assert outcome(x for x in good) == ("done", ["a", "b"] if "set" in name else ["b", "a"])
    assert outcome(x for x in good + [object()]) == (
        TypeError, f"Wrong number or type of arguments for overloaded function 'new_{name}'")

# ------------------------------------------------------------------- map
def test_map(vp):
    m = vp.std_map_k_string_v_vector_string({"b": ["x", "y"], "a": []})
    assert (len(m), m.keys(), m.values(), m.items()) == (2, ["a", "b"], [(), ("x", "y")],
                                                        [("a", ()), ("b", ("x", "y"))])
    assert m.asdict() == {"a": (), "b": ("x", "y")} and m["b"] == ("x", "y")
    for action in (lambda: m["c"], lambda: m.__delitem__("c")):
        with pytest.raises(IndexError, match="^key not found$"):
            action()
    m["a"] = "xy"
    m["c"] = (s for s in ["1"])
    assert m["a"] == ("x", "y") and m["c"] == ("1",)
    assert m.__setitem__("missing") is None and m.erase("missing") == 0
    with pytest.raises(ValueError, match=r"^invalid null reference in method 'std_map_k_string_v_vector_string___setitem__', "
                                         r"argument 3"):
        m["a"] = None
    assert m.lower_bound("aa").value() == ("b", ("x", "y")) and m.upper_bound("c") == m.end()
    with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function "
                                        "'new_std_map_k_string_v_vector_string'"):
        vp.std_map_k_string_v_vector_string([("a", [])])


def test_map_iterators(vp):
    m = vp.std_map_k_string_v_vector_string({"a": [], "b": ["x"]})
    keys = m.key_iterator()
    alive = weakref.ref(m)
    del m
    gc.collect()
    assert alive() is not None and [keys.next(), keys.next()] == ["a", "b"]
    with pytest.raises(StopIteration):
        keys.next()
    m = alive()
    for bad in (lambda: m.erase(m.end()), lambda: m.erase(vp.std_map_k_string_v_vector_string({"a": []}).begin())):
        with pytest.raises(ValueError, match="^invalid iterator position$"):
            bad()
    with pytest.raises(StopIteration):
        m.find("zz").value()
    with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function "
                                        "'std_map_k_string_v_vector_string_erase'"):
        m.erase(m.rbegin())
    assert m.erase(m.find("a")) is None and m.keys() == ["b"]
    assert m.erase(m.begin(), m.end()) is None and len(m) == 0


class ItemsNotIterable(dict):
    def items(self):
        return 5


class ItemsRaise(dict):
    def __init__(self, error):
        super().__init__(a=[])
        self.error = error

    def items(self):
        raise self.error


@pytest.mark.parametrize("source,first_line", [
    (ItemsNotIterable(a=["x"]), ".items() didn't return a sequence!"),
    (ItemsRaise(TypeError("no items")), "no items"),
    (ItemsRaise(KeyError("k")), None),
])
def test_map_from_dict_subclass_with_broken_items(vp, source, first_line):
    with pytest.raises(TypeError) as info:
        vp.std_map_k_string_v_vector_string(source)
    overload = "Wrong number or type of arguments for overloaded function 'new_std_map_k_string_v_vector_string'."
    if first_line is None:
        assert str(info.value).startswith(overload)
    else:
        assert str(info.value).startswith(first_line + "\nAdditional information:\n" + overload)
