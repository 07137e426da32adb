"""The module reference: one Markdown page per module and an index, from the
same typed model the other outputs use (cli.py --reference DIR)."""
import os
import re

import jinja2

from . import meaning
from .emit import ENDPOINT_KINDS, ENDPOINT_MEMBERS
from .errors import ModelError
from .manifest import _type as manifest_type
from .model import Builtin, Enum, Record, Typedef, Vector

_TEMPLATES = os.path.join(os.path.dirname(__file__), "templates")

# The command that writes the pages, as the pages and the index name it.
REGENERATE = "PYTHONPATH=generator /usr/bin/python3 -m vantrelgen --models model --reference docs/reference"

# The frame's Python class of a scalar sequence (std_vector_<T>), by element type.
_FRAME_ELEM = {"std::string": "string"}

# The Python types of the endpoint factories' parameters (emit.ENDPOINT_MEMBERS).
_FACTORY_PARAMS = {
    "int": "int",
    "std::string": "str",
    "std::shared_ptr< quarnix::actors::Session >": "quarnix_actors_Session",
    "std::shared_ptr< quarnix::actors::MonitorSession >": "quarnix_actors_MonitorSession",
}


def _factory_params(member, handler):
    """A factory's parameters as "name: Python type", its handler's type named handler."""
    return [f"{n}: {handler if t == '{handler}&' else _FACTORY_PARAMS[t]}" for t, n in member.params]


def anchor(heading):
    """The anchor GitHub gives a Markdown heading."""
    text = re.sub(r"[^a-z0-9 _-]", "", heading.lower())
    return text.replace(" ", "-")


def code(text):
    return f"`{text}`"


def cell(text):
    """Text inside a table cell."""
    return text.replace("|", "\\|")


def description(path):
    """The leading comment of a model file, joined into one line ("" if none)."""
    lines = []
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            if not line.startswith("//") or line.startswith("///") and not line.startswith("////"):
                break
            lines.append(line[2:].strip())
    return " ".join(l for l in lines if l)


def _joined(parts):
    """The descriptions of a module's files as one line."""
    if len(parts) < 2:
        return "".join(parts)
    return "; ".join(p.rstrip(".") for p in parts) + "."


def _short(text, mod):
    """A file's description without the module name it starts with."""
    return re.sub(rf"^{re.escape(mod.name)}:?\s+", "", text)


class _Page:
    """The reference page of one module: names, links and Python types."""

    def __init__(self, lib, mod, roles):
        self.lib, self.mod = lib, mod
        self.roles = roles      # meaning.roles(lib)
        self.kinds = set()      # the kinds of value the page shows (for its legend)

    # -- links --------------------------------------------------------------

    def link(self, text, owner, heading=None):
        """text as code, linked to heading (default text) on owner's page."""
        target = "" if owner is self.mod else f"{owner.name}.md"
        return f"[{code(text)}]({target}#{anchor(heading or text)})"

    def record(self, rec):
        return self.link(f"{rec.module.name}_{rec.name}", rec.module)

    def enum(self, enum):
        return self.link(enum.qualname, enum.module)

    def sequence(self, seq):
        return self.link(seq.pyname, seq.module)

    # -- Python types ---------------------------------------------------------

    def scalar(self, base):
        if base.kind == "int":
            bits, signed = int(base.wire[1:]), base.wire[0] == "i"
            lo, hi = (-2 ** (bits - 1), 2 ** (bits - 1) - 1) if signed else (0, 2 ** bits - 1)
            self.kinds.add("int")
            return f"int, {lo} to {hi}"
        self.kinds.add(base.kind)
        return {"float": "float", "bool": "bool", "string": "str", "char": "str (char)"}[base.kind]

    def python(self, t):
        """What a value of type t is in Python, as Markdown."""
        base = t.resolved
        if isinstance(base, Builtin):
            return self.scalar(base)
        if isinstance(base, Enum):
            self.kinds.add("enum")
            return f"int: {self.enum(base)}"
        if isinstance(base, Record):
            self.kinds.add("record")
            return self.record(base)
        elem = base.elem
        if isinstance(elem.resolved, Vector):
            rows = self.lib.sequences.get(("rows", getattr(elem, "seq", None)))
            if rows is not None:
                self.kinds.add("rows")
                return f"{self.sequence(rows)}, rows of {self.sequence(elem.seq)}"
            self.kinds.add("matrix")
            return f"{code('std_matrix_double')}, rows of {self.python(elem.resolved.elem)}"
        seq = self.lib.sequences.get(elem.resolved)
        if seq is not None:
            self.kinds.add("seq_enum" if isinstance(elem.resolved, Enum) else "seq_record")
            return f"{self.sequence(seq)} of {self.python(elem)}"
        self.kinds.add("seq_scalar")
        name = elem.resolved.name
        return f"{code('std_vector_' + _FRAME_ELEM.get(name, name))} of {self.python(elem)}"

    def constructor_argument(self, t):
        """What the all-fields constructor takes for a sequence field: any
        iterable, or the class only (blank for other fields)."""
        kind = manifest_type(t, self.lib, self.mod)
        if kind["kind"] not in ("sequence", "matrix"):
            return ""
        # An enumeration sequence is made from its class only, whatever its module.
        if kind["elem"]["kind"] == "enum" or kind.get("wrapped_only"):
            return "class only"
        return "any iterable"

    # -- sections -------------------------------------------------------------

    def typedefs(self):
        return [dict(name=d.name, written=str(d.target_ref), python=self.python(d.target),
                     unit=meaning.unit(d) or "", what=meaning.purpose(d))
                for d in self.mod.decls if isinstance(d, Typedef)]

    def enums(self):
        out = []
        for e in self.mod.enums:
            base = f"{self.mod.name}_{e.name}"
            values = e.doc.values if e.doc else {}
            out.append(dict(heading=e.qualname, named=[(i, v, values.get(v, "")) for i, v in enumerate(e.values)],
                            what=meaning.purpose(e), meanings=bool(values),
                            to_string=f"{base}_toString", from_string=f"{base}_fromString"))
        return out

    def records(self):
        out = []
        for r in self.mod.records:
            cls = f"{self.mod.name}_{r.name}"
            fields = []
            for i, f in enumerate(r.fields, 1):
                fields.append(dict(index=i, name=f.name, written=str(f.type_ref), python=self.python(f.type),
                                   argument=self.constructor_argument(f.type), masked=f.masked,
                                   unit=meaning.unit(f.type) or "", what=self.field_meaning(f)))
                if f.masked:
                    self.kinds.add("masked")
            out.append(dict(heading=cls, default=f"{cls}()", what=meaning.purpose(r),
                            all_fields=f"{cls}({', '.join(f.name for f in r.fields)})", fields=fields,
                            units=any(f["unit"] for f in fields), meanings=any(f["what"] for f in fields)))
        return out

    def field_meaning(self, f):
        """A field's purpose, and what the operations say of it."""
        parts = [meaning.purpose(f)] if meaning.purpose(f) else []
        roles = self.roles.get(id(f), [])
        texts = {"supported": "Says whether a service takes", "supported_for": "Says whether a service takes",
                 "flags": "Its flags say", "reported": "Its name matches"}
        # "flags": a supported field that is a record of flags, each answering for a value.
        for kind in ("supported", "supported_for", "flags", "reported"):
            ops = []
            for k, op, flag in roles:
                name = code(op.name)
                if op.interface.module is not self.mod:
                    name += f" of {self.link(op.interface.pyname, op.interface.module)}"
                flags = self.value_flags(op, f.type.resolved) if k == "supported" else ""
                if (k if not flags else "flags") != kind:
                    continue
                if kind == "flags":
                    name = flags + ("" if op.interface.module is self.mod else
                                    f" (of {self.link(op.interface.pyname, op.interface.module)})")
                elif kind == "supported_for":
                    name += f" with {code(flag.value)} as {code(flag.param.name)}" \
                        if isinstance(flag.param.type.resolved, Enum) else \
                        f" with a {code(flag.param.name)} given as {code(flag.value)}"
                if name not in ops:
                    ops.append(name)
            if ops:
                parts.append(f"{texts[kind]} {', '.join(ops)}.")
        return " ".join(p if p.endswith(".") or p is parts[-1] else p + "." for p in parts)

    def value_flags(self, op, record):
        """What the flags of record say of op, where @supported_for names them:
        "which `Mode` values a service takes with `CmdMode` (no flag answers
        for `Select`, `Deselect`)" ("" where no line names them)."""
        params = []
        if not isinstance(record, Record):
            return ""
        for v in meaning.supported_for(op):
            if v.ref.record is record and v.param not in params:
                params.append(v.param)
        out = []
        for p in params:
            text = f"which {code(p.name)} values a service takes with {code(op.name)}"
            none = meaning.unflagged(op, p)
            if none:
                text += f" (no flag answers for {', '.join(code(v) for v in none)})"
            out.append(text)
        return "; ".join(out)

    def supported_cell(self, op):
        """The supported when cell of op: its flags, then a line per value flag."""
        lines = [self.field_link(r) for r in meaning.supported(op)]
        for v in meaning.supported_for(op):
            lines.append(f"{code(v.param.name)} {code(v.value)}: {self.field_link(v.ref)}")
        for p in op.params:
            none = meaning.unflagged(op, p)
            if none:
                lines.append(f"{code(p.name)} {', '.join(code(v) for v in none)}: no flag")
        return "<br>".join(lines)

    def field_link(self, ref):
        return f"{code(ref.field.name)} of {self.record(ref.record)}"

    def param(self, p, doc):
        text = f"{code(p.name)}: {self.python(p.type)}"
        unit = meaning.unit(p.type)
        if unit:
            text += f", in {unit}"
        if doc and p.name in doc.params:
            text += f" — {doc.params[p.name]}"
        return text

    def sequences(self):
        out = []
        for s in self.mod.sequences:
            if isinstance(s.elem, Typedef):
                elem = f"rows of {self.sequence(s.elem.seq)}"
            else:
                elem = self.python(s.elem)
            out.append(dict(heading=s.pyname, elem=elem,
                            typedefs=[f"{t.module.name}::{t.name}" for t in s.typedefs],
                            optional=s.pyname.endswith("OptionalType")))
        return out

    def interfaces(self):
        out = []
        for d in self.mod.interfaces:
            ops = []
            for no, op in enumerate(d.all_operations, 1):
                owner = next(i for i in _with_bases(d) if op in i.operations)
                ops.append(dict(number=no, name=op.name,
                                params=[self.param(p, op.doc) for p in op.params],
                                origin="" if owner is d else self.link(owner.pyname, owner.module),
                                what=meaning.purpose(op),
                                supported=self.supported_cell(op),
                                reported="<br>".join(self.field_link(r) for r in meaning.reported(op))))
            handled = next((k for k in ENDPOINT_KINDS if k[1] == d.name), None) if self.mod.has_endpoints else None
            sent = next((k for k in ENDPOINT_KINDS if k[2] == d.name), None) if self.mod.has_endpoints else None
            out.append(dict(heading=d.pyname, name=d.name, what=meaning.purpose(d),
                            columns=[c for c in ("what", "supported", "reported") if any(o[c] for o in ops)],
                            bases=[self.link(b.pyname, b.module) for b in d.bases],
                            handled_by=handled and f"{self.mod.name}_{handled[0]}",
                            sent_by=sent and f"{self.mod.name}_{sent[0]}",
                            sent_side=sent and sent[3].lower(),
                            operations=ops))
        return out

    def endpoints(self):
        if not self.mod.has_endpoints:
            return []
        out = []
        for ep, handler, peer, side in ENDPOINT_KINDS:
            cls = f"{self.mod.name}_{ep}"
            forms, members = [], []
            for m in ENDPOINT_MEMBERS:
                if side not in m.sides:
                    continue
                if m.static:
                    params = _factory_params(m, f"{self.mod.name}_{handler}")
                    forms.append(dict(call=f"{cls}.{m.python}({', '.join(params)})",
                                      handler=f"{self.mod.name}_{handler}" if m.receives else "",
                                      sender=f"{self.mod.name}_{peer}" if m.sends else ""))
                else:
                    name = m.python or m.name
                    if name not in [x.split("(")[0] for x in members]:
                        members.append(f"{name}({', '.join(n for _, n in m.params)})")
            out.append(dict(heading=cls, side=side.lower(), handler=f"{self.mod.name}_{handler}",
                            peer=f"{self.mod.name}_{peer}", forms=forms, members=members))
        return out


def _with_bases(iface):
    """iface and every interface it derives from, nearest first."""
    out, todo = [], [iface]
    while todo:
        i = todo.pop(0)
        if i not in out:
            out.append(i)
            todo.extend(i.bases)
    return out


def _models_name(mod):
    """The models directory as the pages name it (its last part: "model")."""
    return os.path.basename(os.path.dirname(os.path.abspath(mod.list_file)))


def _files(mod):
    """(path as the pages name it, description) of each model file of mod."""
    root = os.path.dirname(os.path.abspath(mod.list_file))
    name = _models_name(mod)
    return [(f"{name}/{os.path.relpath(os.path.abspath(p), root)}".replace(os.sep, "/"), description(p))
            for p in mod.files]


def _uses(mod):
    seen = []
    for m in mod.data_deps + mod.param_deps + mod.base_deps:
        if m not in seen:
            seen.append(m)
    return seen


def _env():
    return jinja2.Environment(
        loader=jinja2.FileSystemLoader(_TEMPLATES),
        keep_trailing_newline=True,
        trim_blocks=True,
        lstrip_blocks=True,
        undefined=jinja2.StrictUndefined,
    )


def _check_anchors(mod, sections):
    """Every heading of a page has an anchor of its own."""
    seen = {}
    for heading in sections:
        a = anchor(heading)
        if a in seen:
            raise ModelError(mod.files[0], 1, f"the reference page of {mod.name} has two headings "
                                              f"'{seen[a]}' and '{heading}' with the anchor '#{a}'")
        seen[a] = heading


# The fixed headings of a page (the template's ## sections).
_SECTIONS = ["How to read this page", "Typedefs", "Enumerations", "Records", "Sequence classes", "Interfaces",
             "Endpoints"]


# The Python result of an endpoint member, by its C++ return type (emit.ENDPOINT_MEMBERS).
_MEMBER_RESULTS = {
    "quarnix::actors::ActorInfo": "`quarnix_actors_ActorInfo`",
    "bool": "bool",
    "void": "None",
    "std::shared_ptr< quarnix::actors::Session >": "`quarnix_actors_Session` or None",
    "std::shared_ptr< quarnix::actors::MonitorSession >": "`quarnix_actors_MonitorSession` or None",
    "{peer}Ptr": "the peer interface or None",
}

# What a member gives by how the endpoint came to be: the endpoint page's
# table (columns: create, createWriteOnly, createMonitor, holds nothing,
# made by create and then invalidated).
ENDPOINT_STATES = ["`create`", "`createWriteOnly`", "`createMonitor`", "`M_X_Service()`", "after `invalidate()`"]
_BY_STATE = [
    ("isValid()", ["True", "True", "True", "False", "False"]),
    ("send()", ["the peer interface", "the peer interface", "None", "None", "the peer interface"]),
    ("getSession()", ["a session", "a session", "None", "None", "a session"]),
    ("getMonitorSession()", ["None", "None", "a monitor session", "None", "None"]),
    ("actorInfo().actorId", ["an id", "an id", "empty", "empty", "the same id"]),
    ("actorInfo().isReading", ["True", "False", "True", "False", "False"]),
    ("actorInfo().isWriting", ["True", "True", "False", "False", "False"]),
]


def _endpoint_page():
    """The context of the endpoint page, from emit.ENDPOINT_MEMBERS."""
    factories, members = {}, []
    for m in ENDPOINT_MEMBERS:
        if m.static:
            params = _factory_params(m, "handler")
            f = factories.setdefault(m.python, dict(name=m.python, forms=[], gives=m.gives, receives=m.receives,
                                                    sends=m.sends))
            f["forms"].append(f"{m.python}({', '.join(params)})")
        else:
            members.append(dict(name=m.python or m.name, params=[(n, _FACTORY_PARAMS[t]) for t, n in m.params],
                                sides=m.sides, result=_MEMBER_RESULTS[m.returns], gives=m.gives))
    return dict(factories=list(factories.values()), members=members, states=ENDPOINT_STATES, by_state=_BY_STATE)


def render_reference(lib):
    """Returns {file name: text}: M_X.md per module (table order), endpoints.md
    and README.md."""
    env = _env()
    out = {}
    index = []
    roles = meaning.roles(lib)
    for mod in lib.modules:
        page = _Page(lib, mod, roles)
        files = _files(mod)
        ctx = dict(mod=mod, files=files, single=len(files) == 1, uses=_uses(mod), short=lambda d: _short(d, mod),
                   typedefs=page.typedefs(), enums=page.enums(), records=page.records(),
                   sequences=page.sequences(), interfaces=page.interfaces(), endpoints=page.endpoints(),
                   purpose=meaning.module_purpose(mod), regenerate=REGENERATE, cell=cell, anchor=anchor)
        purposes, units, items = meaning.coverage(mod, roles)
        if purposes > bool(ctx["purpose"]) or units:
            page.kinds.add("meaning")
        ctx["kinds"] = page.kinds
        headings = _SECTIONS + [x["heading"] for key in ("enums", "records", "sequences", "interfaces", "endpoints")
                                for x in ctx[key]]
        _check_anchors(mod, headings)
        out[f"{mod.name}.md"] = env.get_template("reference.md.j2").render(**ctx)
        index.append(dict(mod=mod, description=meaning.module_purpose(mod)
                          or _joined([_short(d, mod) for _, d in files if d]),
                          endpoints=[f"{mod.name}_{k[0]}" for k in ENDPOINT_KINDS] if mod.has_endpoints else [],
                          operations=sum(len(i.all_operations) for i in mod.interfaces),
                          purposes=purposes, units=units, total=items))
    out["endpoints.md"] = env.get_template("reference_endpoints.md.j2").render(
        regenerate=REGENERATE, anchor=anchor, cell=cell, **_endpoint_page())
    out["README.md"] = env.get_template("reference_index.md.j2").render(
        modules=index, models=_models_name(lib.modules[0]), regenerate=REGENERATE, cell=cell, anchor=anchor,
        with_endpoints=sum(1 for m in index if m["endpoints"]),
        purposes=sum(m["purposes"] for m in index), units=sum(m["units"] for m in index),
        total=sum(m["total"] for m in index))
    return out
