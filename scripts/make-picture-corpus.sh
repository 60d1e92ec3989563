#!/usr/bin/env bash
# Makes the seed corpora of the picture fuzz targets with the picseed tool,
# which writes them through libpng, libjpeg and the tests' byte builders.
# Usage: scripts/make-picture-corpus.sh [build dir, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target picseed
rm -rf fuzz/corpus/png fuzz/corpus/jpeg fuzz/corpus/bmp fuzz/corpus/bgra fuzz/corpus/tga fuzz/corpus/dds
"$build/tools/picseed/picseed" fuzz/corpus
# The picture-to-graph target: a flag byte (bit 0 an alpha picture, bits 1-2
# the extension png/bmp/jpg/dds, bit 3 a divided load of pieces of bits 4-7
# plus one), the picture's length (two bytes, little-endian), the picture and
# its alpha picture.
rm -rf fuzz/corpus/graph
mkdir -p fuzz/corpus/graph
graph_seed() {
  local flags=$1 picture=$2 alpha=$3 out=$4 size
  size=$(stat -c %s "$picture")
  {
    printf "\\x$(printf %02x "$flags")\\x$(printf %02x $((size & 255)))\\x$(printf %02x $((size >> 8)))"
    cat "$picture"
    if [ -n "$alpha" ]; then cat "$alpha"; fi
  } > "fuzz/corpus/graph/$out"
}
graph_seed 1 fuzz/corpus/png/rgb.png fuzz/corpus/png/ga.png png-alpha
graph_seed 0 fuzz/corpus/png/palette4.png "" png
graph_seed 3 fuzz/corpus/bmp/b24.bmp fuzz/corpus/bmp/b1.bmp bmp-alpha
graph_seed 5 fuzz/corpus/jpeg/colour.jpg fuzz/corpus/jpeg/grey.jpg jpg-alpha
graph_seed $((6 | 8 | 16)) fuzz/corpus/dds/dxt5.dds "" dds-divided
graph_seed $((0 | 8)) fuzz/corpus/png/rgba16i.png "" png-divided
