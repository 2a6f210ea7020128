#!/usr/bin/env bash
# Runs the README's steps for a dealer database on a PostgreSQL server as
# they are written, on Debian 12 with the distribution's PostgreSQL, and
# checks that a workstation set up with PlankoraSetup --server starts: it
# reaches the server through the network's address with the password of its
# ~/.pgpass, and its first start brings the maker's catalogue into the
# server's database. The cluster is run with pg_ctlcluster (there need be no
# systemd). Needs root or sudo; at the end the cluster's configuration, role
# and database are as they were.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${PLANKORA_BUILD_DIR:-$here/build}

version=$(ls /usr/lib/postgresql | sort -V | tail -n 1)
conf=/etc/postgresql/$version/main
root=()
[ "$(id -u)" -eq 0 ] || root=(sudo)

fail() { echo "server-steps: $*" >&2; exit 1; }

# The distribution's cluster, as the package's installation makes it.
made_cluster=0
if [ ! -d "$conf" ]; then
  "${root[@]}" pg_createcluster "$version" main >/dev/null
  made_cluster=1
fi
was_running=0
pg_lsclusters -h | awk -v v="$version" '$1 == v && $2 == "main" && $4 == "online"' | grep -q . && was_running=1
kept=$(mktemp -d)
"${root[@]}" cp -a "$conf/postgresql.conf" "$conf/pg_hba.conf" "$kept/"
workstation=$(mktemp -d)
plankora_pid=

cleanup() {
  [ -z "$plankora_pid" ] || kill "$plankora_pid" 2>/dev/null || true
  if [ "$made_cluster" = 1 ]; then
    "${root[@]}" pg_dropcluster --stop "$version" main || true
  else
    sudo -u postgres dropdb --if-exists plankora || true
    sudo -u postgres dropuser --if-exists plankora || true
    "${root[@]}" cp -a "$kept/postgresql.conf" "$kept/pg_hba.conf" "$conf/"
    "${root[@]}" rm -f "$conf/conf.d/plankora.conf"
    if [ "$was_running" = 1 ]; then
      "${root[@]}" pg_ctlcluster "$version" main restart
    else
      "${root[@]}" pg_ctlcluster "$version" main stop || true
    fi
  fi
  rm -rf "$kept" "$workstation"
}
trap cleanup EXIT
[ "$was_running" = 1 ] || "${root[@]}" pg_ctlcluster "$version" main start

# The workstations' network: this machine's own address, as another machine
# would reach the server (loopback where the machine has no other).
address=$(hostname -I 2>/dev/null | awk '{print $1}')
[ -n "$address" ] || address=127.0.0.1
password=$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)

# On the server, as the README gives the steps.
printf '%s\n%s\n' "$password" "$password" | sudo -u postgres createuser -P plankora
sudo -u postgres createdb -O plankora -E UTF8 --locale-provider=libc --locale=C.UTF-8 -T template0 plankora
echo "listen_addresses = '*'" | sudo tee "/etc/postgresql/$version/main/conf.d/plankora.conf" >/dev/null
echo "host plankora plankora $address/32 scram-sha-256" | sudo tee -a "/etc/postgresql/$version/main/pg_hba.conf" >/dev/null
sudo pg_ctlcluster "$version" main restart

# On a workstation, an operator's account of its own (a home of its own).
export HOME=$workstation
unset XDG_CONFIG_HOME XDG_DATA_HOME
unset PLANKORA_CONFIG_DIR PGPASSFILE PGPASSWORD
server="host=$address port=5432 dbname=plankora user=plankora"
psql "$server" -w -tAc 'SELECT 1' >/dev/null 2>&1 && fail "the server let the workstation in without a password"
echo "$address:5432:plankora:plankora:$password" >> ~/.pgpass
chmod 600 ~/.pgpass
program=$("$build/tools/setup/PlankoraSetup" --stage "$build/stage" --server "$server" </dev/null | tail -n 1)

# Its first start opens the dealer database on the server and runs
# Stockmend, which brings the maker's catalogue in; then it waits at the login.
QT_QPA_PLATFORM=offscreen "$program/Plankora" >"$workstation/plankora.log" 2>&1 &
plankora_pid=$!
groups=0
for _ in $(seq 120); do
  groups=$(psql "$server" -w -tAc 'SELECT COUNT(*) FROM productgroups' 2>/dev/null || echo 0)
  [ "$groups" -gt 0 ] && break
  kill -0 "$plankora_pid" 2>/dev/null || { cat "$workstation/plankora.log" >&2; fail "Plankora ended at its start"; }
  sleep 1
done
[ "$groups" -eq 5 ] || { cat "$workstation/plankora.log" >&2; fail "the first start brought $groups product groups, not the catalogue's 5"; }
kill -0 "$plankora_pid" 2>/dev/null || fail "Plankora ended at its start"
echo "server-steps: a workstation set up with PlankoraSetup --server started on $server"
