// vun2: the game's entry point. Registers the program's icon and runs the game.
#include <signal.h>
#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "GameMain.h"
#include "Ovkit.h"

#ifdef __SANITIZE_ADDRESS__
// The bounds of the program's zero-initialised globals, from the linker.
extern "C" char __bss_start[], _end[];
#endif

namespace {

constexpr int IconResource = 101;

#ifdef __SANITIZE_ADDRESS__
// Under the sanitizers the leak check reads every page of the globals at exit,
// most of them the game's record arrays, which a run mostly never touches: in
// huge pages that read maps a few hundred zero pages instead of seventy thousand.
void ReadGlobalsInHugePages()
{
    std::uintptr_t const huge = std::uintptr_t{2} << 20;
    std::uintptr_t const first = (reinterpret_cast<std::uintptr_t>(__bss_start) + huge - 1) & ~(huge - 1);
    std::uintptr_t const last = reinterpret_cast<std::uintptr_t>(_end) & ~(huge - 1);
    if (first < last) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}
#endif

// The program's icon: a pale star on a night-blue disc.
void RegisterProgramIcon()
{
    constexpr int size = 32;
    static std::uint32_t pixels[size * size];
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double const dx = x - 15.5;
            double const dy = y - 15.5;
            double const radius = std::sqrt(dx * dx + dy * dy);
            double const angle = std::atan2(dy, dx);
            double const star = 7.0 + 5.0 * std::cos(5.0 * angle);
            std::uint32_t colour = 0;
            if (radius < star) {
                colour = 0xFFFFF2B0u;
            } else if (radius < 15.5) {
                colour = 0xFF1C2A5Au;
            }
            pixels[y * size + x] = colour;
        }
    }
    ovkit::RegisterIconResource(IconResource, size, size, pixels);
}

}  // namespace

int main()
{
#ifdef __SANITIZE_ADDRESS__
    ReadGlobalsInHugePages();
#endif
    // Ctrl+C, SIGTERM and SIGHUP (the terminal closed) close the window as its
    // close box does, so the shut-down runs and the system file is written.
    ovkit::CloseWindowOnTerminationSignals();
    // Past a file-size limit a write fails (EFBIG) and the save says so;
    // the signal would end the game and lose the play since the last save.
    ::signal(SIGXFSZ, SIG_IGN);
    RegisterProgramIcon();
    int const status = GameMain();
    char failure[512];
    if (status == -1) {
        if (ovkit::GetDisplayFailureText(failure, sizeof failure) > 0) {
            std::fprintf(stderr, "no display: %s\n", failure);
        } else if (ovkit::FoundRunningCopy() != 0) {
            std::fprintf(stderr, "vun2 is already running on this desktop\n");
        }
    }
    return status;
}
