"""What the model's declarations mean: the `///` doc blocks, checked against
the model, and what follows from them (units of fields and parameters, the
settings fields that say whether a service supports an operation, and for
which values of its parameters, the status fields whose names match it, how
much of a module carries a purpose and a unit)."""
from dataclasses import dataclass, field as dfield

from .errors import ModelError
from .model import Builtin, Enum, Interface, Record, Typedef, Vector

# The tags a doc block may hold, by the kind of declaration it stands before.
TAGS = {
    "module": (),
    "struct": (),
    "field": (),
    "enum": ("value",),
    "typedef": ("unit",),
    "interface": (),
    "operation": ("param", "supported", "supported_for", "reported"),
}
_ALL_TAGS = ("unit", "supported", "supported_for", "reported", "value", "param")
# Where each tag belongs, for the error that finds it elsewhere.
_TAG_PLACE = {"unit": "a typedef", "supported": "an operation", "supported_for": "an operation",
              "reported": "an operation",
              "value": "an enum", "param": "an operation"}


@dataclass
class Tag:
    name: str                       # "unit", "supported", ...
    value: str                      # the rest of the line
    loc: "Loc"


@dataclass
class Doc:
    """One doc block: its purpose text and its tags, as written."""
    loc: "Loc"                      # its first line
    text: str
    tags: list = dfield(default_factory=list)
    # Filled by check(): the unit (typedef), the meanings of values and
    # parameters, the fields named by @supported, @supported_for and @reported.
    unit: str = None
    values: dict = dfield(default_factory=dict)
    params: dict = dfield(default_factory=dict)
    supported: list = dfield(default_factory=list)      # FieldRef
    supported_for: list = dfield(default_factory=list)  # ValueFlag
    reported: list = dfield(default_factory=list)       # FieldRef


@dataclass(frozen=True)
class FieldRef:
    record: Record
    field: object                   # model.Field


@dataclass(frozen=True)
class ValueFlag:
    """A settings flag that says whether a service takes an operation with one
    value of an enumeration parameter, or with one field (a form) of a record
    parameter set."""
    param: object                   # model.Param
    value: str                      # the enumeration value or the record's field
    ref: FieldRef


def parse_block(lines):
    """A Doc from the DOC tokens of one block (consecutive `///` lines)."""
    from .model import Loc
    text, tags = [], []
    for loc, raw in lines:
        body = raw[3:].strip()
        if body.startswith("@"):
            name, _, value = body[1:].partition(" ")
            tags.append(Tag(name, value.strip(), loc))
        elif body:
            text.append(body)
    return Doc(Loc(lines[0][0].file, lines[0][0].line), " ".join(text), tags)


def _err(loc, msg):
    raise ModelError(loc.file, loc.line, msg)


# ---- checks -------------------------------------------------------------------

def check(lib):
    """Checks every doc block against the resolved model and fills in what it names."""
    for mod in lib.modelled:
        if len(mod.docs) > 1:
            _err(mod.docs[1].loc, f"module {mod.name} has a purpose already (at {mod.docs[0].loc})")
        for kind, owner, doc in _blocks(mod):
            _check_tags(kind, owner, doc)
        for d in mod.decls:
            if isinstance(d, Typedef) and d.doc:
                _check_unit(d)
            elif isinstance(d, Enum) and d.doc:
                d.doc.values = _named(d.doc, "value", d.values, f"enumeration '{d.name}'", "value")
            elif isinstance(d, Interface):
                for op in d.operations:
                    if op.doc:
                        _check_operation(lib, mod, op)


def _blocks(mod):
    """(kind, name, doc) of every doc block of mod."""
    for doc in mod.docs:
        yield "module", mod.name, doc
    kinds = {Typedef: "typedef", Enum: "enum", Record: "struct", Interface: "interface"}
    for d in mod.decls:
        if d.doc:
            yield kinds[type(d)], d.name, d.doc
        parts = d.fields if isinstance(d, Record) else d.operations if isinstance(d, Interface) else []
        for part in parts:
            if part.doc:
                yield "field" if isinstance(d, Record) else "operation", part.name, part.doc


def _check_tags(kind, owner, doc):
    for t in doc.tags:
        if t.name not in _ALL_TAGS:
            _err(t.loc, f"unknown tag '@{t.name}' (known: {', '.join('@' + n for n in _ALL_TAGS)})")
        if t.name not in TAGS[kind]:
            _err(t.loc, f"tag '@{t.name}' belongs before {_TAG_PLACE[t.name]}, not {kind} '{owner}'")
        if not t.value:
            _err(t.loc, f"tag '@{t.name}' of {kind} '{owner}' is empty")
    units = [t for t in doc.tags if t.name == "unit"]
    if len(units) > 1:
        _err(units[1].loc, f"tag '@unit' given twice for {kind} '{owner}' (first at line {units[0].loc.line})")


def _check_unit(d):
    tag = next((t for t in d.doc.tags if t.name == "unit"), None)
    if tag is None:
        return
    base = d.target.resolved
    while isinstance(base, Vector):
        base = base.elem.resolved
    if not (isinstance(base, Builtin) and base.kind in ("int", "float")):
        _err(tag.loc, f"'@unit' on typedef '{d.name}', which is no number (a unit belongs on a typedef of "
                      "a number or of a sequence of numbers)")
    inherited = unit(d.target)
    if inherited:
        _err(tag.loc, f"'@unit' on typedef '{d.name}', which is in {inherited} already (through "
                      f"'{d.target_ref}')")
    d.doc.unit = tag.value


def _named(doc, tag, names, owner, what):
    """{name: meaning} of the doc's @tag lines, each naming one of names."""
    out = {}
    for t in doc.tags:
        if t.name != tag:
            continue
        name, _, meaning = t.value.partition(" ")
        if name not in names:
            _err(t.loc, f"'@{tag} {name}': {owner} has no {what} '{name}'")
        if name in out:
            _err(t.loc, f"'@{tag} {name}' given twice for {owner}")
        if not meaning.strip():
            _err(t.loc, f"'@{tag} {name}' of {owner} gives no meaning")
        out[name] = meaning.strip()
    return out


def _check_operation(lib, mod, op):
    doc = op.doc
    doc.params = _named(doc, "param", [p.name for p in op.params], f"operation '{op.name}'", "parameter")
    for t in doc.tags:
        if t.name == "supported":
            ref = field_ref(lib, mod, t.value, t.loc, "supported", op.name)
            if ref in derived_supported(mod, op):
                _err(t.loc, f"'@supported {t.value}' of operation '{op.name}' repeats what its name gives "
                            f"(Is{op.name}Supported): leave it out")
            if ref in doc.supported:
                _err(t.loc, f"'@supported {t.value}' given twice for operation '{op.name}'")
            doc.supported.append(ref)
        elif t.name == "supported_for":
            doc.supported_for.append(_value_flag(lib, mod, op, t))
        elif t.name == "reported":
            for name in t.value.split(","):
                name = name.strip()
                ref = field_ref(lib, mod, name, t.loc, "reported", op.name)
                if ref in doc.reported:
                    _err(t.loc, f"'@reported {name}' given twice for operation '{op.name}'")
                doc.reported.append(ref)


def _value_flag(lib, mod, op, t):
    """The ValueFlag of a '@supported_for <Parameter> <value> <Field>' line."""
    words = t.value.split()
    if len(words) != 3:
        _err(t.loc, f"'@supported_for {t.value}' of operation '{op.name}': write "
                    "'@supported_for <Parameter> <value or field> <Field>'")
    name, value, flag = words
    param = next((p for p in op.params if p.name == name), None)
    if param is None:
        _err(t.loc, f"'@supported_for {name}': operation '{op.name}' has no parameter '{name}'")
    base = param.type.resolved
    if isinstance(base, Enum):
        if value not in base.values:
            _err(t.loc, f"'@supported_for {name} {value}': enumeration '{base.name}' has no value '{value}'")
    elif isinstance(base, Record):
        if value not in [f.name for f in base.fields]:
            _err(t.loc, f"'@supported_for {name} {value}': record '{base.name}' has no field '{value}'")
    else:
        _err(t.loc, f"'@supported_for {name}' of operation '{op.name}': parameter '{name}' is no enumeration "
                    "value or record")
    ref = field_ref(lib, mod, flag, t.loc, "supported_for", op.name)
    kind = ref.field.type.resolved
    if not (isinstance(kind, Builtin) and kind.kind == "bool"):
        _err(t.loc, f"'@supported_for {t.value}' of operation '{op.name}': '{flag}' is no bool")
    if any(v.param is param and v.value == value for v in op.doc.supported_for):
        _err(t.loc, f"'@supported_for {name} {value}' given twice for operation '{op.name}'")
    return ValueFlag(param, value, ref)


def field_ref(lib, mod, text, loc, tag, op):
    """The field that text names: Field, Record.Field or M_Other::Record.Field."""
    where = mod
    if "::" in text:
        other, text = text.split("::", 1)
        where = lib.by_name.get(other)
        if where is None or not where.modelled:
            _err(loc, f"'@{tag}' of operation '{op}' names module '{other}', which has no model")
    record, _, name = text.rpartition(".")
    if not name or (where is not mod and not record):
        _err(loc, f"'@{tag}' of operation '{op}' names no field: write Field, Record.Field or "
                  "M_Other::Record.Field")
    records = [r for r in where.records if not record or r.name == record]
    if record and not records:
        _err(loc, f"'@{tag} {record}.{name}' of operation '{op}': {where.name} has no record '{record}'")
    found = [FieldRef(r, f) for r in records for f in r.fields if f.name == name]
    if not found:
        place = f"record '{record}'" if record else f"any record of {where.name}"
        _err(loc, f"'@{tag} {text}' of operation '{op}' names no field of {place}")
    if len(found) > 1:
        _err(loc, f"'@{tag} {name}' of operation '{op}' is a field of "
                  f"{', '.join(r.record.name for r in found)}: write Record.Field")
    return found[0]


# ---- what follows from the model ----------------------------------------------

def derived_supported(mod, op):
    """The fields named Is<Operation>Supported in the records of op's module."""
    name = f"Is{op.name}Supported"
    return [FieldRef(r, f) for r in mod.records for f in r.fields if f.name == name]


def supported(op):
    """The fields that say whether a service supports op: the one named
    after it, then those written."""
    return derived_supported(op_module(op), op) + (list(op.doc.supported) if op.doc else [])


def supported_for(op):
    return list(op.doc.supported_for) if op.doc else []


def unflagged(op, param):
    """The values of an enumeration parameter that no @supported_for line of op
    names, when some line names one of its values ([] otherwise)."""
    named = [v.value for v in supported_for(op) if v.param is param]
    base = param.type.resolved
    if not named or not isinstance(base, Enum):
        return []
    return [v for v in base.values if v not in named]


def reported(op):
    return list(op.doc.reported) if op.doc else []


def op_module(op):
    return op.interface.module


def unit(t):
    """The unit a value of type t is in: its typedef's, through typedefs and
    sequences (None if it has none)."""
    while True:
        if isinstance(t, Typedef):
            if t.doc and t.doc.unit:
                return t.doc.unit
            t = t.target
        elif isinstance(t, Vector):
            t = t.elem
        else:
            return None


def purpose(decl):
    return decl.doc.text if decl.doc else ""


def module_purpose(mod):
    return mod.docs[0].text if mod.docs else ""


def roles(lib):
    """{id(field): [(kind, operation, ValueFlag or None)]}: what the operations
    of every module say of each field they name; kind is "supported",
    "supported_for" or "reported"."""
    out = {}
    for mod in lib.modelled:
        for iface in mod.interfaces:
            for op in iface.operations:
                entries = [("supported", ref, None) for ref in supported(op)] + \
                          [("supported_for", v.ref, v) for v in supported_for(op)] + \
                          [("reported", ref, None) for ref in reported(op)]
                for kind, ref, flag in entries:
                    entry = (kind, op, flag)
                    if entry not in out.setdefault(id(ref.field), []):
                        out[id(ref.field)].append(entry)
    return out


def coverage(mod, field_roles):
    """(items with a purpose, items in a unit, items) of mod: the module, its
    typedefs, enumerations, records and their fields, interfaces and their own
    operations. An item has a purpose when its page says what it is or does: a
    purpose text, a value's or a parameter's meaning, a supported flag or a
    status field of matching name (field_roles: roles(lib)); it is in a unit
    when it is a number in one (a typedef, a field) or has a parameter in one
    (an operation). A unit alone is no purpose."""
    items = [(bool(module_purpose(mod)), False)]
    for d in mod.decls:
        if isinstance(d, Typedef):
            items.append((bool(purpose(d)), bool(unit(d))))
        elif isinstance(d, Enum):
            items.append((bool(purpose(d) or (d.doc and d.doc.values)), False))
        elif isinstance(d, Record):
            items.append((bool(purpose(d)), False))
            items.extend((bool(purpose(f) or field_roles.get(id(f))), bool(unit(f.type))) for f in d.fields)
        elif isinstance(d, Interface):
            items.append((bool(purpose(d)), False))
            for op in d.operations:
                items.append((bool(purpose(op) or (op.doc and op.doc.params) or supported(op) or supported_for(op)
                                   or reported(op)), any(unit(p.type) for p in op.params)))
    return sum(p for p, _ in items), sum(u for _, u in items), len(items)
