"""Views and iterators never outlive their storage: item views, field views,
chains of them and open iterators raise once their storage went away, and
keep working while it stays."""
import gc
import subprocess
import sys

import pytest

import peers

NULLREF = r"^invalid null reference in method '"
GONE = r"^in method '"  # a frame class's text for a null object


def prop(vp, name="p" * 40, doubles=(1.5,)):
    return vp.M_Common_PropertyType(name, "text", list(doubles), [7], 1)


def props(vp, n=3, reserve=0):
    v = vp.M_Common_PropertyOptionalType()
    v.reserve(reserve)
    for i in range(n):
        v.append(prop(vp, f"item {i} " * 5))
    return v


def grow(v, p):
    for _ in range(100):
        v.append(p)


# Each case: (what is kept, what ends its storage). The sequence has three
# elements and spare capacity unless the case says otherwise.
ITEM_CASES = {
    "append beyond capacity": (lambda v: v[0], lambda vp, v, raw: grow(v, prop(vp))),
    "clear": (lambda v: v[0], lambda vp, v, raw: v.clear()),
    "erase of it": (lambda v: v[2], lambda vp, v, raw: v.erase(v.begin() + 2)),
    "pop of it": (lambda v: v[2], lambda vp, v, raw: v.pop()),
    "pop_back": (lambda v: v.back(), lambda vp, v, raw: v.pop_back()),
    "resize smaller": (lambda v: v[2], lambda vp, v, raw: v.resize(1)),
    "resize larger": (lambda v: v[0], lambda vp, v, raw: v.resize(50)),
    "reserve": (lambda v: v[0], lambda vp, v, raw: v.reserve(1000)),
    "swap": (lambda v: v.front(), lambda vp, v, raw: v.swap(props(vp, 3))),
    "slice deletion": (lambda v: v[2], lambda vp, v, raw: v.__delitem__(slice(0, 1))),
    "delete_ of the sequence": (lambda v: v[0], lambda vp, v, raw: raw.delete_M_Common_PropertyOptionalType(v)),
}


@pytest.mark.parametrize("case", ITEM_CASES)
def test_stale_item_views_raise_and_change_nothing(vp, raw, case):
    keep, end = ITEM_CASES[case]
    v = props(vp, 3, reserve=8)
    item = keep(v)
    field = item.DoubleValue  # a chain: field view of the item view
    end(vp, v, raw)
    uses = [lambda: item.Name, lambda: repr(item), lambda: item.clone(), lambda: item.OperatorEqual(prop(vp)),
            lambda: setattr(item, "Name", "changed"), lambda: setattr(item, "DoubleValue", vp.std_vector_double())]
    for use in uses:
        with pytest.raises(ValueError, match=NULLREF + "M_Common_PropertyType_"):
            use()
    for use in (lambda: len(field), lambda: field.append(2.0), lambda: list(field)):
        with pytest.raises(ValueError, match=GONE + "std_vector_double_"):
            use()
    # A stale view given as an argument is refused like None.
    other = vp.M_Common_PropertyOptionalType()
    with pytest.raises(ValueError, match=NULLREF + "M_Common_PropertyOptionalType_append"):
        other.append(item)
    with pytest.raises(ValueError, match=NULLREF + "M_Common_PropertyType_DoubleValue_set', argument 2"):
        prop(vp).DoubleValue = field
    assert len(other) == 0
    assert raw.delete_M_Common_PropertyType(item) is None and raw.delete_std_vector_double(field) is None


# Each case: (the index kept, a change that keeps the storage block, the name
# then in that slot). The sequence has three elements and capacity 8.
SLOT_CASES = {
    "append within capacity": (0, lambda vp, v: v.append(prop(vp, "new")), "item 0 " * 5),
    "deletion before it": (1, lambda vp, v: v.__delitem__(0), "item 2 " * 5),
    "erase before it": (1, lambda vp, v: v.erase(v.begin()), "item 2 " * 5),
    "insert before it": (1, lambda vp, v: v.insert(v.begin(), prop(vp, "new")), "item 0 " * 5),
    "assign": (0, lambda vp, v: v.assign(1, prop(vp, "new")), "new"),
    "slice assignment": (0, lambda vp, v: v.__setitem__(slice(0, 1), [prop(vp, "new"), prop(vp)]), "new"),
    "clear and refill": (0, lambda vp, v: (v.clear(), v.append(prop(vp, "new"))), "new"),
}


@pytest.mark.parametrize("owner", ["owned", "record field"])
@pytest.mark.parametrize("case", SLOT_CASES)
def test_item_views_follow_their_slot(vp, case, owner):
    k, change, name = SLOT_CASES[case]
    v = props(vp, 3, reserve=8)
    if owner == "record field":
        settings = vp.M_Device_DeviceSettingsType()
        settings.AdditionalInfo = v
        v = settings.AdditionalInfo
        v.reserve(8)
    item = v[k]
    field = item.DoubleValue  # a chain: field view of the item view
    change(vp, v)
    assert item.Name == name == v[k].Name
    field.append(2.5)
    assert list(v[k].DoubleValue) == [1.5, 2.5]
    item.Name = "through the view"
    assert v[k].Name == "through the view"


def test_views_stay_valid_while_their_storage_stays(vp, raw):
    v = props(vp, 3, reserve=8)
    first, last, doubles = v[0], v[-1], v[0].DoubleValue
    v[0] = prop(vp, "assigned")          # element assignment keeps every view
    v.reserve(2)                         # no renewal
    assert v[1:2][0].Name == v[1].Name   # reading entries change nothing
    assert (first.Name, last.Name, list(doubles)) == ("assigned", v[2].Name, [1.5])
    doubles.append(2.5)                  # a field view changes its record, which keeps its place
    assert list(v[0].DoubleValue) == [1.5, 2.5] and first.DoubleValue.size() == 2
    del v
    gc.collect()
    assert first.Name == "assigned"      # the item view keeps its sequence alive


# Each case: (the owner, the view of it, its class's delete_, what is read
# through the view).
LIVE_VIEW_CASES = {
    "item view": (props, lambda v: v[0], "delete_M_Common_PropertyType", lambda x: x.Name),
    "field view of an item view": (props, lambda v: v[1].DoubleValue, "delete_std_vector_double", list),
    "field view of a record": (prop, lambda r: r.DoubleValue, "delete_std_vector_double", list),
}


@pytest.mark.parametrize("case", LIVE_VIEW_CASES)
def test_delete_of_a_live_view_destroys_nothing(vp, raw, case):
    make, take, delete, read = LIVE_VIEW_CASES[case]
    owner = make(vp)
    view = take(owner)
    before = read(view)
    assert not view.thisown and getattr(raw, delete)(view) is None
    assert read(view) == before and read(take(owner)) == before
    del view
    gc.collect()
    assert read(take(owner)) == before


def test_field_views_of_a_deleted_record(vp, raw):
    settings = vp.M_Device_DeviceSettingsType()
    settings.HwInfoList.append(vp.M_Device_HardwareInfoType("board", "rev", "pn", "sn"))
    hw_list = settings.HwInfoList
    board = hw_list[0]                   # item view of a field view
    props_view = settings.AdditionalInfo
    raw.delete_M_Device_DeviceSettingsType(settings)
    with pytest.raises(ValueError, match=NULLREF + "M_Device_HardwareInfoListType___len__"):
        len(hw_list)                     # refused as None is, with its class's text
    with pytest.raises(ValueError, match=NULLREF + "M_Device_HardwareInfoType_ModuleName_get"):
        board.ModuleName
    with pytest.raises(ValueError, match=GONE + "M_Common_PropertyOptionalType_append"):
        props_view.append(prop(vp))
    with pytest.raises(ValueError, match=NULLREF + "M_Device_DeviceSettingsType_DeviceName_set"):
        settings.DeviceName = "x"        # a deleted record's setter refuses, unlike None's


def test_chains_follow_every_link(vp):
    settings = vp.M_Device_DeviceSettingsType()
    sw = vp.M_Device_SoftwareVersionType()
    sw.ChildModuleNames = vp.std_vector_string(["boot"])
    settings.SwVersionList = vp.M_Device_SoftwareVersionListType([sw, sw])
    outer = settings.SwVersionList           # field view
    second = outer[1]                        # item view of it
    names = second.ChildModuleNames            # field view of the item view
    assert list(names) == ["boot"]
    names.append("app")                      # changes the inner sequence only
    assert list(settings.SwVersionList[1].ChildModuleNames) == ["boot", "app"] and second.ModuleName == ""
    settings.SwVersionList = vp.M_Device_SoftwareVersionListType([sw])  # the outer link shrinks
    for use in (lambda: list(names), lambda: second.ModuleName, lambda: names.append("x")):
        with pytest.raises(ValueError):
            use()
    assert len(outer) == 1 and list(outer[0].ChildModuleNames) == ["boot"]


def test_pop_hands_over_a_copy(vp):
    v = props(vp, 2)
    last = v[1]
    popped = v.pop()
    assert popped.thisown and popped.Name == "item 1 " * 5 and len(v) == 1
    with pytest.raises(ValueError):
        last.Name


# ------------------------------------------------------------------ iterators
def strings(vp):
    v = vp.std_vector_string(["a" * 30, "b" * 30, "c" * 30])
    v.reserve(8)
    return v


# Changes that take the sequence's storage block away, or leave place 3 (the
# end the iterators below stand on) behind the end.
ITERATOR_ENDS = {
    "append beyond capacity": lambda vp, v: [v.append("c" * 30) for _ in range(100)],
    "reserve beyond capacity": lambda vp, v: v.reserve(100),
    "clear": lambda vp, v: v.clear(),
    "resize smaller": lambda vp, v: v.resize(1),
    "swap": lambda vp, v: v.swap(vp.std_vector_string(["x", "y", "z"])),
    "erase": lambda vp, v: v.erase(v.begin()),
    "pop": lambda vp, v: v.pop(),
}
def stepped(it, n):
    it.incr(n)
    return it


ITERATOR_MAKERS = {
    "end": lambda v: v.end(),
    "rbegin": lambda v: v.rbegin(),
    "range": lambda v: stepped(v.iterator(), 3),
    "copy": lambda v: (v.begin() + 3).copy(),
}


@pytest.mark.parametrize("make", ITERATOR_MAKERS)
@pytest.mark.parametrize("end", ITERATOR_ENDS)
def test_stale_iterators_raise(vp, make, end):
    v = strings(vp)
    it = ITERATOR_MAKERS[make](v)
    ITERATOR_ENDS[end](vp, v)
    uses = [it.value, it.next, it.previous, lambda: it.advance(1), it.incr, it.decr, lambda: it.distance(it)]
    for use in uses:
        with pytest.raises(RuntimeError, match="^the iterator's container was changed since the iterator was made$"):
            use()
    before = list(v)
    if make in ("end", "range", "copy"):
        for use in (lambda: v.erase(it), lambda: v.insert(it, "q"), lambda: v.erase(it, v.end())):
            with pytest.raises(ValueError, match="^invalid iterator position$"):
                use()
    assert list(v) == before


def test_iterators_survive_what_keeps_positions(vp):
    v = strings(vp)
    it, r = v.begin(), v.rbegin()
    v[0] = "assigned"
    v.reserve(4)
    assert it.value() == "assigned" and r.value() == "c" * 30
    fresh = v.erase(v.begin() + 1)       # results are bound to the new storage
    assert fresh.value() == "c" * 30 and v.insert(fresh, "i").value() == "i"
    assert list(v) == ["assigned", "i", "c" * 30]


def test_iterators_follow_their_place_in_the_same_block(vp):
    v = strings(vp)                      # a, b, c with capacity 8
    second, end, r, closed = v.begin() + 1, v.end(), v.rbegin(), v.iterator()
    v.insert(v.begin(), "z")             # z, a, b, c: nothing moves to another block
    assert second.value() == "a" * 30 and end.value() == "c" * 30 and r.value() == "b" * 30
    assert end.previous() == "b" * 30 and end.distance(second) == -1 and (second + 2) == v.end() - 1
    assert list(closed) == ["z", "a" * 30, "b" * 30]   # up to the end it was made with
    v.pop()
    v.pop()                              # z, a: end (at 2) is the end again
    with pytest.raises(StopIteration):
        end.value()
    with pytest.raises(StopIteration):
        end.incr()
    assert end == v.end() and v.insert(end, "e").value() == "e" and list(v) == ["z", "a" * 30, "e"]
    closed = v.iterator()
    closed.next()
    del v[1:]                            # the range stops at the present end
    with pytest.raises(StopIteration):
        closed.next()
    assert closed.previous() == "z"
    with pytest.raises(ValueError, match="^invalid iterator position$"):
        v.erase(second)                  # the end: a place to insert at, no element
    assert v.insert(second, "s").value() == "s" and list(v) == ["z", "s"]


def test_iterator_of_a_field_view_of_a_deleted_record(vp, raw):
    rec = prop(vp, doubles=(1.0, 2.0))
    it = rec.DoubleValue.begin()
    assert it.next() == 1.0
    raw.delete_M_Common_PropertyType(rec)
    with pytest.raises(RuntimeError, match="^the iterator's container was deleted$"):
        it.value()


def test_record_iterators_hand_out_copies_and_stop_when_stale(vp):
    v = props(vp, 3, reserve=4)
    it = iter(v)
    first = next(it)
    first.Name = "copy"
    assert v[0].Name == "item 0 " * 5
    v.append(prop(vp))                   # within capacity
    assert next(it).Name == "item 1 " * 5
    grow(v, prop(vp))                    # the elements move
    with pytest.raises(RuntimeError):
        next(it)


# ----------------------------------------------------- allocation failures
OUT_OF_MEMORY = r'''
import resource, vantrelpython as vp
def vm():
    for line in open("/proc/self/status"):
        if line.startswith("VmSize:"):
            return int(line.split()[1]) * 1024
big = "x" * (200 << 20)
held = vp.M_Common_PropertyType()
held.Name = big
seq = vp.M_Common_PropertyOptionalType([held])
limit = vm() + (100 << 20)
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
for use in (lambda: setattr(vp.M_Common_PropertyType(), "Name", big),
            lambda: setattr(vp.M_Device_DeviceSettingsType(), "AdditionalInfo", seq),
            lambda: held.Name, lambda: held.clone()):
    try:
        use()
        print("no error")
    except (MemoryError, RuntimeError) as e:
        print(type(e).__name__, e)
'''


@pytest.mark.skipif(peers.SANITIZED, reason="the sanitizer needs the address space")
def test_allocation_failures_in_getters_and_setters_raise():
    out = subprocess.run([sys.executable, "-c", OUT_OF_MEMORY], capture_output=True, text=True, timeout=60)
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines() == [
        "MemoryError in method 'M_Common_PropertyType_Name_set', argument 2 of type 'std::string const &'",
        "RuntimeError Unknown exception", "MemoryError ", "RuntimeError Unknown exception"]


# ------------------------------------------------ iterators of sets and maps
SET_ENDS = {
    "erase by value": lambda vp, s: s.erase("b"),
    "discard": lambda vp, s: s.discard("b"),
    "erase by position": lambda vp, s: s.erase(s.find("b")),
    "clear": lambda vp, s: s.clear(),
    "swap": lambda vp, s: s.swap(vp.std_set_string(["b", "z"])),
}


@pytest.mark.parametrize("end", SET_ENDS)
def test_set_iterators_on_a_removed_element_raise(vp, end):
    s = vp.std_set_string(["a", "b", "c"])
    it, copy = s.find("b"), s.find("b").copy()
    SET_ENDS[end](vp, s)
    for stale in (it, copy):
        for use in (stale.value, stale.next, stale.previous, stale.incr, stale.decr, lambda: stale.advance(1)):
            with pytest.raises(RuntimeError, match="^the iterator's element was removed from its container$"):
                use()
        with pytest.raises(ValueError, match="^invalid iterator position$"):
            s.erase(stale)


def test_set_and_map_iterators_survive_other_changes(vp):
    s = vp.std_set_string(["a", "b", "c"])
    it, end, rit = s.find("b"), s.end(), s.rbegin()
    s.add("d")
    s.erase("a")
    s.erase("d")
    assert it.value() == "b" and it.next() == "b" and it.value() == "c" and end == s.end() and rit.value() == "c"
    it.decr()
    s.erase("c")
    assert it.value() == "b" and s.end() == end
    m = vp.std_map_k_string_v_vector_string()
    m["a"], m["b"] = ["x"], ["y"]
    found = m.find("b")
    m["c"] = ["z"]
    del m["a"]
    assert found.value() == ("b", ("y",))
    del m["b"]
    with pytest.raises(RuntimeError, match="^the iterator's element was removed from its container$"):
        found.value()
