#!/usr/bin/env bash
# The host and its throwaway cluster under signals, and the main command
# without a display. Each case starts clusters of its own.
#
#   signals.sh CASE HOST_BINARY
#
#   sigint    Ctrl+C on the host's process group: the host stops the cluster
#             itself (exit status 130) and nothing is left within ten seconds.
#   sigterm   SIGTERM to the host alone, as a service manager sends it.
#   sigkill   SIGKILL to the host alone: the watchdog stops the cluster.
#   sigkill-start
#             SIGKILL to the host while its cluster is still being made:
#             nothing is left once the start script has run its course.
#   watchdog-int, watchdog-term
#             SIGINT (Ctrl+C on an interrupted ctest) or SIGTERM (timeout, a
#             service manager ending a control group) to the process group of
#             a cluster's owner and the script that started it: the watchdog
#             is not in that group and cleans up.
#   headless  bash scripts/run.sh without a display and without --png: one
#             line naming --png FILE on stderr, status 2, within seconds.
#   png       the host renders a PNG headless and leaves no cluster behind.
set -uo pipefail

case_=${1:?case}
host=${2:?host binary}
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
pgsh=$src/scripts/pg.sh
work=$(mktemp -d)
chmod 755 "$work"
mkdir -p "$work/tmp"
started=()   # pids this script started, ended on the way out

cleanup() {
  local pid
  for pid in "${started[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  local info
  for info in "$work"/tmp/*/pg "$work/own"; do
    [ -f "$info/pgdir" ] && bash "$pgsh" stop "$info" >/dev/null 2>&1
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($case_): $*" >&2
  [ -f "$work/host.log" ] && sed 's/^/  host: /' "$work/host.log" >&2
  exit 1
}

# Waits until the cluster folder (DIR holding pgdir) has a running server;
# sets clusterdir, pgdir, pmpid and port.
wait_cluster() {
  local pattern=$1
  clusterdir= pgdir= pmpid= port=
  for _ in $(seq 1 1200); do
    for d in $pattern; do
      if [ -f "$d/conninfo" ] && [ -f "$d/pgdir" ]; then
        clusterdir=$d
        pgdir=$(cat "$d/pgdir")
        port=$(awk '{print $2}' "$d/conninfo")
        pmpid=$(head -n 1 "$pgdir/data/postmaster.pid" 2>/dev/null)
        [ -n "$pmpid" ] && return 0
      fi
    done
    sleep 0.1
  done
  fail "no cluster came up under $pattern"
}

# Waits until the host opened its demo database.
wait_demo() {
  for _ in $(seq 1 600); do
    if psql -X -q -h 127.0.0.1 -p "$port" -U postgres -d ostrak_demo -c "SELECT 1" >/dev/null 2>&1; then
      sleep 1   # the window is up and the event loop runs right after
      return 0
    fi
    sleep 0.1
  done
  fail "the host never opened its demo database"
}

# Nothing may be left within ten seconds: no postmaster, no folders.
expect_gone() {
  local why=$1
  for _ in $(seq 1 100); do
    if ! kill -0 "$pmpid" 2>/dev/null && [ ! -e "$pgdir" ] && [ ! -e "$clusterdir" ]; then
      return 0
    fi
    sleep 0.1
  done
  kill -0 "$pmpid" 2>/dev/null && fail "$why: postmaster $pmpid still runs after ten seconds"
  [ -e "$pgdir" ] && fail "$why: $pgdir is still there after ten seconds"
  fail "$why: $clusterdir is still there after ten seconds"
}

start_host() {
  # A session of its own, as a terminal gives the job a process group.
  TMPDIR=$work/tmp QT_QPA_PLATFORM=offscreen setsid "$host" "$@" >"$work/host.log" 2>&1 &
  hostpid=$!
  started+=("$hostpid")
}

# Sets status to the host's exit status, waiting at most ten seconds.
wait_host() {
  for _ in $(seq 1 100); do
    kill -0 "$hostpid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$hostpid" 2>/dev/null && fail "the host still runs ten seconds after the signal"
  wait "$hostpid"
  status=$?
}

case "$case_" in
sigint|sigterm)
  start_host
  wait_cluster "$work/tmp/*/pg"
  wait_demo
  if [ "$case_" = sigint ]; then
    kill -INT -- "-$hostpid"
    want=130
  else
    kill -TERM "$hostpid"
    want=143
  fi
  wait_host
  [ "$status" = "$want" ] || fail "the host ended with status $status, not $want"
  # Its own words: the host took the signal and stopped the cluster itself.
  grep -q "stopping on ${case_^^}" "$work/host.log" || fail "the host did not handle ${case_^^} itself"
  expect_gone "$case_"
  grep -qi "could not" "$work/host.log" && fail "the host reported a failure"
  ;;
sigkill)
  start_host
  wait_cluster "$work/tmp/*/pg"
  wait_demo
  kill -KILL "$hostpid"
  expect_gone "SIGKILL"
  ;;
sigkill-start)
  start_host
  for _ in $(seq 1 600); do
    ls "$work"/tmp/*/pg/pgdir >/dev/null 2>&1 && break
    sleep 0.1
  done
  clusterdir=$(dirname "$(ls "$work"/tmp/*/pg/pgdir 2>/dev/null | head -n 1)")
  pgdir=$(cat "$clusterdir/pgdir" 2>/dev/null) || fail "the host made no cluster folder"
  sleep 1
  kill -KILL "$hostpid"
  # The start script finishes its current step first; give it its time.
  for _ in $(seq 1 600); do
    [ ! -e "$pgdir" ] && [ ! -e "$clusterdir" ] && ! pgrep -f -- "$pgdir" >/dev/null && break
    sleep 0.1
  done
  sleep 3   # nothing may come back either
  pgrep -f -- "$pgdir" >/dev/null && fail "a process of $pgdir still runs"
  [ -e "$pgdir" ] && fail "$pgdir is still there"
  [ -e "$clusterdir" ] && fail "$clusterdir is still there"
  ;;
watchdog-int|watchdog-term)
  signal=${case_#watchdog-}
  # The owner and the script that started the cluster share one process
  # group. A background job ignores SIGINT; the owner takes it as a
  # foreground program would.
  setsid bash -c 'bash "$1" start "$2" $$ >/dev/null || exit 1; exec env --default-signal=INT sleep 600' \
    _ "$pgsh" "$work/own" >"$work/host.log" 2>&1 &
  owner=$!
  started+=("$owner")
  wait_cluster "$work/own"
  kill "-${signal^^}" -- "-$owner"
  expect_gone "SIG${signal^^} to the owner's group"
  kill -0 "$owner" 2>/dev/null && fail "the owner survived SIG${signal^^}"
  ;;
headless)
  for platform in unset offscreen minimal; do
    if [ "$platform" = unset ]; then
      env_platform=(-u QT_QPA_PLATFORM)
    else
      env_platform=(QT_QPA_PLATFORM=$platform)
    fi
    begin=$(date +%s)
    env -u DISPLAY -u WAYLAND_DISPLAY "${env_platform[@]}" timeout 30 bash "$src/scripts/run.sh" \
      >"$work/out" 2>"$work/err"
    status=$?
    took=$(( $(date +%s) - begin ))
    [ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "QT_QPA_PLATFORM $platform: status $status"
    [ "$took" -le 10 ] || fail "QT_QPA_PLATFORM $platform: took $took s"
    [ ! -s "$work/out" ] || fail "QT_QPA_PLATFORM $platform: wrote to stdout: $(cat "$work/out")"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "QT_QPA_PLATFORM $platform: not one line: $(cat "$work/err")"
    grep -q "no display" "$work/err" || fail "QT_QPA_PLATFORM $platform: $(cat "$work/err")"
    grep -q -- "--png FILE" "$work/err" || fail "QT_QPA_PLATFORM $platform: $(cat "$work/err")"
  done
  ;;
png)
  start_host --png "$work/host.png"
  wait_cluster "$work/tmp/*/pg"
  wait_host
  [ "$status" = 0 ] || fail "the host ended with status $status"
  [ "$(head -c 8 "$work/host.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "no PNG was written"
  expect_gone "a normal exit"
  ;;
*)
  echo "unknown case $case_" >&2; exit 2 ;;
esac
echo "ok ($case_)"
