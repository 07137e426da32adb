#!/usr/bin/env python3
"""Splits the post-processed SWIG wrapper into translation units that compile
in parallel, one set of units per group of interface modules, so that a change
in one module recompiles only the units of the modules that use it.

Usage: split.py <wrapper.cxx> <outdir> <units.list> <modules.deps>
       split.py --list-units <units.list>

units.list names the units and the modules whose code each holds (see that
file); modules.deps (written by the generator) names, per module, the other
modules its header reaches. The generated SWIG files mark where each module's
wrapper code begins (a "vantrel:unit" comment in the wrapper section); code
before the first mark is the frame's.

Writes into <outdir>:
- part_<unit>.cxx (part_<unit>_<i>.cxx for a unit cut into several): the
  prelude, then the director methods and wrapper functions of the unit's
  modules;
- main.cxx: the whole prelude, declarations of every wrapper function, the
  wrappers marked for it (the version variables), then the method table, the
  type conversion rules and the module init, unchanged.

The prelude is everything before the director methods (runtime, type table,
header code) and the director class declarations. A unit gets the prelude
items that name no module outside its modules and the modules their headers
reach, and of those not the header code's internal functions that nothing in
the unit calls. Only SWIGINTERN function definitions are left out by use, and
only when no kept text names them; an item left out for its module names only
types the unit's code cannot name (checked), so a wrong guess fails to compile
rather than behaving differently.

The type table lives in the main unit. The other units refer to the types
they use by name (a reference to the table's entry, bound in the main unit),
so adding a type anywhere changes no other unit's text.

One program-wide state: namespace-scope statics of the prelude become C++17
inline entities (SWIGINTERN and SWIGRUNTIME mean inline), so the runtime's
caches and its types exist once, as in the single unit. The wrapper functions
the method table names get external linkage (hidden in the module); the
functions only they call stay with them in their unit. Anything else in the
wrapper section that names no module (the frame's %wrapper code) is copied
into every unit, in place.

Text of the prelude must therefore be fit for several units: namespace-scope
definitions static or inline (or templates), no anonymous namespaces. A file
whose text did not change is not rewritten, so make recompiles only the units
that changed.
"""
import os
import re
import sys

DIRECTORS = ("/* ---------------------------------------------------\n"
             " * C++ director class methods\n"
             " * --------------------------------------------------- */\n")
EXTERN_C = '#ifdef __cplusplus\nextern "C" {\n#endif\n'
METHODS = "static PyMethodDef SwigMethods[] = {\n"
MAIN_FLAG = "VANTREL_WRAP_MAIN"

# The storage classes of the runtime's labels: inline instead of static.
LABELS = """\
#define SWIGINTERN inline SWIGUNUSED
#define SWIGINTERNINLINE inline SWIGUNUSED
#define SWIGRUNTIME inline SWIGUNUSED
#define SWIGRUNTIMEINLINE inline SWIGUNUSED
"""
# A static data member defined by the director runtime: one definition.
MEMBER_DEFS = [re.compile(r"^(  PyThread_type_lock Director::swig_mutex_own = PyThread_allocate_lock\(\);\n)",
                          re.M)]

TOKEN = re.compile(r"""
    //[^\n]*
  | /\*.*?\*/
  | R"(?P<d>[^()\s"\\]{0,16})\(.*?\)(?P=d)"
  | "(?:\\.|[^"\\\n])*"
  | (?<![0-9A-Za-z_])'(?:\\.|[^'\\\n])+'
  | ^[ \t]*\#(?:\\\n|[^\n])*
  | [{};]
  | \bstatic\b
""", re.S | re.M | re.X)
SCOPE_HEAD = re.compile(r'(?:\bnamespace(?:\s+[\w:]+)?|\bextern\s*"C(?:\+\+)?")\s*$')
CLASS_HEAD = re.compile(r"(?:\b(?:class|struct|union|enum)\b[^()]*|=)\s*$")
COMMENTS = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
FUNC_NAME = re.compile(r"([A-Za-z_]\w*)\s*\($")
FAMILY = re.compile(r"^(\w+?)__SWIG_\d+$")
IDENT = re.compile(r"[A-Za-z_]\w*")
INTERNAL = re.compile(r"\s*(?:/\*.*?\*/\s*|//[^\n]*\n\s*)*SWIGINTERN(?:INLINE)?\s", re.S)


# Where the generated SWIG files start a module's wrapper code, or the main
# unit's ("vantrel:unit main").
UNIT_MARK = re.compile(r"/\* vantrel:unit (\w+) \*/\n?")
UNIT_HEAD = re.compile(r"^(\w+)(?:\s+x(\d+))?$")
FRAME, MAIN = "frame", "main"
DIRECTOR_NAME = re.compile(r"\bSwigDirector_(\w+)::")
# The type table: one index per type, all of them shifting when a type is added.
TYPE_DEFINE = re.compile(r"^#define (SWIGTYPE_\w+) swig_types\[(\d+)\]\n", re.M)
TYPE_TABLE = re.compile(r"^static swig_type_info \*swig_types\[(\d+)\];\n"
                        r"static swig_module_info swig_module = \{swig_types, (\d+), 0, 0, 0, 0\};\n", re.M)
TABLE_SLOT = "#pragma vantrel_type_table\n"
REF = "vantrel_"


class SplitError(Exception):
    pass


def _head(text, start, end):
    return COMMENTS.sub(" ", text[start:end]).strip()


def block_kind(head):
    if SCOPE_HEAD.search(head):
        return "scope"
    if CLASS_HEAD.search(head):
        return "class"
    return "body"


def inline_statics(text):
    """Replaces `static` at namespace scope (outside classes and functions)
    by `inline`."""
    out, last, stack, stmt = [], 0, [], 0
    for m in TOKEN.finditer(text):
        tok = m.group()
        if tok == "static":
            if all(k == "scope" for k in stack):
                out.append(text[last:m.start()])
                out.append("inline")
                last = m.end()
        elif tok == "{":
            stack.append(block_kind(_head(text, stmt, m.start())))
            stmt = m.end()
        elif tok == "}":
            if not stack:
                raise SplitError("unbalanced '}' in the prelude")
            stack.pop()
            stmt = m.end()
        elif tok == ";" or tok.lstrip().startswith("#"):
            stmt = m.end()
    if stack:
        raise SplitError("unbalanced '{' in the prelude")
    out.append(text[last:])
    return "".join(out)


def items(text):
    """Top-level items of a section: (kind, name, text) with kind 'pp' (a
    preprocessor line), 'func' (a function definition; name is the function)
    or 'other'. Whitespace and comments between items go with the next one."""
    result = []
    start, depth, open_kind, open_at = 0, 0, None, 0

    def close(end, kind, name=None):
        nonlocal start
        result.append((kind, name, text[start:end]))
        start = end

    for m in TOKEN.finditer(text):
        tok = m.group()
        if tok[0] in "/\"'R" or tok == "static":
            continue
        if tok.lstrip().startswith("#"):
            if depth == 0 and not _head(text, start, m.start()):
                close(m.end() + 1 if text[m.end():m.end() + 1] == "\n" else m.end(), "pp")
            continue
        if tok == "{":
            if depth == 0:
                head = _head(text, start, m.start())
                open_kind = block_kind(head)
                open_at = m.start()
            depth += 1
        elif tok == "}":
            depth -= 1
            if depth < 0:
                raise SplitError("unbalanced '}' in the wrapper")
            if depth == 0 and open_kind != "class":
                end = m.end() + 1 if text[m.end():m.end() + 1] == "\n" else m.end()
                name = None
                if open_kind == "body":
                    head = _head(text, start, open_at)
                    paren = _outer_paren(head)
                    if paren is not None:
                        f = FUNC_NAME.search(head[:paren + 1])
                        name = f.group(1) if f else None
                close(end, "func" if name else "other", name)
        elif tok == ";" and depth == 0:
            end = m.end() + 1 if text[m.end():m.end() + 1] == "\n" else m.end()
            close(end, "other")
    if depth:
        raise SplitError("unbalanced '{' in the wrapper")
    if COMMENTS.sub("", text[start:]).strip():
        raise SplitError("trailing text in a section: " + text[start:start + 80])
    if result and text[start:]:
        kind, name, t = result[-1]
        result[-1] = (kind, name, t + text[start:])
    return result


def _outer_paren(head):
    """Index of the first '(' of the outermost parameter list, or None."""
    i = head.find("(")
    return i if i >= 0 else None


class Prelude:
    """The prelude as items. A unit gets the items that name only modules it
    may use; internal function definitions among them only if it calls
    them."""

    def __init__(self, text, modules):
        self.items = items(text)
        self.ids = []         # identifiers of each item
        self.mods = []        # the modules each item names
        self.droppable = []   # an internal function, kept only when used
        for kind, name, body in self.items:
            ids = set(IDENT.findall(COMMENTS.sub(" ", body)))
            self.ids.append(ids)
            self.mods.append(ids & modules)
            self.droppable.append(kind == "func" and bool(INTERNAL.match(body)) and not _qualified(body, name))

    def text_for(self, code, allowed):
        """The prelude for a unit whose own text is `code` and which may use
        the modules `allowed`."""
        present = [i for i in range(len(self.items)) if self.mods[i] <= allowed]
        names, roots = {}, set(IDENT.findall(code))
        for i in present:
            if self.droppable[i]:
                names.setdefault(self.items[i][1], []).append(i)
            else:
                roots |= self.ids[i]
        keep, todo = set(), list(roots & names.keys())
        seen = set(todo)
        while todo:
            for i in names[todo.pop()]:
                keep.add(i)
                for n in self.ids[i] & names.keys():
                    if n not in seen:
                        seen.add(n)
                        todo.append(n)
        return "".join(self.items[i][2] for i in present if not self.droppable[i] or i in keep)


def _qualified(body, name):
    """Whether the function is a member, or a template, defined out of line."""
    head = body[:body.index(name)]
    return head.rstrip().endswith("::") or re.search(r"\btemplate\b", COMMENTS.sub(" ", head)) is not None


def sections(text):
    d = text.find(DIRECTORS)
    if d < 0:
        raise SplitError("no director section; has the SWIG output changed?")
    w = text.find(EXTERN_C, d)
    t = text.find(METHODS, w)
    if w < 0 or t < 0:
        raise SplitError("wrapper section not found; has the SWIG output changed?")
    return text[:d], text[d:w], text[w + len(EXTERN_C):t], text[t:]


def balance(groups, parts):
    """Contiguous runs of groups (lists of texts) of about equal size."""
    total = sum(len(t) for g in groups for t in g) or 1
    runs = [[] for _ in range(parts)]
    done = 0
    for g in groups:
        size = sum(len(t) for t in g)
        i = min(parts - 1, int((done + size / 2) * parts / total))
        runs[i].append(g)
        done += size
    return runs


def read_units(text):
    """units.list: [(unit, count, [modules])], the frame's unit first."""
    units, seen = [], {}
    for n, line in enumerate(text.splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        head, colon, mods = line.partition(":")
        m = UNIT_HEAD.match(head.strip())
        if not colon or not m:
            raise SplitError(f"units.list:{n}: expected '<unit>[ x<count>]: <modules>'")
        name, count = m.group(1), int(m.group(2) or 1)
        if name == "main" or any(u[0] == name for u in units) or count < 1:
            raise SplitError(f"units.list:{n}: unit {name!r} again, reserved or empty")
        for mod in mods.split():
            if mod in seen:
                raise SplitError(f"units.list:{n}: {mod} is already in unit {seen[mod]}")
            seen[mod] = name
        units.append((name, count, mods.split()))
    if not any(u[0] == FRAME for u in units):
        units.insert(0, (FRAME, 1, []))
    return units


def unit_file_names(name, count):
    """The files of one unit (a unit cut into several: one per cut)."""
    return [f"part_{name}.cxx"] if count == 1 else [f"part_{name}_{i}.cxx" for i in range(count)]


def unit_files(units):
    """The file names of the units, the main unit last."""
    return [f for name, count, _ in units for f in unit_file_names(name, count)] + ["main.cxx"]


def read_deps(text):
    """modules.deps: {module: set of the modules its header reaches}."""
    deps = {}
    for line in text.splitlines():
        words = line.split("#", 1)[0].split()
        if words:
            deps[words[0]] = set(words[1:])
    return deps


def cut_type_table(prelude):
    """The prelude with its type table replaced by TABLE_SLOT, the table's
    (name, index) pairs, its size and its count."""
    first = TYPE_DEFINE.search(prelude)
    table = TYPE_TABLE.search(prelude, first.start() if first else 0)
    if not first or not table or TYPE_DEFINE.sub("", prelude[first.start():table.start()]).strip():
        raise SplitError("type table not found; has the SWIG output changed?")
    defines = TYPE_DEFINE.findall(prelude[first.start():table.start()])
    return (prelude[:first.start()] + TABLE_SLOT + prelude[table.end():],
            defines, table.group(1), table.group(2))


def table_text(defines, size, count, used=None):
    """The type table of the main unit (used is None), or the references to
    the entries a unit uses."""
    if used is None:
        return "".join(
            [f"#define {n} swig_types[{i}]\n" for n, i in defines]
            + [f"swig_type_info *swig_types[{size}];\n",
               f"swig_module_info swig_module = {{swig_types, {count}, 0, 0, 0, 0}};\n"]
            + [f"swig_type_info *&{REF}{n} = swig_types[{i}];\n" for n, i in defines])
    return "".join(
        ["extern swig_type_info *swig_types[];\n", "extern swig_module_info swig_module;\n"]
        + [f"extern swig_type_info *&{REF}{n};\n#define {n} {REF}{n}\n" for n in sorted(used)])


def regions(text):
    """The wrapper section cut at the unit marks: [(owner, text)]."""
    out, owner, last = [], FRAME, 0
    for m in UNIT_MARK.finditer(text):
        out.append((owner, text[last:m.start()]))
        owner, last = m.group(1), m.end()
    out.append((owner, text[last:]))
    return out


def director_owner(body, modules):
    m = DIRECTOR_NAME.search(body)
    if m:
        for mod in sorted(modules, key=len, reverse=True):
            if m.group(1).startswith(mod + "_"):
                return mod
    return FRAME


def split(text, units, deps, read_header):
    prelude, directors, wrappers, tail = sections(text)
    modules = set(deps)
    for mod, reach in deps.items():
        modules |= reach

    # Director methods: their leading preprocessor lines belong to the
    # prelude, the include of the director declarations replaced by their
    # text (SWIG rewrites that header every time).
    dir_items = items(directors)
    lead = []
    while dir_items and dir_items[0][0] == "pp":
        line = dir_items.pop(0)[2]
        lead.append(re.sub(r'^[ \t]*#include "([^"/]+_wrap\.h)"[ \t]*$',
                           lambda m: read_header(m.group(1)), line, flags=re.M))
    for kind, name, body in dir_items:
        if kind == "pp":
            raise SplitError("preprocessor line among the director methods")
    prelude = LABELS + prelude + "".join(lead)
    for pattern in MEMBER_DEFS:
        prelude, n = pattern.subn(r"#ifdef %s\n\1#endif\n" % MAIN_FLAG, prelude)
        if n != 1:
            raise SplitError("director static member definition not found")
    prelude, defines, table_size, table_count = cut_type_table(prelude)
    type_names = {n for n, _ in defines}
    prelude = inline_statics(prelude)

    # The unit of each module; modules the list does not name go with the frame.
    unit_of = {FRAME: FRAME, MAIN: MAIN}
    for name, _, mods in units:
        for mod in mods:
            unit_of[mod] = name
    def unit_for(owner):
        return unit_of.get(owner, FRAME)

    # Wrapper functions the tables name, each with the overloads it calls.
    named = set(re.findall(r"[A-Za-z_]\w*", tail))
    wr_items = [(owner, item) for owner, part in regions(wrappers) for item in items(part)]
    owner_of = {}
    for _, (kind, name, _) in wr_items:
        if kind == "func" and name in named:
            owner_of[name] = name
    for _, (kind, name, _) in wr_items:
        if kind == "func" and name not in owner_of:
            f = FAMILY.match(name)
            if f and f.group(1) in owner_of:
                owner_of[name] = f.group(1)

    # Per unit, in order: ("family", key) and ("own", index) entries; the
    # shared items (naming no module) go to every unit in place.
    decls, shared, families, fam_unit = [], [], {}, {}
    entries = {name: [] for name, _, _ in units}
    entries[MAIN] = []
    order = []   # the section in order: ("family", key) | ("shared", index)
    members = {}   # unit -> the modules whose code it holds
    for owner, (kind, name, body) in wr_items:
        unit = unit_for(owner)
        if owner in modules:
            members.setdefault(unit, set()).add(owner)
        if kind == "func" and name in owner_of:
            if not body.lstrip().startswith("SWIGINTERN "):
                raise SplitError(f"wrapper {name} is not SWIGINTERN")
            body = body.replace("SWIGINTERN ", "", 1)
            key = owner_of[name]
            if key == name and unit != MAIN:
                decls.append(COMMENTS.sub("", body[:body.index("{", body.index("("))]).strip() + ";\n")
            if key not in families:
                families[key] = []
                fam_unit[key] = unit
                order.append(("family", key))
                entries[unit].append(("family", key))
            families[key].append(body)
        else:
            body = inline_statics(body)
            shared.append(body)
            order.append(("shared", len(shared) - 1))
            if set(IDENT.findall(COMMENTS.sub(" ", body))) & modules:
                entries[unit].append(("own", len(shared) - 1))
            else:
                for u in entries:
                    entries[u].append(("shared", len(shared) - 1))

    dir_of = {name: [] for name, _, _ in units}
    for kind, name, body in dir_items:
        owner = director_owner(body, modules)
        unit = unit_for(owner)
        if unit == MAIN:
            raise SplitError(f"director method {name} marked for the main unit")
        if owner in modules:
            members.setdefault(unit, set()).add(owner)
        dir_of[unit].append(body)

    def entry_text(entry):
        what, key = entry
        return families[key] if what == "family" else [shared[key]]

    whole = Prelude(prelude, modules)
    out = {}
    for name, count, _ in units:
        allowed = set()
        for mod in members.get(name, ()):
            allowed |= {mod} | deps.get(mod, set())
        own = [e for e in entries[name] if e[0] != "shared"]
        groups = [entry_text(e) for e in own]
        run_of = {}
        for i, run in enumerate(balance(groups, count)):
            for g in run:
                run_of[id(g)] = i
        own_run = {id(e): run_of[id(g)] for e, g in zip(own, groups)}
        dir_runs = balance([[b] for b in dir_of[name]], count)
        for i, fname in enumerate(unit_file_names(name, count)):
            body = [b for g in dir_runs[i] for b in g]
            body.append(EXTERN_C)
            for e in entries[name]:
                if e[0] == "shared":
                    body.append(shared[e[1]])
                elif own_run[id(e)] == i:
                    body.extend(entry_text(e))
            body.append("#ifdef __cplusplus\n}\n#endif\n")
            code = "".join(body)
            stray = set(IDENT.findall(code)) & modules - allowed
            if stray:
                raise SplitError(f"{fname}: the code names {', '.join(sorted(stray))}, "
                                 "which its modules' headers do not reach (modules.deps)")
            pre = whole.text_for(code, allowed)
            used = (set(IDENT.findall(pre)) | set(IDENT.findall(code))) & type_names
            out[fname] = pre.replace(TABLE_SLOT, table_text(defines, table_size, table_count, used), 1) + code
    main = [EXTERN_C]
    main.extend(decls)
    for what, key in order:
        if what == "shared":
            main.append(shared[key])
        elif fam_unit[key] == MAIN:
            main.extend(families[key])
    main.append(tail)
    code = "".join(main)
    pre = whole.text_for(code, modules)
    out["main.cxx"] = (f"#define {MAIN_FLAG} 1\n"
                       + pre.replace(TABLE_SLOT, table_text(defines, table_size, table_count), 1) + code)
    return out


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def _read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def main(argv):
    try:
        if len(argv) == 2 and argv[0] == "--list-units":
            print("\n".join(unit_files(read_units(_read(argv[1])))))
            return
        if len(argv) != 4:
            raise SystemExit(__doc__.split("\n\n")[1])
        path, outdir, units_path, deps_path = argv
        units = read_units(_read(units_path))
        files = split(_read(path), units, read_deps(_read(deps_path)),
                      lambda name: _read(os.path.join(os.path.dirname(path), name)))
    except SplitError as e:
        raise SystemExit(f"split.py: {e}")
    os.makedirs(outdir, exist_ok=True)
    for name, body in files.items():
        write_if_changed(os.path.join(outdir, name), body)


if __name__ == "__main__":
    main(sys.argv[1:])
