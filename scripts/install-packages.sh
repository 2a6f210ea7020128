#!/usr/bin/env bash
# Installs the Debian packages Plankora's build, tests and programs need.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libqt6sql6-sqlite libsqlite3-dev
  libqt6sql6-psql libpq-dev  # a dealer database on a PostgreSQL server
  postgresql  # the throwaway server the tests run against
  sudo  # the README's server steps, run as written (scripts/server-steps.sh)
  libgtest-dev libgmock-dev libbenchmark-dev
  libmuparser-dev libsodium-dev
  poppler-utils  # pdftotext: the tests read the PDFs the reports write
  xvfb  # a display for looking at the windows by hand on a machine without one
  xdg-utils  # opens the help document and the documents of the start-menu entries
  clang libclang-rt-14-dev  # the fuzz targets of the job-file readers (scripts/fuzz.sh)
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
