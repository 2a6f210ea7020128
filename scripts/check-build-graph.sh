#!/usr/bin/env bash
# Checks the build graph of a configured Ninja build folder: a build step
# that runs a program the build makes (the tests that take the help's
# screenshots, the tool that builds the update folder) may lay out an
# installation from the stage or read its files, so it must depend on every
# file the stage ships (stage/shipped-files.txt). A step that does not
# passes or fails by the order the build happens to run its jobs in, which
# differs from machine to machine; read from the graph, the answer is the
# same on every machine and needs no build.
#
#   scripts/check-build-graph.sh BUILD_FOLDER   (NINJA names the ninja to ask)
# Exits 1 naming each step and the shipped files it cannot reach.
set -euo pipefail
build=${1:?usage: $0 BUILD_FOLDER}
ninja=${NINJA:-ninja}
cd "$build"
[ -f build.ninja ] || { echo "check-build-graph: $build holds no build.ninja" >&2; exit 2; }
[ -s stage/shipped-files.txt ] || { echo "check-build-graph: $build/stage/shipped-files.txt is missing or empty" >&2; exit 2; }
mapfile -t shipped < stage/shipped-files.txt

# Every output of the graph with the rule that makes it: the programs the
# build links, and the outputs of custom steps other than the stage's own
# and CMake's.
declare -A programs=()
steps=()
while IFS= read -r line; do
  path=${line%: *}
  rule=${line##*: }
  case "$rule" in
    CXX_EXECUTABLE_LINKER__*) programs["$path"]=1 ;;
    CUSTOM_COMMAND)
      case "$path" in /*|stage/*|*CMakeFiles/*|*_autogen*) ;; *) steps+=("$path") ;; esac ;;
  esac
done < <("$ninja" -t targets all)
[ ${#programs[@]} -gt 0 ] || { echo "check-build-graph: the graph links no program" >&2; exit 2; }

# Each step's own inputs (explicit or implicit, not those merely ordered
# before it), as "step<TAB>input" lines.
inputs_of_steps() {
  local step="" section="" line
  while IFS= read -r line; do
    case "$line" in
      "  input:"*) section=input; continue ;;
      "    || "*) continue ;;
      "    | "*) [ "$section" = input ] && printf '%s\t%s\n' "$step" "${line#    | }" ;;
      "    "*) [ "$section" = input ] && printf '%s\t%s\n' "$step" "${line#    }" ;;
      "  "*) section="" ;;
      *:) step=${line%:}; section="" ;;
    esac
  done < <("$ninja" -t query "$@")
}

# The steps that run a program the build links, one output per step (a step
# with many outputs is one edge of the graph; its inputs tell it apart).
declare -A edge_inputs=()
while IFS=$'\t' read -r step input; do
  edge_inputs["$step"]+="$input"$'\n'
done < <([ ${#steps[@]} -eq 0 ] || inputs_of_steps "${steps[@]}")
declare -A seen=()
checked=0
faults=0
for step in "${steps[@]}"; do
  key=${edge_inputs[$step]:-}
  [ -n "$key" ] && [ -z "${seen[$key]:-}" ] || continue
  seen["$key"]=1
  runs=0
  while IFS= read -r input; do
    [ -n "$input" ] && [ -n "${programs[$input]:-}" ] && runs=1
  done <<<"$key"
  [ "$runs" -eq 1 ] || continue
  checked=$((checked + 1))
  graph=$("$ninja" -t graph "$step")
  missing=()
  for name in "${shipped[@]}"; do
    grep -qF "label=\"stage/$name\"" <<<"$graph" || missing+=("$name")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    faults=$((faults + 1))
    printf 'The step that makes %s runs a built program but does not depend on the shipped file(s): %s\n' "$step" "${missing[*]}"
  fi
done

# A graph with no such step would pass without checking anything.
[ "$checked" -gt 0 ] || { echo "check-build-graph: no build step runs a built program; nothing was checked" >&2; exit 2; }
if [ "$faults" -gt 0 ]; then
  echo "Make each of them depend on the target stage and the file PLANKORA_STAGE_STAMP (cmake/Plankora.cmake)."
  exit 1
fi
echo "check-build-graph: the $checked build steps that run built programs depend on all ${#shipped[@]} shipped files."
