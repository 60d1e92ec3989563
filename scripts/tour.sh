#!/usr/bin/env bash
# Builds the game's test program and its demo data and takes the tour of every
# screen: a picture of each as NN-screen-state.png and an index.md listing them,
# written into the folder given (default build/tour).
# Usage: scripts/tour.sh [folder]
set -euo pipefail
folder=${1:-}
if [ -n "$folder" ]; then
  mkdir -p "$folder"
  folder=$(cd "$folder" && pwd)
fi
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=$(realpath -m "${VUN2_BUILD_DIR:-build}")
folder=${folder:-$build/tour}
mkdir -p "$folder"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VUN2_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target game_tests
mkdir -p "$build/tests/session"
cd "$build/tests"
VUN2_TOUR_DIR="$folder" SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$build/tests/session" \
  ./game_tests --gtest_filter='Tour.*'
echo "the tour: $folder/index.md"
