"""Renders the library model into the generated files."""
import os

import jinja2

_TEMPLATES = os.path.join(os.path.dirname(__file__), "templates")


def _env():
    env = jinja2.Environment(
        loader=jinja2.FileSystemLoader(_TEMPLATES),
        keep_trailing_newline=True,
        trim_blocks=True,
        lstrip_blocks=True,
        undefined=jinja2.StrictUndefined,
    )
    return env


def render_outputs(lib):
    """Returns {relative path: text} in a stable order."""
    env = _env()
    out = {}
    for mod in lib.modules:
        out[f"include/vantrel/{mod.name}.h"] = env.get_template("module.h.j2").render(mod=mod, lib=lib)
    out["include/vantrel/all.h"] = env.get_template("all.h.j2").render(lib=lib)
    out["src/vantrel_all.cpp"] = env.get_template("all.cpp.j2").render(lib=lib)
    out["swig/versions.i"] = env.get_template("versions.i.j2").render(lib=lib)
    out["swig/modules.i"] = env.get_template("modules.i.j2").render(lib=lib)
    return out
