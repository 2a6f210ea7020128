#!/usr/bin/env bash
# Installs what Plankora needs, builds it, lays out a ready installation
# (default ~/.local/share/plankora, or the folder given) and starts Plankora.
#   ./setup-and-start.sh [INSTALLATION-FOLDER]
# With --demo, lays out (once) and starts a demo installation with sample
# data to cut from (default ~/.local/share/plankora-demo). A demo keeps its
# settings in its own config folder, never in the dealer's Plankora.INI.
#   ./setup-and-start.sh --demo [DEMO-FOLDER]
# With --server, the dealer database is the one on a PostgreSQL server (made
# there, with the first administrator, when the server database is empty).
#   ./setup-and-start.sh --server "host=yard dbname=plankora user=plankora" [INSTALLATION-FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${PLANKORA_BUILD_DIR:-$here/build}

demo=0
server=
if [ "${1:-}" = "--demo" ]; then
    demo=1
    shift
elif [ "${1:-}" = "--server" ]; then
    server=${2:?--server needs the server address, e.g. "host=yard dbname=plankora user=plankora"}
    shift 2
fi

"$here/scripts/install-packages.sh"
"$here/scripts/build.sh"

args=(--stage "$build/stage")
if [ "$demo" = 1 ]; then
    folder=${1:-${XDG_DATA_HOME:-$HOME/.local/share}/plankora-demo}
    folder=$(realpath -m "$folder")
    export PLANKORA_CONFIG_DIR="$folder/config"
    args+=(--demo --install "$folder")
elif [ $# -ge 1 ]; then
    args+=(--install "$1")
fi
[ -z "$server" ] || args+=(--server "$server")
# What the set-up did, shown once it is done; its last line is the Program
# folder. The first administrator's password, when the set-up makes one up,
# goes straight to standard error, so a terminal or a file the output is
# sent to keeps it whole.
listing=$("$build/tools/setup/PlankoraSetup" "${args[@]}")
printf '%s\n' "$listing"
program=$(printf '%s\n' "$listing" | tail -n 1)
exec "$program/Plankora"
