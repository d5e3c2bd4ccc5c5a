#!/usr/bin/env bash
# Installs what is missing, builds Loamrun, generates its game data (with
# demos of robots racing on each track) and starts it on that data.
# Arguments are passed on to the game.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build loamrun lr-gamedata lr-learn lr-sim
rm -rf build/gamedata
./build/lr-gamedata build/gamedata
# The robots ride lines learned on each track. A track changed since its
# lines were learned is learned again first (some minutes, once).
if ! ./build/lr-learn --store tools/gamedata/lines --check build/gamedata >/dev/null; then
  ./build/lr-learn --store tools/gamedata/lines --stale build/gamedata
  rm -rf build/gamedata
  ./build/lr-gamedata build/gamedata
fi
# Robots racing on each track, for the Playback Race screen.
bash scripts/make-demos.sh build/gamedata build/lr-sim >/dev/null
LR_HOME="$PWD/build/gamedata" exec ./build/loamrun "$@"
