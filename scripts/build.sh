#!/usr/bin/env bash
# Installs what is missing, configures and builds (preset "default" unless
# OSTRAK_PRESET says otherwise).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
preset=${OSTRAK_PRESET:-default}
cmake --preset "$preset" >/dev/null
jobs=${OSTRAK_JOBS:-$(nproc)}
cmake --build --preset "$preset" -j "$jobs"
