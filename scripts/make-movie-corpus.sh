#!/usr/bin/env bash
# Makes the seed corpus of the movie target with GStreamer's encoders: tiny
# movies (16 x 16, three frames) in the containers and codecs the media
# framework reads, some with a sound track.
# Usage: scripts/make-movie-corpus.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out=fuzz/corpus/movie
rm -rf "$out"
mkdir -p "$out"
video="videotestsrc num-buffers=3 pattern=ball ! video/x-raw,width=16,height=16,framerate=10/1"
sound="audiotestsrc num-buffers=3 samplesperbuffer=800 ! audio/x-raw,rate=8000,channels=1"
make() { gst-launch-1.0 -q "$@" > /dev/null; }
make $video ! jpegenc quality=30 ! avimux ! filesink location="$out/mjpeg.avi"
make avimux name=mux ! filesink location="$out/mjpeg-pcm.avi" $video ! jpegenc quality=30 ! mux. \
  $sound ! audioconvert ! audio/x-raw,format=S16LE ! mux.
make $video ! vp8enc ! webmmux ! filesink location="$out/vp8.webm"
make webmmux name=mux ! filesink location="$out/vp8-vorbis.webm" $video ! vp8enc ! mux. \
  $sound ! audioconvert ! vorbisenc ! mux.
make $video ! jpegenc quality=30 ! matroskamux ! filesink location="$out/mjpeg.mkv"
make $video ! jpegenc quality=30 ! qtmux ! filesink location="$out/mjpeg.mov"
