"""The module table: every interface module in load order with its version."""
import re
from dataclasses import dataclass

from .errors import ModelError

_LINE = re.compile(r"^(M_[A-Za-z0-9]+)\s+(\d+\.\d+\.\d+)$")


@dataclass
class ModuleEntry:
    name: str
    version: str
    file: str
    line: int


def read_module_list(path):
    entries = []
    seen = {}
    with open(path, encoding="utf-8") as f:
        for no, raw in enumerate(f, 1):
            text = raw.split("#", 1)[0].strip()
            if not text:
                continue
            m = _LINE.match(text)
            if not m:
                raise ModelError(path, no, f"expected 'M_Name major.minor.patch', got '{text}'")
            name, version = m.groups()
            if name in seen:
                raise ModelError(path, no, f"module '{name}' listed twice (first at line {seen[name]})")
            seen[name] = no
            entries.append(ModuleEntry(name, version, path, no))
    if not entries or entries[0].name != "M_Common":
        raise ModelError(path, 1, "the first module must be M_Common")
    return entries
