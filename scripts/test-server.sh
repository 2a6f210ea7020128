#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests: a cluster made in a temporary
# folder, listening on loopback only on a free port, run by an unprivileged
# system account, with one role (plankora) the tests connect as.
#
#   scripts/test-server.sh start   prints the folder and the port, e.g.
#                                  "/tmp/plankora-pg.XXXX 54321"
#   scripts/test-server.sh stop FOLDER
set -euo pipefail

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bindir/initdb" ] || { echo "test-server: PostgreSQL's server programs are not installed" >&2; exit 1; }

# As root the server runs as nobody: PostgreSQL refuses to run as root.
as_server=()
if [ "$(id -u)" -eq 0 ]; then
  as_server=(runuser -u nobody --)
fi

free_port() {
  python3 - <<'PY' 2>/dev/null || echo $(( 20000 + RANDOM % 20000 ))
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
PY
}

case "${1:-}" in
start)
  folder=$(mktemp -d /tmp/plankora-pg.XXXXXX)
  chmod 0700 "$folder"
  [ ${#as_server[@]} -eq 0 ] || chown nobody "$folder"
  port=$(free_port)
  "${as_server[@]}" "$bindir/initdb" -D "$folder/data" -U plankora --auth=trust \
      --encoding=UTF8 --locale=C.UTF-8 >"$folder/initdb.log" 2>&1 \
    || { cat "$folder/initdb.log" >&2; exit 1; }
  "${as_server[@]}" "$bindir/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $folder -c fsync=off -c max_connections=300" start >/dev/null \
    || { cat "$folder/server.log" >&2; exit 1; }
  echo "$folder $port"
  ;;
stop)
  folder=${2:?folder}
  [ -d "$folder/data" ] && "${as_server[@]}" "$bindir/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$folder"
  ;;
*)
  echo "usage: $0 start | stop FOLDER" >&2
  exit 2
  ;;
esac
