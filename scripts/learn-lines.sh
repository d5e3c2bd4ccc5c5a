#!/usr/bin/env bash
# Teaches the robots the generated tracks again: generates the game data,
# lets lr-learn race robots on every track whose stored riding lines were
# learned on another version of it (all tracks with --all), and stores the
# learned lines in tools/gamedata/lines, which the generator ships with the
# tracks. Deterministic: the same tracks give the same files. Takes about
# two minutes of one core per track.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build lr-gamedata lr-learn
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
./build/lr-gamedata "$data" 2>/dev/null
if [ "${1:-}" = "--all" ]; then
  ./build/lr-learn --store tools/gamedata/lines "$data"
else
  ./build/lr-learn --store tools/gamedata/lines --stale "$data"
fi
