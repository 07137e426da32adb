"""The module reference (docs/reference): the committed pages are what the
generator writes, and what they name is in the built module as they say."""
import ast
import glob
import inspect
import os
import re
import threading
import time

import pytest

from peers import wait_for
from vantrelgen.cli import main
from vantrelgen.modlist import read_module_list

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MODELS = os.path.join(ROOT, "model")
PAGES = os.path.join(ROOT, "docs", "reference")
REGENERATE = "PYTHONPATH=generator /usr/bin/python3 -m vantrelgen --models model --reference docs/reference"
# Written by hand from the middleware's headers; checked against the module below.
SESSIONS = "quarnix_actors.md"


def _files(directory):
    return {name: open(os.path.join(directory, name), encoding="utf-8").read()
            for name in sorted(os.listdir(directory)) if name.endswith(".md")}


def test_committed_pages_are_the_generated_ones(tmp_path):
    assert main(["--models", MODELS, "--reference", str(tmp_path)]) == 0
    written, committed = _files(tmp_path), _files(PAGES)
    problems = [f"missing: {n}" for n in written if n not in committed] + \
               [f"extra: {n}" for n in committed if n not in written and n != SESSIONS] + \
               [f"differs: {n}" for n in written if n in committed and committed[n] != written[n]]
    assert not problems, f"docs/reference is not what the generator writes ({REGENERATE}): {problems}"


def test_reference_leaves_other_files_and_removes_stale_pages(tmp_path):
    (tmp_path / "M_Gone.md").write_text("old\n")
    (tmp_path / "notes.txt").write_text("kept\n")
    assert main(["--models", MODELS, "--reference", str(tmp_path)]) == 0
    names = set(os.listdir(tmp_path))
    assert "M_Gone.md" not in names and "notes.txt" in names and {"README.md", "endpoints.md"} <= names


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
    return {n[:-3]: text for n, text in _files(PAGES).items() if n.startswith("M_")}


@pytest.fixture(scope="module")
def manifest():
    from helpers import model_manifest
    return {m["name"]: m for m in model_manifest()["modules"]}


def test_index_links_every_page_with_its_version(vp, pages):
    rows = _sections(_files(PAGES)["README.md"])["All modules"]
    table = [e.name for e in read_module_list(os.path.join(MODELS, "modules.list"))]
    assert [re.fullmatch(r"\[(\w+)\]\(\1\.md\)", r[0]).group(1) for r in rows] == table
    assert sorted(table) == sorted(pages)
    for name, version, *_ in rows:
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
            for value, name, *_ in rows:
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


def _tables(text, under):
    """{### heading: [row as {column: cell}]} of the tables of section under."""
    out, heading, section, header = {}, None, None, None
    for line in text.splitlines():
        if line.startswith("#"):
            section = line[3:].strip() if line.startswith("## ") else section
            heading = line[4:].strip() if line.startswith("### ") else heading
            header = None
        elif line.startswith("|") and section == under:
            cells = [c.strip() for c in line.strip()[1:-1].split(" | ")]
            if header is None:
                header = cells
            elif not set(line) <= set("|- "):
                out.setdefault(heading, []).append(dict(zip(header, cells)))
    return out


def test_meanings_name_fields_and_numbers_that_are_there(vp, pages):
    """Every supported flag and report an operation names is a field of the
    record class named; every unit stands on a number or a sequence of them."""
    named = 0
    for mod, text in pages.items():
        for heading, rows in _tables(text, "Interfaces").items():
            for row in rows:
                for column in ("supported when", "status fields of matching name"):
                    for field, cls in re.findall(r"`(\w+)` of \[`(\w+)`\]", row.get(column, "")):
                        assert field in dir(getattr(vp, cls)()), (heading, row["operation"], column, cls, field)
                        named += 1
                for param in row["parameters"].split("<br>"):
                    if ", in " in param.split(" — ")[0]:
                        assert re.match(r"`\w+`: (float|int, |`std_vector_(double|u?int\d+_t)` of )", param), param
        for heading, rows in _tables(text, "Records").items():
            for row in rows:
                if row.get("unit"):
                    assert re.match(r"(float|int, |`std_vector_(double|u?int\d+_t)` of )", row["Python"]), row
    assert named, "no page names a supported flag or a report"


# (page, table heading, row's name, column, what the cell says)
MEANINGS = [
    ("M_Mount", "M_Mount_TgtAssignmentSearchPatternType", "`Pattern`", "what it is", "The kind of search pattern."),
    ("M_Mount", "M_Mount_ModeAvailabilityType", "`GeneralControlModeAvailability`", "what it is",
     "Whether the general control mode is available at the moment."),
    ("M_Mount", "M_Mount_ModeAvailabilityType", "`StateWideAreaScanAvailability`", "what it is",
     "Whether the mode `Wide_Area_Scan` is available at the moment."),
    ("M_Mount", "M_Mount_MountSettingsType", "`SupportedModes`", "what it is",
     "Its flags say which `Mode` values a service takes with `CmdMode` (no flag answers for `Select`, `Deselect`)."),
    ("M_Mount", "M_Mount_MountSettingsType", "`SupportedSearchActions`", "what it is",
     "Its flags say which `Action` values a service takes with `CmdTgtAssignmentSearchAction`."),
    ("M_Mount", "M_Mount_ModeSupportedType", "`IsMotorOffSupported`", "what it is",
     "Says whether a service takes `CmdMode` with `Motor_Off` as `Mode`."),
    ("M_Mount", "M_Mount_SearchActionSupportedType", "`IsAutomatichSearchSupported`", "what it is",
     "Says whether a service takes `CmdTgtAssignmentSearchAction` with `Automatic_Search` as `Action`."),
    ("M_Mount", "M_Mount_IService", "`CmdMode`", "supported when", "`Mode` `Select`, `Deselect`: no flag"),
    ("M_Mount", "M_Mount_IService", "`NotifyTgtAssignment`", "supported when",
     "`Position` `Cartesian`: `IsNotifyTgtAssignmentCartSupported`"),
    ("M_Mount", "M_Mount_IService", "`NotifyTgtAssignment`", "supported when",
     "`Position` `Spherical`: `IsNotifyTgtAssignmentSphereSupported`"),
    ("M_Mount", "M_Mount_IService", "`NotifyTgtAssignment`", "parameters",
     "one of the record's forms: Cartesian, spherical or ellipsoidal (no settings flag answers for the ellipsoidal form)"),
    ("M_Mount", "M_Mount_IService", "`CmdMoveToStoredPosition`", "status fields of matching name",
     "`StoredPositionList`"),
    ("M_Mount", "M_Mount_MountStatusType", "`ModeAvailability`", "what it is", "Its name matches `CmdMode`."),
    ("M_Mount", "M_Mount_IClient", "`ReportMountStatus`", "parameters", "`IsRemoved`: bool — the removal flag"),
    ("M_Camera", "M_Camera_RenderSettingsType", "`renderWidth`", "what it is", "Width of the render area."),
    ("M_Camera", "M_Camera_RenderSettingsType", "`renderHeight`", "what it is", "Height of the render area."),
    ("M_Camera", "M_Camera_RenderSettingsType", "`renderPosX`", "what it is", "X of the render area's position."),
    ("M_Camera", "M_Camera_RenderSettingsType", "`renderPosY`", "what it is", "Y of the render area's position."),
    ("M_Camera", "M_Camera_SupportedPolarityHotColorType", "`IsWhiteSupported`", "what it is",
     "The camera can show hot as `White`."),
    ("M_Camera", "M_Camera_SupportedPolarityHotColorType", "`IsBlackSupported`", "what it is",
     "The camera can show hot as `Black`."),
    ("M_Camera", "M_Camera_SupportedPolarityHotColorType", "`IsRedSupported`", "what it is",
     "The camera can show hot as `Red`."),
    ("M_Device", "M_Device_DeviceSettingsType", "`DeviceName`", "what it is", "The device's name."),
    ("M_Device", "M_Device_DeviceSettingsType", "`Description`", "what it is", "The device's description."),
    ("M_TimeManager", "M_TimeManager_IClient", "`ReportTime`", "parameters", "`IsRemoved`: bool — the removal flag"),
]


def _row_of(text, heading, name):
    section = re.split(r"^### ", text, flags=re.M)
    body = next(s for s in section if s.startswith(heading + "\n"))
    tables = _tables("## X\n### " + body, "X")[heading]
    return next(r for r in tables if name in (r.get("field"), r.get("operation")))


@pytest.mark.parametrize("mod,heading,name,column,says", MEANINGS, ids=[f"{m[1]}.{m[2]}" for m in MEANINGS])
def test_pages_give_the_meanings_of_the_model(pages, mod, heading, name, column, says):
    assert says in _row_of(pages[mod], heading, name)[column]


@pytest.mark.parametrize("mod,interface,what", [
    ("M_TimeManager", "IService", "What a time service receives from its clients"),
    ("M_TimeManager", "IClient", "What a time service reports to its clients"),
])
def test_pages_give_the_purposes_of_interfaces(pages, mod, interface, what):
    body = pages[mod].split(f"### {mod}_{interface}\n")[1].split("\n### ")[0]
    assert f"What it is: {what}" in body


def _typedef_rows(text):
    body = text.split("\n## Typedefs\n")[1].split("\n## ")[0] if "\n## Typedefs\n" in text else ""
    return _tables("## T\n### T\n" + body, "T").get("T", [])


def test_index_gives_purposes_and_units_apart(pages):
    """Per module the items, those with a purpose and those in a unit: the
    units are those the page's tables show (typedefs, fields, own operations
    with a parameter in one); a field whose only meaning is its unit counts
    in a unit and not with a purpose."""
    text = _files(PAGES)["README.md"]
    rows = {re.match(r"\[(\w+)\]", r[0]).group(1): r for r in _sections(text)["All modules"]}
    header = next(l for l in text.splitlines() if l.startswith("| module |"))
    assert [c.strip() for c in header.strip("|").split("|")][4:7] == ["items", "with a purpose", "in a unit"]
    for mod, page in pages.items():
        items, purposes, units = map(int, rows[mod][4:7])
        shown = sum(1 for r in _typedef_rows(page) if r.get("unit")) + \
            sum(1 for rs in _tables(page, "Records").values() for r in rs if r.get("unit")) + \
            sum(1 for rs in _tables(page, "Interfaces").values() for r in rs
                if r["from"] == "" and any(", in " in p.split(" — ")[0] for p in r["parameters"].split("<br>")))
        assert units == shown and 0 <= purposes <= items, mod
        # A unit says nothing of range or sign, and the page says so.
        assert not units or "A unit fixes no range and no sign convention" in " ".join(page.split()), mod
    stored = _row_of(pages["M_Mount"], "M_Mount_StoredPositionType", "`Azimuth`")
    assert stored["unit"] == "degrees" and stored.get("what it is", "") == ""
    total = re.search(r"In all (\d+) items, (\d+) with a purpose, (\d+) in a unit\.", " ".join(text.split()))
    assert [int(x) for x in total.groups()] == [sum(int(r[c]) for r in rows.values()) for c in (4, 5, 6)]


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


def test_enumeration_sequence_arguments_take_the_class_or_an_empty_iterable(vp, domain, pages):
    """The legend: an operation's enumeration sequence argument takes its class
    or an empty iterable, and refuses a list of values."""
    samples = {"bool": False, "str": "", "float": 0.0}
    checked = 0
    for mod, text in pages.items():
        legend = re.search(r"an enumeration sequence argument the\s+(class only|class or an empty iterable)", text)
        empty_taken = legend is None or legend.group(1) != "class only"
        for heading, rows in _sections(text, "Interfaces").items():
            peer = {"IService": "Client", "IClient": "Service"}.get(heading.rsplit("_", 1)[1])
            if peer is None or not hasattr(vp, f"{mod}_{peer}"):
                continue
            keep = getattr(vp, f"{mod}_{peer}").createWriteOnly(domain, "legend")
            sender = keep.send()
            for row in rows:
                params = re.findall(r"`(\w+)`: (.*?)(?:<br>|$)", row[2])
                if not any(" of int: " in py for _, py in params):
                    continue

                def value(py):
                    if py in samples or py.startswith("int"):
                        return samples.get(py, 0)
                    return getattr(vp, _code(py)[0])()
                base = [value(py) for _, py in params]
                for i, (_, py) in enumerate(params):
                    if " of int: " not in py:
                        continue
                    call = getattr(sender, _code(row[1])[0])
                    call(*base[:i], getattr(vp, _code(py)[0])(), *base[i + 1:])
                    for arg in ([], (), iter([])):
                        if empty_taken:
                            call(*base[:i], arg, *base[i + 1:])
                        else:
                            with pytest.raises(TypeError):
                                call(*base[:i], arg, *base[i + 1:])
                    with pytest.raises(TypeError):
                        call(*base[:i], [0], *base[i + 1:])
                    checked += 1
            keep.invalidate()
    assert checked


# ---- the endpoint page --------------------------------------------------------

ENDPOINTS = "endpoints.md"
SIDES = {"Service": ("IService", "IClient"), "Client": ("IClient", "IService")}


def _signatures(doc):
    """[(name, [(parameter, C++ type)])] of each overload in a SWIG docstring."""
    out = []
    for name, args in re.findall(r"^(\w+)\((.*?)\)(?: -> .*)?$", doc, re.M):
        params = [a.rsplit(" ", 1) for a in args.split(", ") if a and a != "self"]
        out.append((name, [(n, t) for t, n in params if n != "self"]))
    return out


def test_endpoint_members_are_those_of_every_module(vp, pages):
    text = _files(PAGES)[ENDPOINTS]
    rows = [r for r in _sections(text)["Members"] if r[0].startswith("<a id=")]
    listed = {}
    for row in rows:
        call = re.fullmatch(r'<a id="\w+"></a>`(\w+)\((.*)\)`', row[0])
        sides = ["Service", "Client"] if row[1] == "both" else [re.fullmatch(r"`M_X_(\w+)`", row[1]).group(1)]
        params = [p.split(": ") for p in call.group(2).split(", ") if p]
        for side in sides:
            listed.setdefault(side, {})[call.group(1)] = params
    with_endpoints = [m for m in pages if hasattr(vp, f"{m}_Service")]
    assert len(with_endpoints) == 52
    types = {"std::string": "str"}
    for mod in with_endpoints:
        for side, members in listed.items():
            cls = getattr(vp, f"{mod}_{side}")
            static = {n for n, v in vars(cls).items() if isinstance(v, staticmethod)}
            assert set(members) == {n for n in dir(cls) if not n.startswith("_") and n != "thisown"} - static
            for name, params in members.items():
                [(_, documented)] = _signatures(getattr(cls, name).__doc__)
                assert [[n, types[t]] for n, t in documented] == params, (mod, side, name)
    # The factories' forms, by their parameter names.
    for row in _sections(text)["Factories"]:
        factory = _code(row[0])[0]
        forms = [[p.split(":")[0] for p in re.fullmatch(r"\w+\((.*)\)", f).group(1).split(", ")] for f in _code(row[1])]
        for side in SIDES:
            doc = getattr(getattr(vp, f"M_Device_{side}"), factory).__doc__
            assert [[n for n, _ in params] for _, params in _signatures(doc)] == forms, (side, factory)


def test_endpoint_members_give_what_the_endpoint_page_says(vp, domain):
    text = _files(PAGES)[ENDPOINTS]
    header = next(l for l in text.splitlines() if l.startswith("| | `create`"))
    states = [c.strip() for c in header.strip("|").split("|")][1:]
    rows = [r for r in _sections(text)["Members"] if r[0].startswith("`")]
    assert states == ["`create`", "`createWriteOnly`", "`createMonitor`", "`M_X_Service()`", "after `invalidate()`"]
    for side, (handler_name, peer_name) in SIDES.items():
        cls, handler = getattr(vp, f"M_Device_{side}"), getattr(vp, f"M_Device_{handler_name}")()
        gone = cls.create(domain, "grid", handler)
        gone_id = gone.actorInfo().actorId
        gone.invalidate()
        made = [cls.create(domain, "grid", handler), cls.createWriteOnly(domain, "grid"),
                cls.createMonitor(domain, "grid", handler), cls(), gone]
        meaning = {
            "True": lambda v, ep: v is True, "False": lambda v, ep: v is False, "None": lambda v, ep: v is None,
            "the peer interface": lambda v, ep: isinstance(v, getattr(vp, f"M_Device_{peer_name}")),
            "a session": lambda v, ep: isinstance(v, vp.quarnix_actors_Session),
            "a monitor session": lambda v, ep: isinstance(v, vp.quarnix_actors_MonitorSession),
            "empty": lambda v, ep: v == "",
            "an id": lambda v, ep: v in {i.actorId for i in vp.quarnix_actors_SessionFactory.instance()
                                         .getSession(domain).findActorInfo(v)},
            "the same id": lambda v, ep: v == gone_id,
        }
        for row in rows:
            what = _code(row[0])[0]
            for state, ep, cell in zip(states, made, row[1:]):
                value = eval("ep." + what, {"ep": ep})
                assert meaning[cell](value, ep), (side, what, state, value)
        for ep in made:
            ep.invalidate()


# ---- the sessions page ----------------------------------------------------------

MIDDLEWARE_TYPES = {"std::string const &": "str", "int": "int", "bool": "bool",
                    "quarnix_actors_ActorInfo": "`quarnix_actors_ActorInfo`"}
NAME_FUNCTIONS = ["checkApiServiceName", "checkServiceNameIntern", "serviceClientNameApi", "interfaceNameApi"]


def _middleware_tables(text):
    """{class or "Service names": ([(member, [(arg, type)], gives)], [(field, type)])}."""
    out = {}
    for heading, rows in _sections(text).items():
        if not (heading.startswith("quarnix_actors_") or heading in ("ActorConfiguration", "Service names")):
            continue
        members, fields = [], []
        for row in rows:
            name = _code(row[0])[0]
            if "(" in name:
                args = [] if row[1] == "—" else [a.split(": ") for a in row[1].split(", ")]
                members.append((name, [(_code(a)[0], t) for a, t in args], row[2]))
            elif len(row) == 3:
                fields.append((name, row[1]))
        out[heading] = (members, fields)
    return out


@pytest.fixture(scope="module")
def middleware():
    return _middleware_tables(_files(PAGES)[SESSIONS])


def test_sessions_page_names_every_class_member_and_field(vp, middleware):
    assert set(middleware) == {n for n in dir(vp) if n.startswith("quarnix_actors_")} | \
        {"ActorConfiguration", "Service names"}
    for heading, (members, fields) in middleware.items():
        if heading == "Service names":
            assert [m.split("(")[0] for m, _, _ in members] == NAME_FUNCTIONS
            continue
        cls = getattr(vp, heading)
        names = {m.split("(")[0] for m, _, _ in members if not m.startswith(heading + "(")} | {f for f, _ in fields}
        assert names == {n for n in dir(cls) if not n.startswith("_") and n != "thisown"}, heading


def test_sessions_page_arguments_are_the_module_s(vp, middleware):
    """Every form on the page is a documented form, and every documented form is on the page."""
    for heading, (members, _) in middleware.items():
        forms = {}
        for call, args, _ in members:
            name = call.split("(")[0]
            if heading == "Service names":
                target = getattr(vp, name)
            else:
                cls = getattr(vp, heading)
                target = cls.__init__ if name == heading else getattr(cls, name)
            assert [a for a, _ in args] == [p.strip() for p in call[len(name) + 1:-1].split(",") if p], call
            forms.setdefault(target, []).append(args)
        for target, listed in forms.items():
            documented = [[(n, MIDDLEWARE_TYPES[t]) for n, t in params] for _, params in _signatures(target.__doc__)]
            assert sorted(map(str, listed)) == sorted(map(str, documented)), (heading, target.__name__)


def _sample(vp, world, arg):
    return {"domain": world["domain"], "module": "M_Device", "serviceName": "page", "actorId": world["service_id"],
            "info": world["service"].actorInfo(), "isService": True}[arg]


def _gives(vp, cell, value):
    """Whether value is of the type that the gives cell of the page starts with."""
    kind = cell.split(":")[0]
    classes = _code(kind)
    if kind == "None":
        return value is None
    if kind in ("str", "bool", "int"):
        return type(value).__name__ == kind
    if kind.startswith("tuple of "):
        return type(value) is tuple and all(type(v) is getattr(vp, classes[0]) for v in value)
    if kind.endswith(" or None"):
        return value is None or type(value) is getattr(vp, classes[0])
    return type(value) is getattr(vp, classes[0]) and kind == f"`{classes[0]}`"


def test_sessions_page_results_are_the_module_s(vp, domain, middleware):
    factory = vp.quarnix_actors_SessionFactory.instance()
    service = vp.M_Device_Service.create(domain, "page", vp.M_Device_IService())
    client = vp.M_Device_Client.createWriteOnly(domain, "page")
    assert wait_for(lambda: factory.getSession(domain).findClients("page", "M_Device"))
    world = {"domain": domain, "service": service, "service_id": service.actorInfo().actorId}
    objects = {"quarnix_actors_SessionFactory": factory, "quarnix_actors_Session": factory.getSession(domain),
               "quarnix_actors_MonitorSession": factory.getMonitorSession(domain),
               "quarnix_actors_CallbackInfo": vp.quarnix_actors_CallbackInfo(),
               "ActorConfiguration": vp.ActorConfiguration(), "Service names": vp}
    for heading, (members, _) in middleware.items():
        for call, args, gives in members:
            name = call.split("(")[0]
            values = [_sample(vp, world, a) for a, _ in args]
            if heading != "Service names" and name == heading:
                result = getattr(vp, heading)(*values)
            else:
                result = getattr(objects[heading], name)(*values)
            assert _gives(vp, gives, result), (heading, call, result)
            if gives.startswith("tuple of "):
                assert result, (heading, call)  # the service, or the client, is there to find
        for cls in (vp.quarnix_actors_Session, vp.quarnix_actors_MonitorSession):
            assert _gives(vp, "tuple of `quarnix_actors_ActorInfo`", cls(domain).findServices("M_Device"))
    service.invalidate()
    client.invalidate()


def test_sessions_page_fields_are_the_module_s(vp, middleware):
    for heading, (_, fields) in middleware.items():
        if not fields:
            continue
        obj = getattr(vp, heading)()
        for name, py in fields:
            value = getattr(obj, name)
            if py in ("str", "bool", "int"):
                assert type(value).__name__ == py, (heading, name)
                setattr(obj, name, {"str": "x", "bool": True, "int": 7}[py])
                if py == "bool":
                    with pytest.raises(TypeError):
                        setattr(obj, name, 1)
            else:
                assert type(value) is getattr(vp, _code(py)[0]) and value.thisown is False, (heading, name)


def test_callback_information_is_what_the_sessions_page_says(vp, domain):
    text = _files(PAGES)[SESSIONS]
    header = next(l for l in text.splitlines() if l.startswith("| field | service's handler"))
    places = [c.strip() for c in header.strip("|").split("|")][1:]
    rows = [r for r in _sections(text)["quarnix_actors_CallbackInfo"] if "(" not in r[0] and len(r) != 3]
    fields = [n for n in dir(vp.quarnix_actors_CallbackInfo)
              if not n.startswith("_") and n not in ("thisown", "current")]
    assert sorted(_code(r[0])[0] for r in rows) == sorted(fields) and {len(r) for r in rows} == {len(places) + 1}
    seen = {}

    def handler(base, place, op):
        def call(self, *args):
            seen[place] = vp.quarnix_actors_CallbackInfo.current()
            if place == "service's handler":
                other = threading.Thread(target=lambda: seen.setdefault("elsewhere", vp.quarnix_actors_CallbackInfo
                                                                        .current()))
                other.start()
                other.join()
                service.send().ReportDeviceStatus(vp.M_Device_DeviceStatusType(), False)
        return type(place, (base,), {op: call})()
    handlers = {p: handler(vp.M_Device_IService if "command" in p or "service" in p else vp.M_Device_IClient, p,
                           "CmdEnableDevice" if "command" in p or "service" in p else "ReportDeviceStatus")
                for p in places[:4]}
    service = vp.M_Device_Service.create(domain, "cbinfo", handlers["service's handler"])
    monitors = [vp.M_Device_Service.createMonitor(domain, handlers["monitor of commands"]),
                vp.M_Device_Client.createMonitor(domain, "cbinfo", handlers["monitor of reports"])]
    client = vp.M_Device_Client.create(domain, "cbinfo", handlers["client's handler"])
    client.setName("page")
    client.waitUntilConnected()
    time.sleep(0.2)  # the monitors meet the peers
    before = int(time.time() * 1000)
    client.send().CmdEnableDevice(True)
    assert wait_for(lambda: len(seen) == 5), sorted(seen)
    outside = vp.quarnix_actors_CallbackInfo.current()
    assert repr(outside) == repr(seen["elsewhere"])
    ids = {"client": client.actorInfo().actorId, "service": service.actorInfo().actorId}
    meaning = {"the service name": "cbinfo", "the client's id": ids["client"], "the service's id": ids["service"],
               "the client's name": "page", "empty": "", "True": True, "False": False, "0": 0}
    for field, *cells in rows:
        name = _code(field)[0]
        for place, cell in zip(places, cells):
            value = getattr(seen[place], name)
            if cell == "the operation":
                assert value == ("ReportDeviceStatus" if "report" in place or "client" in place
                                 else "CmdEnableDevice"), (place, name)
            elif cell == "the send time":
                assert before <= value <= int(time.time() * 1000), (place, name)
            else:
                assert value == meaning[cell] and type(value) is type(meaning[cell]), (place, name, value)
    for ep in [client, service] + monitors:
        ep.invalidate()


# ---- flat functions, on every page --------------------------------------------

# The pages a user reads. generator/README.md and swig/README.md name the
# wrapper entries as the frame's rules key them, not calls a program makes.
USER_PAGES = ["README.md", "docs/*.md", "docs/*/*.md", "examples/*.md", "tests/*.md", "platform/**/*.md"]
FLAT_PREFIXES = ("delete_", "new_", "disown_")
SESSIONS_PAGE = "docs/reference/" + SESSIONS  # its placeholders: test_sessions_page_flat_functions_are_the_module_s
# A name as a page writes it, placeholders (`<Class>`) included.
_NAME = re.compile(r"(?:[A-Za-z_]|<\w+>)(?:\w|<\w+>)*")
_MODULE_X = re.compile(r"(?<![A-Za-z0-9])M_X(?=_|:|$)")
# What a call written on a page takes for an argument word (cls: the class the function is of).
CALL_SAMPLES = {
    "endpoint": lambda vp, domain, cls: getattr(vp, cls)(),
    "object": lambda vp, domain, cls: getattr(vp, cls)(),
    "session": lambda vp, domain, cls: vp.quarnix_actors_SessionFactory.instance().getSession(domain),
}


def _user_pages():
    names = sorted({os.path.relpath(p, ROOT) for pattern in USER_PAGES
                    for p in glob.glob(os.path.join(ROOT, pattern), recursive=True)})
    return {n: open(os.path.join(ROOT, n), encoding="utf-8").read() for n in names}


def _class_of(vp, name):
    """The longest class of vp that name is a flat function of (or is), or None."""
    for prefix in FLAT_PREFIXES:
        name = name.removeprefix(prefix)
    parts = name.split("_")
    for end in range(len(parts), 0, -1):
        if isinstance(getattr(vp, "_".join(parts[:end]), None), type):
            return "_".join(parts[:end])
    return None


def _expansions(vp, name, page, classes):
    """[(name, its class)] of a name as the page writes it, M_X standing for each
    module that has the name's class and <Class> for each class of classes; None
    for a placeholder left to the page's own test."""
    names = [name]
    if _MODULE_X.search(name):
        names = [_MODULE_X.sub(m, name) for m in classes["modules"]]
    if "<Class>" in name:
        if page == SESSIONS_PAGE:
            return None
        names = [n.replace("<Class>", c) for n in names for c in classes["records"]]
    if "<" in "".join(names):
        return None
    out = [(n, _class_of(vp, n)) for n in names]
    return out if len(out) == 1 else [(n, c) for n, c in out if c is not None]


def _call_arguments(text, end):
    """The arguments of the call written right after position end, or None."""
    call = re.match(r"\(([^()]*)\)", text[end:])
    if call is None or "..." in call.group(1) or "…" in call.group(1):
        return None
    return [a.strip() for a in call.group(1).split(",") if a.strip()]


def test_flat_functions_are_named_with_their_module_and_are_there(vp, raw, domain, manifest):
    """A flat function (of _vantrelpython and not of vp) is written as
    `_vantrelpython.name` and is there; a call written with its arguments runs
    as written; `vp.name` is in vp; an error text names a function that is there."""
    classes = {"modules": list(manifest),
               "records": [c["class"] for m in manifest.values() for c in m["records"] + m["sequences"]]}
    problems, called = [], 0
    for page, text in _user_pages().items():
        for found in _NAME.finditer(text):
            name, start = found.group(0), found.start()
            module = re.search(r"(\w+)\.$", text[max(0, start - 40):start])
            module = module.group(1) if module else None
            names = _expansions(vp, name, page, classes)
            if names is None:
                if module == "_vantrelpython" and page != SESSIONS_PAGE:
                    problems.append(f"{page}: {name}: a placeholder the test cannot read")
                continue
            # Also a name that a class starts but vp does not have: a member written as a flat function.
            flat = name.startswith(FLAT_PREFIXES) or any(not hasattr(vp, n) and (hasattr(raw, n) or c not in (None, n))
                                                         for n, c in names)
            where = {"_vantrelpython": raw, "vp": vp}.get(module)
            quoted = text[start - 1:start] == "'" and text[found.end():found.end() + 1] == "'"
            if where is None and flat and quoted:
                where = raw  # an error text names the wrapper
            elif where is None:
                if flat and module is None:
                    problems.append(f"{page}: {name} written without its module (`_vantrelpython.{name}`)")
                continue
            missing = [n for n, _ in names if not hasattr(where, n)]
            if missing or not names:
                problems.append(f"{page}: {module or 'quoted'}.{name} is not there: "
                                f"{missing[:3] or 'it names no class'}")
                continue
            args = _call_arguments(text, found.end()) if module == "_vantrelpython" else None
            for n, cls in names if args is not None else ():
                try:
                    values = [CALL_SAMPLES[a](vp, domain, cls) if a in CALL_SAMPLES else ast.literal_eval(a)
                              for a in args]
                    getattr(raw, n)(*values)
                    called += 1
                except Exception as e:  # noqa: BLE001 - named in the failure
                    problems.append(f"{page}: {n}({', '.join(args)}): {type(e).__name__}: {e}")
    assert not problems, problems
    assert called


def _flat_rule(text):
    """The sessions page's table of flat functions: [(the classes a row is of,
    or None for every class; its kind; the names it gives, still with placeholders)]."""
    rows = []
    for what, gives in _sections(text)["Flat functions"]:
        kind = (_code(what) or [""])[0]
        of = _code(what)[1:] or None
        rows.append((of, kind, [c.split("(")[0].removeprefix("_vantrelpython.") for c in _code(gives)
                                if c.startswith("_vantrelpython.")]))
    return rows


def _flat_names(rule, cls, members, fields, constructed):
    """{flat name: (what it is, member or field)} that the page's rule gives cls
    (constructed: whether the page writes a constructor of it)."""
    calls = [m for m, _, _ in members]
    out = {}
    for of, kind, names in rule:
        if of is not None and cls not in of:
            continue
        if kind == "<Class>(...)":
            items = [("constructor", None)] if constructed else []
        elif kind == "<member>(...)":
            items = [("member", c.split("(")[0]) for c in calls if not c.startswith(cls + "(")]
        elif kind == "<field>":
            items = [("field", f) for f, _ in fields]
        else:
            items = [(kind or "end", None)]
        for what, item in items:
            for name in names:
                out[name.replace("<Class>", cls).replace("<member>", item or "").replace("<field>", item or "")] = \
                    (what, item)
    return out


def _of_class(names, cls):
    """Those of names that are flat functions of cls."""
    return {n for n in names if n in (f"new_{cls}", f"delete_{cls}", f"disown_{cls}") or n.startswith(cls + "_")}


def test_sessions_page_flat_functions_are_the_module_s(vp, raw, domain, middleware):
    """The flat functions of every class on the sessions page are those its rule
    gives, each there and answering as the member it stands for, and the module
    has no other function of the class."""
    text = _files(PAGES)[SESSIONS]
    rule = _flat_rule(text)
    assert [kind for _, kind, _ in rule] == ["<Class>(...)", "<member>(...)", "<field>", "repr", ""]
    written = {c.split("(")[0].removeprefix("_vantrelpython.") for c in _code(text)
               if c.startswith("_vantrelpython.") and "<" not in c}
    factory = vp.quarnix_actors_SessionFactory.instance()
    service = vp.M_Device_Service.create(domain, "flat", vp.M_Device_IService())
    world = {"domain": domain, "service": service, "service_id": service.actorInfo().actorId}
    objects = {"quarnix_actors_SessionFactory": factory, "quarnix_actors_Session": factory.getSession(domain),
               "quarnix_actors_MonitorSession": factory.getMonitorSession(domain),
               "quarnix_actors_CallbackInfo": vp.quarnix_actors_CallbackInfo(),
               "ActorConfiguration": vp.ActorConfiguration(), "quarnix_actors_ActorInfo": service.actorInfo()}
    checked = set()
    # Base, named at the end of the page, has no table.
    for cls, (members, fields) in dict(middleware, Base=([], [])).items():
        if cls == "Service names":
            assert all(hasattr(raw, m.split("(")[0]) for m, _, _ in members)
            continue
        constructed = any(c.startswith(cls + "(") for c in _code(text)) or f"new_{cls}" in written
        flat = _flat_names(rule, cls, members, fields, constructed)
        own = {f"{cls}_swigregister"} | ({f"{cls}_swiginit"} if constructed else set())
        assert set(flat) | own | _of_class(written, cls) == _of_class(dir(raw), cls), cls
        static = {n for n, v in vars(getattr(vp, cls)).items() if isinstance(v, staticmethod)}
        for name, (what, item) in flat.items():
            function, obj = getattr(raw, name), objects.get(cls)
            if what == "member":
                for call, args, gives in members:
                    if call.split("(")[0] == item:
                        values = [_sample(vp, world, a) for a, _ in args]
                        result = function(*values) if item in static else function(obj, *values)
                        assert _gives(vp, gives, result), (cls, name, call, result)
            elif what == "constructor":
                forms = [args for call, args, _ in members if call.startswith(cls + "(")] or [[]]
                for args in forms:
                    assert function(*[_sample(vp, world, a) for a, _ in args]) is not None, (cls, name, args)
            elif what == "field" and name.endswith("_get"):
                value = getattr(obj, item)
                assert type(function(obj)) is type(value), (cls, name)
                if type(value) in (str, bool, int):
                    new = {str: "flat", bool: not value, int: 7}[type(value)]
                    getattr(raw, name[:-4] + "_set")(obj, new)
                    assert getattr(obj, item) == new and function(obj) == new, (cls, name)
            elif what == "repr":
                assert function(obj) == repr(obj), (cls, name)
            elif what == "end":
                assert getattr(vp, cls).__swig_destroy__ is function, (cls, name)
            checked.add(what)
    assert checked == {"constructor", "member", "field", "repr", "end"}
    service.invalidate()
