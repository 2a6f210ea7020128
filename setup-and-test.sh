#!/usr/bin/env bash
# Installs what Plankora needs, builds it and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${PLANKORA_BUILD_DIR:-$here/build}

"$here/scripts/install-packages.sh"
"$here/scripts/build.sh"

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
