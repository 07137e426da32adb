"""What the pages say of the modules as a whole, against the build: the index
of the reference lists every module with its endpoints and operations, the
README and docs/using.md give the counts the build has, and using.md's
listing of a domain finds what runs on it."""
import os
import re
import subprocess
import sys

import peers
from helpers import model_manifest

ROOT = os.path.dirname(peers.HERE)


def read(*path):
    with open(os.path.join(ROOT, *path), encoding="utf-8") as f:
        return f.read()


def index_rows():
    """The rows of the index's module table, as lists of cells."""
    text = read("docs", "reference", "README.md").split("## All modules", 1)[1]
    rows = [l for l in text.splitlines() if l.startswith("| [")]
    return [[c.strip() for c in r.strip()[1:-1].split(" | ")] for r in rows]


def operations(vp, cls):
    """The operations of an interface class, its bases' included."""
    return {n for n in dir(getattr(vp, cls)) if not n.startswith("_") and n != "thisown"}


def test_index_lists_every_module_with_its_endpoints_and_operations(vp):
    modules = {m["name"]: m for m in model_manifest()["modules"]}
    rows = index_rows()
    assert sorted(re.match(r"\[(\w+)\]", r[0]).group(1) for r in rows) == sorted(modules)
    with_endpoints = 0
    for name, _, endpoints, count, *_ in ((re.match(r"\[(\w+)\]", r[0]).group(1), *r[1:]) for r in rows):
        classes = [c for c in (f"{name}_Service", f"{name}_Client") if hasattr(vp, c)]
        assert re.findall(r"`(\w+)`", endpoints) == classes == modules[name]["endpoints"], name
        assert (endpoints == "none") == (not classes), name
        with_endpoints += bool(classes)
        ops = sum(len(operations(vp, i["class"])) for i in modules[name]["interfaces"])
        assert int(count) == ops, name
    # The counts the pages state are those of the build.
    claim = f"{with_endpoints} of the {len(modules)}"
    assert f"{claim} modules have endpoints" in read("docs", "reference", "README.md")
    for page in (("README.md",), ("docs", "using.md")):
        text = " ".join(read(*page).split())
        assert claim in text and f"{len(modules)} interface modules" in text, page
        assert "[All modules](" in text or "[all modules](" in text, page
    bare = " and ".join(f"`{n}`" for n in modules if not modules[n]["endpoints"])
    assert f"{bare} hold only types" in " ".join(read("docs", "using.md").split())


def test_using_lists_the_services_and_clients_of_a_domain(vp, domain):
    block = re.search(r"A program that lists what runs on a domain.*?```python\n(.*?)```",
                      read("docs", "using.md"), re.S).group(1)
    mount, device = vp.M_Mount_IService(), vp.M_Device_IClient()
    service = vp.M_Mount_Service.create(domain, "mount1", mount)
    client = vp.M_Device_Client.create(domain, "dev1", device)
    try:
        proc = subprocess.run([sys.executable, "-c", re.sub(r"\b71\b", str(domain), block)],
                              capture_output=True, text=True, env=peers.environment(), timeout=60)
    finally:
        service.invalidate()
        client.invalidate()
    assert (proc.returncode, proc.stderr) == (0, ""), proc.stderr
    lines = proc.stdout.splitlines()
    assert f"M_Mount service mount1 {service.actorInfo().actorId}" in lines, lines
    assert f"M_Device client dev1 {client.actorInfo().actorId}" in lines, lines
