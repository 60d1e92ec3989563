#!/usr/bin/env bash
# Builds vun2 and its demo data and measures the idle title in an 800 x 600
# window under Xvfb, on each drawing road: the processor time of the whole
# process over 30 s after the first 15, per frame shown (counted at SDL's
# present calls), the frames a second, and the resident memory then. Each run
# starts the program afresh in a copy of the demo folder. The figures depend on
# the cores and the load: pin it as they are to be stated, e.g.
#   taskset -c 2,3 scripts/idle-title.sh 3
# Usage: scripts/idle-title.sh [runs of each road, default 1]
set -euo pipefail
runs=${1:-1}
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=$(realpath -m "${VUN2_BUILD_DIR:-build}")

scratch=$(mktemp -d)
xvfb=
game=
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# An X server of its own, before the build so that a failure shows at once:
# Xvfb takes the first free display and writes its number to fd 3 once it
# listens; a server that ends or stays silent for 30 s has not started.
mkfifo "$scratch/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>"$scratch/xvfb.log" &
xvfb=$!
number=
read -r -t 30 number <"$scratch/display" || true
if ! [[ $number =~ ^[0-9]+$ ]]; then
  echo "idle-title.sh: Xvfb did not start" >&2
  sed 's/^/  /' "$scratch/xvfb.log" >&2
  exit 1
fi
display=:$number

# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VUN2_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" --target vun2 demo_data >/dev/null

# The frame counter: one 64-bit count in a shared file, raised at each present.
cat >"$scratch/count.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>
static uint64_t* counter;
static void Count(void)
{
    if (counter == NULL) {
        int fd = open(getenv("FRAME_COUNT_FILE"), O_RDWR);
        counter = mmap(NULL, 8, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
    }
    __atomic_add_fetch(counter, 1, __ATOMIC_RELAXED);
}
struct SDL_Window;
struct SDL_Rect;
int SDL_UpdateWindowSurface(struct SDL_Window* w)
{
    static int (*real)(struct SDL_Window*);
    if (real == NULL) real = (int (*)(struct SDL_Window*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    Count();
    return real(w);
}
int SDL_UpdateWindowSurfaceRects(struct SDL_Window* w, struct SDL_Rect const* r, int n)
{
    static int (*real)(struct SDL_Window*, struct SDL_Rect const*, int);
    if (real == NULL) real = (int (*)(struct SDL_Window*, struct SDL_Rect const*, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
    Count();
    return real(w, r, n);
}
void SDL_GL_SwapWindow(struct SDL_Window* w)
{
    static void (*real)(struct SDL_Window*);
    if (real == NULL) real = (void (*)(struct SDL_Window*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    Count();
    real(w);
}
EOF
cc -O2 -shared -fPIC -o "$scratch/count.so" "$scratch/count.c" -ldl

ticks=$(getconf CLK_TCK)
cputime() { awk '{print $14 + $15}' "/proc/$1/stat"; }
frames() { od -An -tu8 "$1" | tr -d ' '; }
# Still there and not a zombie, ended and not yet reaped.
running() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

echo "road      cpu/frame ms  frames/s  resident MB  load"
for run in $(seq "$runs"); do
  for road in software device; do
    folder=$scratch/run$run-$road
    cp -r "$build/demo/." "$folder/"
    head -c 8 /dev/zero >"$folder/frames"
    (cd "$folder" && exec env DISPLAY="$display" VUN2_ROAD="$road" \
      LD_PRELOAD="$scratch/count.so" FRAME_COUNT_FILE="$folder/frames" "$build/Program/vun2") >/dev/null 2>&1 &
    game=$!
    sleep 15
    if ! running "$game"; then
      echo "idle-title.sh: vun2 on the $road road ended before it was measured" >&2
      exit 1
    fi
    cpu0=$(cputime "$game"); frames0=$(frames "$folder/frames"); t0=$(date +%s.%N)
    sleep 30
    cpu1=$(cputime "$game"); frames1=$(frames "$folder/frames"); t1=$(date +%s.%N)
    resident=$(awk '/^VmRSS:/ {print $2}' "/proc/$game/status")
    kill "$game"
    wait "$game" 2>/dev/null || true
    game=
    awk -v road="$road" -v c="$((cpu1 - cpu0))" -v f="$((frames1 - frames0))" -v t0="$t0" -v t1="$t1" \
        -v tick="$ticks" -v rss="$resident" -v load="$(cut -d' ' -f1 /proc/loadavg)" \
      'BEGIN { printf "%-9s %12.2f %9.1f %12.0f  %s\n", road, (f > 0 ? c * 1000 / tick / f : 0), f / (t1 - t0), rss / 1024, load }'
  done
done
