#!/usr/bin/env bash
# scripts/idle-title.sh with an X server that does not start: it says so,
# shows the server's own words and stops before it builds or runs the game;
# and it lets the server take a free display (-displayfd) rather than naming
# one that may be somebody else's. The script runs from a copy of itself
# beside stand-ins for the package check, CMake, Xvfb and the game, so
# nothing is installed, built or shown.
# Usage: IdleTitleTest.sh <source folder>
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tree/scripts" "$scratch/bin" "$scratch/build/Program" "$scratch/build/demo"
cp "$1/scripts/idle-title.sh" "$scratch/tree/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$scratch/tree/scripts/install-deps.sh"
printf '#!/bin/sh\necho cmake >>"%s/ran"\n' "$scratch" >"$scratch/bin/cmake"
printf '#!/bin/sh\necho vun2 >>"%s/ran"\n' "$scratch" >"$scratch/build/Program/vun2"
printf '#!/bin/sh\necho "$@" >"%s/arguments"\necho "Fatal server error: no screens found" >&2\nexit 1\n' \
  "$scratch" >"$scratch/bin/Xvfb"
chmod +x "$scratch/bin/cmake" "$scratch/bin/Xvfb" "$scratch/build/Program/vun2"

status=0
PATH="$scratch/bin:$PATH" VUN2_BUILD_DIR="$scratch/build" \
  bash "$scratch/tree/scripts/idle-title.sh" >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?

failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
[ "$status" -ne 0 ] || fail "the script ended with 0"
grep -qx "idle-title.sh: Xvfb did not start" "$scratch/err" || fail "no word that Xvfb did not start"
grep -q "Fatal server error: no screens found" "$scratch/err" || fail "the server's own words are not shown"
[ ! -e "$scratch/ran" ] || fail "it went on without a server: $(tr '\n' ' ' <"$scratch/ran")"
arguments=$(cat "$scratch/arguments" 2>/dev/null || true)
[[ " $arguments " == *" -displayfd "* ]] || fail "Xvfb is not asked to take a free display: $arguments"
[[ " $arguments " != *" :"[0-9]* ]] || fail "Xvfb is given a display of the script's choosing: $arguments"
if [ "$failed" -ne 0 ]; then
  echo "== its output"
  cat "$scratch/out" "$scratch/err"
  exit 1
fi
