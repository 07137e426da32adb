"""The typed model of the interface library."""
from dataclasses import dataclass, field


@dataclass
class Module:
    name: str
    version: str
    list_file: str
    list_line: int
    files: list = field(default_factory=list)
    decls: list = field(default_factory=list)   # in declaration order
    options: dict = field(default_factory=dict)

    @property
    def modelled(self):
        return bool(self.files)


class Library:
    def __init__(self):
        self.modules = []
        self.by_name = {}

    def add(self, mod):
        self.modules.append(mod)
        self.by_name[mod.name] = mod
