#!/usr/bin/env bash
# Installs what the project needs, builds it, and runs the main job.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZIMBREL_BUILD_DIR:-$here/build}"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
server="$build/bin/ZimbrelLibraryServer"
if [ ! -x "$server" ]; then
    echo "Zimbrel $(grep -m1 -o 'VERSION [0-9.]*' "$here/CMakeLists.txt" | cut -d' ' -f2) built in $build"
    exit 0
fi
exec "$server" "$@"
