#!/usr/bin/env python3
"""Splits the post-processed SWIG wrapper into translation units that compile
in parallel.

Usage: split.py <wrapper.cxx> <outdir> <parts>

Writes into <outdir>:
- part_NN.cxx (NN < parts): the prelude, then a contiguous share of the
  director methods and of the wrapper functions;
- main.cxx: the prelude, declarations of every wrapper function, then the
  method table, the type conversion rules and the module init, unchanged.

The prelude is everything before the director methods (runtime, type table,
header code) and the director class declarations. Each unit gets the
prelude without the header code's internal functions that nothing in the
unit calls (a helper of a container another unit wraps): they would be
parsed, and the templates they use instantiated, in every unit for nothing.
Only SWIGINTERN function definitions are left out, and only when no kept
text names them, so a wrong guess fails to compile rather than behaving
differently.

One program-wide state: namespace-scope statics of the prelude become C++17
inline entities (SWIGINTERN and SWIGRUNTIME mean inline), so the type table,
the runtime's caches and its types exist once, as in the single unit. The
wrapper functions the method table names get external linkage (hidden in the
module); the functions only they call stay with them in their part. Anything
else in the wrapper section (the frame's %wrapper code) is copied into every
unit, in place.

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
    if text[start:].strip():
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
    """The prelude as items; internal function definitions can be left out
    of a unit that does not use them."""

    def __init__(self, text):
        self.items = items(text)
        self.names = {}       # droppable function name -> item indices
        self.uses = []        # identifiers of each item
        self.roots = set()    # identifiers of the items always kept
        for i, (kind, name, body) in enumerate(self.items):
            ids = set(IDENT.findall(COMMENTS.sub(" ", body)))
            self.uses.append(ids)
            if kind == "func" and INTERNAL.match(body) and not _qualified(body, name):
                self.names.setdefault(name, []).append(i)
            else:
                self.roots |= ids

    def text_for(self, code):
        """The prelude for a unit whose own text is `code`."""
        keep, todo = set(), list((self.roots | set(IDENT.findall(code))) & self.names.keys())
        seen = set(todo)
        while todo:
            for i in self.names[todo.pop()]:
                keep.add(i)
                for n in self.uses[i] & self.names.keys():
                    if n not in seen:
                        seen.add(n)
                        todo.append(n)
        dropped = {i for idx in self.names.values() for i in idx} - keep
        return "".join(body for i, (_, _, body) in enumerate(self.items) if i not in dropped)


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


def split(text, parts, read_header):
    prelude, directors, wrappers, tail = sections(text)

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
    prelude = inline_statics(prelude)

    # Wrapper functions the tables name, each with the overloads it calls.
    named = set(re.findall(r"[A-Za-z_]\w*", tail))
    wr_items = items(wrappers)
    owner = {}
    for kind, name, _ in wr_items:
        if kind == "func" and name in named:
            owner[name] = name
    for kind, name, _ in wr_items:
        if kind == "func" and name not in owner:
            f = FAMILY.match(name)
            if f and f.group(1) in owner:
                owner[name] = f.group(1)

    decls, shared, families, order = [], [], {}, []
    for kind, name, body in wr_items:
        if kind == "func" and name in owner:
            if not body.lstrip().startswith("SWIGINTERN "):
                raise SplitError(f"wrapper {name} is not SWIGINTERN")
            body = body.replace("SWIGINTERN ", "", 1)
            if owner[name] == name:
                decls.append(COMMENTS.sub("", body[:body.index("{", body.index("("))]).strip() + ";\n")
            key = owner[name]
            if key not in families:
                families[key] = []
                order.append(("family", key))
            families[key].append(body)
        else:
            order.append(("shared", len(shared)))
            shared.append(inline_statics(body))

    # Contiguous runs: the director methods and the wrapper families.
    dir_runs = balance([[b] for _, _, b in dir_items], parts)
    fam_keys = [key for what, key in order if what == "family"]
    fam_runs = balance([families[k] for k in fam_keys], parts)
    part_of = {}
    for i, run in enumerate(fam_runs):
        for g in run:
            part_of[id(g)] = i
    part_of_key = {k: part_of[id(families[k])] for k in fam_keys}

    whole = Prelude(prelude)
    out = {}
    for i in range(parts):
        body = []
        body.extend(b for g in dir_runs[i] for b in g)
        body.append(EXTERN_C)
        for what, key in order:
            if what == "shared":
                body.append(shared[key])
            elif part_of_key[key] == i:
                body.extend(families[key])
        body.append("#ifdef __cplusplus\n}\n#endif\n")
        code = "".join(body)
        out[f"part_{i:02d}.cxx"] = whole.text_for(code) + code
    main = [EXTERN_C]
    main.extend(decls)
    main.extend(shared)
    main.append(tail)
    code = "".join(main)
    out["main.cxx"] = f"#define {MAIN_FLAG} 1\n" + whole.text_for(code) + code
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


def main(path, outdir, parts):
    text = _read(path)
    try:
        files = split(text, int(parts), lambda name: _read(os.path.join(os.path.dirname(path), name)))
    except SplitError as e:
        raise SystemExit(f"split.py: {e}")
    os.makedirs(outdir, exist_ok=True)
    for name, body in files.items():
        write_if_changed(os.path.join(outdir, name), body)


if __name__ == "__main__":
    main(*sys.argv[1:])
