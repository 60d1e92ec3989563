// Text input: the typed-character ring that the window fills, key-input
// handles and the input method. Typed characters are kept; key-input handles
// and the input method are not built yet.
#include "OvInput.h"

#include "Window/Window.h"

namespace ovkit {

namespace {
constexpr int TypedRingSize = 256;
int TypedRing[TypedRingSize];
int TypedCount = 0;
int TypedWrite = 0;
}  // namespace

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

}  // namespace ovkit
