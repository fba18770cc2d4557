#!/usr/bin/env bash
# Installs what the project needs, builds it, and serves a library with the console server.
#
#   bash scripts/run-server.sh [LIBRARY_FOLDER] [-- extra options for "start", e.g. --port 8081]
#
# Without a folder a small sample library of generated comics is made under build/sample-library.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZIMBREL_BUILD_DIR:-$here/build}"

folder=""
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
    folder="$1"
    shift
fi
[ "${1:-}" = "--" ] && shift

bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
server="$build/bin/ZimbrelLibraryServer"

make_sample() {
    local root="$1" work
    work="$(mktemp -d)"
    mkdir -p "$root/Sample Series"
    for issue in 1 2 3; do
        rm -f "$work"/*.jpg
        for page in 01 02 03 04 05; do
            convert -size 800x1200 "xc:hsl($((issue * 90 % 360)),60%,$((30 + 10#$page * 8))%)" \
                -gravity center -pointsize 96 -fill white -annotate 0 "#$issue p$page" \
                "$work/page$page.jpg"
        done
        (cd "$work" && zip -q "$root/Sample Series/Sample Issue $issue.cbz" page*.jpg)
    done
    rm -rf "$work"
}

if [ -z "$folder" ]; then
    folder="$build/sample-library"
    if [ ! -d "$folder/Sample Series" ]; then
        echo "Making a sample library in $folder"
        make_sample "$folder"
    fi
fi
folder="$(cd "$folder" && pwd)"
name="$(basename "$folder")"

if "$server" list-libraries | grep -Fxq "$name : $folder"; then
    "$server" update-library "$folder"
elif [ -d "$folder/.zimbrellibrary" ]; then
    "$server" add-library "$name" "$folder" || "$server" update-library "$folder"
else
    "$server" create-library "$name" "$folder"
fi

echo "Starting the server; its address is printed below (Ctrl-C stops it)."
exec "$server" start "$@"
