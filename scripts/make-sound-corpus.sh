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
# Compressed WAVE of every codec the compression manager brings, and extensible PCM.
sox -n -r 8000 -c 2 -e ima-adpcm "$out/ima.wav" "${tone[@]}"
sox -n -r 8000 -c 1 -e ms-adpcm "$out/ms-adpcm.wav" "${tone[@]}"
sox -n -r 8000 -c 1 -e a-law "$out/alaw.wav" "${tone[@]}"
sox -n -r 8000 -c 1 -e u-law "$out/ulaw.wav" "${tone[@]}"
sox -n -r 8000 -c 1 -e gsm-full-rate "$out/gsm.wav" synth 0.05 sine 440
sox -n -r 8000 -c 1 -b 24 "$out/extensible.wav" "${tone[@]}"
# MP3, with and without tags, for the sound and both MP3 targets.
mp3=fuzz/corpus/mp3
mkdir -p "$mp3"
sox -n -r 22050 -c 1 -b 16 "$work/short.wav" synth 0.1 sine 440
lame --quiet -b 32 "$work/short.wav" "$mp3/info-frame.mp3"
lame --quiet -b 32 -t --add-id3v2 --tt seed "$work/short.wav" "$mp3/id3v2.mp3"
lame --quiet -b 32 -t --id3v1-only --tt seed "$work/short.wav" "$mp3/id3v1.mp3"
cp "$mp3/info-frame.mp3" "$out/"
# The media framework's MP3 road reads the same files.
mkdir -p fuzz/corpus/mp3_show
cp "$mp3"/*.mp3 fuzz/corpus/mp3_show/
# The compression manager's codecs alone: three bytes (codec, piece and room
# sizes) and the codec's data from the files above.
acm=fuzz/corpus/acm
mkdir -p "$acm"
seed() { { printf "$1"; tail -c +"$3" "$2" | head -c 1500; } > "$acm/$4"; }
seed '\x02\x10\x40' "$out/alaw.wav" 60 alaw
seed '\x03\x10\x40' "$out/ulaw.wav" 60 ulaw
seed '\x0c\x10\x40' "$out/ima.wav" 61 ima-stereo
seed '\x05\x10\x40' "$out/ms-adpcm.wav" 91 ms-adpcm
seed '\x06\x02\x40' "$out/gsm.wav" 61 gsm
seed '\x07\x04\x40' "$mp3/info-frame.mp3" 1 mp3
