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
