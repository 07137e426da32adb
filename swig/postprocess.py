#!/usr/bin/env python3
"""Post-processing of the SWIG-generated wrapper, applied in place."""
import sys


def main(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv[1])
