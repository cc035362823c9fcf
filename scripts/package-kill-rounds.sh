#!/usr/bin/env bash
# Kills the game while it makes its saved-content package again, many times
# over. The program runs on an Xvfb of its own with one user data folder for
# all rounds: a set-up run makes the package (Storage, the device dialog,
# "Create saved content"); then each round starts the program, checks what the
# kill before left (after the start has settled it), goes to Storage again,
# marks "Create saved content" (the mark starts on "Saved content" once a
# package exists) and presses A, and kills the program (kill -9) a random
# moment after the press (KILL_AT=press), or a random moment after the
# package's staging folder shows (KILL_AT=staging: the kills all land in the
# making of the new package or after it). Every other round runs the program
# under strace with each fsync, rename and unlink held back DELAY_MS, so that
# the kills also land inside the close that puts the new files in place.
# Every third round (ENOSPC_EVERY) runs it under strace with every write to
# the new record.dat failing as on a full disk (ENOSPC): the round waits for
# the close to say that the package is not saved (its log naming the file and
# the cause) and then kills the program a random moment later.
#
# A round passes when the start after its kill finds the package whole: its
# record.dat the 24 bytes the set-up wrote, the package in the content index,
# nothing else beside it in the player's folder; an ENOSPC round also when
# its log told the failed write (the file and the cause) and the unsaved
# package.
#
#   scripts/package-kill-rounds.sh [build folder]   (default: build)
#   ROUNDS=100 KILL_AT=press KILL_WINDOW_MS=120 (30 with KILL_AT=staging)
#   DELAY_MS=40 TITLE_WAIT=7 ENOSPC_EVERY=3 (the defaults; DELAY_MS=0: no
#   held rounds, ENOSPC_EVERY=0: no ENOSPC rounds (an ENOSPC round is never
#   held); the held rounds' window is 12 DELAY_MS longer; TITLE_WAIT: seconds
#   from the window to the title)
#
# Prints a line a round (where the kill landed, what the start after it found)
# and "N passed, N failed" at the end; exits 1 when any round failed. Needs the
# build's quorvandelle and mkgamedata, Xvfb, xdotool and python3 (strace for
# the held-back rounds).
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${ROUNDS:-100}
window_ms=${KILL_WINDOW_MS:-120}
delay_ms=${DELAY_MS:-40}
enospc_every=${ENOSPC_EVERY:-3}
title_wait=${TITLE_WAIT:-7} # seconds from the window to a title that takes A
kill_at=${KILL_AT:-press}
if [ "$kill_at" = staging ]; then
    window_ms=${KILL_WINDOW_MS:-30}
fi
program="$build/quorvandelle"
if [ ! -x "$program" ] || [ ! -x "$build/tools/mkgamedata/mkgamedata" ]; then
    echo "No $program or mkgamedata: build the default preset first." >&2
    exit 1
fi
if { [ "$delay_ms" -gt 0 ] || [ "$enospc_every" -gt 0 ]; } && ! command -v strace >/dev/null; then
    echo "No strace: the held-back and ENOSPC rounds are left out." >&2
    delay_ms=0
    enospc_every=0
fi
out=$(mktemp -d)
xvfb=0
game=0   # the program
runner=0 # what the script started for it: the program, or strace over it
finish() {
    [ "$game" -ne 0 ] && kill -9 "$game" 2>/dev/null
    [ "$xvfb" -ne 0 ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$out"
}
trap finish EXIT

data="$out/gamedata"
user="$out/user"
"$build/tools/mkgamedata/mkgamedata" "$data" >/dev/null || exit 1

# An X server of the script's own: it writes its display number once it
# takes connections.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset >"$out/xvfb.txt" 2>&1 &
xvfb=$!
read -r -t 10 number <&3 || {
    echo "Xvfb did not start: $(cat "$out/xvfb.txt")" >&2
    exit 1
}
exec 3<&-
export DISPLAY=":$number"
export LP_NUM_THREADS=2 # Mesa's software renderer: a few threads are enough
x() { xdotool "$@" >/dev/null 2>&1; }
press() { # key, seconds to wait after it
    x keydown "$1"
    sleep 0.15
    x keyup "$1"
    sleep "$2"
}

# Starts the program (under strace when asked) and waits for its window and
# its online services; the game's pid in $game.
start() { # log file, "held" for the held-back syscalls or "enospc" for the failing writes
    local log=$1 held=${2:-}
    rm -f "$log"
    local args=("--game_data_root=$data" "--gpu_plugin=gl" "--user_data_root=$user"
        "--log_file=$log")
    if [ -n "$held" ]; then
        local us=$((delay_ms * 1000)) calls
        local traced=(-e trace=fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat,rmdir
            -e inject=fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat,rmdir:delay_exit=$us)
        if [ "$held" = enospc ]; then
            calls=write,pwrite64,writev,pwritev,pwritev2
            traced=(-P "$(ls -d "$user"/Content/*/ | head -1)QUORVSAV0001~new/record.dat"
                -e trace=$calls -e inject=$calls:error=ENOSPC)
        fi
        SDL_AUDIODRIVER=dummy strace -f -qq -o /dev/null --seccomp-bpf "${traced[@]}" \
            "$program" "${args[@]}" >"$out/program.txt" 2>&1 &
        runner=$!
        # strace's child that runs the program (it starts test children of
        # its own first).
        game=0
        local real child
        real=$(realpath "$program")
        for _ in $(seq 100); do
            for child in $(cat /proc/$runner/task/*/children 2>/dev/null); do
                [ "$(readlink /proc/$child/exe 2>/dev/null)" = "$real" ] && game=$child
            done
            [ "$game" -ne 0 ] && break
            sleep 0.1
        done
    else
        SDL_AUDIODRIVER=dummy "$program" "${args[@]}" >"$out/program.txt" 2>&1 &
        game=$!
        runner=$game
    fi
    timeout 30 xdotool search --sync --name '^quorvandelle$' >/dev/null 2>&1 || return 1
    for _ in $(seq 300); do
        grep -q "Online services database" "$log" 2>/dev/null && break
        sleep 0.1
    done
    grep -q "Online services database" "$log" 2>/dev/null || return 1
    x search --name '^quorvandelle$' windowactivate --sync
    return 0
}

# The descriptor of the package in the index (hex), or "none", read from a
# copy of the database so that the next start finds it untouched.
descriptor() {
    rm -rf "$out/db" && mkdir -p "$out/db"
    cp "$user"/online.db* "$out/db/" 2>/dev/null
    python3 - "$out/db/online.db" <<'EOF'
import sqlite3, sys
try:
    row = sqlite3.connect(sys.argv[1]).execute(
        "SELECT hex(descriptor) FROM content WHERE file_name='QUORVSAV0001'").fetchone()
    print(row[0] if row else "none")
except Exception as e:
    print("none (%s)" % e)
EOF
}

# What a start left of the package: "whole", or what is wrong.
check() {
    local folder
    folder=$(ls -d "$user"/Content/*/ 2>/dev/null | head -1)
    [ -n "$folder" ] || { echo "no player folder"; return; }
    local beside
    beside=$(ls -A "$folder" | grep -vx QUORVSAV0001 | tr '\n' ' ')
    [ -z "$beside" ] || { echo "left beside the package: $beside"; return; }
    [ -f "$folder/QUORVSAV0001/record.dat" ] || { echo "no record.dat"; return; }
    cmp -s "$folder/QUORVSAV0001/record.dat" "$out/reference.dat" ||
        { echo "record.dat of $(stat -c %s "$folder/QUORVSAV0001/record.dat") bytes, not the reference"; return; }
    [ "$(descriptor)" != none ] || { echo "not in the content index"; return; }
    echo whole
}

# Storage, the device dialog, and A on "Create saved content" (marked first
# when a package exists); the last A is held down, the caller lets it go.
to_create() { # "again" when a package exists
    press Return 2.5 # the title
    for _ in 1 2 3 4; do press k 0.4; done
    press Return 2 # Storage: the device dialog opens
    press Return 2 # the storage device
    if [ "${1:-}" = again ]; then
        press k 0.4
        press k 0.4
    fi
    x keydown Return
}

quit() {
    kill -TERM "$game" 2>/dev/null
    for _ in $(seq 100); do
        kill -0 "$game" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$game" 2>/dev/null
    wait "$runner" 2>/dev/null
    game=0
}

started=$(date +%s)
start "$out/setup.log" || { echo "The set-up run did not start: $(tail -5 "$out/setup.log")" >&2; exit 1; }
sleep "$title_wait"
to_create
sleep 2
x keyup Return
quit
record=$(ls "$user"/Content/*/QUORVSAV0001/record.dat 2>/dev/null | head -1)
if [ -z "$record" ]; then
    echo "The set-up run made no package (its keys came too early or too late)." >&2
    exit 1
fi
cp "$record" "$out/reference.dat"

passed=0
failed=0
declare -A landed
where=""
# The start after a kill (the next round's, or the last one) settles what the
# kill left, and the check tells.
checked() { # round, log of the start
    local found said
    found=$(check)
    said=$(grep -o "was being made again when that was interrupted[^:]*" "$2" | head -1)
    if [ -n "$told" ] && [ "$told" != told ]; then
        found="$found; $told"
        failed=$((failed + 1))
    elif [ "$found" = whole ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
    echo "round $1: killed $where; the start after it: $found${said:+ (\"...$said\")}"
}
told="" # what an ENOSPC round's log said of the failed save, or what it lacked
for round in $(seq "$rounds"); do
    held=""
    [ "$delay_ms" -gt 0 ] && [ $((round % 2)) -eq 0 ] && held=held
    [ "$enospc_every" -gt 0 ] && [ $((round % enospc_every)) -eq 0 ] && held=enospc
    if ! start "$out/round.log" $held; then
        echo "round $round: the program did not start: $(tail -3 "$out/round.log" "$out/program.txt")"
        failed=$((failed + 1))
        told=""
        quit
        continue
    fi
    sleep 1
    [ "$round" -gt 1 ] && checked $((round - 1)) "$out/round.log"
    told=""
    before=$(descriptor)
    sleep "$(awk -v w="$title_wait" 'BEGIN { print w - 1 }')"
    folder=$(ls -d "$user"/Content/*/ 2>/dev/null | head -1)
    to_create again
    window=$window_ms
    [ "$held" = held ] && window=$((window_ms + 12 * delay_ms))
    if [ "$held" = enospc ]; then
        # The close's answer first (at most 10 s), then the kill a random
        # moment after it.
        for _ in $(seq 100); do
            grep -q "is not saved" "$out/round.log" && break
            sleep 0.1
        done
        record="${folder%/}/QUORVSAV0001~new/record.dat"
        if ! grep -qF "Cannot write $record: No space left on device" "$out/round.log"; then
            told="the log does not say that $record could not be written (ENOSPC)"
        elif ! grep -q "QUORVSAV0001 is not saved: record.dat could not be written" "$out/round.log"; then
            told="the log does not say that the package is not saved"
        else
            told=told
        fi
        sleep "$(awk -v w="$window" -v r="$RANDOM" 'BEGIN { printf "%.3f", w * r / 32767 / 1000 }')"
        kill -9 "$game" 2>/dev/null
    elif [ "$kill_at" = staging ]; then
        # The kill a random moment after the staging folder shows (looked for
        # every half millisecond, for at most 5 s); the shell's notice of the
        # killed job is not wanted.
        python3 - "$folder" "$window" "$game" 2>/dev/null <<'EOF'
import os, random, signal, sys, time
folder, window, pid = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
deadline = time.monotonic() + 5
while time.monotonic() < deadline:
    if any(name.endswith("~new") for name in os.listdir(folder)):
        break
    time.sleep(0.0005)
time.sleep(random.uniform(0, window / 1000))
os.kill(pid, signal.SIGKILL)
EOF
    else
        sleep "$(awk -v w="$window" -v r="$RANDOM" 'BEGIN { printf "%.3f", w * r / 32767 / 1000 }')"
        kill -9 "$game" 2>/dev/null
    fi
    { x keyup Return; wait "$runner"; } 2>/dev/null
    game=0
    if [ "$held" = enospc ]; then
        where="after the save failed on a full disk (ENOSPC)"
    elif ls "$folder" | grep -q '~new$'; then
        where="while the new files were made"
    elif ls "$folder" | grep -q '~'; then
        where="while they were put in place"
    elif [ "$(descriptor)" != "$before" ]; then
        where="after the save"
    else
        where="before the save began"
    fi
    [ "$held" = held ] && where="$where (held back)"
    landed[$where]=$((${landed[$where]:-0} + 1))
done
if start "$out/round.log"; then
    sleep 1
    checked "$rounds" "$out/round.log"
else
    echo "round $rounds: the start after the kill failed"
    failed=$((failed + 1))
fi
quit
echo "($(($(date +%s) - started)) s)"
for where in "${!landed[@]}"; do
    echo "killed $where: ${landed[$where]}"
done | sort
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
