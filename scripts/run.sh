#!/usr/bin/env bash
# Installs what is missing, builds vun2 and starts it from the top of the tree.
# There is no game data yet: the program opens its window and runs until it is closed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target vun2
exec ./build/Program/vun2 "$@"
