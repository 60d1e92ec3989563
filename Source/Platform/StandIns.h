// Every stand-in of the platform layer, in one list. A stand-in that offers
// run-time loaded libraries or COM classes provides a bootstrap that registers
// them (Modules/Modules.h); the module registry runs each once, in this order,
// before its first look-up, so static initialisation order never matters.
// A new stand-in adds its bootstrap here (see README.md beside this file).
#pragma once

namespace platform {

struct StandInBootstrap {
    char const* name;
    void (*registerModules)();
};

void RegisterKernelModules();     // Kernel: "Kernel32.dll", "winmm.dll"
void RegisterComModules();        // Modules: "ole32.dll"
void RegisterWindowModules();     // Window: "User32.dll", "Imm32.dll", "dwmapi.dll", "comctl32.dll"
void RegisterDirect3D9Modules();  // Direct3D9: "d3d9.dll", CLSID_DirectDraw7
void RegisterAudioModules();      // Audio: "XAudio2_8.dll", "X3DAudio1_7.dll", XAudio2 2.7/2.6,
                                  // CLSID_DirectSound, "DSOUND.DLL"
void RegisterInputModules();      // Input: CLSID_DirectInput(8), "xinput1_4.dll"..., joysticks in "winmm.dll"
void RegisterMediaModules();      // Media: "msacm32.dll", CLSID_FilterGraph, CLSID_NullRenderer

inline constexpr StandInBootstrap StandInBootstraps[] = {
    {"Kernel", &RegisterKernelModules},
    {"Modules", &RegisterComModules},
    {"Window", &RegisterWindowModules},
    {"Direct3D9", &RegisterDirect3D9Modules},
    {"Audio", &RegisterAudioModules},
    {"Input", &RegisterInputModules},
    {"Media", &RegisterMediaModules},
};

}  // namespace platform
