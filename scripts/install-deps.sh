#!/usr/bin/env bash
# Installs every Debian package that building, running and testing vun2 needs.
# Idempotent: packages already present are skipped, so a second run costs one dpkg query.
set -euo pipefail

packages=(
  # toolchain
  g++ clang cmake ninja-build pkg-config make
  libclang-rt-14-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # platform layer
  libsdl2-dev libfreetype-dev libfontconfig-dev
  libepoxy-dev libegl-dev libgl-dev libgl1-mesa-dri
  # decoders
  zlib1g-dev libpng-dev libjpeg-dev libogg-dev libvorbis-dev libtheora-dev libmpg123-dev libgsm1-dev
  libbullet-dev
  # DirectShow's filter graph and decoders (movies, MP3): GStreamer; its tools make the test movies
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-tools
  # outside encoders and decoders that make and check the sound tests' files
  sox vorbis-tools lame
  # fonts the game names
  fonts-horai-umefont
  # a Latin face that the font tests use
  fonts-dejavu-core
  # headless display for window tests, tools that look at windows
  xvfb xauth x11-utils xdotool
  # benchmark peers
  libpixman-1-dev libsdl2-ttf-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

# Installing needs root: as root directly, otherwise through sudo.
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    here=$(cd "$(dirname "$0")" && pwd)
    {
      echo "These packages are missing: ${missing[*]}"
      echo "Installing them needs root, and sudo is not installed. Either run this as root:"
      echo "  su -c 'bash $here/install-deps.sh'"
      echo "or install sudo as root (apt-get install sudo), add yourself to the sudo group, and run again."
    } >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
