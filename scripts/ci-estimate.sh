#!/usr/bin/env bash
# Estimates the seconds a sanitized build of some programs and a sanitized run of
# some tests will take on this machine, from what the plain build folder
# measured of them: each object's compile time from Ninja's log and each test's
# time from CTest's cost data, spread over the cores. What the sanitizers cost is
# measured too: the ratio of the sanitized folder's times to the plain one's over
# the objects and tests both have already built and run.
# Usage: scripts/ci-estimate.sh PLAIN_DIR SANITIZED_DIR "TARGETS" [ctest arguments]
#   TARGETS: the targets whose objects count (e.g. "window_tests"); "" for none.
#   Without ctest arguments no test counts.
# Prints the estimate in seconds, then the two ratios.
set -euo pipefail
plain=$1
sanitized=$2
targets=$3
shift 3
cores=$(nproc)

# Ninja's log: start and end in milliseconds, then the output; a later line for
# the same output replaces an earlier one. Prints each object's time.
object_times() {
  [ -f "$1/.ninja_log" ] || return 0
  awk '/^#/ { next } $4 ~ /\.o$/ { time[$4] = $2 - $1 } END { for (o in time) print o, time[o] }' "$1/.ninja_log"
}
# CTest's cost data: "name runs average-seconds" a line, up to the "---" line.
test_times() {
  [ -f "$1/Testing/Temporary/CTestCostData.txt" ] || return 0
  awk '$0 == "---" { exit } NF == 3 && $3 > 0 { print $1, $3 }' "$1/Testing/Temporary/CTestCostData.txt"
}
# The game's runs take shorter forms under the sanitizers: they count in no ratio.
same_work() {
  grep -v '^game[.]' "$1" || true
}
# The ratio of the second list's times to the first's over the names both hold;
# 1 when they share none.
ratio() {
  awk 'NR == FNR { first[$1] = $2; next }
       ($1 in first) { a += first[$1]; b += $2 }
       END { if (a > 0) printf "%.2f\n", b / a; else print 1 }' "$1" "$2"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
object_times "$plain" > "$work/plain-objects"
object_times "$sanitized" > "$work/sanitized-objects"
test_times "$plain" > "$work/plain-tests"
test_times "$sanitized" > "$work/sanitized-tests"
build_factor=$(ratio "$work/plain-objects" "$work/sanitized-objects")
test_factor=$(ratio <(same_work "$work/plain-tests") <(same_work "$work/sanitized-tests"))

# The targets' objects, by their folder "CMakeFiles/<target>.dir/".
build_ms=0
if [ -n "$targets" ]; then
  build_ms=$(awk -v targets="$targets" '
    BEGIN { n = split(targets, list, " "); for (i = 1; i <= n; i++) wanted[list[i]] = 1 }
    match($1, /CMakeFiles\/[^\/]+\.dir\//) && (substr($1, RSTART + 11, RLENGTH - 16) in wanted) { sum += $2 }
    END { printf "%d\n", sum }' "$work/plain-objects")
fi

test_s=0
if [ $# -gt 0 ]; then
  test_s=$(cd "$plain" && ctest -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p' |
    awk 'NR == FNR { time[$1] = $2; next } { sum += time[$1] } END { printf "%d\n", sum }' "$work/plain-tests" -)
fi

awk -v b="$build_ms" -v t="$test_s" -v bf="$build_factor" -v tf="$test_factor" -v c="$cores" \
  'BEGIN { printf "%d %s %s\n", (b / 1000 * bf + t * tf) / c, bf, tf }'
