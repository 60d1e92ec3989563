#!/usr/bin/env bash
# Installs what is missing, builds what the tests need and runs every test.
# The benchmarks are left out unless VUN2_BENCH=1 asks for them; a plain cmake
# build (a developer's) makes them.
# Usage: scripts/test.sh [extra ctest arguments, e.g. -L fast]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bench=OFF
if [ "${VUN2_BENCH:-0}" = 1 ]; then
  bench=ON
  bash scripts/install-deps.sh --bench
else
  bash scripts/install-deps.sh
fi
build=${VUN2_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUN2_BENCH=$bench ${VUN2_CMAKE_ARGS:-} >/dev/null
# VUN2_BUILD_TARGETS names the programs to build when not all are needed.
# shellcheck disable=SC2086
cmake --build "$build" ${VUN2_BUILD_TARGETS:+--target $VUN2_BUILD_TARGETS}
echo "== $build built after ${SECONDS}s"
cd "$build"
status=0
ctest --output-on-failure -j "$(nproc)" --timeout 300 "$@" || status=$?
bash "$root/scripts/skipped-tests.sh" Testing/Temporary/LastTest.log
echo "== $build tested after ${SECONDS}s"
exit "$status"
