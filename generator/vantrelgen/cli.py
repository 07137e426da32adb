"""Command line: vantrelgen --models DIR [--out DIR] [--reference DIR] [--list-outputs]."""
import argparse
import os
import re
import sys

from .errors import ModelError
from .loader import load_models
from .emit import render_outputs
from .reference import render_reference


# A module page of the reference directory.
_PAGE = re.compile(r"^M_[A-Za-z0-9]+\.md$")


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
    ap.add_argument("--out", help="the output directory (the library's sources, SWIG files, tests, manifest)")
    ap.add_argument("--reference", help="the directory of the module reference pages (docs/reference)")
    ap.add_argument("--list-outputs", action="store_true",
                    help="print the files that would be written, one per line, and exit")
    args = ap.parse_args(argv)
    if args.out is None and args.reference is None:
        ap.error("give --out, --reference or both")

    try:
        lib = load_models(args.models)
        targets = []
        if args.out is not None:
            targets.append((os.path.abspath(args.out), render_outputs(lib)))
        if args.reference is not None:
            targets.append((os.path.abspath(args.reference), render_reference(lib)))
    except ModelError as e:
        print(e, file=sys.stderr)
        return 1

    for out, outputs in targets:
        for rel in outputs:
            if args.list_outputs:
                print(os.path.join(out, rel))
            else:
                _write(os.path.join(out, rel), outputs[rel])
    if args.reference is not None and not args.list_outputs:
        reference, pages = targets[-1]  # the reference comes last
        _remove_stale_pages(reference, pages)
    return 0


def _remove_stale_pages(directory, pages):
    """Removes the module pages of the reference directory that were not
    written (a module no longer in the table); other files stay."""
    for name in sorted(os.listdir(directory)):
        if _PAGE.match(name) and name not in pages:
            os.remove(os.path.join(directory, name))
