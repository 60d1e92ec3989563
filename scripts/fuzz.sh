#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# Usage: scripts/fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
bash scripts/install-deps.sh --fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUN2_FUZZ=ON ${VUN2_CMAKE_ARGS:-}
cmake --build build-fuzz --target fuzz_targets
echo "== fuzz targets built after ${SECONDS}s"

shopt -s nullglob
targets=(build-fuzz/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi
# One target per core at a time; each is bounded by its own time.
fuzz_one() {
  local target=$1 name=${1##*/fuzz_} work
  work=$(mktemp -d)
  if [ -d "fuzz/corpus/$name" ]; then
    cp -r "fuzz/corpus/$name/." "$work/"
  fi
  # A target's own leak suppressions, for leaks of the libraries it drives.
  local leak_options=${LSAN_OPTIONS:-}
  if [ -f "fuzz/$name.supp" ]; then
    leak_options="${leak_options:+$leak_options:}suppressions=$PWD/fuzz/$name.supp"
  fi
  # And its address-checker suppressions, for faults inside the libraries it drives.
  local asan_options=${ASAN_OPTIONS:-}
  if [ -f "fuzz/$name.asan.supp" ]; then
    asan_options="${asan_options:+$asan_options:}suppressions=$PWD/fuzz/$name.asan.supp"
  fi
  if LSAN_OPTIONS="$leak_options" ASAN_OPTIONS="$asan_options" "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 \
    -artifact_prefix="$work/" "$work" 2>"$work.log"; then
    echo "fuzzed $name for ${seconds}s: $(grep -a "^Done" "$work.log" | tail -n 1)"
    rm -rf "$work" "$work.log"
  else
    tail -n 60 "$work.log"
    echo "fuzz target $name failed; artifacts in $work"
    return 1
  fi
}

jobs=$(nproc)
failed=0
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
