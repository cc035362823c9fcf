#!/usr/bin/env bash
# Sets everything up, builds, generates the sample game data and starts the game.
# Extra arguments go to the game (for example --fullscreen=true).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
build/tools/mkgamedata/mkgamedata build/gamedata
if [ -x build/quorvandelle ]; then
    # The game draws with the gl plugin; the log keeps the start-up banner.
    exec build/quorvandelle --game_data_root=build/gamedata --gpu_plugin=gl --log_level=debug "$@"
fi
echo "Sample data written to build/gamedata."
