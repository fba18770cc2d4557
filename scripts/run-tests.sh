#!/usr/bin/env bash
# Installs what the project needs, builds it and runs every test; then builds the remote-access
# and search tests again with AddressSanitizer and UndefinedBehaviorSanitizer and runs them under both.
# ZIMBREL_SKIP_SANITIZERS=1 leaves the second step out.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZIMBREL_BUILD_DIR:-$here/build}"
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
# The QML documents of the library views. They read context properties and types registered
# from C++, which qmllint cannot see, so those two checks are off; every other warning fails.
"${QMLLINT:-/usr/lib/qt6/bin/qmllint}" --unqualified disable --import disable "$here"/resources/qml/*.qml
# Tests that need more of the machine say so where they are registered (PROCESSORS,
# RESOURCE_LOCK), so CTest spaces them. Nothing is run again: a test that fails once points at
# a race, and the failed tests are named again at the end of their run.
# Each run's timings are summed up at the end; a failure does not hide them.
failed=0
summaries=()
run_ctest() { # <build dir> <timeout> [ctest arguments...]
    local dir="$1" timeout="$2"
    shift 2
    local results="$dir/Testing/zimbrel-results.xml"
    mkdir -p "$dir/Testing"
    rm -f "$results"
    local log="$dir/Testing/zimbrel-ctest.log"
    if ! ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout "$timeout" \
        --output-junit "$results" "$@" 2>&1 | tee "$log"; then
        failed=1
    fi
    failing=$(grep -E "Test +#[0-9]+: .*(\*\*\*Failed|\*\*\*Timeout|\*\*\*Exception)" "$log" | sed -E 's/.*Test +#[0-9]+: ([^ ]+).*/\1/' | sort -u || true)
    [ -n "$failing" ] && echo "== Tests that failed in $dir:" && echo "$failing"
    if [ -f "$results" ] && ctest --test-dir "$dir" --show-only=json-v1 > "$dir/Testing/zimbrel-tests.json"; then
        summaries+=("$dir|$timeout")
    fi
}
summarise() {
    local entry
    for entry in "${summaries[@]}"; do
        echo "== Test times: ${entry%|*}"
        python3 "$here/scripts/test-times.py" "${entry%|*}/Testing/zimbrel-results.xml" \
            "${entry%|*}/Testing/zimbrel-tests.json" "${entry#*|}" || true
    done
    [ "$failed" = 0 ] || echo "Some tests failed (see above)." >&2
}
trap summarise EXIT
run_ctest "$build" 600

if [ "${ZIMBREL_SKIP_SANITIZERS:-0}" = "1" ]; then
    [ "$failed" = 0 ]
    exit
fi
# Only the test folders below are built again: code shared between threads (the API,
# sessions and the stress test, the HTTP kit, searches made on several threads at once, the
# library window's models and workers, the operations that change the user's files and
# database while the window goes on, the window itself, and the library manager serving the
# stress load).
# The vptr check is off: the archive plugin's interfaces cross a dlopen boundary, where it
# reports objects that are fine.
sanitized_folders=()
for folder in tests/library/remote tests/library/remote/http tests/library/db/search \
              tests/library/browsing tests/library/comicvine tests/library/organize \
              tests/library/operations tests/library/window tests/library/windowstress; do
    [ -f "$here/$folder/CMakeLists.txt" ] && sanitized_folders+=("$folder")
done
sanitized="${ZIMBREL_SANITIZER_BUILD_DIR:-$here/build-asan}"
flags="-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer"
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Line tables only, kept in the programs: the sanitizers' reports name files and lines from
# them (they cannot read split debug information), at a fraction of the disk of full -g.
cmake -S "$here" -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=$flags" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DZIMBREL_SPLIT_DWARF=OFF "${launcher[@]}"
cmake --build "$sanitized" --parallel "${ZIMBREL_JOBS:-$(nproc)}" \
    --target "${sanitized_folders[@]/%//all}"
# Leaks are not checked: documents and threads still alive when a test process ends are expected.
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for folder in "${sanitized_folders[@]}"; do
    run_ctest "$sanitized/$folder" 900
done
[ "$failed" = 0 ]
