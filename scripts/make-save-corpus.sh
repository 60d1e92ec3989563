#!/usr/bin/env bash
# Makes the seed corpus of the save file fuzz target: the system file the
# program itself writes on a fresh start, a saved slot, and the system file
# with each damage the record tests make (tag, digest, a payload byte, the
# digest length, the record size, cut short, the header only, empty).
# Usage: scripts/make-save-corpus.sh [build dir with vun2 and demo_data built, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=fuzz/corpus/save_file
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game/resource" "$work/session"
demo="$build/demo"
cp "$demo/data.dat" "$demo/resource.dat" "$demo/bgm.dat" "$work/game/"
cp -r "$demo/resource/font" "$work/game/resource/"
# A fresh start writes save/save0.dat; SIGTERM closes the window and the exit
# writes it again.
vun2=$(realpath "$build/Program/vun2")
(cd "$work/game" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$work/session" \
  VUN2_MESSAGEBOX_DEFAULT=1 exec "$vun2" 2>"$work/stderr.txt") &
pid=$!
for _ in $(seq 1 900); do
  [ -s "$work/game/save/save0.dat" ] && break
  sleep 0.1
done
kill -TERM "$pid"
wait "$pid" || { cat "$work/stderr.txt"; exit 1; }
fresh="$work/game/save/save0.dat"
[ "$(head -c 10 "$fresh")" = VUN2.00.01 ] || { echo "no system file written" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
cp "$fresh" "$out/fresh"
cp tests/game/saves/ending-before-clear.dat "$out/slot"
size=$(stat -c %s "$fresh")
# Writes `bytes` (printf escapes) over the fresh file at `offset`.
patched() {
  cp "$fresh" "$out/$1"
  printf "$3" | dd of="$out/$1" bs=1 seek="$2" conv=notrunc status=none
}
patched tag 9 '2'
digest_last=$(dd if="$fresh" bs=1 skip=77 count=1 status=none)
patched digest 77 "$([ "$digest_last" = 0 ] && echo 1 || echo 0)"
payload=$(od -An -tu1 -j114 -N1 "$fresh" | tr -d ' ')
patched payload-byte 114 "$(printf '\\%03o' $((payload ^ 1)))"
patched digest-length 10 '\077'
record=$(od -An -tu1 -j78 -N1 "$fresh" | tr -d ' ')
patched record-size 78 "$(printf '\\%03o' $((record ^ 8)))"
head -c $((size - 1)) "$fresh" >"$out/short"
head -c 12 "$fresh" >"$out/header-only"
: >"$out/empty"
