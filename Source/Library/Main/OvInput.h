// Input devices and text input as the life cycle and the window see them.
#pragma once

#include <cstdint>

#include "OvSystemBase.h"

namespace ovkit {

int RefreshKeyboardState(int force);
int ReacquireInputDevices();
int StepJoypadVibration();
int UpdateJoypadEffects();
// The engine's own window messages 0x46F and 0x470 set or clear these flags.
int SetWindowMessageFlag(int which, int on);

int InitializeTextInput();
int StepKeyInput();
int ClearKeyInputTable();
int TextInputUsesIME();
int IsTypedCharRingFull();
int PushTypedChar(int code);
// The oldest typed character, or -1.
int PopTypedChar();
int RestoreIMEComposition();
std::intptr_t HandleIMEMessage(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

int EndNetwork();
int ProcessNetworkMessages(int all);
std::intptr_t OnSocketMessage(void* window, std::uintptr_t wParam, std::intptr_t lParam);

}  // namespace ovkit
