#!/usr/bin/env bash
# Throwaway PostgreSQL 15 cluster for tests and the demo.
#
#   pg.sh start DIR [OWNER_PID]  initdb into DIR, start on a free loopback port,
#                                build the template database "ostrak_template"
#                                from schema/*.sql, write DIR/conninfo
#                                (host port user template). When OWNER_PID is
#                                given ("parent" for the caller's parent), a
#                                watchdog in a session of its own stops the
#                                cluster and removes its folders within a few
#                                seconds of that process ending, whatever ended
#                                it: signals sent to the owner's process group
#                                (Ctrl+C) do not reach the watchdog.
#   pg.sh stop DIR               stop the cluster and remove DIR.
#
# PostgreSQL refuses to run as root, so as root the server runs as "nobody".
# The superuser "postgres" comes in without a password; every other role must
# give its password (scram-sha-256), on loopback too.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
bindir=$(ls -d /usr/lib/postgresql/15/bin 2>/dev/null || dirname "$(command -v pg_ctl)")

as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

free_port() {
  local p
  for _ in $(seq 1 200); do
    p=$(( 20000 + RANDOM % 30000 ))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
  done
  echo "no free port" >&2; return 1
}

# Stops the server of PGDIR if one runs (shutdown MODE) and removes PGDIR
# and DIR.
remove_cluster() {
  local pgdir=$1 dir=$2 mode=$3
  if [ -f "$pgdir/data/postmaster.pid" ]; then
    as_pg "$bindir/pg_ctl" -D "$pgdir/data" -m "$mode" -t 30 stop >/dev/null 2>&1 || true
  fi
  rm -rf "$pgdir" "$dir"
}

# The watchdog: waits for the owner to end, then stops the cluster at once
# and removes both folders. It ends by itself once "pg.sh stop" removed them.
watchdog() {
  local owner=$1 pgdir=$2 dir=$3
  trap '' HUP INT TERM
  while kill -0 "$owner" 2>/dev/null && [ -d "$pgdir" ]; do sleep 0.5; done
  [ -d "$pgdir" ] && remove_cluster "$pgdir" "$dir" immediate
  return 0
}

cmd=${1:-}; dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: pg.sh start|stop DIR [OWNER_PID]" >&2; exit 2; }

case "$cmd" in
start)
  owner=${3:-}
  [ "$owner" = "parent" ] && owner=$PPID
  # A cluster left behind by an earlier, interrupted run is stopped first.
  [ -f "$dir/pgdir" ] && bash "$here/pg.sh" stop "$dir"
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  # The server's own folder lives under /tmp so that the unprivileged server
  # user can reach it whatever the caller's folder permissions are.
  pgdir=$(mktemp -d /tmp/ostrak-pg.XXXXXX)
  echo "$pgdir" >"$dir/pgdir"
  # The watchdog starts before the server does, so that an owner ended in the
  # middle of the start leaves nothing behind either.
  if [ -n "$owner" ]; then
    setsid -f bash "$here/pg.sh" watch "$dir" "$owner" "$pgdir" </dev/null >/dev/null 2>&1
    # The watchdog may clean up while this start still runs and the server
    # then comes up after all; whatever way this script ends, a server
    # whose owner is gone is stopped here.
    trap 'kill -0 "$owner" 2>/dev/null || remove_cluster "$pgdir" "$dir" immediate' EXIT
  fi
  if [ "$(id -u)" -eq 0 ]; then chown nobody "$pgdir"; fi
  chmod 700 "$pgdir"
  as_pg "$bindir/initdb" -D "$pgdir/data" -U postgres --auth=trust -E UTF8 \
        --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  cat <<CONF | as_pg tee -a "$pgdir/data/postgresql.conf" >/dev/null
listen_addresses = '127.0.0.1'
unix_socket_directories = '$pgdir'
datestyle = 'ISO, DMY'
client_encoding = 'UTF8'
timezone = 'UTC'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
shared_buffers = 64MB
password_encryption = 'scram-sha-256'
CONF
  # Only the cluster's own superuser comes in without a password; every other
  # role (the ones tests create to log in as a suite user) must give its
  # password over loopback, so that a wrong one is really refused.
  cat <<HBA | as_pg tee "$pgdir/data/pg_hba.conf" >/dev/null
local all postgres trust
local all all scram-sha-256
host all postgres 127.0.0.1/32 trust
host all all 127.0.0.1/32 scram-sha-256
host all postgres ::1/128 trust
host all all ::1/128 scram-sha-256
HBA
  started=
  for _ in 1 2 3 4 5; do
    port=$(free_port)
    if as_pg "$bindir/pg_ctl" -D "$pgdir/data" -o "-p $port" -l "$pgdir/server.log" -w -t 30 start >/dev/null 2>&1; then
      started=1; break
    fi
  done
  [ -n "$started" ] || { cat "$pgdir/server.log" >&2; exit 1; }
  psql=(psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U postgres)
  "${psql[@]}" -d postgres -c "CREATE DATABASE ostrak_template" >/dev/null
  for f in $(ls "$root"/schema/*.sql 2>/dev/null | sort); do
    "${psql[@]}" -d ostrak_template -f "$f" >/dev/null
  done
  "${psql[@]}" -d postgres -c "ALTER DATABASE ostrak_template WITH IS_TEMPLATE true" >/dev/null
  echo "127.0.0.1 $port postgres ostrak_template" >"$dir/conninfo"
  if [ -n "$owner" ] && ! kill -0 "$owner" 2>/dev/null; then
    echo "the owner $owner ended during the start" >&2; exit 1
  fi
  echo "$port"
  ;;
stop)
  pgdir=$(cat "$dir/pgdir" 2>/dev/null || true)
  if [ -n "$pgdir" ]; then
    remove_cluster "$pgdir" "$dir" fast
  else
    rm -rf "$dir"
  fi
  ;;
watch)
  watchdog "${3:?}" "${4:?}" "$dir"
  ;;
*)
  echo "usage: pg.sh start|stop DIR [OWNER_PID]" >&2; exit 2 ;;
esac
