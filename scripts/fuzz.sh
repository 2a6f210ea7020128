#!/usr/bin/env bash
# Builds the fuzz targets of the job import's file readers with clang in a
# build folder of their own and runs each for a short time from the seeds
# kept in the repository. A crash or a sanitizer report fails the run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${PLANKORA_FUZZ_BUILD_DIR:-$here/build-fuzz}
seconds=${PLANKORA_FUZZ_SECONDS:-25}

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DPLANKORA_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzz_jobfile fuzz_pkifile

for reader in jobfile pkifile; do
  seeds=$here/jobimport/fuzz/corpus/${reader%file}
  work=$build/fuzz-work/$reader
  mkdir -p "$work"
  echo "Fuzzing the $reader reader for $seconds s"
  (cd "$build/fuzz-work" && "$build/jobimport/fuzz/fuzz_$reader" -max_total_time="$seconds" -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz-work/$reader-" "$work" "$seeds")
done
