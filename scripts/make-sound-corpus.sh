#!/usr/bin/env bash
# Makes the seed corpus of the sound fuzz target with sox and oggenc: small
# WAVE files of every depth and a short Ogg Vorbis file.
# Usage: scripts/make-sound-corpus.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out=fuzz/corpus/sound
mkdir -p "$out"
tone=(synth 0.02 sine 440)
sox -n -r 8000 -c 1 -b 8 -e unsigned-integer "$out/u8.wav" "${tone[@]}"
sox -n -r 8000 -c 2 -b 16 "$out/s16.wav" "${tone[@]}"
sox -n -r 8000 -c 1 -t wavpcm -b 24 "$out/s24.wav" "${tone[@]}"
sox -n -r 8000 -c 1 -t wavpcm -b 32 "$out/s32.wav" "${tone[@]}"
sox -n -r 8000 -c 2 -b 32 -e floating-point "$out/float.wav" "${tone[@]}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sox -n -r 8000 -c 1 -b 16 "$work/tone.wav" synth 0.1 sine 440
oggenc -Q -q 0 -o "$out/tone.ogg" "$work/tone.wav"
