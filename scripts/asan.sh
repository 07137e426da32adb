#!/usr/bin/env bash
# Builds everything with the address sanitizer into build-asan/ and runs the
# tests under it: ctest, then pytest with the given arguments (default: the
# whole tests/). The interpreter is not instrumented: the sanitizer's runtime
# is preloaded, and Python's objects come from malloc so that the sanitizer
# sees their lifetimes too. Every process of the run (test workers, peers,
# helpers) writes its reports to build-asan/asan/; the run fails if any
# process reported.
#
#   bash scripts/asan.sh                     # everything
#   bash scripts/asan.sh tests/runtime tests/device   # ctest and these test directories
#   VANTREL_ASAN_CTEST=0 bash scripts/asan.sh tests/frame
#   VANTREL_ASAN_BUILD=0 bash scripts/asan.sh ...   # no build step
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
export VANTREL_BUILD="${VANTREL_ASAN_DIR:-$ROOT/build-asan}"
source "$ROOT/scripts/env.sh"

if [ "${VANTREL_ASAN_BUILD:-1}" != 0 ]; then
    "$ROOT/scripts/install-deps.sh"
    cmake -S "$ROOT" -B "$BUILD" -DPython3_EXECUTABLE="$PYTHON" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DVANTREL_SANITIZE=address
    cmake --build "$BUILD" -j "${VANTREL_JOBS:-$(nproc)}"
fi

REPORTS="$BUILD/asan"
rm -rf "$REPORTS"
mkdir -p "$REPORTS"
# The C++ runtime comes along: the interpreter does not load it before the
# sanitizer sets up its exception interceptors.
export LD_PRELOAD="$(${CXX:-c++} -print-file-name=libasan.so) $(${CXX:-c++} -print-file-name=libstdc++.so)"
# allocator_may_return_null: the allocation-failure tests see std::bad_alloc.
# free_fill_byte: freed memory that uninstrumented code (the interpreter,
# Cyclone DDS) reads again is garbage instead of the old object.
export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1:handle_abort=1:free_fill_byte=221:max_free_fill_size=4096:log_path=$REPORTS/report"
export PYTHONMALLOC=malloc

status=0
if [ "${VANTREL_ASAN_CTEST:-1}" != 0 ]; then
    (cd "$BUILD" && ctest --output-on-failure -j "${VANTREL_TEST_JOBS:-2}") || status=1
fi
cd "$ROOT"
[ $# -gt 0 ] || set -- "$ROOT/tests"
"$PYTHON" -m pytest -c "$ROOT/tests/pytest.ini" -n "${VANTREL_TEST_JOBS:-2}" --timeout=600 "$@" || status=1

unset LD_PRELOAD
reports=("$REPORTS"/report.*)
if [ -e "${reports[0]}" ]; then
    echo "address sanitizer: ${#reports[@]} report(s) in $REPORTS" >&2
    for r in "${reports[@]}"; do
        echo "==== $r" >&2
        head -n 80 "$r" >&2
    done
    status=1
fi
exit $status
