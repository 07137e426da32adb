"""Finds the model files of every listed module and builds the library model."""
import os

from .errors import ModelError
from .modlist import read_module_list
from .model import Library, Module

MODEL_EXT = ".model"


def module_files(models_dir, name):
    """A module is model/<name>.model, or model/<name>/*.model read in name order."""
    single = os.path.join(models_dir, name + MODEL_EXT)
    folder = os.path.join(models_dir, name)
    files = []
    if os.path.isfile(single):
        files.append(single)
    if os.path.isdir(folder):
        files += sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(MODEL_EXT))
    if os.path.isfile(single) and os.path.isdir(folder):
        raise ModelError(single, 1, f"module '{name}' has both {name}{MODEL_EXT} and a folder {name}/")
    return files


def _stray_files(models_dir, listed):
    for entry in sorted(os.listdir(models_dir)):
        path = os.path.join(models_dir, entry)
        stem = entry[:-len(MODEL_EXT)] if entry.endswith(MODEL_EXT) else entry
        if (entry.endswith(MODEL_EXT) or os.path.isdir(path)) and stem not in listed:
            raise ModelError(path, 1, f"module '{stem}' is not listed in modules.list")


def load_models(models_dir):
    from .parser import parse_file
    from .validate import validate

    entries = read_module_list(os.path.join(models_dir, "modules.list"))
    _stray_files(models_dir, {e.name for e in entries})
    lib = Library()
    for e in entries:
        mod = Module(e.name, e.version, e.file, e.line)
        for path in module_files(models_dir, e.name):
            mod.files.append(path)
            parse_file(path, mod)
        lib.add(mod)
    validate(lib)
    return lib
