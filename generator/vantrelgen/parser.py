"""Parses one model file into declarations of its module."""
import os

import lark

from .errors import ModelError
from .meaning import parse_block
from .model import FILE_OPTIONS, Attribute, Enum, Field, Interface, Loc, Operation, Option, Param, Record, TypeRef, Typedef

_GRAMMAR = os.path.join(os.path.dirname(__file__), "grammar.lark")
_parser = None
# The /// lines of the file being parsed, as the lexer meets them.
_doc_lines = []


def _get_parser():
    global _parser
    if _parser is None:
        with open(_GRAMMAR, encoding="utf-8") as f:
            _parser = lark.Lark(f.read(), parser="lalr", propagate_positions=True,
                                maybe_placeholders=True, lexer_callbacks={"DOC": _doc_lines.append})
    return _parser


_TERMINALS = {
    "SEMICOLON": "';'", "LBRACE": "'{'", "RBRACE": "'}'", "LPAR": "'('", "RPAR": "')'",
    "COMMA": "','", "LESSTHAN": "'<'", "MORETHAN": "'>'", "EQUAL": "'='", "COLON": "':'",
    "NAME": "a name", "ESCAPED_STRING": "a string", "CONST": "'const'", "REF": "'&'",
}


def _describe(token):
    if token.type == "$END":
        return "end of file"
    return f"'{token.value}'"


class _Builder:
    def __init__(self, path):
        self.path = path
        # (first line, what it describes, how to give it its doc block), in
        # the file's order: an outer declaration before its parts.
        self.targets = []

    def target(self, tree, what, obj):
        self.targets.append((tree.meta.line, what, obj))

    def loc(self, tree_or_token):
        line = getattr(tree_or_token, "line", None)
        if line is None:
            line = tree_or_token.meta.line
        return Loc(self.path, line)

    def type_ref(self, t):
        qual = t.children[0]
        name = "::".join(str(n) for n in qual.children)
        args = []
        if len(t.children) > 1 and t.children[1] is not None:
            args = [self.type_ref(a) for a in t.children[1].children]
        return TypeRef(name, args, self.loc(qual.children[0]))

    def build(self, tree, mod):
        header = tree.children[0]
        declared = str(header.children[0])
        if declared != mod.name:
            raise ModelError(self.path, self.loc(header.children[0]).line,
                             f"file declares module '{declared}' but belongs to '{mod.name}'")
        self.target(header, "module", mod)
        for item in tree.children[1:]:
            getattr(self, "item_" + item.data)(item, mod)

    def attach(self, blocks, text):
        """Gives each doc block to the declaration that starts on the line after it."""
        lines = text.splitlines()
        for block in blocks:
            for tok in block:
                if lines[tok.line - 1][:tok.column - 1].strip():
                    raise ModelError(self.path, tok.line, "a /// line stands on a line of its own, right above "
                                                          "the declaration it describes")
            after = block[-1].line + 1
            target = next(((what, obj) for line, what, obj in self.targets if line == after), None)
            if target is not None and target[0] == "enumerator":
                raise ModelError(self.path, block[0].line, "a doc block stands above an enumeration value: "
                                                           "give its meaning as '@value <Name> <meaning>' "
                                                           "in the enum's block")
            if target is None or target[0] == "option":
                raise ModelError(self.path, block[0].line, "a doc block stands right above a module line, "
                                                           "struct, field, enum, typedef, interface or operation")
            what, obj = target
            doc = parse_block([(Loc(self.path, t.line), str(t)) for t in block])
            if what == "module":
                obj.docs.append(doc)
            else:
                obj.doc = doc

    def attributes(self, children):
        """The leading attribute nodes of children, as Attribute, and the rest."""
        attrs = [c for c in children if getattr(c, "data", None) == "attribute"]
        return [self.attribute(a) for a in attrs], children[len(attrs):]

    def item_typedef(self, t, mod):
        attrs, (type_t, name) = self.attributes(t.children)
        mod.decls.append(Typedef(str(name), self.type_ref(type_t), self.loc(name), attributes=attrs))
        self.target(t, "typedef", mod.decls[-1])

    def item_enum(self, t, mod):
        name = t.children[0]
        values = [(str(e.children[0]), self.loc(e.children[0])) for e in t.children[1:]]
        mod.decls.append(Enum(str(name), values, self.loc(name)))
        self.target(t, "enum", mod.decls[-1])
        for e in t.children[1:]:
            self.target(e, "enumerator", None)

    def item_struct(self, t, mod):
        attrs, (name, *field_nodes) = self.attributes(t.children)
        fields = []
        rec = Record(str(name), fields, self.loc(name), attributes=attrs)
        self.target(t, "struct", rec)
        for f in field_nodes:
            field_attrs, (type_t, fname) = self.attributes(f.children)
            fields.append(Field(str(fname), self.type_ref(type_t), self.loc(fname), attributes=field_attrs))
            self.target(f, "field", fields[-1])
        mod.decls.append(rec)

    def attribute(self, a):
        name, value = a.children
        return Attribute(str(name), None if value is None else str(value), self.loc(name))

    def item_interface(self, t, mod):
        attrs, (name, *rest) = self.attributes(t.children)
        bases = []
        if rest and rest[0] is not None and rest[0].data == "bases":
            for q in rest[0].children:
                bases.append(TypeRef("::".join(str(n) for n in q.children), [], self.loc(q.children[0])))
        ops = []
        iface = Interface(str(name), bases, ops, self.loc(name), attributes=attrs)
        self.target(t, "interface", iface)
        for op in rest[1:]:
            op_name = op.children[0]
            params = []
            for p in op.children[1:]:
                if p is None:
                    continue
                const, type_t, ref, pname = p.children
                params.append(Param(str(pname), self.type_ref(type_t),
                                    (const is not None, ref is not None), self.loc(pname)))
            ops.append(Operation(str(op_name), params, self.loc(op_name)))
            self.target(op, "operation", ops[-1])
        mod.decls.append(iface)

    def item_option(self, t, mod):
        self.target(t, "option", None)
        name, value = t.children
        text = str(value)
        if value.type == "ESCAPED_STRING":
            text = text[1:-1]
        opt = Option(str(name), text, self.loc(name))
        if opt.name in FILE_OPTIONS:
            return self.file_option(opt, mod)
        if opt.name in mod.options:
            first = mod.options[opt.name].loc
            raise ModelError(self.path, opt.loc.line, f"option '{opt.name}' set twice (first at {first})")
        mod.options[opt.name] = opt

    def file_option(self, opt, mod):
        # Holds for the declarations of this file, wherever it stands in it.
        opts = mod.file_options.setdefault(self.path, {})
        if opt.name in opts:
            first = opts[opt.name].loc
            raise ModelError(self.path, opt.loc.line, f"option '{opt.name}' set twice (first at {first})")
        opts[opt.name] = opt


def _blocks(tokens):
    """The /// tokens in blocks of consecutive lines."""
    blocks = []
    for tok in tokens:
        if blocks and blocks[-1][-1].line == tok.line - 1:
            blocks[-1].append(tok)
        else:
            blocks.append([tok])
    return blocks


def parse_text(text, path, mod):
    parser = _get_parser()
    del _doc_lines[:]
    try:
        tree = parser.parse(text)
    except lark.exceptions.UnexpectedToken as e:
        expected = sorted(_TERMINALS.get(x, x) for x in e.expected if not x.startswith("__"))
        hint = ""
        if len(expected) == 1:
            hint = f"; expected {expected[0]}"
        elif 1 < len(expected) <= 6:
            hint = f"; expected one of {', '.join(expected)}"
        raise ModelError(path, e.line if e.line > 0 else text.count("\n") + 1,
                         f"syntax error at {_describe(e.token)}{hint}") from None
    except lark.exceptions.UnexpectedCharacters as e:
        raise ModelError(path, e.line, f"syntax error: unexpected character '{text[e.pos_in_stream]}'") from None
    except lark.exceptions.UnexpectedEOF as e:
        raise ModelError(path, text.count("\n") + 1, "syntax error: unexpected end of file") from None
    builder = _Builder(path)
    builder.build(tree, mod)
    builder.attach(_blocks(list(_doc_lines)), text)


def parse_file(path, mod):
    with open(path, encoding="utf-8") as f:
        parse_text(f.read(), path, mod)
