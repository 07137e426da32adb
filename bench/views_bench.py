#!/usr/bin/env python3
"""Field access on an owned record and on views, with this build and, given
--before, with the build of an earlier version, in one run.

Each figure is the time of one operation through the proxy classes:
reading and writing a scalar field (M_Common_TimeType.Seconds) of an owned
record, of a field view (M_Common_TimeIntervalType.StartTime), of an item
view (an element of M_Common_TimeOptionalType) and of an item view of a
field view (M_Common_UtcType.UnixTime[0]); and making a field view of an
owned record. The builds are measured in turns in fresh processes, each
figure the best of several rounds; the table gives each build's figures,
views as ratios to the owned record, and this build as a ratio to the
earlier one.

Run it after a build: `source scripts/env.sh; $PYTHON bench/views_bench.py
[--before OTHER_BUILD_DIR]`, where OTHER_BUILD_DIR holds python/ and lib/ of
the other build.
"""
import argparse
import json
import os
import subprocess
import sys
import timeit

HERE = os.path.abspath(__file__)

FIGURES = ["owned read", "field view read", "item view read", "chain view read",
           "owned write", "field view write", "item view write", "make field view"]


def measure(number):
    import vantrelpython as vp
    owned = vp.M_Common_TimeType(1, 2)
    interval = vp.M_Common_TimeIntervalType()
    field = interval.StartTime
    times = vp.M_Common_TimeOptionalType([owned] * 4)
    item = times[0]
    utc = vp.M_Common_UtcType()
    utc.UnixTime = times
    chain = utc.UnixTime[0]

    def write(obj):
        def op():
            obj.Seconds = 5
        return op

    ops = {
        "owned read": lambda: owned.Seconds,
        "field view read": lambda: field.Seconds,
        "item view read": lambda: item.Seconds,
        "chain view read": lambda: chain.Seconds,
        "owned write": write(owned),
        "field view write": write(field),
        "item view write": write(item),
        "make field view": lambda: interval.StartTime,
    }
    return {name: min(timeit.repeat(ops[name], number=number, repeat=3)) / number * 1e9 for name in FIGURES}


def run(build, number):
    env = dict(os.environ)
    if build:
        env["PYTHONPATH"] = os.path.join(build, "python")
        env["LD_LIBRARY_PATH"] = os.path.join(build, "lib")
    out = subprocess.run([sys.executable, HERE, "--measure", str(number)], env=env, check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--before", help="build directory of the earlier version (python/ and lib/)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--number", type=int, default=200000)
    parser.add_argument("--measure", type=int, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.measure:
        print(json.dumps(measure(args.measure)))
        return

    builds = {"this build": None}
    if args.before:
        builds = {"before": os.path.abspath(args.before), "this build": None}
    best = {name: {} for name in builds}
    for _ in range(args.rounds):
        for name, build in builds.items():
            for fig, ns in run(build, args.number).items():
                best[name][fig] = min(ns, best[name].get(fig, ns))

    head = "| figure | " + " | ".join(f"{b} ns | {b} vs owned" for b in builds)
    if args.before:
        head += " | this build / before"
    print(head + " |")
    print("|---" * (1 + 2 * len(builds) + (1 if args.before else 0)) + "|")
    for fig in FIGURES:
        owned = "owned write" if "write" in fig else "owned read"
        cells = [f"{best[b][fig]:.0f} | {best[b][fig] / best[b][owned]:.2f}x" for b in builds]
        if args.before:
            cells.append(f"{best['this build'][fig] / best['before'][fig]:.2f}x")
        print(f"| {fig} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
