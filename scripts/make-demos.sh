#!/usr/bin/env bash
# Puts a demo of robots racing on each track into a generated game-data
# folder, so that the Playback Race screen always has something to show:
# eight robots, two laps, recorded by lr-sim through the game's recorder into
# GAMEDATA/demos/<track>_robots.lrdemo. The same data and lr-sim make the
# same files.
#
# usage: make-demos.sh GAMEDATA [LR_SIM]    (LR_SIM defaults to build/lr-sim)
#
# A race is kept when every robot finishes without a fall; the seeds are
# tried in order until one gives such a race (the first one that reaches
# its results is kept when none does).
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 GAMEDATA [LR_SIM]" >&2
  exit 1
fi
data=$(cd "$1" && pwd)
sim=${2:-$(dirname "$0")/../build/lr-sim}
seeds="1 2 3 4 5 6 7 8"

# lr-sim writes its results file in a home folder of its own, not the player's.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
run_sim() { env -u KELP_LOGFILE LR_HOME="$data" XDG_DATA_HOME="$scratch" "$sim" "$@"; }

# One track's race: the first clean seed's recording put in place.
race() {
  local track=$1 name kept="" seed out
  name=$(basename "$track")_robots.lrdemo
  for seed in $seeds; do
    out=$(run_sim --riders 8 --laps 2 --seed "$seed" --quiet --record-to "$scratch/$name.$seed" "$track")
    grep -q ': results final' <<<"$out" || continue
    [ -n "$kept" ] || kept=$seed
    if ! grep -q 'falls [1-9]\|not finished' <<<"$out"; then
      kept=$seed
      break
    fi
  done
  if [ -z "$kept" ]; then
    echo "make-demos: no race on $track reached its results" >&2
    return 1
  fi
  mv "$scratch/$name.$kept" "$data/demos/$name"
  echo "demos/$name: $track, seed $kept"
}

mkdir -p "$data/demos"
tracks=$(run_sim --tracks | cut -d' ' -f1)
[ -n "$tracks" ] || { echo "make-demos: no tracks in $data" >&2; exit 1; }
# The tracks race side by side, each on a core of its own when there are enough.
pids=()
for track in $tracks; do
  race "$track" >"$scratch/$(basename "$track").out" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for track in $tracks; do cat "$scratch/$(basename "$track").out"; done
exit $status
