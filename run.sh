#!/usr/bin/env bash
# Sets up a Debian machine, builds the game and its resource pack, and starts
# it. --headless runs it without a display; other arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCHMARKS=OFF

args=()
for a in "$@"; do
  if [[ "$a" == "--headless" ]]; then
    export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  fi
  args+=("$a")
done
exec build/tunnelrex --data build/data "${args[@]}"
