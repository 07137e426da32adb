"""The module reference (docs/reference): the committed pages are what the
generator writes, and what they name is in the built module as they say."""
import inspect
import os
import re

import pytest

from vantrelgen.cli import main
from vantrelgen.modlist import read_module_list

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MODELS = os.path.join(ROOT, "model")
PAGES = os.path.join(ROOT, "docs", "reference")
REGENERATE = "PYTHONPATH=generator /usr/bin/python3 -m vantrelgen --models model --reference docs/reference"


def _files(directory):
    return {name: open(os.path.join(directory, name), encoding="utf-8").read()
            for name in sorted(os.listdir(directory)) if name.endswith(".md")}


def test_committed_pages_are_the_generated_ones(tmp_path):
    assert main(["--models", MODELS, "--reference", str(tmp_path)]) == 0
    written, committed = _files(tmp_path), _files(PAGES)
    problems = [f"missing: {n}" for n in written if n not in committed] + \
               [f"extra: {n}" for n in committed if n not in written] + \
               [f"differs: {n}" for n in written if n in committed and committed[n] != written[n]]
    assert not problems, f"docs/reference is not what the generator writes ({REGENERATE}): {problems}"


def test_reference_leaves_other_files_and_removes_stale_pages(tmp_path):
    (tmp_path / "M_Gone.md").write_text("old\n")
    (tmp_path / "notes.txt").write_text("kept\n")
    assert main(["--models", MODELS, "--reference", str(tmp_path)]) == 0
    names = set(os.listdir(tmp_path))
    assert "M_Gone.md" not in names and "notes.txt" in names and "README.md" in names


# ---- what the pages say, against the built module ---------------------------

def _sections(text, under=None):
    """{heading: the cells of its tables' rows, without their header rows} of a
    page; with under, of the ### headings of that ## section only."""
    out, heading, section = {}, None, None
    for line in text.splitlines():
        if line.startswith("#"):
            heading = line.lstrip("#").strip()
            if line.startswith("## "):
                section = heading
            if under is None or (section == under and line.startswith("### ")):
                out.setdefault(heading, [])
        elif line.startswith("|") and heading in out:
            cells = [c.strip() for c in line.strip()[1:-1].split(" | ")]
            if "-" in line and set(line) <= set("|- "):
                out[heading].pop()
            else:
                out[heading].append(cells)
    return out


def _code(cell):
    return re.findall(r"`([^`]+)`", cell)


@pytest.fixture(scope="module")
def pages():
    return {n[:-3]: _files(PAGES)[n] for n in _files(PAGES) if n != "README.md"}


@pytest.fixture(scope="module")
def manifest():
    from helpers import model_manifest
    return {m["name"]: m for m in model_manifest()["modules"]}


def test_index_links_every_page_with_its_version(vp, pages):
    rows = _sections(_files(PAGES)["README.md"])["Module reference"]
    table = [e.name for e in read_module_list(os.path.join(MODELS, "modules.list"))]
    assert [re.fullmatch(r"\[(\w+)\]\(\1\.md\)", r[0]).group(1) for r in rows] == table
    assert sorted(table) == sorted(pages)
    for name, version, _ in rows:
        assert getattr(vp.cvar, re.match(r"\[(\w+)\]", name).group(1) + "_Version") == version


def test_names_on_the_pages_are_in_the_module(vp, pages):
    """Every Python name a page writes as code (classes, frame classes) is there,
    and no typedef but a class's first is a Python name."""
    for mod, text in pages.items():
        names = set(re.findall(r"`((?:M_|std_|quarnix_actors_)\w+)`", text))
        missing = sorted(n for n in names if not hasattr(vp, n))
        assert not missing, f"{mod}.md names {missing}"
        version = re.search(r"\| interface version \| (\S+) \(`vp\.cvar\.(\w+)_Version`\)", text)
        assert version.group(2) == mod and getattr(vp.cvar, mod + "_Version") == version.group(1)


def test_records_as_the_manifest_and_the_constructors_have_them(vp, raw, pages, manifest):
    for mod, m in manifest.items():
        sections = _sections(pages[mod])
        for rec in m["records"]:
            cls, names = rec["class"], [f["name"] for f in rec["fields"]]
            rows = sections[cls]
            assert [r[1] for r in rows] == [f"`{n}`" for n in names], cls
            assert f"`{cls}()` · `{cls}({', '.join(names)})`" in pages[mod]
            doc = getattr(raw, "new_" + cls).__doc__.split("----------\n", 1)[1]
            assert [l.split(":")[0] for l in doc.splitlines() if l] == names, cls
            assert isinstance(getattr(vp, cls)(), getattr(vp, cls))


def test_fields_take_and_give_what_the_pages_say(vp, pages, manifest):
    """Per field, by its Python column: an int its range and no more, an
    enumeration any 32-bit int, a bool no int; a record or sequence field gives
    a view of the class named, and its setter refuses a list."""
    for mod, m in manifest.items():
        sections = _sections(pages[mod])
        for rec in m["records"]:
            obj = getattr(vp, rec["class"])()
            for f, row in zip(rec["fields"], sections[rec["class"]]):
                name, py = f["name"], row[3].replace(" (masked)", "")
                limits = re.fullmatch(r"int, (-?\d+) to (\d+)", py)
                if limits or py.startswith("int: "):
                    lo, hi = map(int, limits.groups()) if limits else (-2 ** 31, 2 ** 31 - 1)
                    for ok in (lo, hi):
                        setattr(obj, name, ok)
                        assert getattr(obj, name) == ok
                    for bad in (lo - 1, hi + 1):
                        with pytest.raises(OverflowError):
                            setattr(obj, name, bad)
                elif py in ("float", "bool", "str"):
                    value = {"float": 1, "bool": 1, "str": "x"}[py]
                    if py == "bool":
                        with pytest.raises(TypeError):
                            setattr(obj, name, value)
                    else:
                        setattr(obj, name, value)
                        assert type(getattr(obj, name)).__name__ == py
                else:
                    view = getattr(obj, name)
                    assert type(view) is getattr(vp, _code(py)[0]) and view.thisown is False, (rec["class"], name)
                    if f["kind"] != "record":
                        with pytest.raises(TypeError):
                            setattr(obj, name, _one(vp, f))


def _one(vp, kind):
    """A one-element list for a sequence or matrix field of kind."""
    elem = kind["elem"]
    if elem["kind"] == "record":
        item = getattr(vp, elem["class"])()
    else:
        item = {"int": 0, "float": 0.0, "bool": False, "string": "", "char": "a", "enum": 0}[elem["kind"]]
    return [[item]] if kind["kind"] == "matrix" else [item]


def test_constructor_arguments_take_what_the_pages_say(vp, pages, manifest):
    """A sequence field marked "any iterable" takes a one-element list, one
    marked "class only" refuses it (the other arguments as a default record holds them)."""
    for mod, m in manifest.items():
        sections = _sections(pages[mod])
        for rec in m["records"]:
            cls = getattr(vp, rec["class"])
            base = [getattr(cls(), f["name"]) for f in rec["fields"]]
            for i, (f, row) in enumerate(zip(rec["fields"], sections[rec["class"]])):
                if row[4] == "":
                    assert f["kind"] not in ("sequence", "matrix"), (rec["class"], f["name"])
                    continue
                args = list(base)
                args[i] = _one(vp, f)
                if row[4] == "any iterable":
                    cls(*args)
                else:
                    assert row[4] == "class only"
                    with pytest.raises(TypeError):
                        cls(*args)


def test_sequence_classes_as_the_manifest_has_them(vp, pages, manifest):
    for mod, m in manifest.items():
        rows = _sections(pages[mod]).get("Sequence classes", [])
        assert [_code(r[0])[0] for r in rows] == [s["class"] for s in m["sequences"]], mod
        for r, s in zip(rows, m["sequences"]):
            assert _code(r[2]) == [f"{mod}::{a}" for a in s["aliases"]], s["class"]
            assert (r[3] != "") == s["class"].endswith("OptionalType")
            assert isinstance(getattr(vp, s["class"])(), getattr(vp, s["class"]))
            for alias in s["aliases"][1:]:
                assert not hasattr(vp, f"{mod}_{alias}")


def test_enumeration_values_and_their_functions(vp, pages, manifest):
    for mod, m in manifest.items():
        sections = _sections(pages[mod])
        for e in m["enums"]:
            rows = sections[f"{mod}::{e['name']}"]
            assert [_code(r[1])[0] for r in rows] == e["values"]
            to_string = getattr(vp, f"{mod}_{e['name']}_toString")
            from_string = getattr(vp, f"{mod}_{e['name']}_fromString")
            assert f"`vp.{to_string.__name__}(value)`" in pages[mod]
            for value, name in rows:
                assert (to_string(int(value)), from_string(_code(name)[0])) == (_code(name)[0], int(value))


def test_operations_and_their_parameters(vp, pages):
    for mod, text in pages.items():
        for heading, rows in _sections(text, "Interfaces").items():
            iface = getattr(vp, heading)
            listed = []
            for row in rows:
                op = _code(row[1])[0]
                params = re.findall(r"`(\w+)`: ", row[2])
                assert list(inspect.signature(getattr(iface, op)).parameters)[1:] == params, (heading, op)
                listed.append(op)
            # every operation of the class, its bases' too, and nothing else
            assert set(listed) == {n for n in dir(iface) if not n.startswith("_") and n != "thisown"}, heading


def test_endpoint_factories_have_the_forms_listed(vp, pages):
    for mod, text in pages.items():
        for cls in (f"{mod}_Service", f"{mod}_Client"):
            rows = _sections(text, "Endpoints").get(cls)
            if rows is None:
                assert not hasattr(vp, cls)
                continue
            listed = {}
            for row in rows:
                call = re.fullmatch(rf"`{cls}\.(\w+)\((.*)\)`", row[0])
                listed.setdefault(call.group(1), []).append([p.split(":")[0] for p in call.group(2).split(", ")])
            for factory, forms in listed.items():
                doc = getattr(getattr(vp, cls), factory).__doc__
                documented = [[p.rsplit(" ", 1)[1] for p in args.split(", ")]
                              for args in re.findall(rf"^{factory}\((.*)\) -> {cls}$", doc, re.M)]
                assert forms == documented, (cls, factory)
