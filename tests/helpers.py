"""Helpers the module tests share: the flat function counts of a module per
class, the conversions of an enumeration, sequences filled through a slice,
the model manifest, the exception of a call, iterables that raise while
they are read, and the interface classes whose delete_ or disown_ refuse
None."""
import collections
import re


def function_counts(raw, module):
    """{class: number of flat functions} of the module's classes (records,
    sequences, enumerations, interfaces, endpoints)."""
    got = collections.Counter()
    for name in raw.__dict__:
        m = re.match(rf"(?:new_|delete_|disown_)?{module}_([A-Za-z]+?)(?:_|$)", name)
        if m:
            got[m.group(1)] += 1
    return dict(got)


def expected_counts(records, sequences, enums, interfaces):
    """What a module of these classes has: a record of n fields 2n + 8
    functions, a sequence class 35, an enumeration 2, an interface its own
    operations + 5, and the two endpoint classes 13 and 15."""
    return {**{r: 2 * n + 8 for r, n in records.items()}, **{s: 35 for s in sequences},
            **{e: 2 for e in enums}, **{i: n + 5 for i, n in interfaces.items()},
            "Service": 13, "Client": 15}


def enum_conversions(raw, prefix, names):
    """The toString and fromString functions of an enumeration ("M_X_Kind"),
    once they are seen to map its values and names both ways."""
    to, frm = getattr(raw, prefix + "_toString"), getattr(raw, prefix + "_fromString")
    assert [to(i) for i in range(len(names))] == names
    assert [frm(n) for n in names] == list(range(len(names)))
    return to, frm


def slice_set(cls, items):
    """A new sequence of cls filled through the slice form of __setitem__."""
    s = cls()
    s[0:0] = items
    return s


def setslice(cls, items):
    """A new sequence of cls filled through __setslice__."""
    s = cls()
    s.__setslice__(0, 0, items)
    return s


def model_manifest():
    """The model manifest the generator writes next to the Python module."""
    import importlib.util
    import json
    import os
    found = importlib.util.find_spec("vantrelpython")
    with open(os.path.join(os.path.dirname(found.origin), "vantrel_model.json"), encoding="utf-8") as f:
        return json.load(f)


def error_of(call):
    """(type, text) of the exception call() raises, or (None, None)."""
    try:
        call()
    except Exception as e:  # noqa: BLE001 - the tests compare type and text
        return type(e), str(e)
    return None, None


class Raises:
    """An iterable, not its own iterator, that yields its items, then raises."""

    def __init__(self, items):
        self.items = items

    def __iter__(self):
        yield from self.items
        raise RuntimeError("read failed")


def raising_generator(items):
    """A generator that yields items, then raises."""
    yield from items
    raise RuntimeError("read failed")


# Interface classes whose delete_ refuses None as the object, and an object
# that delete_ emptied, with the null-reference ValueError; those whose
# disown_ refuses them so too. Every other class's delete_ and disown_ take
# them and do nothing.
DELETE_REFUSES_NONE = {f"M_{m}_{side}" for m in ("Sensor", "ImageComposer") for side in ("IService", "IClient")}
DISOWN_REFUSES_NONE = {"M_ImageComposer_IService", "M_ImageComposer_IClient"}


def null_object_answer(function, cls):
    """What function ("delete_" or "disown_") of the interface class cls gives
    None or an emptied object: None, or the (ValueError, text) it raises."""
    if cls not in (DELETE_REFUSES_NONE if function == "delete_" else DISOWN_REFUSES_NONE):
        return None
    module, name = cls.rsplit("_", 1)
    return ValueError, (f"invalid null reference in method '{function}{cls}', argument 1 of type "
                        f"'{module}::{name} *'")
