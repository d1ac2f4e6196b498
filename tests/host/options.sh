#!/usr/bin/env bash
# The host's connection options: options.sh <case> HOST_BINARY
#   default-port  --host without --port reaches the server on libpq's default
#                 port (PGPORT here: the test cluster's), renders and exits 0;
#                 with a wrong PGPORT, --port wins.
#   refused       --port, --user or --database without --host, and a port that
#                 is not one: one line naming the option, status 2.
# Needs the test cluster (OSTRAK_PG_DIR/conninfo: host port user template).
set -uo pipefail
case_=$1
hostbin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED ($case_): $*" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen

read -r pghost pgport pguser pgtemplate <"$OSTRAK_PG_DIR/conninfo" || fail "no test cluster"
# The launcher signs in and writes its session rows: a database of its own,
# never the template the other tests copy.
pgdb=ostrak_options_$$
made=
for _ in 1 2 3 4 5 6 7 8 9 10; do   # another copy of the template may be under way
  if psql -X -q -h "$pghost" -p "$pgport" -U "$pguser" -d postgres \
       -c "CREATE DATABASE $pgdb TEMPLATE $pgtemplate" >/dev/null 2>&1; then made=1; break; fi
  sleep 1
done
[ -n "$made" ] || fail "no database of its own"
trap 'psql -X -q -h "$pghost" -p "$pgport" -U "$pguser" -d postgres -c "DROP DATABASE IF EXISTS $pgdb" >/dev/null 2>&1; rm -rf "$work"' EXIT

is_png() { [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]; }

case $case_ in
  default-port)
    PGPORT=$pgport timeout 60 "$hostbin" --host "$pghost" --user "$pguser" --database "$pgdb" \
      --png "$work/a.png" >"$work/out" 2>"$work/err"
    rc=$?
    [ "$rc" -eq 0 ] || fail "--host alone: status $rc: $(cat "$work/err")"
    is_png "$work/a.png" || fail "--host alone: no PNG"
    PGPORT=1 timeout 60 "$hostbin" --host "$pghost" --port "$pgport" --user "$pguser" --database "$pgdb" \
      --png "$work/b.png" >"$work/out" 2>"$work/err"
    rc=$?
    [ "$rc" -eq 0 ] || fail "--port: status $rc: $(cat "$work/err")"
    is_png "$work/b.png" || fail "--port: no PNG"
    ;;
  refused)
    while IFS='|' read -r args expect; do
      # shellcheck disable=SC2086
      timeout 20 "$hostbin" $args --png "$work/c.png" >"$work/out" 2>"$work/err"
      rc=$?
      [ "$rc" -eq 2 ] || fail "$args: status $rc: $(cat "$work/err")"
      [ "$(grep -cv XDG_RUNTIME_DIR "$work/err")" -eq 1 ] || fail "$args: not one line: $(cat "$work/err")"
      grep -qF -- "$expect" "$work/err" || fail "$args: $(cat "$work/err")"
      [ ! -e "$work/c.png" ] || fail "$args: the host went on"
    done <<CASES
--port 5432|--port applies only with --host
--user ana|--user applies only with --host
--database otra|--database applies only with --host
--host $pghost --port abc|--port must be a number from 1 to 65535, not "abc"
--host $pghost --port 70000|--port must be a number from 1 to 65535, not "70000"
CASES
    ;;
  *) fail "unknown case" ;;
esac
echo "ok ($case_)"
