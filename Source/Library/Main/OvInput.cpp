// Keyboard, mouse-button, joypad and text input, and the network, are not built
// yet: these steps succeed without doing anything. Typed characters are kept in
// a small ring so that the window's key handling already has its target.
#include "OvInput.h"

#include "Window/Window.h"

namespace ovkit {

namespace {
constexpr int TypedRingSize = 256;
int TypedRing[TypedRingSize];
int TypedCount = 0;
int TypedWrite = 0;
int MessageFlags[2];
}  // namespace

int InitializeInputDevices() { return 0; }
int TerminateInputDevices() { return 0; }
int RefreshKeyboardState(int) { return 0; }
int ReacquireInputDevices() { return 0; }
int StepJoypadVibration() { return 0; }
int UpdateJoypadEffects() { return 0; }

int SetWindowMessageFlag(int which, int on)
{
    if (which >= 0 && which < 2) {
        MessageFlags[which] = on;
    }
    return 0;
}

int InitializeTextInput()
{
    TypedCount = 0;
    TypedWrite = 0;
    return 0;
}

int StepKeyInput() { return 0; }
int ClearKeyInputTable() { return 0; }
int TextInputUsesIME() { return 0; }
int IsTypedCharRingFull() { return TypedCount >= TypedRingSize ? 1 : 0; }

int PushTypedChar(int code)
{
    if (TypedCount >= TypedRingSize) {
        return -1;
    }
    TypedRing[TypedWrite] = code;
    TypedWrite = (TypedWrite + 1) % TypedRingSize;
    ++TypedCount;
    return 0;
}

int PopTypedChar()
{
    if (TypedCount == 0) {
        return -1;
    }
    int read = (TypedWrite - TypedCount + TypedRingSize) % TypedRingSize;
    --TypedCount;
    return TypedRing[read];
}

int RestoreIMEComposition() { return 0; }

std::intptr_t HandleIMEMessage(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    return platform::DefWindowProcA(static_cast<platform::HWND>(window), message, wParam, lParam);
}

int EndNetwork() { return 0; }
int ProcessNetworkMessages(int) { return 0; }
std::intptr_t OnSocketMessage(void*, std::uintptr_t, std::intptr_t) { return 0; }

}  // namespace ovkit
