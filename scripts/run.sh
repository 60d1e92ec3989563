#!/usr/bin/env bash
# Installs what is missing, builds vun2 and starts it on the demo data set.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target vun2
exec ./build/Program/vun2 "$@"
