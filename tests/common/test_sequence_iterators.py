"""Iterators of every sequence class stand on a place of the sequence's
storage block: while the sequence keeps the block they read what is at
their place now and are positions for insert and erase; they refuse once
the block is replaced or gone, or their place lies behind the end. Iterators
of sets and maps follow their element instead."""
import pytest

from helpers import error_of

CHANGED = "the iterator's container was changed since the iterator was made"
DELETED = "the iterator's container was deleted"
REMOVED = "the iterator's element was removed from its container"
SCALARS = {
    "std_vector_int16_t": (-7, 7), "std_vector_int32_t": (-7, 7), "std_vector_int64_t": (-7, 7),
    "std_vector_uint8_t": (1, 2), "std_vector_uint16_t": (1, 2), "std_vector_uint32_t": (1, 2),
    "std_vector_uint64_t": (1, 2**64 - 1), "std_vector_double": (1.5, -2.5), "std_vector_char": ("x", "y"),
    "std_vector_bool": (False, True), "std_vector_string": ("x" * 30, "y"),
}


def filled(Seq, items):
    s = Seq()
    for e in items:
        s.append(e)
    return s


def same_record(x, y):
    return x.OperatorEqual(y)


def same_row(x, y):
    return len(x) == len(y) and all(same_record(p, q) for p, q in zip(x, y))


@pytest.fixture(scope="module")
def sequences(vp, model, samples):
    """{class name: (class, a, b, equality)}: every sequence class of
    the model and every scalar one, each with two elements that read apart."""
    found = {}
    for m in model["modules"]:
        for s in m["sequences"]:
            elem, Seq = s["elem"], getattr(vp, s["class"])
            if elem["kind"] == "record":
                Elem = getattr(vp, elem["class"])
                found[s["class"]] = (Seq, Elem(), Elem(*samples[elem["class"]]), same_record)
            elif elem["kind"] == "enum":
                found[s["class"]] = (Seq, 0, 7, int.__eq__)
            else:  # a matrix: its rows are tuples
                Elem = getattr(vp, elem["elem"]["class"])
                found[s["class"]] = (Seq, [Elem()], [Elem(*samples[elem["elem"]["class"]])], same_row)
    for name, (a, b) in SCALARS.items():
        found[name] = (getattr(vp, name), a, b, lambda x, y: x == y)
    actor = vp.quarnix_actors_ActorInfo()
    actor.actorId = "named"
    found["std_vector_quarnix_actors_ActorInfo"] = (vp.std_vector_quarnix_actors_ActorInfo,
                                                    vp.quarnix_actors_ActorInfo(), actor,
                                                    lambda x, y: x.actorId == y.actorId)
    found["std_matrix_double"] = (vp.std_matrix_double, (1.0,), (2.0, 3.0), lambda x, y: tuple(x) == tuple(y))
    assert not [name for name, (_, a, b, same) in found.items() if same(a, b)]
    return found


# Each row: the container, a change, and what follows it. A sequence starts
# as a, b, a with capacity for 8; "forward" is begin() + 1, "reverse"
# rbegin(), "closed" the iterator of iterator() after one read (what the
# rest of it reads, "." for its stop), "erase" and "insert" the sequence
# after erase(forward) and insert(forward, b). A letter is the element read,
# "stops" StopIteration, a text the RuntimeError or, for insert and erase,
# "invalid" their ValueError with the sequence left as it was.
FOLLOW = {"forward": "b", "reverse": "a", "closed": "ba.", "erase": "aa", "insert": "abba"}
REFUSE = {"forward": CHANGED, "reverse": CHANGED, "closed": CHANGED, "erase": "invalid", "insert": "invalid"}
ROWS = {
    # The block stays: iterators follow their place.
    "element assignment": ("sequence", lambda s, a, b: s.__setitem__(1, a),
                           {"forward": "a", "reverse": "a", "closed": "aa.", "erase": "aa", "insert": "abaa"}),
    "reserve within capacity": ("sequence", lambda s, a, b: s.reserve(4), FOLLOW),
    "append within capacity": ("sequence", lambda s, a, b: s.append(b),
                               {"forward": "b", "reverse": "a", "closed": "ba.", "erase": "aab", "insert": "abbab"}),
    "insert before it": ("sequence", lambda s, a, b: s.insert(s.begin(), b),
                         {"forward": "a", "reverse": "b", "closed": "ab.", "erase": "bba", "insert": "bbaba"}),
    "count insert before it": ("sequence", lambda s, a, b: s.insert(s.begin(), 2, b),
                               {"forward": "b", "reverse": "a", "closed": "ba.", "erase": "baba",
                                "insert": "bbbaba"}),
    "resize within capacity": ("sequence", lambda s, a, b: s.resize(5, b),
                               {"forward": "b", "reverse": "a", "closed": "ba.", "erase": "aabb",
                                "insert": "abbabb"}),
    "slice assignment within capacity": ("sequence", lambda s, a, b: s.__setitem__(slice(0, 1), filled(type(s), [b, b])),
                                         {"forward": "b", "reverse": "b", "closed": "bb.", "erase": "bba",
                                          "insert": "bbbba"}),
    "erase before it": ("sequence", lambda s, a, b: s.erase(s.begin()),
                        {"forward": "a", "reverse": CHANGED, "closed": "a.", "erase": "b", "insert": "bba"}),
    "pop": ("sequence", lambda s, a, b: s.pop(),
            {"forward": "b", "reverse": CHANGED, "closed": "b.", "erase": "a", "insert": "abb"}),
    "assign within capacity": ("sequence", lambda s, a, b: s.assign(2, b),
                               {"forward": "b", "reverse": CHANGED, "closed": "b.", "erase": "b", "insert": "bbb"}),
    "clear and refill": ("sequence", lambda s, a, b: (s.clear(), s.append(b), s.append(a)),
                         {"forward": "a", "reverse": CHANGED, "closed": "a.", "erase": "b", "insert": "bba"}),
    # The place is the end now: nothing to read or erase there, a place to insert.
    "slice deletion up to it": ("sequence", lambda s, a, b: s.__delitem__(slice(0, 2)),
                                {"forward": "stops", "reverse": CHANGED, "closed": ".", "erase": "invalid",
                                 "insert": "ab"}),
    # Behind the end, another block, or no sequence: iterators refuse.
    "clear": ("sequence", lambda s, a, b: s.clear(), REFUSE),
    "append beyond capacity": ("sequence", lambda s, a, b: [s.append(b) for _ in range(s.capacity() - 2)], REFUSE),
    "reserve that moves the block": ("sequence", lambda s, a, b: s.reserve(1000), REFUSE),
    "swap": ("sequence", lambda s, a, b: s.swap(filled(type(s), [b, a, b])), REFUSE),
    "delete_ of the sequence": ("sequence", lambda s, a, b: getattr(s, "__swig_destroy__")(s),
                                {"forward": DELETED, "reverse": DELETED, "closed": DELETED}),
    # Sets and maps: an iterator follows its element, wherever it is.
    "set: another element added and one removed": ("set", lambda s: (s.add("d"), s.erase("a")),
                                                   {"forward": "b", "closed": "bcd.", "erase": "cd"}),
    "set: its element erased": ("set", lambda s: s.erase("b"),
                                {"forward": REMOVED, "closed": REMOVED, "erase": "invalid"}),
    "set: clear": ("set", lambda s: s.clear(), {"forward": REMOVED, "closed": REMOVED, "erase": "invalid"}),
    "map: another key added and one removed": ("map", lambda m: (m.__setitem__("d", []), m.__delitem__("a")),
                                               {"forward": "b", "closed": "bcd.", "erase": "cd"}),
    "map: its key removed": ("map", lambda m: m.__delitem__("b"),
                             {"forward": REMOVED, "closed": REMOVED, "erase": "invalid"}),
}


def read(use, letter):
    """What one read gives: a letter, "stops", or the RuntimeError's text."""
    try:
        return letter(use())
    except StopIteration:
        return "stops"
    except RuntimeError as e:
        return str(e)


def drain(it, letter):
    got = ""
    while True:
        one = read(it.next, letter)
        if one == "stops":
            return got + "."
        if len(one) > 1:
            return got + one
        got += one


def as_position(s, call, letters):
    """The sequence after call, or "invalid" when it refuses the position and leaves the sequence."""
    before = letters()
    try:
        call()
    except ValueError as e:
        assert str(e) == "invalid iterator position"
        return "invalid" if letters() == before else "invalid, but changed"
    return letters()


def sequence_outcome(Seq, a, b, same, change, wants):
    def letter(x):
        return "a" if same(x, a) else "b" if same(x, b) else repr(x)

    def made():
        s = Seq()
        s.reserve(8)
        for e in (a, b, a):
            s.append(e)
        closed = s.iterator()
        closed.next()
        return s, s.begin() + 1, s.rbegin(), closed

    got = {}
    s, forward, reverse, closed = made()
    change(s, a, b)
    got["forward"] = read(forward.value, letter)
    got["reverse"] = read(reverse.value, letter)
    got["closed"] = drain(closed, letter)
    for entry, call in (("erase", lambda s, it: s.erase(it)), ("insert", lambda s, it: s.insert(it, b))):
        if entry in wants:
            s, forward, _, _ = made()
            change(s, a, b)
            got[entry] = as_position(s, lambda: call(s, forward), lambda: "".join(letter(x) for x in s))
    return got


def keyed_outcome(vp, family, change, wants):
    """A set of "a", "b", "c", or a map with these keys; forward is find("b")."""
    def made():
        if family == "set":
            c = vp.std_set_string(["a", "b", "c"])
        else:
            c = vp.std_map_k_string_v_vector_string()
            for k in "abc":
                c[k] = [k]
        closed = c.iterator()
        closed.next()
        return c, c.find("b"), closed

    def letter(x):
        return x[0] if isinstance(x, tuple) else x

    c, forward, closed = made()
    change(c)
    got = {"forward": read(forward.value, letter), "closed": drain(closed, letter)}
    c, forward, _ = made()
    change(c)
    got["erase"] = as_position(c, lambda: c.erase(forward), lambda: "".join(letter(x) for x in c))
    return got


@pytest.mark.parametrize("row", ROWS)
def test_iterators_after_a_change(vp, sequences, row):
    family, change, wants = ROWS[row]
    if family != "sequence":
        assert keyed_outcome(vp, family, change, wants) == wants
        return
    wrong = {}
    for name, (Seq, a, b, same) in sequences.items():
        got = sequence_outcome(Seq, a, b, same, change, wants)
        if got != wants:
            wrong[name] = got
    assert len(sequences) == 229 and not wrong, (f"{len(wrong)} of {len(sequences)} classes differ, "
                                                 f"first: {next(iter(wrong.items()), None)}")


# Classes whose insert and erase refuse a reverse iterator or another class's
# iterator as the position with the position argument's TypeError, and those
# that so refuse any object that is no forward iterator of the class; every
# other class answers them with the overload TypeError.
OTHER_ITERATOR_ARGUMENT_ERROR = {"M_Camera_PolarityHotColorOptionalType"}
ANY_POSITION_ARGUMENT_ERROR = {"M_ImageProcessing_FrameDropOptionalType", "M_ImageFusion_FusedChannelOptionalType"}
# (position, whether it is an iterator): of the sequence s, of other classes.
POSITIONS = {
    "reverse": (lambda s, others: s.rbegin(), True),
    "reverse end": (lambda s, others: s.rend(), True),
    "another sequence class's": (lambda s, others: others[0].begin(), True),
    "a set's": (lambda s, others: others[1].begin(), True),
    "None": (lambda s, others: None, False),
    "an int": (lambda s, others: 0, False),
    "a str": (lambda s, others: "x", False),
}
# (entry, the position argument's number, call)
POSITION_ENTRIES = [("erase", 2, lambda s, p, x: s.erase(p)), ("erase", 2, lambda s, p, x: s.erase(p, p)),
                    ("erase", 3, lambda s, p, x: s.erase(s.begin(), p)),
                    ("insert", 2, lambda s, p, x: s.insert(p, x)), ("insert", 2, lambda s, p, x: s.insert(p, 2, x))]


def test_positions_of_another_kind(vp, sequences):
    wrong = {}
    for name, (Seq, a, b, same) in sequences.items():
        others = (vp.std_vector_int16_t([1]) if name == "std_vector_double" else vp.std_vector_double([1.0]),
                  vp.std_set_string(["x"]))
        position_type = Seq.begin.__doc__.rsplit(" -> ", 1)[1].strip()
        for kind, (position, iterator) in POSITIONS.items():
            for entry, number, call in POSITION_ENTRIES:
                s = filled(Seq, [a, b])
                got = error_of(lambda: call(s, position(s, others), b))
                if name in ANY_POSITION_ARGUMENT_ERROR or (iterator and name in OTHER_ITERATOR_ARGUMENT_ERROR):
                    want = (TypeError, f"in method '{name}_{entry}', argument {number} of type '{position_type}'")
                else:
                    want = (TypeError, f"Wrong number or type of arguments for overloaded function '{name}_{entry}'")
                    got = (got[0], (got[1] or "").split(".\n", 1)[0])
                if got != want or len(s) != 2:
                    wrong.setdefault(name, []).append((kind, entry, got))
    assert len(sequences) == 229 and not wrong, f"{len(wrong)} classes differ: {wrong}"
