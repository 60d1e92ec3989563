#!/usr/bin/env bash
# Makes the seed corpora of the archive, archive-file and line fuzz targets with ova-pack.
# Usage: scripts/make-fuzz-corpus.sh [build dir, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
pack="$build/tools/ova/ova-pack"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/CG/SUB" fuzz/corpus/archive fuzz/corpus/lines
printf 'OVA archive\r\n' > "$work/tree/README.TXT"
: > "$work/tree/EMPTY.BIN"
for i in $(seq 1 40); do printf 'title line %d abcabcabc\n' "$i"; done > "$work/tree/CG/TITLE.PNG"
printf 'deep' > "$work/tree/CG/SUB/DEEP.DAT"
for version in 0 2 4 5 6; do
  "$pack" --fallback-key --version "$version" "$work/tree" "fuzz/corpus/archive/v$version.ova"
  if [ "$version" -ge 2 ]; then
    "$pack" --fallback-key --compress --version "$version" "$work/tree" "fuzz/corpus/archive/v$version-lz.ova"
  fi
done
"$pack" --key fuzz --compress "$work/tree" fuzz/corpus/archive/keyed.ova
"$pack" --fallback-key --compress --fault inflated-size "$work/tree" fuzz/corpus/archive/inflated.ova
# The archive-file target reads "pack.dat" under the key the engine falls back to.
rm -rf fuzz/corpus/archive_file
mkdir -p fuzz/corpus/archive_file
for seed in fuzz/corpus/archive/*.ova; do
  if [ "${seed##*/}" != keyed.ova ]; then
    cp "$seed" fuzz/corpus/archive_file/
  fi
done
printf '\x01\x20a\r\nb\rc\nd\r\n\x83\x8D\x95\x5C\r\n' > fuzz/corpus/lines/sjis.txt
printf '\x00\x08long line beyond the buffer\r\n\r\n\x00zero\r\n' > fuzz/corpus/lines/plain.txt
