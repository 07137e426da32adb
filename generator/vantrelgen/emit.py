"""Renders the library model into the generated files."""
import os

import jinja2

from .manifest import render_manifest
from .model import Builtin, Enum, Interface, Record, Typedef, Vector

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


def _env():
    env = jinja2.Environment(
        loader=jinja2.FileSystemLoader(_TEMPLATES),
        keep_trailing_newline=True,
        trim_blocks=True,
        lstrip_blocks=True,
        undefined=jinja2.StrictUndefined,
    )
    env.globals.update(spell=spell, param=param, params=params, is_sequence=is_sequence, by_value=by_value,
                       wire_min_size=wire_min_size, reaches_masked=reaches_masked, isinstance=isinstance,
                       Record=Record, Enum=Enum, Typedef=Typedef, Interface=Interface,
                       Vector=Vector, Builtin=Builtin)
    return env


def render_outputs(lib):
    """Returns {relative path: text} in a stable order."""
    env = _env()
    out = {}
    # Per module two layers: module.* renders the data layer (typedefs,
    # enumerations, records, sequences), interfaces.* the interfaces and
    # endpoints; vantrel/M_X.h is the whole module.
    for mod in lib.modules:
        ctx = dict(mod=mod, lib=lib, endpoint_kinds=ENDPOINT_KINDS)
        out[f"include/vantrel/version/{mod.name}.h"] = env.get_template("version.h.j2").render(**ctx)
        if mod.modelled:
            out[f"include/vantrel/types/{mod.name}.h"] = env.get_template("module.h.j2").render(**ctx)
        out[f"include/vantrel/{mod.name}.h"] = env.get_template("interfaces.h.j2").render(**ctx)
    for mod in lib.modelled:
        ctx = dict(mod=mod, lib=lib, endpoint_kinds=ENDPOINT_KINDS)
        out[f"src/{mod.name}.cpp"] = env.get_template("module.cpp.j2").render(**ctx)
        out[f"swig/{mod.name}.types.i"] = env.get_template("module.i.j2").render(**ctx)
        # Written for every modelled module, so the set of outputs follows the
        # module table and the model files alone.
        out[f"swig/{mod.name}.interfaces.i"] = env.get_template("interfaces.i.j2").render(**ctx)
    out["include/vantrel/all.h"] = env.get_template("all.h.j2").render(lib=lib)
    out["src/vantrel_all.cpp"] = env.get_template("all.cpp.j2").render(lib=lib)
    out["swig/versions.i"] = env.get_template("versions.i.j2").render(lib=lib)
    out["swig/modules.i"] = env.get_template("modules.i.j2").render(lib=lib)
    out["tests/wire_roundtrip_test.cpp"] = env.get_template("wire_test.cpp.j2").render(lib=lib)
    out["tests/dispatch_test.cpp"] = env.get_template("dispatch_test.cpp.j2").render(
        lib=lib, endpoint_kinds=ENDPOINT_KINDS)
    out["python/vantrel_model.json"] = render_manifest(lib)
    return out
