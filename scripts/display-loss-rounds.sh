#!/usr/bin/env bash
# Loses the game's display many times over: the program on an Xvfb of its own,
# at the title, loses it each of the three ways (its window destroyed by
# another client, the client killed, the server stopped), ROUNDS times a way;
# each round must end within 10 s with exit code 1, the cause in the log and
# on stderr, and a second start on the same user data folder must get past
# its lock. Then a hang-up in level 1 (played into with the keyboard), HANG_UPS
# times, must end the game with exit code 0 and the log's lines kept.
#
#   scripts/display-loss-rounds.sh [build folder]   (default: build)
#   ROUNDS=20 HANG_UPS=5 (the defaults)
#
# Prints one line a kind of round and "N passed, N failed" at the end; exits 1
# when any round failed. Needs the build's launcher_display_loss_test and the
# tools of scripts/deps/test.list (Xvfb, xdotool, xkill, xwd).
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${ROUNDS:-20}
hang_ups=${HANG_UPS:-5}
test_program="$build/tests/launcher/launcher_display_loss_test"
if [ ! -x "$test_program" ]; then
    echo "No $test_program: build the default preset first." >&2
    exit 1
fi
if [ $((rounds % 2)) -ne 0 ]; then
    echo "ROUNDS must be even: the test loses the display twice a run." >&2
    exit 1
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

passed=0
failed=0
# Counts against the runs expected, so that runs a crash or a failed start
# left undone count as failed rounds.
count() { # file of gtest output, test name pattern, rounds a passing run counts, runs expected
    local ok bad
    ok=$(grep -c "^\[       OK \] $2 " "$1")
    bad=$(($4 - ok))
    passed=$((passed + ok * $3))
    failed=$((failed + bad * $3))
    echo "$2: $((ok * $3)) rounds passed, $((bad * $3)) failed"
}

start=$(date +%s)
"$test_program" --gtest_filter='Ways/*' --gtest_repeat=$((rounds / 2)) >"$out/ways.txt" 2>&1
for way in TheWindowDestroyedByAnotherClient TheClientKilled TheServerStopped; do
    count "$out/ways.txt" "Ways/DisplayLossTest.EndsWithExitOneItsCauseLoggedAndTheFolderFree/$way" 2 \
        $((rounds / 2))
done
VELL_HANG_UP_IN_A_LEVEL=1 "$test_program" --gtest_filter='OwnDisplayTest.*' \
    --gtest_repeat="$hang_ups" >"$out/hang_up.txt" 2>&1
count "$out/hang_up.txt" "OwnDisplayTest.AHangUpEndsTheGameAsAQuitDoes" 1 "$hang_ups"
echo "($(($(date +%s) - start)) s)"
if [ "$failed" -ne 0 ]; then
    grep -h -A12 'Failure' "$out"/*.txt | head -80
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
