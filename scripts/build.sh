#!/usr/bin/env bash
# Configures and builds the whole project into build/ (or $ZIMBREL_BUILD_DIR).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZIMBREL_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
# ZIMBREL_JOBS limits the build jobs where several builds share one machine.
cmake --build "$build" --parallel "${ZIMBREL_JOBS:-$(nproc)}"
