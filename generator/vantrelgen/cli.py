"""Command line: vantrelgen --models DIR --out DIR [--list-outputs]."""
import argparse
import os
import sys

from .errors import ModelError
from .loader import load_models
from .emit import render_outputs


def _write(path, text):
    # An unchanged output keeps its time, so the build recompiles only what
    # depends on the outputs that changed (the build's stamp is the rule's
    # output).
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv=None):
    ap = argparse.ArgumentParser(prog="vantrelgen", description=__doc__)
    ap.add_argument("--models", required=True, help="the model directory (holds modules.list)")
    ap.add_argument("--out", required=True, help="the output directory")
    ap.add_argument("--list-outputs", action="store_true",
                    help="print the files that would be written, one per line, and exit")
    args = ap.parse_args(argv)

    try:
        lib = load_models(args.models)
        outputs = render_outputs(lib)
    except ModelError as e:
        print(e, file=sys.stderr)
        return 1

    out = os.path.abspath(args.out)
    if args.list_outputs:
        for rel in outputs:
            print(os.path.join(out, rel))
        return 0
    for rel, text in outputs.items():
        _write(os.path.join(out, rel), text)
    return 0
