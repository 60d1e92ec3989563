#!/usr/bin/env bash
# Installs what is missing, builds vun2 and its demo data and starts it in the
# data's folder (build/demo), where the game looks for its data and writes its
# log (VUN2_LOG=1): the title, then a new game or a saved one, until the window
# is closed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build=${VUN2_BUILD_DIR:-build}
# The benchmarks are left out, as scripts/test.sh leaves them out.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUN2_BENCH=OFF ${VUN2_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target vun2 demo_data
cd "$build/demo"
exec ../Program/vun2 "$@"
