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
  zlib1g-dev libpng-dev libjpeg-dev libogg-dev libvorbis-dev libtheora-dev libmpg123-dev
  libbullet-dev
  # outside encoders and decoders that make and check the sound tests' files
  sox vorbis-tools lame
  # fonts the game names
  fonts-horai-umefont
  # headless display for window tests, tools that look at windows
  xvfb xauth x11-utils xdotool
  # benchmark peers
  libpixman-1-dev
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

echo "installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
