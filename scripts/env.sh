# Sourced by the other scripts: picks the interpreter, the build tree and the
# loopback-only DDS configuration.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export VANTREL_BUILD="${VANTREL_BUILD:-$ROOT/build}"
BUILD="$VANTREL_BUILD"

find_python() {
    local p
    if command -v pyenv >/dev/null 2>&1; then
        p="$(PYENV_VERSION=3.13.0 pyenv which python3.13 2>/dev/null || true)"
        [ -x "$p" ] && { echo "$p"; return; }
    fi
    for p in "${PYENV_ROOT:-$HOME/.pyenv}"/versions/3.13*/bin/python3.13 /root/.pyenv/versions/3.13*/bin/python3.13; do
        [ -x "$p" ] && { echo "$p"; return; }
    done
    command -v python3.13 2>/dev/null && return
    echo "warning: CPython 3.13 not found; falling back to $(command -v python3)" >&2
    command -v python3
}

PYTHON="${VANTREL_PYTHON:-$(find_python)}"
export CYCLONEDDS_URI="file://$ROOT/config/cyclonedds-loopback.xml"
# The module, its proxy and Debian's pure-Python test tools, without Debian's
# compiled packages for another interpreter.
export PYTHONPATH="$BUILD/python:$BUILD/pytools${PYTHONPATH:+:$PYTHONPATH}"

build_all() {
    "$ROOT/scripts/install-deps.sh"
    local jobs="${VANTREL_JOBS:-$(nproc)}"
    cmake -S "$ROOT" -B "$BUILD" -DPython3_EXECUTABLE="$PYTHON" -DCMAKE_BUILD_TYPE="${VANTREL_BUILD_TYPE:-Release}"
    cmake --build "$BUILD" -j "$jobs"
}
