#!/usr/bin/env bash
# Builds everything and runs the main job: the example pairs, each service
# against its client on loopback, the device pair first, then the range finder.
set -euo pipefail
source "$(dirname "$0")/env.sh"
build_all
cd "$ROOT"
"$PYTHON" examples/device_service.py "$@" & "$PYTHON" examples/device_client.py "$@"; wait $!
"$PYTHON" examples/range_finder_service.py "$@" & "$PYTHON" examples/range_finder_client.py "$@"; wait $!
