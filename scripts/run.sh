#!/usr/bin/env bash
# Installs what is missing, builds Loamrun, generates its game data (with
# demos of robots racing on each track) and starts it on that data.
# Arguments are passed on to the game. Each step says what it does and how
# far along the whole is; the first run builds everything (some minutes).
set -euo pipefail
cd "$(dirname "$0")/.."

began=$SECONDS
step() { echo "run.sh [$1/5, $((SECONDS - began)) s]: $2"; }

step 1 "Debian packages (installs the missing ones)"
bash scripts/deps.sh
step 2 "building loamrun and its tools in build/ (the first build takes some minutes)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build loamrun lr-gamedata lr-learn lr-sim
step 3 "generating the game data in build/gamedata"
rm -rf build/gamedata
./build/lr-gamedata build/gamedata
# The robots ride lines learned on each track. A track changed since its
# lines were learned is learned again first (some minutes, once).
if ! ./build/lr-learn --store tools/gamedata/lines --check build/gamedata >/dev/null; then
  step 3 "the robots learn the tracks changed since their lines were learned (some minutes a track)"
  ./build/lr-learn --store tools/gamedata/lines --stale build/gamedata
  rm -rf build/gamedata
  ./build/lr-gamedata build/gamedata
fi
# Robots racing on each track, for the Playback Race screen.
step 4 "robots race each track for the demos of the Playback Race screen"
bash scripts/make-demos.sh build/gamedata build/lr-sim | sed 's/^/  /'
step 5 "starting Loamrun"
LR_HOME="$PWD/build/gamedata" exec ./build/loamrun "$@"
