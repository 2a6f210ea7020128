#!/usr/bin/env bash
# The build-graph check on small graphs of its own: it must fail on a step
# that runs a built program without the whole stage, however the step
# reaches the rest, and must not pass when it checked nothing.
set -uo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check-build-graph.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# graph NAME STEP_INPUTS: a build folder whose stage ships Plankora, Glossmend
# and "Low Inventory.rpt", where the step making help/shot.png has the
# given inputs.
graph() {
  local folder="$work/$1"
  mkdir -p "$folder/stage"
  printf '%s\n' Glossmend "Low Inventory.rpt" Plankora >"$folder/stage/shipped-files.txt"
  cat >"$folder/build.ninja" <<NINJA
rule CXX_EXECUTABLE_LINKER__program_Release
  command = touch \$out
rule CUSTOM_COMMAND
  command = \$COMMAND
build stage/Plankora: CXX_EXECUTABLE_LINKER__program_Release
build stage/Glossmend: CXX_EXECUTABLE_LINKER__program_Release
build stage/Low\$ Inventory.rpt: CUSTOM_COMMAND
  COMMAND = true
build window_test: CXX_EXECUTABLE_LINKER__program_Release
build stage: phony stage/Plankora stage/Glossmend stage/Low\$ Inventory.rpt
build help/shot.png help/other.png: CUSTOM_COMMAND $2
  COMMAND = true
NINJA
  echo "$folder"
}

# expect NAME STATUS OUTPUT_PATTERN STEP_INPUTS
expect() {
  local out status
  out=$("$check" "$(graph "$1" "$4")" 2>&1)
  status=$?
  if [ "$status" -ne "$2" ] || ! grep -qE "$3" <<<"$out"; then
    printf 'FAILED %s: status %s (expected %s), output:\n%s\n' "$1" "$status" "$2" "$out"
    failures=$((failures + 1))
  else
    printf 'ok %s\n' "$1"
  fi
}

expect whole-stage-as-inputs 0 'depend on all 3 shipped' 'window_test stage/Plankora stage/Glossmend stage/Low$ Inventory.rpt'
expect whole-stage-ordered-before 0 'depend on all 3 shipped' 'window_test || stage'
expect one-program-missing 1 'help/shot.png .*: Glossmend$' 'window_test || stage/Plankora stage/Low$ Inventory.rpt'
expect only-the-program-it-runs 1 'Glossmend Low Inventory.rpt$' 'window_test stage/Plankora'
expect program-as-implicit-input 1 'Glossmend Low Inventory.rpt Plankora$' '| window_test'
expect nothing-runs-a-program 2 'nothing was checked' 'stage/Low$ Inventory.rpt'

[ "$failures" -eq 0 ]
