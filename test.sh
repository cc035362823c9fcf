#!/usr/bin/env bash
# Sets everything up, builds and runs every test; then runs the unit and
# integration tests again in the sanitizer build (skip it with VELL_NO_ASAN=1)
# and the threaded tests in the ThreadSanitizer build.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
# Every C++ file as .clang-format lays it out (fix with scripts/check-format.sh --fix).
scripts/check-format.sh
jobs=$(nproc)

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
# Every object that includes sqlite3.h got the vendored header, not a system one.
scripts/check-sqlite-header.sh build
xvfb-run -a -s "-screen 0 1280x720x24" ctest --preset default -j "$jobs"

if [ "${VELL_NO_ASAN:-0}" != "1" ]; then
    cmake --preset asan >/dev/null
    cmake --build --preset asan -j "$jobs"
    xvfb-run -a -s "-screen 0 1280x720x24" ctest --preset asan -j "$jobs"
fi

# ThreadSanitizer over the tests whose code runs on several threads (the
# runtime's threaded parts, the launcher, the audio layer); only those tests
# are built. Skip it with VELL_NO_TSAN=1.
if [ "${VELL_NO_TSAN:-0}" != "1" ]; then
    cmake --preset tsan >/dev/null
    cmake --build --preset tsan -j "$jobs"
    xvfb-run -a -s "-screen 0 1280x720x24" ctest --preset tsan -j "$jobs"
fi

# Short libFuzzer runs of every file parser (clang); skip with VELL_NO_FUZZ=1.
if [ "${VELL_NO_FUZZ:-0}" != "1" ]; then
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "$jobs"
    ctest --preset fuzz -j "$jobs"
fi
