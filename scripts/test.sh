#!/usr/bin/env bash
# Builds and runs every test. CTest starts one PostgreSQL cluster for the run
# and stops it afterwards, also when a test fails or crashes.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/build.sh
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --preset default -j "${OSTRAK_JOBS:-$(nproc)}" "$@"
