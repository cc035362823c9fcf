#!/usr/bin/env bash
# Fails when a tracked C++ source or header differs from the layout .clang-format
# gives it, and names the files. `scripts/check-format.sh --fix` rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."
# Third-party code keeps its own layout.
mapfile -t files < <(git ls-files '*.cpp' '*.h' ':!:third_party/*')
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
if ! report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1); then
    printf 'Not laid out as .clang-format says (fix with scripts/check-format.sh --fix):\n' >&2
    # Each difference is reported as "FILE:LINE:COLUMN: error: ..."; name each file once.
    grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2
    exit 1
fi
