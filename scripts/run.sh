#!/usr/bin/env bash
# Builds and starts the stand-in host on a throwaway demo database.
# Pass --png FILE to render its window to a PNG and exit (headless machines).
# Without a display and without --png there is nothing to show the window on:
# it says so in one line and exits with status 2 before building anything.
# The build says it is starting and shows its progress on stderr (stdout stays
# the host's); a failed build ends with one line and status 1.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# --png renders without a display; the help needs no window at all.
nowindow=
for arg in "$@"; do
  case "$arg" in --png|--png=*|-h|--help|--help-all|'-?') nowindow=1 ;; esac
done
# A display is an X or Wayland server, or a Qt platform that draws somewhere
# of its own (vnc, eglfs, linuxfb ...); offscreen and minimal only render.
display=
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  display=1
else
  case "${QT_QPA_PLATFORM:-}" in
    ''|offscreen*|minimal*) ;;
    *) display=1 ;;
  esac
fi
if [ -z "$display" ] && [ -z "$nowindow" ]; then
  echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset); render the window to a PNG instead: bash scripts/run.sh --png FILE" >&2
  exit 2
fi

echo "run.sh: building Ostrak (a first build takes several minutes)..." >&2
if ! bash scripts/build.sh >&2; then
  echo "run.sh: the build failed (messages above); nothing was started" >&2
  exit 1
fi
if [ -z "$display" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
exec ./build/host/ostrak_host "$@"
