#!/usr/bin/env bash
# Configures and builds the whole project into build/ (or $ZIMBREL_BUILD_DIR).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZIMBREL_BUILD_DIR:-$here/build}"
# ccache, where installed, keeps rebuilds of unchanged sources short.
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
# ZIMBREL_JOBS limits the build jobs where several builds share one machine.
cmake --build "$build" --parallel "${ZIMBREL_JOBS:-$(nproc)}"
