#!/usr/bin/env bash
# Builds everything and runs the main job: the example programs against each
# other on loopback.
set -euo pipefail
source "$(dirname "$0")/env.sh"
build_all
cd "$ROOT"
"$PYTHON" examples/device_service.py "$@" & "$PYTHON" examples/device_client.py "$@"; wait $!
