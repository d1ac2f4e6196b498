#!/usr/bin/env bash
# Installs what is missing, configures and builds (preset "default" unless
# OSTRAK_PRESET says otherwise).
#
# CMake runs its configure step only when the build folder has none yet or
# the presets changed since; any other change to the CMake files (or a new
# source file) is seen by the build itself, which configures again first.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
preset=${OSTRAK_PRESET:-default}
# The presets' build folders: build/ for "default", build-<preset> otherwise.
if [ "$preset" = default ]; then bindir=build; else bindir=build-$preset; fi
if [ ! -f "$bindir/build.ninja" ] || [ ! -f "$bindir/CMakeCache.txt" ] ||
   [ CMakePresets.json -nt "$bindir/CMakeCache.txt" ]; then
  cmake --preset "$preset" >/dev/null
fi
jobs=${OSTRAK_JOBS:-$(nproc)}
cmake --build --preset "$preset" -j "$jobs"
