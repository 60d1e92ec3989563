// vun2: the game's entry point. Applies the engine settings, starts the engine,
// runs the frame loop and shuts the engine down.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Ovkit.h"

namespace {

constexpr int IconResource = 101;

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

bool StartEngine()
{
    ovkit::SetWindowTitle("ネリカの星図館2(ver1.0.2)");
    ovkit::SetWindowIcon(IconResource);
    ovkit::SelectWindowStyle(9);
    ovkit::SetDisableDesktopComposition(1);
    ovkit::SetArchiveExtension("dat");
    ovkit::SetMouseCursorVisible(1);
    ovkit::SetAlwaysRun(1);
    ovkit::SetLogFileOutput(0);
    // For developers and tests: VUN2_LOG=1 writes the engine log (Log.txt in the working folder).
    if (char const* log = std::getenv("VUN2_LOG"); log != nullptr && std::strcmp(log, "1") == 0) {
        ovkit::SetLogFileOutput(1);
    }
    ovkit::SetUseArchive(1);
    ovkit::SetScreenMode(800, 600, 32, 60);
    ovkit::SetArchiveKeyString(VUN2_ARCHIVE_KEY);
    ovkit::ChangeWindowMode(1);
    ovkit::SelectDrawTarget(-2);
    ovkit::SetPresentVBlankWait(0);
    if (ovkit::InitializeEngine() == -1) {
        return false;
    }
    ovkit::SelectDrawTarget(-2);
    return true;
}

}  // namespace

int main()
{
    // Ctrl+C and SIGTERM close the window as its close box does, so the shut-down runs.
    ovkit::CloseWindowOnTerminationSignals();
    RegisterProgramIcon();
    char failure[512];
    if (!StartEngine()) {
        if (ovkit::GetDisplayFailureText(failure, sizeof failure) > 0) {
            std::fprintf(stderr, "no display: %s\n", failure);
        } else if (ovkit::FoundRunningCopy() != 0) {
            std::fprintf(stderr, "vun2 is already running on this desktop\n");
        }
        return -1;
    }
    if (ovkit::GetSoundFailureText(failure, sizeof failure) > 0) {
        std::fprintf(stderr, "no sound: %s; the game runs without sound\n", failure);
    }
    ovkit::SetAlwaysRun(1);
    // Until the game's own loop exists, the program keeps its window open at
    // about 60 frames per second until it is closed.
    int last = ovkit::GetMilliCount();
    while (ovkit::PumpMessages() == 0) {
        while (((static_cast<std::uint32_t>(ovkit::GetMilliCount()) - static_cast<std::uint32_t>(last)) & 0x7FFFFFFFu) < 17u) {
            ovkit::SleepMs(1);
        }
        last = ovkit::GetMilliCount();
    }
    ovkit::TerminateEngine();
    return 0;
}
