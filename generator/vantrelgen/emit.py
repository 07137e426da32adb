"""Renders the library model into the generated files."""
import os

import jinja2

from .manifest import render_manifest
from .model import Builtin, Enum, Interface, Record, Sequence, Typedef, Vector

_TEMPLATES = os.path.join(os.path.dirname(__file__), "templates")


def spell(t, mod):
    """The C++ spelling of type t inside namespace mod, as the declarations write it."""
    if isinstance(t, Builtin):
        return t.name
    if isinstance(t, Vector):
        inner = spell(t.elem, mod)
        return f"std::vector<{inner} >" if inner.endswith(">") else f"std::vector<{inner}>"
    prefix = "" if t.module is mod else f"{t.module.name}::"
    if isinstance(t, Enum):
        return f"{prefix}{t.name}::Type"
    return f"{prefix}{t.name}"


def by_value(t):
    """Numbers, booleans and enumeration values are passed by value."""
    base = t.resolved
    return isinstance(base, Enum) or (isinstance(base, Builtin) and base.kind != "string")


def param(t, name, mod):
    s = spell(t, mod)
    return f"{s} {name}" if by_value(t) else f"const {s}& {name}"


def params(op, mod):
    """The parameter list of an operation, as the interface declares it."""
    return ", ".join(param(p.type, p.name, mod) for p in op.params)


def is_sequence(t):
    return isinstance(t.resolved, Vector)


def wire_min_size(t, seen=()):
    """Smallest encoding of a value of type t, in bytes."""
    base = t.resolved
    if isinstance(base, Builtin):
        return {"bool": 1, "char": 1, "i16": 2, "i32": 4, "i64": 8, "u8": 1, "u16": 2,
                "u32": 4, "u64": 8, "f64": 8, "string": 4}[base.wire]
    if isinstance(base, Enum):
        return 4
    if isinstance(base, Vector):
        return 4
    return sum(wire_min_size(f.type) for f in base.fields)


def reaches_masked(t, seen=()):
    """Whether a value of type t holds a masked field, at any depth."""
    base = t.resolved
    while isinstance(base, Vector):
        base = base.elem.resolved
    if not isinstance(base, Record) or base in seen:
        return False
    return any(f.masked or reaches_masked(f.type, seen + (base,)) for f in base.fields)


# The endpoint classes of a module: (class, handler interface, peer interface, side).
ENDPOINT_KINDS = [("Service", "IService", "IClient", "Service"),
                  ("Client", "IClient", "IService", "Client")]


class EndpointMember:
    """A member of the endpoint classes, as module_header.h.j2 and interfaces.i.j2
    declare it and module.cpp.j2 defines it. Types and bodies name {ep},
    {handler}, {peer} and {side} of the endpoint kind."""

    def __init__(self, name, returns, params=(), body="", const=False, static=False, sides=("Service", "Client"),
                 python=None, gives=""):
        self.name, self.returns, self.params, self.body = name, returns, tuple(params), body
        self.const, self.static, self.sides = const, static, sides
        self.python = python  # the Python name where SWIG renames it
        self.gives = gives  # what it gives a Python program (the reference's endpoint page)
        # A factory's endpoint: whether it takes a handler and has a sender (None: no factory).
        self.receives = self.sends = None

    def _fill(self, text, kind):
        ep, handler, peer, side = kind
        return text.format(ep=ep, handler=handler, peer=peer, side=side)

    def declaration(self, kind):
        """The declaration inside the class, without its semicolon."""
        params = ", ".join(f"{t} {n}" for t, n in self.params)
        head = f"{'static ' if self.static else ''}{self.returns} {self.name}({params}){' const' if self.const else ''}"
        return self._fill(head, kind)

    def definition(self, kind):
        """The definition in the module's source."""
        params = ", ".join(f"{t} {n}" for t, n in self.params)
        head = f"{self.returns} {{ep}}::{self.name}({params}){' const' if self.const else ''}"
        return self._fill(head, kind) + " {\n    " + self._fill(self.body, kind) + "\n}"


# What each factory makes, for the reference's endpoint page.
_FACTORY_GIVES = {
    "createWriteOnly": "an endpoint that sends and takes no calls: announced under `serviceName`, found by the "
                       "peers' finds",
    "create": "an endpoint that sends and takes the peers' calls into `callbacks`, on a thread of its own: "
              "announced under `serviceName`, found by the peers' finds",
    "createMonitor": "a monitor: takes the calls of the module as they pass (to services for `M_X_Service`, to "
                     "clients for `M_X_Client`) into `callbacks`, of `serviceName` or of every name; announced "
                     "to nobody, no sender",
}


def _factory(runtime, where, named, receives, sends):
    """A factory of the endpoint, named in Python after the runtime Endpoint's
    factory it calls; where: the domain or a session kind; named: it takes a
    service name (else a monitor of every name); receives: it takes a
    handler; sends: the endpoint has a sender."""
    session = {"domain": ("int", "domain", "domain"),
               "session": ("std::shared_ptr< quarnix::actors::Session >", "session", "std::move(session)"),
               "monitor": ("std::shared_ptr< quarnix::actors::MonitorSession >", "session", "std::move(session)")}
    t, n, arg = session[where]
    params = [(t, n)] + ([("std::string", "serviceName")] if named else []) + \
        ([("{handler}&", "callbacks")] if receives else [])
    args = [arg, "kModule", "serviceName" if named else "std::nullopt", "vantrel::runtime::Side::{side}"]
    if receives:
        args.append("std::make_unique<{handler}Dispatcher>(callbacks)")
    body = (f"return new {{ep}}(vantrel::runtime::Endpoint::{runtime}({', '.join(args)}),\n"
            f"        {'true' if sends else 'false'});")
    name = "_internalSwig" + runtime[0].upper() + runtime[1:]
    member = EndpointMember(name, "{ep}*", params, body, static=True, python=runtime, gives=_FACTORY_GIVES[runtime])
    member.receives, member.sends = receives, sends
    return member


# The members of the endpoint classes, in the order of the module's function
# table (the order interfaces.i.j2 declares them in). The constructors and
# the destructor are written by the templates.
ENDPOINT_MEMBERS = [
    EndpointMember("actorInfo", "quarnix::actors::ActorInfo", body="return endpoint_.actorInfo();", const=True,
                   gives="a new copy of what the endpoint announces: module, side, domain, service name, its "
                         "`actorId`, process, host and program, its readers and writers, its client name; a "
                         "monitor's has no `actorId`, after `invalidate()` no readers or writers"),
    EndpointMember("isValid", "bool", body="return endpoint_.isValid();", const=True,
                   gives="whether it is live: from its factory until `invalidate()` or its end"),
    EndpointMember("invalidate", "void", body="endpoint_.invalidate();",
                   gives="ends it: no more calls into its handler, no more sends, gone from the finds; what it "
                         "sent before reaches the peers (see below); a second call does nothing"),
    EndpointMember("getSession", "std::shared_ptr< quarnix::actors::Session >", body="return endpoint_.getSession();",
                   gives="a new object of the session it was made on (made on a domain number: the factory's "
                         "session of that domain); None for a monitor"),
    EndpointMember("getMonitorSession", "std::shared_ptr< quarnix::actors::MonitorSession >",
                   body="return endpoint_.getMonitorSession();",
                   gives="a monitor's monitor session, as `getSession()` gives a session; None for the others"),
    EndpointMember("setName", "void", [("std::string", "clientName")], "endpoint_.setName(clientName);",
                   sides=("Client",),
                   gives="sets the client name it announces and that each of its calls carries "
                         "(`CallbackInfo.current().clientName` at the service); RuntimeError once it is not valid"),
    # The sender to the peers; empty for a monitor or an endpoint that holds nothing.
    EndpointMember("operator->", "{peer}Ptr", body="return sender_;", python="send",
                   gives="the peers' interface: each call of one of its operations goes to the peers connected "
                         "now and returns None without waiting for them; the same object on every call of one "
                         "endpoint object; None for a monitor"),
    EndpointMember("waitUntilConnected", "void", body="endpoint_.waitUntilConnected();", sides=("Client",),
                   gives="returns once a live service of its name is listed by `findServices` and the two reach "
                         "each other both ways: the service's own process has said that its reader has matched "
                         "this client's writer and its writer this client's reader (a write-only client: that its "
                         "reader has matched this writer), and this writer has matched the service's reader; a "
                         "killed service's announcement never counts; no timeout, and Ctrl-C does not end it; "
                         "RuntimeError once it is not valid, and at once when the endpoint is deleted or moved "
                         "meanwhile"),
    _factory("createWriteOnly", "domain", True, False, True),
    _factory("createWriteOnly", "session", True, False, True),
    _factory("create", "domain", True, True, True),
    _factory("create", "session", True, True, True),
    _factory("createMonitor", "domain", True, True, False),
    _factory("createMonitor", "domain", False, True, False),
    _factory("createMonitor", "monitor", True, True, False),
    _factory("createMonitor", "monitor", False, True, False),
]


def endpoint_members(side):
    """The members of the endpoint class of side, in table order."""
    return [m for m in ENDPOINT_MEMBERS if side in m.sides]


def endpoint_renames():
    """(C++ name, Python name, whether it makes a new object) of each renamed
    member, once, in table order."""
    out = []
    for m in ENDPOINT_MEMBERS:
        if m.python and (m.name, m.python, m.static) not in out:
            out.append((m.name, m.python, m.static))
    return out


def closure(mod):
    """The modules whose headers the whole of mod's header reaches, mod first."""
    seen, todo = [mod], [mod]
    while todo:
        m = todo.pop()
        for dep in m.data_deps + m.param_deps + m.base_deps:
            if dep not in seen:
                seen.append(dep)
                todo.append(dep)
    return seen


def render_deps(lib):
    """One line per modelled module: its name, then every other module its
    header reaches (the wrapper split gives each unit the header code of
    these modules only)."""
    lines = ["# Generated by vantrelgen. Do not edit.\n"]
    for mod in lib.order:
        reach = sorted(m.name for m in closure(mod)[1:])
        lines.append(" ".join([mod.name] + reach) + "\n")
    return "".join(lines)


# The entries of a sequence class whose overload tests take a sequence value,
# with that value's position in the call.
SEQUENCE_VALUE_ENTRIES = [("new_{}", 1), ("{}___setitem__", 3), ("{}___setslice__", 4)]

# The row arguments of a sequence class of rows in its other entries with
# several forms, which follow the class's iterables rule as its value entries do.
ROW_VALUE_ENTRIES = [("new_{}", 2), ("{}_resize", 3), ("{}_insert", 3), ("{}_insert", 4)]

# The sequence value entries whose test passes an iterable that raises while
# it is read, by the file option iterable_errors.
ITERABLE_ERROR_ENTRIES = {"overload_error": [], "argument_error": SEQUENCE_VALUE_ENTRIES,
                          "argument_error_in_new": SEQUENCE_VALUE_ENTRIES[:1]}

# The overloaded entries of a sequence class that take the object itself,
# whose test passes an iterable that raises while it is read there, by the
# file option iterable_errors_self.
SELF_ENTRIES = ["{}___getitem__", "{}___setitem__", "{}___delitem__", "{}___setslice__", "{}_insert",
                "{}_erase", "{}_resize"]


def render_check_rules(lib):
    """The overload tests of sequence arguments that differ from the default,
    one line per entry and argument (read by swig/postprocess.py)."""
    lines = ["# Generated by vantrelgen. Do not edit.\n"]
    for mod in lib.order:
        for rec in mod.records:
            entry = f"new_{mod.name}_{rec.name}"
            if mod.reads_twice(rec):
                lines.append(f"{entry} * read_twice\n")
            for i, f in enumerate(rec.fields, 1):
                if f.none_item:
                    lines.append(f"{entry} {i} none_item_{f.none_item}\n")
        for seq in mod.sequences:
            if mod.reads_twice(seq):
                rows = ROW_VALUE_ENTRIES if isinstance(seq.elem, Typedef) else []
                lines.extend(f"{entry.format(seq.pyname)} {arg} read_twice\n"
                             for entry, arg in SEQUENCE_VALUE_ENTRIES + rows)
            for entry, arg in ITERABLE_ERROR_ENTRIES[mod.decl_option(seq, "iterable_errors")]:
                lines.append(f"{entry.format(seq.pyname)} {arg} read_error_passes\n")
            if mod.decl_option(seq, "iterable_errors_self") == "argument_error":
                lines.extend(f"{entry.format(seq.pyname)} 1 read_error_passes\n" for entry in SELF_ENTRIES)
    return "".join(lines)


def frame_traits(mod):
    """The frame's traits that mod's data layer specialises, as its model files
    and options ask (written by types.i.j2 into the module's .types.i):

    - owned_allocators: the sequences whose get_allocator result owns its
      allocator (vantrel::owned_allocator);
    - specialisations: (trait, C++ class, value) in the order written, value
      the null_self_rule for null_self and None for a true_type trait;
    - setters: (C++ record, [(rule, setter entry)]) for the fields whose
      [[null_self(...)]] attribute names their setter's rule;
    - empty_access: (C++ sequence, rule) for the sequences whose front, back
      and pop_back of an empty sequence raise another error;
    - other_iterator: the sequences whose insert and erase refuse an iterator
      of another kind with the position argument's TypeError;
    - any_position: those that refuse so any object that is no forward
      iterator of the class."""
    option = mod.decl_option
    own = []
    for d in mod.records + mod.sequences:
        rule = mod.record_null_self(d) if isinstance(d, Record) else option(d, "null_self")
        if rule != "store_nothing":
            own.append(("null_self", d.cxx, "null_" + rule))
    setters = []
    for r in mod.records:
        named = [(f.attribute("null_self").value, f"{mod.name}_{r.name}_{f.name}_set")
                 for f in r.fields if f.attribute("null_self")]
        if named:
            setters.append((r.cxx, named))
    later = [("emptied_as_none", r.cxx, None) for r in mod.records if option(r, "emptied_self") == "as_none"]
    later += [("null_delete_refuses", r.cxx, None) for r in mod.records if r.attribute("null_delete")]
    if mod.option("null_compare") == "rhs_first":
        later += [("null_compare_rhs_first", r.cxx, None) for r in mod.records]
    later += [("null_allocator", s.cxx, None) for s in mod.sequences
              if option(s, "null_allocator") == "default_allocator"]
    later += [("null_sequence", s.cxx, None) for s in mod.sequences
              if mod.null_sequence(s) == "null_reference"]
    return {
        "owned_allocators": [s for s in mod.sequences if option(s, "allocator") == "owned"],
        "null_self": own,
        "setters": setters,
        "specialisations": later,
        "empty_access": [(s.cxx, option(s, "empty_access")) for s in mod.sequences
                         if option(s, "empty_access") != "container_is_empty"],
        "other_iterator": [s.cxx for s in mod.sequences if mod.other_iterator(s) == "argument_error"],
        "any_position": [s.cxx for s in mod.sequences if mod.other_iterator(s) == "argument_error_for_any_object"],
    }


def interface_traits(mod):
    """(trait, C++ interface) of mod's interfaces whose delete_ or disown_
    refuse None as the object, as their attributes ask (interfaces.i.j2)."""
    return [(trait, d.cxx) for d in mod.interfaces
            for attr, trait in (("null_delete", "null_delete_refuses"), ("null_disown", "null_disown_refuses"))
            if d.attribute(attr)]


def emptied_argument_switches(mod, decls):
    """Where the overload test of a deleted proxy argument switches, over decls
    in the order written, by the emptied_arguments option of each record or
    sequence among them (types.i.j2: %vantrel_emptied_arguments_*). Returns
    ([(decl, switch)], end): switch is the macro's suffix to write before decl
    or None, end the one that closes the list or None. The test starts and
    ends at the default, null_reference."""
    out, on = [], False
    for d in decls:
        switch = None
        if isinstance(d, (Record, Sequence)) and (mod.decl_option(d, "emptied_arguments") == "as_none") != on:
            on = not on
            switch = "as_none" if on else "null_reference"
        out.append((d, switch))
    return out, "null_reference" if on else None


# The number of files each generated test is cut into.
TEST_CHUNKS = 6


def test_chunks(lib):
    """The modelled modules in data order, cut into TEST_CHUNKS lists by their
    place in the module table (which only grows at its end), so a module stays
    in its file."""
    chunks = [[] for _ in range(TEST_CHUNKS)]
    for mod in lib.order:
        chunks[lib.modules.index(mod) % TEST_CHUNKS].append(mod)
    return chunks


def _env():
    env = jinja2.Environment(
        loader=jinja2.FileSystemLoader(_TEMPLATES),
        keep_trailing_newline=True,
        trim_blocks=True,
        lstrip_blocks=True,
        undefined=jinja2.StrictUndefined,
    )
    env.globals.update(spell=spell, param=param, params=params, frame_traits=frame_traits,
                       emptied_argument_switches=emptied_argument_switches, interface_traits=interface_traits,
                       endpoint_members=endpoint_members, endpoint_renames=endpoint_renames, is_sequence=is_sequence, by_value=by_value,
                       wire_min_size=wire_min_size, reaches_masked=reaches_masked, isinstance=isinstance,
                       Record=Record, Enum=Enum, Typedef=Typedef, Interface=Interface,
                       Vector=Vector, Builtin=Builtin)
    return env


def render_outputs(lib):
    """Returns {relative path: text} in a stable order."""
    env = _env()
    out = {}
    # Per module two layers: types.* renders the data layer (typedefs,
    # enumerations, records, sequences), interfaces.i the interfaces and
    # endpoints; module_header.h writes vantrel/M_X.h, the whole module, and
    # module.cpp its source.
    for mod in lib.modules:
        ctx = dict(mod=mod, lib=lib, endpoint_kinds=ENDPOINT_KINDS)
        out[f"include/vantrel/version/{mod.name}.h"] = env.get_template("version.h.j2").render(**ctx)
        if mod.modelled:
            out[f"include/vantrel/types/{mod.name}.h"] = env.get_template("types.h.j2").render(**ctx)
        out[f"include/vantrel/{mod.name}.h"] = env.get_template("module_header.h.j2").render(**ctx)
    for mod in lib.modelled:
        ctx = dict(mod=mod, lib=lib, endpoint_kinds=ENDPOINT_KINDS)
        out[f"src/{mod.name}.cpp"] = env.get_template("module.cpp.j2").render(**ctx)
        out[f"swig/{mod.name}.types.i"] = env.get_template("types.i.j2").render(**ctx)
        # Written for every modelled module, so the set of outputs follows the
        # module table and the model files alone.
        out[f"swig/{mod.name}.interfaces.i"] = env.get_template("interfaces.i.j2").render(**ctx)
    out["include/vantrel/all.h"] = env.get_template("all.h.j2").render(lib=lib)
    out["src/vantrel_all.cpp"] = env.get_template("all.cpp.j2").render(lib=lib)
    out["swig/versions.i"] = env.get_template("versions.i.j2").render(lib=lib)
    out["swig/modules.i"] = env.get_template("modules.i.j2").render(lib=lib)
    out["swig/modules.deps"] = render_deps(lib)
    out["swig/check_rules.list"] = render_check_rules(lib)
    # The generated tests, cut into files by module (each with the headers of
    # its modules and of those they reach), so that a change in one module
    # recompiles one file of each.
    out["tests/wire_roundtrip_test.cpp"] = env.get_template("wire_main.cpp.j2").render(chunks=TEST_CHUNKS)
    for i, chunk in enumerate(test_chunks(lib)):
        reach = [m for m in lib.order if any(m in closure(c) for c in chunk)]
        out[f"tests/wire_roundtrip_{i}.cpp"] = env.get_template("wire_test.cpp.j2").render(
            lib=lib, chunk=chunk, reach=reach, index=i)
        out[f"tests/dispatch_test_{i}.cpp"] = env.get_template("dispatch_test.cpp.j2").render(
            lib=lib, chunk=chunk, reach=reach, index=i, endpoint_kinds=ENDPOINT_KINDS)
    out["python/vantrel_model.json"] = render_manifest(lib)
    return out
