#!/usr/bin/env bash
# Every object of a build that included an SQLite header got the vendored copy
# (the build folder's third_party/sqlite/src, NOTICE.md there), never a system
# one such as libsqlite3-dev's /usr/include/sqlite3.h, which may be missing on a
# fresh machine or differ from the library the program links. A target that
# includes sqlite3.h links vell_sqlite, whose include folder comes before the
# system's. Reads what ninja recorded each object including; run after a build.
#   scripts/check-sqlite-header.sh [build folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
objects=$(ninja -C "$build" -t targets all | sed -n 's/^\([^:]*\.o\): .*/\1/p')
[ -n "$objects" ] || { echo "check-sqlite-header: no objects in $build" >&2; exit 1; }
# shellcheck disable=SC2086  # one argument per object
ninja -C "$build" -t deps $objects | awk '
    /^[^ ]/ { object = $1; sub(/:$/, "", object) }
    /(^|\/)sqlite3(ext|recover)?\.h$/ && $1 !~ /(^|\/)third_party\/sqlite\/src\/[^\/]*$/ {
        print "check-sqlite-header: " object " included " $1 " instead of the vendored header"
        bad = 1
    }
    END { exit bad }'
