#!/usr/bin/env bash
# Installs every Debian package that building, running and testing vun2 needs;
# --bench adds the benchmarks' libraries and peers, --fuzz the fuzz targets'
# compiler (clang, about 280 MB).
# Idempotent: packages already present are skipped, so a second run costs one dpkg query.
# Usage: scripts/install-deps.sh [--bench] [--fuzz]
set -euo pipefail

packages=(
  # toolchain; git tells CI which sources changed of late
  g++ cmake ninja-build pkg-config make git
  # tests (OpenSSL checks the record files' digests)
  googletest libgtest-dev libgmock-dev libssl-dev
  # platform layer
  libsdl2-dev libx11-dev libfreetype-dev libfontconfig-dev
  libepoxy-dev libegl-dev libgl-dev libgl1-mesa-dri
  # decoders
  zlib1g-dev libpng-dev libjpeg-dev libogg-dev libvorbis-dev libtheora-dev libmpg123-dev libgsm1-dev
  libbullet-dev
  # the game's record files: SHA-256
  nettle-dev
  # DirectShow's filter graph and decoders (movies, MP3): GStreamer; its tools make the test movies
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-tools
  # outside encoders and decoders that make and check the sound tests' files
  sox vorbis-tools lame
  # fonts the game names
  fonts-horai-umefont
  # a Latin face that the font tests use
  fonts-dejavu-core
  # headless display for window tests, tools that look at windows; XTest for
  # the keys and clicks the message-box tests send
  xvfb xauth x11-utils xdotool libxtst-dev
)
for option in "$@"; do
  case $option in
    # Google Benchmark and the peers the benchmarks measure against
    --bench) packages+=(libbenchmark-dev libpixman-1-dev libsdl2-ttf-dev) ;;
    # libFuzzer and the sanitizers' run-time for clang; llvm's symbolizer names
    # the functions in traces, which the targets' leak suppressions match
    --fuzz) packages+=(clang libclang-rt-14-dev llvm) ;;
    *) echo "usage: $0 [--bench] [--fuzz]" >&2; exit 2 ;;
  esac
done

# One query for all, read without starting a process per package: the
# installed ones are listed as "name ii"; unknown names only make dpkg-query
# complain, which says nothing more than "missing".
declare -A present=()
while read -r name status; do
  if [ "$status" = ii ]; then
    present[$name]=1
  fi
done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  if [ -z "${present[$p]:-}" ]; then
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
      echo "  su -c 'bash $here/install-deps.sh $*'"
      echo "or install sudo as root (apt-get install sudo), add yourself to the sudo group, and run again."
    } >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi

# apt and dpkg say a great deal: it goes to a log, shown only when they fail.
log=$(mktemp "${TMPDIR:-/tmp}/vun2-install-XXXXXX.log")
echo "installing what is missing (apt output in $log): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! { "${sudo_cmd[@]}" apt-get update -q && \
       "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "installing failed; the whole output is in $log" >&2
  exit 1
fi
rm -f "$log"
echo "installed"
