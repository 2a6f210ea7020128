#!/usr/bin/env bash
# Runs the README's steps for a dealer database on a PostgreSQL server as
# they are written, on Debian 12 with the distribution's PostgreSQL, and
# checks that a workstation set up with PlankoraSetup --server starts: it
# reaches the server through the network's address with the password of its
# ~/.pgpass, and its first start brings the maker's catalogue into the
# server's database. Then the README's backup and restore: a backup made
# while an operator is logged in, restored into a new database, the
# workstation pointed at it, and the operator logs in on the restored copy.
# The cluster is run with pg_ctlcluster (there need be no systemd). Needs
# root or sudo; at the end the cluster's configuration, roles and databases
# are as they were.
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
login_pid=
dump=/var/lib/postgresql/plankora-$(date +%F).dump
dump_existed=0
"${root[@]}" test -e "$dump" && dump_existed=1

cleanup() {
  [ -z "$plankora_pid" ] || kill "$plankora_pid" 2>/dev/null || true
  [ -z "$login_pid" ] || kill "$login_pid" 2>/dev/null || true
  [ "$dump_existed" = 1 ] || "${root[@]}" rm -f "$dump"
  if [ "$made_cluster" = 1 ]; then
    "${root[@]}" pg_dropcluster --stop "$version" main || true
  else
    sudo -u postgres dropdb --if-exists plankora_restored || true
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
program=$("$build/tools/setup/PlankoraSetup" --stage "$build/stage" --server "$server" </dev/null 2>"$workstation/setup.err" | tail -n 1) \
  || { cat "$workstation/setup.err" >&2; fail "the set-up of the first workstation failed"; }
# Without a terminal the set-up makes the first administrator's password up
# and shows it once.
admin_password=$(sed -n 's/^The first administrator logs in as admin with the password \(.*\)$/\1/p' "$workstation/setup.err")
[ -n "$admin_password" ] || { cat "$workstation/setup.err" >&2; fail "the set-up showed no password for the first administrator"; }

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

# A second operator, as the administrator adds one in File > User Security:
# with more than one the workstations take login locks. The administrator
# logs in (a workstation as Plankora starts it, typing at its splash) and
# stays logged in while the backup is made.
kill "$plankora_pid"
wait "$plankora_pid" 2>/dev/null || true
plankora_pid=
psql "$server" -w -qc "INSERT INTO Operator (Login, Password, FirstName, LastName) VALUES ('counter', '', 'Counter', 'Clerk')"
login=$build/programs/plankora_workstation_login
printf 'admin\n%s\n' "$admin_password" | QT_QPA_PLATFORM=offscreen "$login" --hold >"$workstation/login.log" 2>&1 &
login_pid=$!
for _ in $(seq 120); do
  grep -q '^logged in as admin$' "$workstation/login.log" && break
  kill -0 "$login_pid" 2>/dev/null || { cat "$workstation/login.log" >&2; fail "the operator's login on $server failed"; }
  sleep 1
done
grep -q '^logged in as admin$' "$workstation/login.log" || { cat "$workstation/login.log" >&2; fail "the operator did not log in on $server"; }

# On the server, the README's backup and restore as written, the backup's
# file name in the restore.
sudo -u postgres sh -c 'umask 077 && pg_dump -Fc -f /var/lib/postgresql/plankora-$(date +%F).dump plankora'
# The dump holds every customer and the operators' password hashes: only its
# owner may read it.
mode=$("${root[@]}" stat -c '%a %U' "$dump")
[ "$mode" = "600 postgres" ] || fail "the backup $dump is left with mode and owner $mode, not 600 postgres"
kill "$login_pid"
wait "$login_pid" 2>/dev/null || true
login_pid=
sudo -u postgres createdb -O plankora -E UTF8 --locale-provider=libc --locale=C.UTF-8 -T template0 plankora_restored
sudo -u postgres pg_restore --role=plankora --no-owner --exit-on-error -d plankora_restored "$dump"
restored_locks=$(sudo -u postgres psql -d plankora_restored -tAc 'SELECT COUNT(*) FROM ResourceLocks WHERE LockType = 4')
[ "$restored_locks" -eq 1 ] || fail "the backup holds $restored_locks login locks, not the logged-in operator's"
sudo -u postgres psql -d plankora_restored -c 'DELETE FROM ResourceLocks' >/dev/null
echo "host plankora_restored plankora $address/32 scram-sha-256" | sudo tee -a "/etc/postgresql/$version/main/pg_hba.conf" >/dev/null
sudo pg_ctlcluster "$version" main reload
for table in productgroups products operator; do
  before=$(sudo -u postgres psql -d plankora -tAc "SELECT COUNT(*) FROM $table")
  after=$(sudo -u postgres psql -d plankora_restored -tAc "SELECT COUNT(*) FROM $table")
  [ "$before" = "$after" ] || fail "the restored copy holds $after rows of $table, not $before"
done

# On the workstation, as the README gives the steps: a ~/.pgpass line for the
# restored database, and the set-up again with its name.
echo "$address:5432:plankora_restored:plankora:$password" >> ~/.pgpass
restored="host=$address port=5432 dbname=plankora_restored user=plankora"
"$build/tools/setup/PlankoraSetup" --stage "$build/stage" --server "$restored" </dev/null >"$workstation/setup-restored.log" 2>&1 \
  || { cat "$workstation/setup-restored.log" >&2; fail "the set-up for the restored copy failed"; }
grep -qx "uses the dealer database plankora_restored on $address:5432 as plankora" "$workstation/setup-restored.log" \
  || { cat "$workstation/setup-restored.log" >&2; fail "the set-up did not take the restored copy as it is"; }
grep -qx "Server=$restored" "$HOME/.config/plankora/Plankora.INI" || fail "Plankora.INI does not name the restored copy"
grep -qx "updated $HOME/.config/plankora/Plankora.INI (Server)" "$workstation/setup-restored.log" \
  || { cat "$workstation/setup-restored.log" >&2; fail "the set-up's listing does not say it updated Plankora.INI"; }

# The operator logs in on the restored copy, and leaves in order.
printf 'admin\n%s\n' "$admin_password" | QT_QPA_PLATFORM=offscreen "$login" >"$workstation/login-restored.log" 2>&1 \
  || { cat "$workstation/login-restored.log" >&2; fail "the operator could not log in on the restored copy"; }
logins=$(sudo -u postgres psql -d plankora_restored -tAc "SELECT COUNT(*) FROM ResourceLocks WHERE LockType = 4")
[ "$logins" -eq 0 ] || fail "the login on the restored copy left $logins login locks behind"
echo "server-steps: a backup restored as the README says was logged in on from the workstation ($restored)"
