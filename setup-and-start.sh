#!/usr/bin/env bash
# Installs what Plankora needs, builds it, lays out a ready installation
# (default ~/.local/share/plankora, or the folder given) and starts Plankora.
#   ./setup-and-start.sh [INSTALLATION-FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${PLANKORA_BUILD_DIR:-$here/build}

"$here/scripts/install-packages.sh"
"$here/scripts/build.sh"

args=(--stage "$build/stage")
[ $# -ge 1 ] && args+=(--install "$1")
program=$("$build/tools/setup/PlankoraSetup" "${args[@]}" | tee /dev/stderr | tail -n 1)
exec "$program/Plankora"
