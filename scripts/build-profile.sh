#!/usr/bin/env bash
# A clean build in a build tree of its own (default build-profile/), without
# ccache, that logs the CPU time and peak memory of every compile, link and
# custom command, then prints the sums per target.
#
#   bash scripts/build-profile.sh                  # build-profile/, VANTREL_JOBS (default 2) jobs
#   bash scripts/build-profile.sh DIR -DVAR=VALUE  # another tree, extra cmake arguments
#   bash scripts/build-profile.sh --report LOG     # the table of an earlier run again
#
# The log (DIR/profile.tsv) has one line per command: target, output, user
# and system CPU seconds, wall seconds, peak RSS in KiB.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"

report() {
    awk -F'\t' '
        { cpu = $3 + $4; t[$1] += cpu; n[$1]++; if ($6 > m[$1]) m[$1] = $6
          total += cpu; if ($6 > peak) { peak = $6; what = $2 } }
        END {
            for (k in t) printf "%9.1f %5d %8.0f  %s\n", t[k], n[k], m[k] / 1024, k | "sort -rn"
            close("sort -rn")
            printf "%9.1f s CPU in all; largest process %.0f MiB (%s)\n", total, peak / 1024, what
        }' "$1"
}

# GNU time (Debian package "time"), not the shell's keyword.
if [ "${1:-}" != --report ] && [ ! -x /usr/bin/time ]; then
    echo "build-profile.sh: needs /usr/bin/time (apt-get install time)" >&2
    exit 2
fi

case "${1:-}" in
--report)
    echo "  CPU (s) cmds peak MiB  target"
    report "$2"
    exit ;;
--run)
    # Launcher mode: --run LOG command...
    log="$2"; shift 2
    out="" prev="" label=""
    for a in "$@"; do
        [ "$prev" = "-o" ] && out="$a"
        prev="$a"
    done
    case "$out" in
    *CMakeFiles/*.dir/*) label="${out##*CMakeFiles/}"; label="${label%%.dir/*}" ;;
    ?*) label="$(basename -- "$1") -> $(basename -- "$out")" ;;
    *)  label="custom:$(basename -- "$1")"
        # An interpreter's script names the step better than the interpreter.
        case "$1" in *python*|*cmake) [ $# -ge 2 ] && label="$label $(basename -- "$2")";; esac
        out="$*"; out="${out:0:120}" ;;
    esac
    stats="$(mktemp)"
    status=0
    /usr/bin/time -f '%U\t%S\t%e\t%M' -o "$stats" "$@" || status=$?
    line="$(tail -n 1 "$stats")"
    rm -f "$stats"
    (flock 9; printf '%s\t%s\t%s\n' "$label" "$out" "$line" >&9) 9>>"$log"
    exit $status ;;
esac

DIR="${1:-$ROOT/build-profile}"
[ $# -gt 0 ] && shift
case "$DIR" in /*) ;; *) DIR="$PWD/$DIR" ;; esac
export VANTREL_BUILD="$DIR"
source "$ROOT/scripts/env.sh"
export CCACHE_DISABLE=1

rm -rf "$DIR"
mkdir -p "$DIR"
LOG="$DIR/profile.tsv"
SELF="$ROOT/scripts/build-profile.sh"
# The launchers wrap every rule of the Makefiles (outside the ccache launcher).
cat > "$DIR/profile-launch.cmake" <<EOF
set_property(GLOBAL PROPERTY RULE_LAUNCH_COMPILE "bash $SELF --run $LOG")
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "bash $SELF --run $LOG")
set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM "bash $SELF --run $LOG")
EOF
cmake -S "$ROOT" -B "$DIR" -DPython3_EXECUTABLE="$PYTHON" \
      -DCMAKE_BUILD_TYPE="${VANTREL_BUILD_TYPE:-Release}" \
      -DCMAKE_PROJECT_INCLUDE="$DIR/profile-launch.cmake" "$@" >/dev/null
start=$(date +%s.%N)
cmake --build "$DIR" -j "${VANTREL_JOBS:-2}" >"$DIR/build.log" 2>&1 \
    || { tail -n 30 "$DIR/build.log"; exit 1; }
end=$(date +%s.%N)
echo "  CPU (s) cmds peak MiB  target"
report "$LOG"
awk -v s="$start" -v e="$end" 'BEGIN { printf "%9.1f s wall\n", e - s }'
