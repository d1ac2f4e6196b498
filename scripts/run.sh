#!/usr/bin/env bash
# Builds and starts the stand-in host on a throwaway demo database.
# Pass --png FILE to render its window to a PNG and exit (headless machines).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/build.sh >/dev/null
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
exec ./build/host/ostrak_host "$@"
