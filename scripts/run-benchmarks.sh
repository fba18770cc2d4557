#!/usr/bin/env bash
# Builds the project and runs every benchmark with its default sizes, one after the other.
# Results go to standard output; expect several minutes (the scanning run makes 1000 comics; the
# library update run makes its 60,000 comics once, in a cache folder, and reuses them).
#
#   bash scripts/run-benchmarks.sh [NAME ...]     e.g. bench_http bench_search
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZIMBREL_BUILD_DIR:-$here/build}"
bash "$here/scripts/build.sh" -DZIMBREL_BUILD_BENCHMARKS=ON

benchmarks=("$@")
if [ ${#benchmarks[@]} -eq 0 ]; then
    benchmarks=(bench_core bench_documents bench_librarydb bench_search bench_scanning bench_libraryupdate bench_http bench_pageserving bench_pagelatency bench_viewertheme bench_themes bench_flow bench_viewer bench_widgets bench_locallink bench_viewerlink bench_remotereading bench_viewerstartup bench_librarystartup bench_libraryfolderswitch bench_librarymemory)
fi
for name in "${benchmarks[@]}"; do
    echo "===== $name"
    (cd "$build/bin" && "./$name")
done
