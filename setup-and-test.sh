#!/usr/bin/env bash
# Installs what Plankora needs, builds it and runs every test: those of the
# dealer database run on a file and on a throwaway PostgreSQL server of
# their own, started here and stopped at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${PLANKORA_BUILD_DIR:-$here/build}

"$here/scripts/install-packages.sh"
"$here/scripts/build.sh"

read -r server_folder server_port < <("$here/scripts/test-server.sh" start)
trap '"$here/scripts/test-server.sh" stop "$server_folder"' EXIT
export PLANKORA_TEST_SERVER="host=127.0.0.1 port=$server_port user=plankora"
export PLANKORA_REQUIRE_TEST_SERVER=1

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
