"""The typed model of the interface library."""
from dataclasses import dataclass, field as dfield
from typing import Optional


@dataclass
class Loc:
    file: str
    line: int

    def __str__(self):
        return f"{self.file}:{self.line}"


# ---- references as written in a model file -------------------------------

@dataclass
class TypeRef:
    name: str                       # qualified name as written: "M_Common::TimeType", "std::vector"
    args: list                      # template arguments (TypeRef), for std::vector only
    loc: Loc

    def __str__(self):
        if self.args:
            return f"{self.name}<{', '.join(str(a) for a in self.args)}>"
        return self.name


# ---- resolved types ---------------------------------------------------------

class Attributed:
    """A declaration that may carry [[name]] or [[name(value)]] attributes."""

    def attribute(self, name):
        return next((a for a in self.attributes if a.name == name), None)


class Type:
    module = None                   # owning Module, None for built-ins and vectors

    @property
    def resolved(self):
        return self


@dataclass(eq=False)
class Builtin(Type):
    name: str                       # as written and as SWIG sees it: "uint32_t", "std::string"
    wire: str                       # wire primitive of the runtime
    kind: str                       # "bool", "int", "float", "string", "char"

    @property
    def cxx(self):
        return self.name


@dataclass(eq=False)
class Vector(Type):
    elem: Type

    @property
    def cxx(self):
        inner = self.elem.cxx
        return f"std::vector<{inner} >" if inner.endswith(">") else f"std::vector<{inner}>"


@dataclass(eq=False)
class Typedef(Type, Attributed):
    name: str
    target_ref: TypeRef
    loc: Loc
    module: "Module" = None
    target: Type = None
    seq: "Sequence" = None          # set when this typedef names a sequence
    attributes: list = dfield(default_factory=list)     # Attribute, as written
    doc: "Doc" = dfield(default=None, repr=False, compare=False)   # its /// block (meaning.Doc)

    @property
    def resolved(self):
        return self.target.resolved

    @property
    def cxx(self):
        return f"{self.module.name}::{self.name}"


@dataclass(eq=False)
class Enum(Type):
    name: str
    values: list                    # value names in order
    loc: Loc
    module: "Module" = None
    doc: "Doc" = dfield(default=None, repr=False, compare=False)   # its /// block (meaning.Doc)

    @property
    def cxx(self):
        return f"{self.module.name}::{self.name}::Type"

    @property
    def qualname(self):
        return f"{self.module.name}::{self.name}"


@dataclass
class Attribute:
    name: str
    value: Optional[str]            # [[name(value)]], None for [[name]]
    loc: Loc


@dataclass
class Field(Attributed):
    name: str
    type_ref: TypeRef
    loc: Loc
    type: Type = None
    attributes: list = dfield(default_factory=list)     # Attribute, as written
    doc: "Doc" = dfield(default=None, repr=False, compare=False)   # its /// block (meaning.Doc)

    @property
    def masked(self):
        """The text form shows whether the field holds anything, never what."""
        return self.attribute("masked") is not None

    @property
    def none_item(self):
        """How the constructor's overload test meets a None item of the list
        where it differs from the element's rule: "passes" or "fails"."""
        attr = self.attribute("none_item")
        return attr.value if attr else None

    @property
    def null_value(self):
        """How the field's setter meets None as the value where it differs
        from a bool's TypeError: "refuse" (ValueError)."""
        attr = self.attribute("null_value")
        return attr.value if attr else None


@dataclass(eq=False)
class Record(Type, Attributed):
    name: str
    fields: list
    loc: Loc
    module: "Module" = None
    attributes: list = dfield(default_factory=list)     # Attribute, as written
    doc: "Doc" = dfield(default=None, repr=False, compare=False)   # its /// block (meaning.Doc)

    @property
    def cxx(self):
        return f"{self.module.name}::{self.name}"


@dataclass
class Param:
    name: str
    type_ref: TypeRef
    written: tuple                  # (const, &) as written
    loc: Loc
    type: Type = None


@dataclass
class Operation:
    name: str
    params: list
    loc: Loc
    doc: "Doc" = dfield(default=None, repr=False, compare=False)   # its /// block (meaning.Doc)
    interface: "Interface" = dfield(default=None, repr=False, compare=False)     # set by the validator


@dataclass(eq=False)
class Interface(Attributed):
    name: str
    base_refs: list                 # TypeRef
    operations: list
    loc: Loc
    module: "Module" = None
    bases: list = dfield(default_factory=list)
    attributes: list = dfield(default_factory=list)     # Attribute, as written
    doc: "Doc" = dfield(default=None, repr=False, compare=False)   # its /// block (meaning.Doc)

    @property
    def cxx(self):
        return f"{self.module.name}::{self.name}"

    @property
    def pyname(self):
        return f"{self.module.name}_{self.name}"

    @property
    def all_operations(self):
        """Every operation in virtual slot order: the bases' first, then its own.

        The position (from 1) is the operation number on the wire."""
        ops = []
        for b in self.bases:
            ops.extend(o for o in b.all_operations if all(o.name != x.name for x in ops))
        ops.extend(self.operations)
        return ops


@dataclass
class Option:
    name: str
    value: str
    loc: Loc


@dataclass(eq=False)
class Sequence:
    """The one Python sequence class of a record or enumeration element type."""
    elem: Type                      # Record or Enum
    first: Typedef                  # the typedef that names the class
    typedefs: list = dfield(default_factory=list)

    @property
    def module(self):
        return self.elem.module

    @property
    def pyname(self):
        return f"{self.first.module.name}_{self.first.name}"

    @property
    def cxx(self):
        return Vector(self.elem).cxx


# ---- modules and the library -----------------------------------------------

@dataclass(eq=False)
class Module:
    name: str
    version: str
    list_file: str
    list_line: int
    files: list = dfield(default_factory=list)
    decls: list = dfield(default_factory=list)      # Typedef, Enum, Record, Interface in order
    docs: list = dfield(default_factory=list)       # the doc blocks of its module lines (one allowed)
    options: dict = dfield(default_factory=dict)    # name -> Option
    file_options: dict = dfield(default_factory=dict)   # model file -> {name -> Option}
    names: dict = dfield(default_factory=dict)      # name -> decl
    sequences: list = dfield(default_factory=list)  # Sequence classes this module defines
    position: dict = dfield(default_factory=dict)   # name -> index in decls
    # Modules named, in first-use order: by the data layer (typedefs, records),
    # by the interfaces' bases, and by the operations' parameters.
    data_deps: list = dfield(default_factory=list)
    base_deps: list = dfield(default_factory=list)
    param_deps: list = dfield(default_factory=list)

    @property
    def modelled(self):
        return bool(self.files)

    def of_kind(self, cls):
        return [d for d in self.decls if isinstance(d, cls)]

    @property
    def records(self):
        return self.of_kind(Record)

    @property
    def enums(self):
        return self.of_kind(Enum)

    @property
    def interfaces(self):
        return self.of_kind(Interface)

    def interface(self, name):
        return next((i for i in self.interfaces if i.name == name), None)

    @property
    def has_endpoints(self):
        """A module with both IService and IClient has the Service/Client endpoints."""
        return self.interface("IService") is not None and self.interface("IClient") is not None

    def option(self, name):
        opt = self.options.get(name)
        return opt.value if opt else KNOWN_OPTIONS[name][0]

    def reads_twice(self, decl):
        """Whether the overload tests of a record's constructor or of a
        sequence class's entries walk an iterable twice (test, conversion)."""
        own = decl.first if isinstance(decl, Sequence) else decl
        return (own.attribute("read_twice") is not None
                or self.decl_option(decl, "iterables") == "read_twice")

    def other_iterator(self, seq):
        """How a sequence class's insert and erase meet a reverse iterator or
        another class's iterator as the position (with
        argument_error_for_any_object, any object that is no forward iterator
        of the class): its naming typedef's [[other_iterator(...)]], by
        default the overload error."""
        attr = seq.first.attribute("other_iterator")
        return attr.value if attr else "overload_error"

    def null_sequence(self, seq):
        """How a sequence class meets None as the object itself where it
        refuses it: its naming typedef's [[null_sequence(...)]], else its
        file's null_sequence."""
        attr = seq.first.attribute("null_sequence")
        return attr.value if attr else self.decl_option(seq, "null_sequence")

    def decl_option(self, decl, name):
        """A per-file option as it holds for decl (a sequence: for its element)."""
        if isinstance(decl, Sequence):
            decl = decl.elem
        opt = self.file_options.get(decl.loc.file, {}).get(name)
        return opt.value if opt else KNOWN_OPTIONS[name][0]

    def record_null_self(self, record):
        """How a record's setters meet None as the record: the record's
        [[null_self(...)]] attribute, else the file's null_self."""
        attr = record.attribute("null_self")
        return attr.value if attr else self.decl_option(record, "null_self")

    def setter_null_self(self, record, field):
        """How the setter of a record's field meets None as the record: the
        field's [[null_self(...)]] attribute, else the record's rule."""
        attr = field.attribute("null_self")
        return attr.value if attr else self.record_null_self(record)


# name -> allowed values, the first being the default
KNOWN_OPTIONS = {
    # How a Python error raised in a handler reaches the operation wrapper
    # that called it: as the library's RuntimeError, or passed through as is.
    "handler_errors": ("translate", "passthrough"),
    # None as the endpoint that new_<Endpoint> moves from: it matches no
    # overload (the prototype TypeError), or it is taken and refused with
    # the null-reference ValueError of argument 1.
    "null_move": ("overload_error", "null_reference"),
    # None as the object itself of the module's record comparisons
    # (OperatorEqual, OperatorNotEqual): refused at argument 1 before rhs is
    # converted; or tested once rhs converted and is not None, so that a
    # wrong rhs gives NotImplemented and a None rhs its own ValueError.
    "null_compare": ("self_first", "rhs_first"),
    # None as the object itself, for the records and enumerations of the
    # model file and their sequence classes: record setters store nothing
    # and delete_ does nothing; every entry but delete_ refuses it; or every
    # entry refuses it with the null-reference text.
    "null_self": ("store_nothing", "refuse", "refuse_all"),
    # get_allocator of the model file's sequence classes given None as the
    # sequence: refused as any entry, or a default allocator.
    "null_allocator": ("refuse", "default_allocator"),
    # None as a sequence class's object itself (where refused): the plain
    # argument text, or the null-reference text.
    "null_sequence": ("plain", "null_reference"),
    # A proxy of a record of the model file whose record delete_ destroyed
    # (its pointer object holds no pointer), as the object itself: refused
    # as a dead object by every entry; or taken as None is, so that setters
    # that store nothing for None store nothing for it.
    "emptied_self": ("refuse", "as_none"),
    # Such a proxy as an argument of the overload tests of the model file's
    # record constructors and sequence classes, where it is taken only as
    # an object of its class: it passes the test (the conversion then
    # refuses it with the null-reference ValueError); or it fails the test
    # as None does (the overload TypeError).
    "emptied_arguments": ("null_reference", "as_none"),
    # front, back and pop_back of an empty sequence of the model file's
    # elements: IndexError "container is empty"; or "index out of range"
    # for front and back and "pop from empty container" for pop_back; or
    # "pop from empty container" for pop_back only.
    "empty_access": ("container_is_empty", "index_error", "pop_error"),
    # How the overload tests of the model file's record constructors and
    # sequence classes read an iterable that is no list or tuple: once, into
    # a list that the test and the conversion share; or walked by the test
    # and again by the conversion (a one-shot iterator is read once either
    # way). [[read_twice]] on a record or on a sequence's naming typedef
    # asks for the second alone.
    "iterables": ("read_once", "read_twice"),
    # How the overload tests of the model file's sequence classes meet an
    # iterable that raises while it is read: it fails the test (the overload
    # TypeError); or it passes, and the conversion fails with the argument's
    # TypeError, in new_, __setitem__ and __setslice__, or in new_ alone.
    "iterable_errors": ("overload_error", "argument_error", "argument_error_in_new"),
    # Such an iterable given as the object itself to an overloaded entry of
    # the model file's sequence classes (__getitem__, __setitem__,
    # __delitem__, __setslice__, insert, erase, resize): it fails the test
    # (the overload TypeError); or it passes, and the conversion refuses it
    # with the argument-1 TypeError, as it refuses a list of elements.
    "iterable_errors_self": ("overload_error", "argument_error"),
    # The allocator object that get_allocator of the model file's sequence
    # classes hands out: released with the runtime's leak line, or freed.
    "allocator": ("leak", "owned"),
}

# Options that hold per model file rather than per module.
FILE_OPTIONS = {"null_self", "null_allocator", "null_sequence", "emptied_self", "empty_access", "allocator",
                "iterables", "iterable_errors", "iterable_errors_self", "emptied_arguments"}


class Library:
    def __init__(self):
        self.modules = []           # table order
        self.by_name = {}
        self.order = []             # modelled modules, data layers in dependency order
        self.interface_order = []   # modelled modules, interface layers in base order
        self.include_order = []     # (module, layer) as modules.i includes them

    def add(self, mod):
        self.modules.append(mod)
        self.by_name[mod.name] = mod

    @property
    def modelled(self):
        return [m for m in self.modules if m.modelled]
