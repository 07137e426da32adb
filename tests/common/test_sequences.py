"""Record and enumeration sequence classes: element conversion, views, copies, slices."""
import gc

import pytest

from helpers import setslice, slice_set


def vector(elem):
    module, name = elem.split("_", 2)[:2], elem.split("_", 2)[2]
    return f"std::vector< {'_'.join(module)}::{name} >"


@pytest.fixture
def kind(record_sequence, vp, samples):
    """(sequence class, element class, a non-default element), for every record sequence class."""
    seq, elem = record_sequence
    return getattr(vp, seq), getattr(vp, elem), getattr(vp, elem)(*samples[elem])


def same(a, b):
    return a.OperatorEqual(b)


def test_construction(raw, kind):
    Seq, Elem, x = kind
    empty = Seq()
    assert (len(empty), bool(empty), empty.empty(), empty.capacity()) == (0, False, True, 0)
    three = Seq(3)
    assert len(three) == 3 and all(same(e, Elem()) for e in three)
    two = Seq(2, x)
    listed = Seq([x, Elem()])
    x_text = repr(x)
    x.clone()  # the element classes are all cloneable
    assert same(two[0], x) and same(two[1], x) and same(listed[0], x) and same(listed[1], Elem())
    name = Seq.__name__
    with pytest.raises(ValueError) as info:
        getattr(raw, "new_" + name)(None)
    assert str(info.value) == (f"invalid null reference in method 'new_{name}', argument 1 of type "
                               f"'{vector(Elem.__name__)} const &'")
    for bad in ((-1,), (2, None), ([1],), (x,)):
        with pytest.raises(TypeError, match=f"^Wrong number or type of arguments for overloaded function 'new_{name}'"):
            Seq(*bad)
    assert repr(x) == x_text


def test_items_are_views_and_pop_and_iteration_copy(kind):
    Seq, Elem, x = kind
    s = Seq([Elem(), Elem()])
    view = s[-1]
    assert view.__swig_container is s
    s[1] = x
    assert same(view, x)                      # the view sees the element in place
    copies = list(s)
    s[1] = Elem()
    assert same(copies[1], x)                 # iteration gave copies
    s.append(x)
    popped = s.pop()
    assert same(popped, x) and len(s) == 2
    s.append(popped)
    popped_again = s.pop()
    s.append(Elem())
    assert same(popped_again, x)
    with pytest.raises(IndexError, match="^pop from empty container$"):
        Seq().pop()


def test_item_view_keeps_its_sequence_alive(kind):
    Seq, Elem, x = kind
    view = Seq([x])[0]
    gc.collect()
    Seq([Elem()] * 8)                         # reuse freed memory, if any
    assert same(view, x)


def test_appending_an_element_of_the_same_sequence(kind):
    Seq, Elem, x = kind
    s = Seq([x])
    for _ in range(5):                        # storage grows on several of these
        s.append(s[0])
        s.push_back(s.front())
    s.insert(s.begin(), s[1])
    assert len(s) == 12 and all(same(e, x) for e in s)
    s.assign(3, s.front())
    assert len(s) == 3 and all(same(e, x) for e in s)


def test_slices(kind):
    Seq, Elem, x = kind
    s = Seq([x, Elem(), Elem()])
    assert len(s[3:]) == 0 and len(s[5:9]) == 0 and len(s.__getslice__(3, 5)) == 0
    rev = s[::-1]
    assert type(rev) is Seq and same(rev[2], x) and same(s[-10:2][0], x)
    rev[2] = Elem()
    assert same(s[0], x)                      # slices are copies
    with pytest.raises(ValueError, match="^slice step cannot be zero$"):
        s[::0]
    s4 = Seq(4)
    with pytest.raises(ValueError, match="^attempt to assign sequence of size 1 to extended slice of size 2$"):
        s4[::2] = [x]
    s4[1:1] = [x, x]
    assert len(s4) == 6 and same(s4[1], x) and same(s4[2], x)
    s4[0:2] = []
    assert len(s4) == 4 and same(s4[0], x)


def test_element_argument_errors(vp, kind):
    Seq, Elem, x = kind
    name, vec = Seq.__name__, vector(Elem.__name__)
    text = f"in method '{name}_append', argument 2 of type '{vec}::value_type const &'"
    other = vp.M_Common_TimeType() if Elem.__name__ != "M_Common_TimeType" else vp.M_Common_PropertyType()
    for bad in (5, other):
        with pytest.raises(TypeError) as info:
            Seq().append(bad)
        assert str(info.value) == text
    with pytest.raises(ValueError) as info:
        Seq().append(None)
    assert str(info.value) == "invalid null reference " + text
    with pytest.raises(TypeError) as info:
        Seq().swap([])
    assert str(info.value) == f"in method '{name}_swap', argument 2 of type '{vec} &'"


def test_swap_with_a_field_view(vp):
    status = vp.M_Common_OperationStatusType()
    modes = vp.M_Common_OperationModeOptionalType([vp.M_Common_OperationModeType()] * 2)
    modes.swap(status.SubmodeList)
    assert len(modes) == 0 and len(status.SubmodeList) == 2


def test_enum_sequences(vp, raw, enum_sequence, model):
    name, enum = enum_sequence
    Seq = getattr(vp, name)
    assert list(Seq(2, 99)) == [99, 99]            # any 32-bit value is kept
    assert list(Seq(1, -2**31)) == [-2**31]
    assert len(Seq([])) == 0 and len(Seq(())) == 0
    overload = f"^Wrong number or type of arguments for overloaded function 'new_{name}'"
    for bad in (([0, 1],), (1, 2**31), (-1,)):
        with pytest.raises(TypeError, match=overload):
            Seq(*bad)
    s = Seq()
    s.append(True)
    s.append(7)
    assert list(s) == [1, 7] and isinstance(s[0], int) and s.back() == 7
    with pytest.raises(OverflowError) as info:
        s.append(2**31)
    assert str(info.value) == (f"in method '{name}_append', argument 2 of type "
                               f"'std::vector< enum {name[:name.index('_', 2)]}::{enum}::Type >::value_type const &'")
    s[0:1] = []
    assert list(s) == [7]
    with pytest.raises(TypeError, match=f"^Wrong number or type of arguments for overloaded function '{name}___setitem__'"):
        s[0:1] = getattr(vp, [q["class"] for m in model["modules"] for q in m["sequences"]
                       if q["elem"]["kind"] == "enum" and q["class"] != name][0])()



def outcome(call):
    """What a call gives: the elements of the sequence it leaves, or its error."""
    try:
        return "done", [repr(e) for e in call()]
    except Exception as e:
        return type(e), str(e)


# Each entry: (function name, number of the items' argument, the call with a
# sequence class and the iterable of the new items).
ITERABLE_ENTRIES = {
    "new": ("new_{}", 1, lambda Seq, items: Seq(items)),
    "__setitem__": ("{}___setitem__", 3, slice_set),
    "__setslice__": ("{}___setslice__", 4, setslice),
}


@pytest.mark.parametrize("entry", ITERABLE_ENTRIES)
def test_one_shot_iterables_are_judged_as_their_items(kind, entry):
    Seq, Elem, x = kind
    function, argnum, call = ITERABLE_ENTRIES[entry]
    function = function.format(Seq.__name__)
    elem = vector(Elem.__name__)[len("std::vector< "):-len(" >")]
    vec = f"std::vector< {elem} > const &" if entry == "new" else f"std::vector< {elem},std::allocator< {elem} > > const &"
    overload = (TypeError, f"Wrong number or type of arguments for overloaded function '{function}'")
    cases = (([x, Elem()], ("done", [repr(x), repr(Elem())])),
             ([x, object()], overload),
             ([x, None], (TypeError, f"in method '{function}', argument {argnum} of type '{vec}'")),
             ([None, object()], overload))
    for items, expected in cases:
        for given in (list(items), (i for i in items)):
            got = outcome(lambda: call(Seq, given))
            if expected is overload:
                got = (got[0], got[1].split(".\n")[0])
            assert got == expected, (items, type(given))
    # A wrong item ahead of a raise fails the check (what a raise alone gives
    # is swept per class in test_sequence_arguments.py).
    got = outcome(lambda: call(Seq, _raising([x, object()])))
    assert (got[0], got[1].split(".\n")[0]) == overload


def _raising(items):
    yield from items
    raise KeyError("broken")



def test_one_shot_iterables_of_enum_sequences(vp, enum_sequence):
    Seq = getattr(vp, enum_sequence[0])
    for entry in ITERABLE_ENTRIES.values():
        call = entry[2]
        for items in ([], [1], [object()], [None]):
            assert outcome(lambda: call(Seq, (i for i in items))) == outcome(lambda: call(Seq, list(items)))

def test_item_views_follow_their_slot(kind):
    Seq, Elem, x = kind
    s = Seq([Elem(), Elem(), x])
    s.reserve(8)
    w = s[1]
    del s[0]                                  # the slot now holds x
    assert same(w, x)
    s.insert(s.begin(), x)                    # and now the first Elem()
    assert same(w, Elem())
    s.pop()
    s.pop()                                   # the slot is past the end
    dead = f"^invalid null reference in method '{Elem.__name__}_clone', argument 1 of type"
    with pytest.raises(ValueError, match=dead):
        w.clone()
    s.append(x)                               # inside again, in the same storage
    assert same(w, x) and same(w.clone(), x)
    s.reserve(100)                            # a new storage block
    with pytest.raises(ValueError, match=dead):
        w.clone()
    w = s[0]
    s.swap(Seq([x]))
    with pytest.raises(ValueError, match=dead):
        w.clone()
