#!/usr/bin/env bash
# Estimates, from what a plain build folder measured, the seconds a sanitized
# build of some programs and a sanitized run of some tests will take on this
# machine: each object's compile time from Ninja's log and each test's time from
# CTest's cost data, summed, spread over the cores and scaled by what the
# sanitizers cost.
# Usage: scripts/ci-estimate.sh BUILD_DIR "TARGETS" [ctest label arguments]
#   TARGETS: the targets whose objects count (e.g. "ovkit ovplatform"); "" for none.
#   Without ctest arguments no test counts.
# VUN2_ESTIMATE_BUILD_FACTOR and VUN2_ESTIMATE_TEST_FACTOR give the scales.
set -euo pipefail
build=$1
targets=$2
shift 2
build_factor=${VUN2_ESTIMATE_BUILD_FACTOR:-1.2}
test_factor=${VUN2_ESTIMATE_TEST_FACTOR:-3}
cores=$(nproc)

# Ninja's log: start and end in milliseconds, then the output. A later line for
# the same output replaces an earlier one.
build_ms=0
if [ -n "$targets" ] && [ -f "$build/.ninja_log" ]; then
  build_ms=$(awk -v targets="$targets" '
    BEGIN { n = split(targets, list, " "); for (i = 1; i <= n; i++) wanted[list[i]] = 1 }
    /^#/ { next }
    {
      if (match($4, /CMakeFiles\/[^\/]+\.dir\//)) {
        name = substr($4, RSTART + 11, RLENGTH - 16)
        if (name in wanted) time[$4] = $2 - $1
      }
    }
    END { for (o in time) sum += time[o]; printf "%d\n", sum }' "$build/.ninja_log")
fi

# CTest's cost data: "name runs average-seconds" a line, up to the "---" line.
test_s=0
if [ $# -gt 0 ] && [ -f "$build/Testing/Temporary/CTestCostData.txt" ]; then
  test_s=$(cd "$build" && ctest -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p' | awk '
    NR == FNR { if ($0 == "---") done = 1; if (!done) cost[$1] = $3; next }
    { sum += cost[$1] }
    END { printf "%d\n", sum }' Testing/Temporary/CTestCostData.txt -)
fi

awk -v b="$build_ms" -v t="$test_s" -v bf="$build_factor" -v tf="$test_factor" -v c="$cores" \
  'BEGIN { printf "%d\n", (b / 1000 * bf + t * tf) / c }'
