"""The model as JSON, for tests that walk every generated class."""
import json

from .model import Builtin, Enum, Record, Vector


def _type(t, lib, mod):
    """The kind of a field type and what a value of it needs."""
    base = t.resolved
    if isinstance(base, Builtin):
        if base.kind == "int":
            return {"kind": "int", "bits": int(base.wire[1:]), "signed": base.wire[0] == "i"}
        return {"kind": base.kind}
    if isinstance(base, Enum):
        return {"kind": "enum", "enum": base.qualname, "count": len(base.values)}
    if isinstance(base, Record):
        return {"kind": "record", "class": f"{base.module.name}_{base.name}"}
    elem = base.elem.resolved
    if isinstance(elem, Vector):
        out = {"kind": "matrix", "elem": _type(elem.elem, lib, mod)}
        rows = lib.sequences.get(("rows", getattr(base.elem, "seq", None)))
        if rows is not None:
            # Rows of records: a module class, after the module's records.
            out.update({"class": rows.pyname, "row_class": base.elem.seq.pyname,
                        "wrapped_only": rows.module is mod})
        return out
    out = {"kind": "sequence", "elem": _type(base.elem, lib, mod)}
    seq = lib.sequences.get(elem)
    if seq is not None:
        out["class"] = seq.pyname
        # SWIG instantiates a module's own sequences after its records.
        out["wrapped_only"] = elem.module is mod
    else:
        out["wrapped_only"] = False
    return out


def _field(f, lib, mod):
    out = dict(name=f.name, **_type(f.type, lib, mod))
    if f.masked:
        out["masked"] = True
    return out


def render_manifest(lib):
    modules = []
    for mod in lib.order or lib.modelled:
        modules.append({
            "name": mod.name,
            "records": [{"class": f"{mod.name}_{r.name}",
                         "fields": [_field(f, lib, mod) for f in r.fields]}
                        for r in mod.records],
            "enums": [{"name": e.name, "values": list(e.values)} for e in mod.enums],
            "sequences": [{"class": s.pyname, "elem": _type(s.elem, lib, mod),
                           "aliases": [t.name for t in s.typedefs]} for s in mod.sequences],
            "interfaces": [{"class": i.pyname, "operations": [{"name": o.name, "params": len(o.params)}
                                                               for o in i.operations]}
                           for i in mod.interfaces],
            "endpoints": [f"{mod.name}_{side}" for side in ("Service", "Client")] if mod.has_endpoints else [],
        })
    return json.dumps({"modules": modules}, indent=1) + "\n"
