import pytest

from helpers import model_manifest

MODEL = model_manifest()
RECORD_FIELDS = {r["class"]: r["fields"] for m in MODEL["modules"] for r in m["records"]}
RECORDS = list(RECORD_FIELDS)
RECORD_SEQUENCES = [(s["class"], s["elem"]["class"]) for m in MODEL["modules"] for s in m["sequences"]
                    if s["elem"]["kind"] == "record"]
ENUM_SEQUENCES = [(s["class"], s["elem"]["enum"].split("::")[1]) for m in MODEL["modules"] for s in m["sequences"]
                  if s["elem"]["kind"] == "enum"]
# "M_X::Name" -> value names in order
ENUMS = {f"{m['name']}::{e['name']}": e["values"] for m in MODEL["modules"] for e in m["enums"]}

_PARAMS = {"record": RECORDS, "record_sequence": RECORD_SEQUENCES, "enum_sequence": ENUM_SEQUENCES,
           "enum": list(ENUMS)}


def pytest_generate_tests(metafunc):
    """Tests taking record, record_sequence, enum_sequence or enum run once per generated one,
    unless they parametrize that name themselves."""
    explicit = set()
    for mark in metafunc.definition.iter_markers("parametrize"):
        names = mark.args[0]
        explicit.update(n.strip() for n in (names.split(",") if isinstance(names, str) else names))
    for name, values in _PARAMS.items():
        if name in metafunc.fixturenames and name not in explicit:
            ids = [v if isinstance(v, str) else v[0] for v in values]
            metafunc.parametrize(name, values, ids=ids)


@pytest.fixture(scope="session")
def model():
    return MODEL


@pytest.fixture(scope="session")
def enums():
    return ENUMS


@pytest.fixture(scope="session")
def fields_of(raw):
    """fields_of(cls): field names and declared types, in order, from the constructor's Parameters block."""
    def fields(cls):
        doc = getattr(raw, "new_" + cls).__doc__
        block = doc.split("----------\n", 1)[1]
        return [tuple(line.split(": ", 1)) for line in block.splitlines() if line]
    return fields


def _scalar(kind, i):
    """A non-default value of a scalar field kind; i varies it by position."""
    k = kind["kind"]
    if k == "int":
        bits = kind["bits"]
        if kind["signed"]:
            return -2**(bits - 1) if i % 2 else 2**(bits - 1) - 1
        return 2**bits - 1 if i % 2 else 1
    if k == "float":
        return (-1.5, 2.5e-05, 1234567.25)[i % 3]
    if k == "bool":
        return True
    if k == "string":
        return f"é{i}"
    if k == "char":
        return b"A"
    if k == "enum":
        return kind["count"] - 1 if kind["count"] > 1 else 0
    raise AssertionError(f"unknown field kind {k}")


def _value(vp, kind, i):
    k = kind["kind"]
    if k == "record":
        return getattr(vp, kind["class"])(*_record_args(vp, kind["class"]))
    if k == "matrix":
        if kind["elem"]["kind"] == "record":
            rows = [[_value(vp, kind["elem"], i), getattr(vp, kind["elem"]["class"])()], []]
            return getattr(vp, kind["class"])(rows) if kind["wrapped_only"] else rows
        return [[_scalar(kind["elem"], 0), 0.0], [_scalar(kind["elem"], 1)]]
    if k == "sequence":
        elem = kind["elem"]
        if elem["kind"] == "enum":
            # an enumeration sequence is made from a count and a value, never from a list
            return getattr(vp, kind["class"])(1 + i % 2, _scalar(elem, i))
        if elem["kind"] == "record":
            items = [_value(vp, elem, i), getattr(vp, elem["class"])()]
        else:
            items = [_scalar(elem, i), _scalar(elem, i + 1)][:1 + i % 2]
        return getattr(vp, kind["class"])(items) if kind["wrapped_only"] else items
    return _scalar(kind, i)


def _record_args(vp, cls):
    return tuple(_value(vp, f, i) for i, f in enumerate(RECORD_FIELDS[cls]))


@pytest.fixture(scope="session")
def samples(vp):
    """Every record class with all-fields constructor arguments that differ from the defaults."""
    return {cls: _record_args(vp, cls) for cls in RECORDS}
