"""The eleven scalar sequence classes: conversions, slices, ends, whole-sequence
operations, positions and resizing."""
import pytest

from helpers import setslice, slice_set

INT_LIMITS = {
    "int16_t": (-2**15, 2**15 - 1), "int32_t": (-2**31, 2**31 - 1), "int64_t": (-2**63, 2**63 - 1),
    "uint8_t": (0, 2**8 - 1), "uint16_t": (0, 2**16 - 1), "uint32_t": (0, 2**32 - 1),
    "uint64_t": (0, 2**64 - 1),
}
# Class suffix and five distinct sample elements.
SAMPLES = {
    **{t: [10, 20, 30, 40, 50] for t in INT_LIMITS},
    "double": [0.0, 1.0, 2.0, 3.0, 4.0],
    "char": ["a", "b", "c", "d", "e"],
    "bool": [True, False, True, True, False],
    "string": ["a", "bb", "", "d\x00d", "é"],
}


def seq(vp, kind, items=None):
    cls = getattr(vp, "std_vector_" + kind)
    return cls() if items is None else cls(items)


@pytest.mark.parametrize("kind,lo,hi", [(k, *v) for k, v in INT_LIMITS.items()])
def test_integer_element_range(vp, raw, kind, lo, hi):
    v = seq(vp, kind)
    v.push_back(lo)
    v.push_back(hi)
    v.push_back(True)
    assert list(v) == [lo, hi, 1]
    text = f"in method 'std_vector_{kind}_push_back', argument 2 of type 'std::vector< "
    for bad in (lo - 1, hi + 1, 2**64, -2**64):
        with pytest.raises(OverflowError, match="^" + text):
            v.push_back(bad)
    for bad in (2.0, "1", None):
        with pytest.raises(TypeError, match="^" + text):
            v.push_back(bad)
    assert list(v) == [lo, hi, 1]


@pytest.mark.parametrize("kind,value,stored", [
    ("double", 1, 1.0), ("double", True, 1.0), ("double", 2.5, 2.5),
    ("bool", True, True), ("bool", False, False),
    ("char", "a", "a"), ("char", "", "\x00"), ("char", None, "\x00"), ("char", 65, "A"),
    ("char", -1, "\udcff"), ("char", -56, "\udcc8"),
    ("string", "é", "é"), ("string", "a\x00b", "a\x00b"),
])
def test_element_accepted(vp, kind, value, stored):
    v = seq(vp, kind)
    v.append(value)
    assert v[0] == stored and type(v[0]) is type(stored)


@pytest.mark.parametrize("kind,value,exc", [
    ("double", 10**400, TypeError), ("double", "1", TypeError), ("double", None, TypeError),
    ("bool", 1, TypeError), ("bool", 0, TypeError), ("bool", None, TypeError),
    ("char", "ab", TypeError), ("char", "é", TypeError), ("char", b"a", TypeError),
    ("char", 128, OverflowError), ("char", -129, OverflowError),
    ("string", b"a", TypeError), ("string", "\udcff", TypeError), ("string", 1, TypeError),
    ("string", None, ValueError),
])
def test_element_refused(vp, raw, kind, value, exc):
    v = seq(vp, kind)
    element = "std::string >::value_type const &" if kind == "string" else f"{kind} >::value_type"
    text = f"in method 'std_vector_{kind}_append', argument 2 of type 'std::vector< {element}'"
    if exc is ValueError:
        text = "invalid null reference " + text
    with pytest.raises(exc) as info:
        v.append(value)
    assert str(info.value) == text
    assert len(v) == 0


class OnlyIter:
    def __iter__(self):
        return iter([1, 2, 3])


@pytest.mark.parametrize("source,expected", [
    ([1, 2, 3], [1, 2, 3]), ((1, 2, 3), [1, 2, 3]), (range(1, 4), [1, 2, 3]),
    ({1: "a", 2: "b"}, [1, 2]), (b"\x01\x02", [1, 2]), (OnlyIter(), [1, 2, 3]),
    ((x for x in (1, 2, 3)), [1, 2, 3]), (iter([4, 5]), [4, 5]), ([], []),
])
def test_sequence_from_any_iterable(vp, source, expected):
    assert list(vp.std_vector_int16_t(source)) == expected


def test_one_shot_iterables_give_every_item(vp):
    v = vp.std_vector_int16_t([0, 1, 2, 3])
    v[1:3] = (x for x in (7, 8, 9))
    assert list(v) == [0, 7, 8, 9, 3]
    v[::2] = iter([5, 6, 7])
    assert list(v) == [5, 7, 6, 9, 7]
    s = vp.std_vector_string(c for c in "xyz")
    assert list(s) == ["x", "y", "z"]


def _outcome(call):
    try:
        return "done", [list(x) if isinstance(x, tuple) else x for x in call()]
    except Exception as e:
        return type(e), str(e).split(".\n")[0]


# Every frame sequence class with good items; a matrix's rows are given as
# generators too.
ONE_SHOT_CLASSES = {**{"std_vector_" + k: v[:2] for k, v in SAMPLES.items()},
                    "std_matrix_double": [[1.0, 2.0], [3.0]]}


@pytest.mark.parametrize("entry", [lambda cls, items: cls(items), slice_set, setslice],
                         ids=["new", "__setitem__", "__setslice__"])
@pytest.mark.parametrize("name", ONE_SHOT_CLASSES)
def test_one_shot_iterables_are_judged_as_their_items(vp, name, entry):
    cls, good = getattr(vp, name), ONE_SHOT_CLASSES[name]
    bad = [[object()]] if name == "std_matrix_double" else [object()]
    for items in (good, good + bad, good + [None], good + [70000]):
        by_list = _outcome(lambda: entry(cls, list(items)))
        assert _outcome(lambda: entry(cls, (x for x in items))) == by_list, items
        if name == "std_matrix_double" and isinstance(items[-1], list):
            for outer in (list, iter):
                assert _outcome(lambda: entry(cls, outer([(y for y in r) for r in items]))) == by_list, items
    assert _outcome(lambda: entry(cls, (x for x in good))) == ("done", good)
    assert _outcome(lambda: entry(cls, (x for x in good + bad)))[1].startswith(
        "Wrong number or type of arguments for overloaded function")


@pytest.mark.parametrize("source", [[1, 70000], [1, 2.5], [None], "12", 3.5, -1,
                                    "std_vector_int32_t"])
def test_sequence_refused_with_overload_text(vp, source):
    if source == "std_vector_int32_t":
        source = vp.std_vector_int32_t([1])
    with pytest.raises(TypeError) as info:
        vp.std_vector_int16_t(source)
    assert str(info.value).startswith(
        "Wrong number or type of arguments for overloaded function 'new_std_vector_int16_t'.\n"
        "  Possible C/C++ prototypes are:\n    std::vector< int16_t >::vector()\n")


def test_constructor_forms(vp, raw):
    assert list(vp.std_vector_int16_t(3)) == [0, 0, 0]
    assert list(vp.std_vector_int16_t(2, 7)) == [7, 7]
    assert list(vp.std_vector_bool(True)) == [False]
    assert list(vp.std_vector_string("ab")) == ["a", "b"]
    assert list(vp.std_vector_char(3, None)) == ["\x00"] * 3
    original = vp.std_vector_int16_t([1])
    copy = vp.std_vector_int16_t(original)
    copy.append(2)
    assert list(original) == [1]
    with pytest.raises(ValueError, match=r"^invalid null reference in method 'new_std_vector_int16_t', "
                                         r"argument 1 of type 'std::vector< int16_t > const &'$"):
        vp.std_vector_int16_t(None)
    with pytest.raises(ValueError, match=r"^invalid null reference in method 'new_std_vector_string', "
                                         r"argument 2 of type 'std::vector< std::string >::value_type const &'$"):
        vp.std_vector_string(2, None)
    with pytest.raises(TypeError, match=r"^new_std_vector_int16_t expected at most 2 arguments, got 3\n"
                                        r"Additional information:\nWrong number or type"):
        raw.new_std_vector_int16_t(1, 2, 3)


# Slices compared against Python's list of the same elements.
SLICES = [
    slice(None), slice(1, 3), slice(None, None, 2), slice(None, None, -1), slice(3, 0, -2),
    slice(-2, None), slice(-100, 2), slice(10, 2, -1), slice(5, None), slice(7, 9), slice(7, None, 2),
    slice(3, 1), slice(None, None, 7), slice(1, None, 100), slice(3, 0, -1), slice(None, None, -2),
    slice(1, 1), slice(None, -10), slice(4, None, -3), slice(-1, -6, -1), slice(2**70, None),
    slice(None, -2**70), slice(None, None, 2**70), slice(None, None, -2**70), slice(-2**70, 2**70),
    slice(True, None),
]


@pytest.mark.parametrize("kind", SAMPLES)
@pytest.mark.parametrize("s", SLICES, ids=repr)
def test_slice_read_and_delete_match_list(vp, kind, s):
    items = SAMPLES[kind]
    v = seq(vp, kind, items)
    part = v[s]
    assert type(part) is type(v) and list(part) == items[s]
    expected = list(items)
    del expected[s]
    del v[s]
    assert list(v) == expected


@pytest.mark.parametrize("s,value", [
    (slice(1, 3), [7, 8, 9]), (slice(1, 3), []), (slice(3, 1), [5]), (slice(10, 20), [5]),
    (slice(-100, 1), [9]), (slice(None, None, -1), [5, 4, 3, 2, 1]), (slice(None, None, -2), [7, 8, 9]),
    (slice(1, None, 2), [6, 6]), (slice(5, None), [1, 2]), (slice(None), []),
    (slice(None, None, 2**70), [9]),
])
def test_slice_assignment_matches_list(vp, s, value):
    v = vp.std_vector_int32_t([10, 20, 30, 40, 50])
    expected = [10, 20, 30, 40, 50]
    expected[s] = value
    v[s] = value
    assert list(v) == expected


def test_slice_assignment_errors(vp, raw):
    v = vp.std_vector_int32_t([1, 2, 3, 4, 5])
    with pytest.raises(ValueError, match=r"^attempt to assign sequence of size 2 to extended slice of size 3$"):
        v[::2] = [1, 2]
    with pytest.raises(ValueError, match=r"^slice step cannot be zero$"):
        v[::0] = [1]
    with pytest.raises(ValueError, match=r"^slice step cannot be zero$"):
        del v[::0]
    with pytest.raises(ValueError, match=r"^slice step cannot be zero$"):
        v[::0]
    with pytest.raises(ValueError, match=r"^invalid null reference in method 'std_vector_int32_t___setitem__', "
                                         r"argument 3 of type 'std::vector< int,std::allocator< int > > const &'$"):
        v[0:1] = None
    with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function "
                                        "'std_vector_int32_t___setitem__'"):
        v[0:1] = vp.std_vector_int16_t([1])
    for bad in (slice(1.5, None), slice(None, "x"), slice(None, None, 1.0)):
        with pytest.raises(TypeError, match="^slice indices must be integers"):
            v[bad]
        with pytest.raises(TypeError, match="^slice indices must be integers"):
            del v[bad]
    assert list(v) == [1, 2, 3, 4, 5]
    empty = vp.std_vector_int32_t()
    with pytest.raises(ValueError, match=r"^attempt to assign sequence of size 1 to extended slice of size 0$"):
        empty[::-1] = [1]


@pytest.mark.parametrize("s", [slice(1, 3), slice(None), slice(None, None, -1), slice(0, 0), slice(4, None),
                               slice(None, None, 2)], ids=repr)
def test_slice_assignment_of_itself(vp, s):
    v = vp.std_vector_double([0, 1, 2, 3])
    expected = [0.0, 1.0, 2.0, 3.0]
    if (s.step or 1) != 1 and len(expected[s]) != 4:
        with pytest.raises(ValueError):
            v[s] = v
        assert list(v) == expected
        return
    expected[s] = list(expected)
    v[s] = v
    assert list(v) == expected


@pytest.mark.parametrize("i,j", [(1, 3), (-2, 2), (3, 1), (5, 10), (7, 2), (0, 100), (-1, 1), (5, 9), (0, 0)])
def test_two_bound_entries_clamp_without_counting_from_the_end(vp, i, j):
    def clamp(k):
        return min(max(k, 0), 5)
    lo, hi = clamp(i), clamp(j)
    hi = max(hi, lo)
    for kind in ("double", "bool", "string"):
        items = SAMPLES[kind]
        v = seq(vp, kind, items)
        assert list(v.__getslice__(i, j)) == items[lo:hi]
        v.__delslice__(i, j)
        assert list(v) == items[:lo] + items[hi:]
        v = seq(vp, kind, items)
        v.__setslice__(i, j, items[:1])
        assert list(v) == items[:lo] + items[:1] + items[hi:]


def test_two_bound_argument_texts(vp):
    v = vp.std_vector_bool([True])
    with pytest.raises(TypeError, match=r"^in method 'std_vector_bool___getslice__', argument 2 of type "
                                        r"'std::vector< bool >::difference_type'$"):
        v.__getslice__(1.5, 2)
    with pytest.raises(OverflowError, match=r"^in method 'std_vector_double___getslice__', argument 3 of type "
                                            r"'std::vector< double >::difference_type'$"):
        vp.std_vector_double().__getslice__(0, 2**63)


@pytest.mark.parametrize("index", [0, 4, -1, -5, True])
def test_index_access_matches_list(vp, index):
    items = [10, 20, 30, 40, 50]
    v = vp.std_vector_int16_t(items)
    assert v[index] == items[index]
    v[index] = 99
    items[index] = 99
    assert list(v) == items
    del v[index]
    del items[index]
    assert list(v) == items


@pytest.mark.parametrize("index,exc", [(5, IndexError), (-6, IndexError), (2**63, TypeError),
                                       (1.0, TypeError), ("1", TypeError), (None, TypeError)])
def test_index_refused(vp, index, exc):
    v = vp.std_vector_int16_t([10, 20, 30, 40, 50])
    for action in (lambda: v[index], lambda: v.__setitem__(index, 1), lambda: v.__delitem__(index)):
        with pytest.raises(exc) as info:
            action()
        if exc is IndexError:
            assert str(info.value) == "index out of range"
        else:
            assert str(info.value).startswith("Wrong number or type of arguments for overloaded function")
    assert list(v) == [10, 20, 30, 40, 50]


@pytest.mark.parametrize("kind", SAMPLES)
def test_end_access(vp, kind):
    a, b = SAMPLES[kind][:2]
    v = seq(vp, kind, [a, b])
    capacity = v.capacity()
    assert (v.front(), v.back()) == (a, b)
    assert v.pop() == b and list(v) == [a]
    assert v.pop_back() is None and len(v) == 0
    assert v.capacity() == capacity
    for end in (v.front, v.back, v.pop_back):
        with pytest.raises(IndexError, match="^container is empty$"):
            end()
    with pytest.raises(IndexError, match="^pop from empty container$"):
        v.pop()
    assert len(v) == 0


def test_end_values_are_copies(vp):
    v = vp.std_vector_uint64_t([2**64 - 1])
    first = v.front()
    v[0] = 1
    assert first == 2**64 - 1
    c = vp.std_vector_char([65, -23])
    assert (c.front(), c.back()) == ("A", "\udce9")


def test_swap_clear_assign(vp, raw):
    v = vp.std_vector_double([1.0, 2.0, 3.0])
    w = vp.std_vector_double([9.0])
    v.reserve(10)
    v.swap(w)
    assert (list(v), list(w), w.capacity() >= 10) == ([9.0], [1.0, 2.0, 3.0], True)
    v.swap(v)
    assert list(v) == [9.0]
    with pytest.raises(TypeError, match=r"^in method 'std_vector_double_swap', argument 2 of type "
                                        r"'std::vector< double > &'$"):
        v.swap([9.0])
    with pytest.raises(ValueError, match=r"^invalid null reference in method 'std_vector_double_swap', "
                                         r"argument 2 of type 'std::vector< double > &'$"):
        v.swap(None)
    capacity = w.capacity()
    w.clear()
    assert len(w) == 0 and w.capacity() == capacity
    w.assign(2, 7)
    assert list(w) == [7.0, 7.0] and w.capacity() == capacity
    with pytest.raises(RuntimeError, match=r"^cannot create std::vector larger than max_size\(\)$"):
        w.assign(2**60, 1.0)
    with pytest.raises(OverflowError, match=r"^in method 'std_vector_double_assign', argument 2 of type "
                                            r"'std::vector< double >::size_type'$"):
        w.assign(-1, 1.0)
    with pytest.raises(TypeError, match=r"argument 3 of type 'std::vector< double >::value_type'$"):
        w.assign(0, "x")
    assert list(w) == [7.0, 7.0]
    b = vp.std_vector_bool()
    b.assign(3, True)
    assert list(b) == [True] * 3 and b.capacity() == 64
    with pytest.raises(TypeError, match=r"^in method 'std_vector_bool_assign', argument 3 of type "
                                        r"'std::vector< bool >::value_type'$"):
        b.assign(2, 1)


def test_size_limits(vp):
    v = vp.std_vector_int16_t()
    for action, text in ((lambda: v.reserve(2**62), "vector::reserve"),
                         (lambda: v.resize(2**62), "vector::_M_default_append"),
                         (lambda: v.resize(2**62, 0), "vector::_M_fill_insert"),
                         (lambda: v.insert(v.begin(), 2**63, 1), "vector::_M_fill_insert")):
        with pytest.raises(RuntimeError, match="^" + text + "$"):
            action()
    with pytest.raises(RuntimeError, match=r"^vector<bool>::_M_fill_insert$"):
        vp.std_vector_bool().resize(2**63)
    assert len(v) == 0


@pytest.mark.parametrize("kind", SAMPLES)
def test_insert_and_erase(vp, kind):
    a, b, c = SAMPLES[kind][:3]
    v = seq(vp, kind, [a, b])
    assert v.insert(v.begin(), c).value() == c
    assert v.insert(v.end(), c).value() == c
    assert list(v) == [c, a, b, c]
    assert v.insert(v.begin(), 2, a) is None
    assert list(v) == [a, a, c, a, b, c]
    assert v.erase(v.begin()).value() == a
    last = v.erase(v.begin() + 4)
    assert last == v.end()
    it = v.iterator()
    it.next()
    it.next()
    assert v.erase(it, v.end()) == v.end()
    assert list(v) == [a, c]


def test_bit_positions_across_words(vp):
    values = [i % 3 == 0 for i in range(70)]
    v = vp.std_vector_bool(values)
    v.insert(v.begin() + 10, True)
    v.erase(v.begin() + 10)
    assert list(v) == values


def test_positions_of_the_wrong_kind_get_the_overload_text(vp):
    v = vp.std_vector_int16_t([1, 2])
    for pos in (v.rbegin(), vp.std_vector_int32_t([1]).begin(), None, 0):
        with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function "
                                            "'std_vector_int16_t_erase'"):
            v.erase(pos)
    with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function "
                                        "'std_vector_int16_t_insert'"):
        v.insert(v.begin(), 40000)
    with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function "
                                        "'std_vector_int16_t_insert'"):
        v.insert(v.begin(), -1, 5)
    with pytest.raises(ValueError, match=r"^invalid null reference in method 'std_vector_string_insert', "
                                         r"argument 3 of type 'std::vector< std::string >::value_type const &'$"):
        s = vp.std_vector_string()
        s.insert(s.begin(), None)
    assert list(v) == [1, 2]


def test_invalid_positions_are_refused(vp):
    v = vp.std_vector_string(["a", "b"])
    other = vp.std_vector_string(["x", "y"])
    gone = v.begin()
    v.reserve(1000)  # moves the elements: gone no longer points into v
    refusals = [lambda: v.erase(v.end()), lambda: v.erase(other.begin()), lambda: v.insert(other.end(), "z"),
                lambda: v.erase(v.end(), v.begin()), lambda: v.erase(v.begin(), other.end()),
                lambda: v.erase(gone)]
    for action in refusals:
        with pytest.raises(ValueError, match="^invalid iterator position$"):
            action()
    assert list(v) == ["a", "b"] and list(other) == ["x", "y"]


@pytest.mark.parametrize("size,value,expected", [
    (3, None, [0, 0, 0]), (2, None, []), (4, 7, [7, 7]), (1, 7, []), (2, 7, []), (True, None, []),
])
def test_resize(vp, size, value, expected):
    base = [1, 2]
    v = vp.std_vector_int16_t(base)
    if value is None:
        v.resize(size)
        base = (base + [0] * 10)[:int(size)]
    else:
        v.resize(size, value)
        base = (base + [value] * 10)[:size]
    assert list(v) == base


@pytest.mark.parametrize("args", [(-1,), (2.0,), (2**64,), (None,), (3, 40000), (3, 1.5)])
def test_resize_refused_with_overload_text(vp, args):
    v = vp.std_vector_int16_t([1, 2])
    with pytest.raises(TypeError, match="^Wrong number or type of arguments for overloaded function "
                                        "'std_vector_int16_t_resize'"):
        v.resize(*args)
    assert list(v) == [1, 2]


def test_size_queries_and_allocator(vp, raw, capfd):
    v = vp.std_vector_double()
    assert (bool(v), v.__nonzero__(), v.empty(), len(v), v.size(), v.capacity()) == (False, False, True, 0, 0, 0)
    with pytest.raises(TypeError, match=r"^in method 'std_vector_double___len__', argument 1 of type "
                                        r"'std::vector< double > const \*'$"):
        raw.std_vector_double___len__([1.0])
    alloc = v.get_allocator()
    assert "std::allocator< double > *" in repr(alloc)
    del alloc
    assert "swig/python detected a memory leak of type 'std::allocator< double > *', no destructor found." \
        in capfd.readouterr().out


@pytest.mark.parametrize("name,doc", [
    ("std_vector_int16_t___len__", "std_vector_int16_t___len__(std_vector_int16_t self) -> std::vector< short >::size_type"),
    ("std_vector_int16_t_rbegin", "std_vector_int16_t_rbegin(std_vector_int16_t self) -> std::vector< short >::reverse_iterator"),
    ("std_vector_bool_front", "std_vector_bool_front(std_vector_bool self) -> std::vector< bool >::value_type"),
    ("std_vector_int16_t_push_back", "\nstd_vector_int16_t_push_back(std_vector_int16_t self, std::vector< short >::value_type const & x)"
                                     "\n\nParameters\n----------\nx: std::vector< short >::value_type const &\n\n"),
    ("std_vector_int16_t___delitem__", "\nstd_vector_int16_t___delitem__(std_vector_int16_t self, std::vector< short >::difference_type i)"
                                       "\n\nParameters\n----------\ni: std::vector< short >::difference_type\n\n"
                                       "std_vector_int16_t___delitem__(std_vector_int16_t self, SWIGPY_SLICEOBJECT * slice)"
                                       "\n\nParameters\n----------\nslice: SWIGPY_SLICEOBJECT *\n\n"),
])
def test_docstrings(raw, name, doc):
    assert getattr(raw, name).__doc__ == doc


def test_overload_text_names_slice_objects(vp):
    with pytest.raises(TypeError) as info:
        vp.std_vector_int16_t([1]).__setitem__(1.5, 1)
    assert str(info.value) == (
        "Wrong number or type of arguments for overloaded function 'std_vector_int16_t___setitem__'.\n"
        "  Possible C/C++ prototypes are:\n"
        "    std::vector< int16_t >::__setitem__(SWIGPY_SLICEOBJECT *,std::vector< short,std::allocator< short > > const &)\n"
        "    std::vector< int16_t >::__setitem__(SWIGPY_SLICEOBJECT *)\n"
        "    std::vector< int16_t >::__setitem__(std::vector< short >::difference_type,std::vector< short >::value_type const &)\n")
