"""Resolves the type references of the model and checks it."""
from . import meaning
from .errors import ModelError
from .model import (KNOWN_OPTIONS, Builtin, Enum, Interface, Loc, Record, Sequence, Typedef, Vector)

# The scalar types a model may use, with their wire primitive and kind.
BUILTINS = {
    "bool": Builtin("bool", "bool", "bool"),
    "char": Builtin("char", "char", "char"),
    "int16_t": Builtin("int16_t", "i16", "int"),
    "int32_t": Builtin("int32_t", "i32", "int"),
    "int64_t": Builtin("int64_t", "i64", "int"),
    "uint8_t": Builtin("uint8_t", "u8", "int"),
    "uint16_t": Builtin("uint16_t", "u16", "int"),
    "uint32_t": Builtin("uint32_t", "u32", "int"),
    "uint64_t": Builtin("uint64_t", "u64", "int"),
    "double": Builtin("double", "f64", "float"),
    "std::string": Builtin("std::string", "string", "string"),
}

# Element types of the scalar sequence classes of the frame (std_vector_<T>),
# and the one nested vector it has (std_matrix_double).
SCALAR_SEQUENCE_ELEMS = {"bool", "char", "int16_t", "int32_t", "int64_t", "uint8_t",
                         "uint16_t", "uint32_t", "uint64_t", "double", "std::string"}
MATRIX_ELEMS = {"double"}


# Attributes a record field may carry before its type, as [[name]] or
# [[name(value)]]: name -> the values it takes (None: it takes no value); and
# those of records, interfaces and the typedef that names a sequence class,
# before the declaration.
FIELD_ATTRIBUTES = {
    "masked": None,
    # The constructor's overload test lets a None item of a string list pass,
    # or refuses one of a list of another module's records.
    "none_item": ("passes", "fails"),
    # How the field's setter meets None as the record, over its record's rule.
    "null_self": ("store_nothing", "refuse"),
    # None as the value of a bool field's setter: refused with ValueError
    # rather than the setter's TypeError.
    "null_value": ("refuse",),
}
DECL_ATTRIBUTES = {
    "record": {
        "read_twice": None,
        # How the record's setters meet None as the record, over the file's null_self.
        "null_self": ("store_nothing", "refuse"),
        # delete_ given None as the record: refused with the null-reference
        # ValueError rather than doing nothing.
        "null_delete": ("refuse",),
    },
    "typedef": {
        "read_twice": None,
        # A reverse iterator or another class's iterator as the position of
        # the sequence class's insert and erase: the overload TypeError, or
        # the position argument's TypeError; or that TypeError for any object
        # that is no forward iterator of the class (None and an int too).
        "other_iterator": ("overload_error", "argument_error", "argument_error_for_any_object"),
        # None as the sequence class's object itself: the plain argument
        # text, or the null-reference text, over the file's null_sequence.
        "null_sequence": ("plain", "null_reference"),
    },
    "interface": {
        # delete_, or disown_, given None as the interface object (or an
        # object that delete_ emptied): refused with the null-reference
        # ValueError rather than doing nothing. Records have no disown_.
        "null_delete": ("refuse",),
        "null_disown": ("refuse",),
    },
}


# Names that cannot be C++ identifiers of the generated code.
CXX_RESERVED = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char16_t char32_t class
compl const constexpr const_cast continue decltype default delete do double dynamic_cast else enum
explicit export extern false float for friend goto if inline int long mutable namespace new noexcept
not not_eq nullptr operator or or_eq private protected public register reinterpret_cast return short
signed sizeof static static_assert static_cast struct switch template this thread_local throw true try
typedef typeid typename union unsigned using virtual void volatile wchar_t while xor xor_eq
NULL EOF TRUE FALSE
""".split())


def _check_name(name, loc, what):
    if name in CXX_RESERVED:
        _err(loc, f"{what} '{name}' is a reserved word of the generated C++")


def _err(loc, msg):
    raise ModelError(loc.file, loc.line, msg)


def _check_attributes(attributes, known, kind, owner):
    """Each attribute is known, given once, and has a value where it takes one
    (known: name -> its values, or None for none)."""
    seen = set()
    for a in attributes:
        if a.name not in known:
            _err(a.loc, f"unknown {kind} attribute '{a.name}' (known: {', '.join(sorted(known))})")
        if a.name in seen:
            _err(a.loc, f"attribute '{a.name}' given twice for {kind} '{owner}'")
        seen.add(a.name)
        values = known[a.name]
        if values is None and a.value is not None:
            _err(a.loc, f"{kind} attribute '{a.name}' takes no value")
        if values is not None and a.value not in values:
            _err(a.loc, f"{kind} attribute '{a.name}' takes one of {', '.join(values)}, "
                        f"not {'none' if a.value is None else repr(a.value)}")


def _no_effect(mod, decl, attr, kind, name, value=None):
    """Refuses an attribute that changes nothing: under its file's
    null_self = refuse_all, or where the file's option of the same name
    already gives its value."""
    for option, given in (("null_self", "refuse_all"), (attr.name, value)):
        if given is not None and mod.decl_option(decl, option) == given:
            _err(attr.loc, f"{kind} attribute '{attr.name}' of '{name}' has no effect under "
                           f"option {option} = {given}")


class _Resolver:
    def __init__(self, lib):
        self.lib = lib

    # -- name lookup -------------------------------------------------------

    def lookup(self, mod, ref, before):
        """Resolves a qualified name to a declaration; before = index of the declaring decl in mod."""
        parts = ref.name.split("::")
        if ref.name in BUILTINS:
            return BUILTINS[ref.name]
        if parts[0] == "std":
            _err(ref.loc, f"unknown type '{ref.name}'")
        target_mod = mod
        if parts[0].startswith("M_") and len(parts) > 1:
            other = self.lib.by_name.get(parts[0])
            if other is None:
                _err(ref.loc, f"unknown module '{parts[0]}' in '{ref.name}'")
            if other is not mod:
                if not other.modelled:
                    _err(ref.loc, f"'{ref.name}' refers to module '{other.name}', which has no model")
                target_mod = other
            parts = parts[1:]
        name = parts[0]
        decl = target_mod.names.get(name)
        if decl is None:
            if target_mod is not mod:
                _err(ref.loc, f"module '{target_mod.name}' declares no type '{name}'")
            _err(ref.loc, f"unknown type '{ref.name}'")
        if target_mod is mod and mod.position[name] >= before:
            _err(ref.loc, f"'{name}' is used before its declaration at {decl.loc}")
        if isinstance(decl, Enum):
            if parts[1:] != ["Type"]:
                _err(ref.loc, f"enumeration '{name}' is used as its value type '{name}::Type'")
            return decl
        if len(parts) > 1:
            _err(ref.loc, f"unknown type '{ref.name}'")
        return decl

    def resolve_type(self, mod, ref, before, in_typedef):
        if ref.name == "std::vector":
            if not in_typedef:
                _err(ref.loc, "a sequence is declared by a typedef and used by its name")
            if len(ref.args) != 1:
                _err(ref.loc, "std::vector takes one element type")
            arg = ref.args[0]
            if arg.name == "std::vector":
                inner = self.resolve_type(mod, arg, before, True)
                if not (isinstance(inner.elem, Builtin) and inner.elem.name in MATRIX_ELEMS):
                    _err(arg.loc, "the only nested sequence is std::vector<std::vector<double>>")
                return Vector(inner)
            elem = self.resolve_type(mod, arg, before, False)
            base = elem.resolved
            if isinstance(base, Vector):
                # Rows of records, named by their sequence typedef.
                if isinstance(base.elem.resolved, Record) and getattr(elem, "seq", None) is not None:
                    return Vector(elem)
                _err(arg.loc, f"'{arg}' is a sequence; a sequence of sequences is "
                              "std::vector<std::vector<double>> or one of a record sequence's typedef")
            if isinstance(base, Interface):
                _err(arg.loc, f"'{arg}' is an interface, not a data type")
            if isinstance(base, Builtin) and base.name not in SCALAR_SEQUENCE_ELEMS:
                _err(arg.loc, f"no sequence class for elements of type '{arg}'")
            return Vector(elem)
        if ref.args:
            _err(ref.loc, f"'{ref.name}' takes no template arguments")
        t = self.lookup(mod, ref, before)
        if isinstance(t, Interface):
            _err(ref.loc, f"'{ref.name}' is an interface, not a data type")
        return t

    # -- declarations -------------------------------------------------------

    def check_options(self, mod):
        file_opts = [o for opts in mod.file_options.values() for o in opts.values()]
        for opt in list(mod.options.values()) + file_opts:
            if opt.name not in KNOWN_OPTIONS:
                _err(opt.loc, f"unknown option '{opt.name}' (known: {', '.join(sorted(KNOWN_OPTIONS))})")
            if opt.value not in KNOWN_OPTIONS[opt.name]:
                _err(opt.loc, f"option '{opt.name}' takes one of {', '.join(KNOWN_OPTIONS[opt.name])}, "
                              f"not '{opt.value}'")

    def layer(self, mod, layer):
        """Resolves the declarations of one layer of mod, in declaration order."""
        for i, d in enumerate(mod.decls):
            if _layer_of(d) == layer:
                d.module = mod
                _check_name(d.name, d.loc, "name")
                getattr(self, "decl_" + type(d).__name__.lower())(mod, d, i)

    def decl_typedef(self, mod, d, before):
        d.target = self.resolve_type(mod, d.target_ref, before, True)
        base = d.target.resolved
        if isinstance(base, Vector) and isinstance(base.elem.resolved, Vector):
            # Rows of records: one class per row class.
            if isinstance(base.elem, Typedef):
                self.sequence_typedef(mod, d, ("rows", base.elem.seq), base.elem, base.elem.seq.module)
        elif isinstance(base, Vector) and isinstance(base.elem.resolved, (Record, Enum)):
            elem = base.elem.resolved
            self.sequence_typedef(mod, d, elem, elem, elem.module)
        self.decl_attributes(d, "typedef")
        if d.attributes and (d.seq is None or d.seq.first is not d):
            _err(d.attributes[0].loc, f"attribute '{d.attributes[0].name}' belongs to the typedef that names "
                                      f"a sequence class; '{d.name}' names none")
        null_sequence = d.attribute("null_sequence")
        if null_sequence:
            _no_effect(mod, d.seq, null_sequence, "typedef", d.name, null_sequence.value)

    def decl_attributes(self, d, kind):
        _check_attributes(d.attributes, DECL_ATTRIBUTES[kind], kind, d.name)

    def sequence_typedef(self, mod, d, key, elem, owner):
        """d names the sequence class of key, made by the first typedef, in the elements' module."""
        seq = self.lib.sequences.get(key)
        if seq is None:
            if owner is not mod:
                _err(d.loc, f"'{d.name}' is the first sequence of '{elem.cxx}'; "
                            f"declare it in module '{owner.name}'")
            seq = Sequence(elem, d)
            self.lib.sequences[key] = seq
            mod.sequences.append(seq)
        seq.typedefs.append(d)
        d.seq = seq

    def decl_enum(self, mod, d, before):
        if not d.values:
            _err(d.loc, f"enumeration '{d.name}' has no values")
        seen = {}
        for name, loc in d.values:
            _check_name(name, loc, "value")
            if name in seen:
                _err(loc, f"duplicate value '{name}' in enumeration '{d.name}' (first at line {seen[name].line})")
            if name == "Type":
                _err(loc, "an enumeration value cannot be named 'Type'")
            seen[name] = loc
        d.values = [name for name, _ in d.values]

    def decl_record(self, mod, d, before):
        if not d.fields:
            _err(d.loc, f"record '{d.name}' has no fields")
        self.decl_attributes(d, "record")
        null_self = d.attribute("null_self")
        if null_self:
            _no_effect(mod, d, null_self, "record", d.name, null_self.value)
        null_delete = d.attribute("null_delete")
        if null_delete:
            _no_effect(mod, d, null_delete, "record", d.name)
        seen = {}
        for f in d.fields:
            _check_name(f.name, f.loc, "field")
            if f.name in seen:
                _err(f.loc, f"duplicate field '{f.name}' in record '{d.name}' (first at line {seen[f.name].line})")
            seen[f.name] = f.loc
            if f.type_ref.name == d.name:
                _err(f.loc, f"record '{d.name}' cannot contain itself")
            f.type = self.resolve_type(mod, f.type_ref, before, False)
            self.field_attributes(mod, d, f)

    def field_attributes(self, mod, rec, f):
        _check_attributes(f.attributes, FIELD_ATTRIBUTES, "field", f.name)
        if f.masked and not isinstance(f.type.resolved, Vector):
            _err(f.loc, f"field '{f.name}' of record '{rec.name}' is masked but is no sequence")
        base = f.type.resolved
        elem = base.elem.resolved if isinstance(base, Vector) else None
        if f.none_item == "passes" and not (isinstance(elem, Builtin) and elem.kind == "string"):
            _err(f.loc, f"field '{f.name}' of record '{rec.name}' has none_item(passes) but is no string list")
        if f.none_item == "fails" and not (isinstance(elem, Record) and elem.module is not mod):
            _err(f.loc, f"field '{f.name}' of record '{rec.name}' has none_item(fails) but is no list of "
                        "another module's records")
        null_self = f.attribute("null_self")
        if null_self and mod.decl_option(rec, "null_self") == "refuse_all":
            _err(null_self.loc, f"field attribute 'null_self' of '{f.name}' has no effect under "
                                "option null_self = refuse_all")
        if null_self and null_self.value == mod.record_null_self(rec):
            _err(null_self.loc, f"field attribute 'null_self' of '{f.name}' repeats the rule of record "
                                f"'{rec.name}'")
        if f.attribute("null_value") and not (isinstance(f.type, Builtin) and f.type.kind == "bool"):
            _err(f.loc, f"field '{f.name}' of record '{rec.name}' has null_value(refuse) but is no bool")

    def decl_interface(self, mod, d, before):
        self.decl_attributes(d, "interface")
        for ref in d.base_refs:
            base = self.lookup(mod, ref, before)
            if not isinstance(base, Interface):
                _err(ref.loc, f"'{ref.name}' is not an interface")
            if base in d.bases:
                _err(ref.loc, f"base '{ref.name}' is listed twice")
            d.bases.append(base)
        seen = {}
        for base in d.bases:
            for op in base.all_operations:
                if op.name in seen and seen[op.name] is not op.loc:
                    _err(d.loc, f"operation '{op.name}' is inherited twice by interface '{d.name}'")
                seen[op.name] = op.loc
        inherited = dict(seen)
        for op in d.operations:
            op.interface = d
            if op.name in inherited:
                _err(op.loc, f"operation '{op.name}' of interface '{d.name}' is already declared by a base "
                             f"(at {inherited[op.name]})")
            if op.name in seen:
                _err(op.loc, f"duplicate operation '{op.name}' in interface '{d.name}' "
                             f"(first at line {seen[op.name].line})")
            seen[op.name] = op.loc
            _check_name(op.name, op.loc, "operation")
            pseen = set()
            for p in op.params:
                _check_name(p.name, p.loc, "parameter")
                if p.name in pseen:
                    _err(p.loc, f"duplicate parameter '{p.name}' in operation '{op.name}'")
                pseen.add(p.name)
                p.type = self.resolve_type(mod, p.type_ref, before, False)
                by_ref = not (isinstance(p.type.resolved, Builtin) and p.type.resolved.kind != "string"
                              or isinstance(p.type.resolved, Enum))
                const, ref = p.written
                if by_ref and not (const and ref):
                    _err(p.loc, f"parameter '{p.name}' of type '{p.type_ref}' is passed as "
                                f"'const {p.type_ref}&'")
                if not by_ref and (const or ref):
                    _err(p.loc, f"parameter '{p.name}' of type '{p.type_ref}' is passed by value")


def _check_duplicates(mod):
    for d in mod.decls:
        first = mod.names.get(d.name)
        if first is not None:
            _err(d.loc, f"duplicate name '{d.name}' (first declared at {first.loc})")
        mod.names[d.name] = d
    mod.position = {d.name: i for i, d in enumerate(mod.decls)}


# A module is generated in two layers: its data (typedefs, enumerations,
# records, sequences) and its interfaces. Data layers depend only on data
# layers; an interface layer needs the data layers of every module its
# operations use (all resolved first) and the interface layers of its bases.
DATA, INTERFACES = "data", "interfaces"


def _layer_of(decl):
    return INTERFACES if isinstance(decl, Interface) else DATA


def _layer_order(lib, layer):
    """The modelled modules, each after the modules its layer names (first-use order)."""
    order, done = [], set()

    def visit(mod, chain):
        if mod in done:
            return
        if mod in chain:
            cycle = " -> ".join(m.name for m in chain[chain.index(mod):] + [mod])
            _err(_first_use(chain[-1], mod, layer), f"modules depend on each other: {cycle}")
        for other in _named_modules(lib, mod, layer):
            visit(other, chain + [mod])
        done.add(mod)
        order.append(mod)

    for mod in lib.modelled:
        visit(mod, [])
    return order


def validate(lib):
    lib.sequences = {}
    resolver = _Resolver(lib)
    for mod in lib.modelled:
        _check_duplicates(mod)
        resolver.check_options(mod)
    lib.order = _layer_order(lib, DATA)
    for mod in lib.order:
        mod.data_deps = _named_modules(lib, mod, DATA)
        resolver.layer(mod, DATA)
    lib.interface_order = _layer_order(lib, INTERFACES)
    for mod in lib.interface_order:
        mod.base_deps = _named_modules(lib, mod, INTERFACES)
        mod.param_deps = _named_modules(lib, mod, INTERFACES, params=True)
        resolver.layer(mod, INTERFACES)
    lib.include_order = _include_order(lib)
    meaning.check(lib)


def _include_order(lib):
    """The layers as modules.i includes them, as (module, layer): the data
    layers in data order, each module's interface layer right after its data
    layer once everything it needs is in (its own data, the data layers of
    its operations' modules, the interface layers of its bases' modules),
    otherwise as soon as it is, the waiting ones in data order."""
    out, done, waiting = [], set(), []

    def ready(mod):
        needs = [(mod, DATA)] + [(m, DATA) for m in mod.param_deps] + [(m, INTERFACES) for m in mod.base_deps]
        return all(n in done for n in needs)

    def add(mod, layer):
        done.add((mod, layer))
        if layer == DATA or mod.interfaces:
            out.append((mod, layer))

    for mod in lib.order:
        add(mod, DATA)
        waiting.append(mod)
        while True:
            mod_first = sorted(waiting, key=lambda m: m is not mod)
            now = next((m for m in mod_first if ready(m)), None)
            if now is None:
                break
            waiting.remove(now)
            add(now, INTERFACES)
    assert not waiting, "interface layers left over: " + ", ".join(m.name for m in waiting)
    return out


def _first_use(mod, other, layer):
    """Where a layer of mod first names module other."""
    for ref in _refs(mod, layer):
        if ref.name.split("::")[0] == other.name:
            return ref.loc
    return Loc(mod.files[0], 1)


def _named_modules(lib, mod, layer, params=False):
    """Modelled modules that a layer of mod names by prefix, in first-use order.

    For the interface layer: the modules of the bases, or with params those
    of the operation parameters (whose data layers it uses)."""
    seen = []
    for ref in _refs(mod, layer, params):
        other = lib.by_name.get(ref.name.split("::")[0])
        if other is not None and other is not mod and other.modelled and other not in seen:
            seen.append(other)
    return seen


def _refs(mod, layer, params=False):
    """The type references of one layer of mod's declarations, in order."""

    def refs_of(d):
        if isinstance(d, Typedef):
            yield d.target_ref
        elif isinstance(d, Record):
            for f in d.fields:
                yield f.type_ref
        elif isinstance(d, Interface):
            if not params:
                yield from d.base_refs
            else:
                for op in d.operations:
                    for p in op.params:
                        yield p.type_ref

    def walk(ref):
        yield ref
        for a in ref.args:
            yield from walk(a)

    for d in mod.decls:
        if _layer_of(d) == layer:
            for top in refs_of(d):
                yield from walk(top)
