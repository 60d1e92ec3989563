// A frame's input refresh with 16 pads attached (goal: under 50 us): the
// keyboard refresh, every pad's word and stick, the keys and the mouse buttons, against the same pads
// read straight from SDL's joysticks.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "HeadlessGraphics.h"
#include "Input/InputTestHooks.h"
#include "Kernel/KernelTestHooks.h"
#include "OvInput.h"
#include "OvLog.h"
#include "OvSystem.h"
#include "OvWindow.h"
#include "Window/WindowTestHooks.h"

namespace {

struct SixteenPads {
    SixteenPads()
    {
        SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
        for (int i = 0; i < 16; ++i) {
            int const index = SDL_JoystickAttachVirtual(i < 4 ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_ARCADE_STICK, 6, 24, 1);
            joysticks.push_back(SDL_JoystickOpen(index));
        }
    }
    ~SixteenPads()
    {
        for (SDL_Joystick* joystick : joysticks) {
            SDL_JoystickClose(joystick);
        }
        while (SDL_NumJoysticks() > 0) {
            SDL_JoystickDetachVirtual(0);
        }
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }
    std::vector<SDL_Joystick*> joysticks;
};

void EngineFrameInput(benchmark::State& state)
{
    SixteenPads pads;
    platform::TestIgnoreSystemFocus(true);
    ovkit::SetLogFileOutput(0);
    ovkit::SetWindowTitle(("input bench " + std::to_string(getpid())).c_str());
    ovkit::SetAlwaysRun(1);
    ovkit::ChangeWindowMode(1);
    ovkit::InitializeEngine();
    platform::TestInjectFocus(ovkit::GetMainWindow(), true);
    ovkit::PumpMessages();
    platform::TestUseManualClock(true);
    if (ovkit::Input.padCount != 16) {
        state.SkipWithError("16 pads were not found");
    }
    char keys[256];
    for (auto _ : state) {
        // The pump's own work (messages, repaint) is the frame's, not input's:
        // the keyboard is refreshed as the pump does it, then the queries run.
        platform::TestAdvanceClock(17);
        auto const start = std::chrono::steady_clock::now();
        ovkit::RefreshKeyboardState(0);
        for (int pad = 1; pad <= 16; ++pad) {
            int x = 0;
            int y = 0;
            benchmark::DoNotOptimize(ovkit::GetJoypadButtons(pad | 0x1000));
            ovkit::GetJoypadAnalog(&x, &y, pad | 0x1000);
            benchmark::DoNotOptimize(x + y);
        }
        ovkit::GetKeyStateAll(keys);
        benchmark::DoNotOptimize(ovkit::GetMouseButtonState());
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    platform::TestUseManualClock(false);
    ovkit::TerminateEngine();
    platform::TestResetWindows();
    platform::TestResetInput();
}
// Timed by hand: the engine's other threads (the software renderer) are not input's.
BENCHMARK(EngineFrameInput)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The peer: the same 16 joysticks, axes, hats and buttons straight from SDL.
void SdlJoysticksDirect(benchmark::State& state)
{
    SixteenPads pads;
    for (auto _ : state) {
        SDL_JoystickUpdate();
        int sum = 0;
        for (SDL_Joystick* joystick : pads.joysticks) {
            for (int a = 0; a < 6; ++a) {
                sum += SDL_JoystickGetAxis(joystick, a);
            }
            sum += SDL_JoystickGetHat(joystick, 0);
            for (int b = 0; b < 24; ++b) {
                sum += SDL_JoystickGetButton(joystick, b);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(SdlJoysticksDirect)->Unit(benchmark::kMicrosecond);

}  // namespace
