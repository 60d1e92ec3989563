#!/usr/bin/env bash
# Installs what is missing, builds vun2 and runs every test.
# Usage: scripts/test.sh [extra ctest arguments, e.g. -L fast]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build=${VUN2_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VUN2_CMAKE_ARGS:-}
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 300 "$@"
