#!/usr/bin/env bash
# Builds everything and runs the whole test suite (C++ and Python).
set -euo pipefail
source "$(dirname "$0")/env.sh"
build_all
(cd "$BUILD" && ctest --output-on-failure -j 2)
cd "$ROOT"
"$PYTHON" -m pytest -c "$ROOT/tests/pytest.ini" -n "${VANTREL_TEST_JOBS:-2}" "$ROOT/tests" "$@"
