#!/usr/bin/env bash
# Builds Plankora with the address and undefined-behaviour sanitizers in a
# build folder of its own and runs every test under them, the window suites
# included, on both engines (a throwaway PostgreSQL server of its own,
# started here and stopped at the end). Any report of either sanitizer,
# a leak among them, fails the test that made it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${PLANKORA_SANITIZE_BUILD_DIR:-$here/build-sanitize}

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLANKORA_SANITIZE=ON >/dev/null
cmake --build "$build"

read -r server_folder server_port < <("$here/scripts/test-server.sh" start)
trap '"$here/scripts/test-server.sh" stop "$server_folder"' EXIT
export PLANKORA_TEST_SERVER="host=127.0.0.1 port=$server_port user=plankora"
export PLANKORA_REQUIRE_TEST_SERVER=1

# The programs the tests start (Plankora, Stockmend, the helpers) run under
# the same checks.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "${PLANKORA_TEST_JOBS:-$(nproc)}"
