// Ovkit: the engine's public operations, the only engine header a program includes.
#pragma once

#include <cstdint>

namespace ovkit {

using RESOURCE_HANDLE = std::int32_t;

// Settings made before start-up.
int SetWindowTitle(char const* text);
int SetWindowIcon(int resourceId);
int SelectWindowStyle(int mode);
int SetAlwaysRun(int flag);
int ChangeWindowMode(int mode);
int SetMouseCursorVisible(int flag);
int SetArchiveExtension(char const* extension);
int SetArchiveKeyString(char const* key);
int SetUseArchive(int flag);
int SetLogFileOutput(int on);
int SetHardwareRenderingFlag(int flag);
int SetDisableDesktopComposition(int flag);
int SetPresentVBlankWait(int flag);
int SetScreenMode(int width, int height, int colorBits, int refreshRate);

// Life cycle and clocks.
int InitializeEngine();
int PumpMessages();
int TerminateEngine();
int GetMilliCount();
std::uint64_t GetMicroCount();

// Files.
RESOURCE_HANDLE OpenFileHandle(char const* path, int asyncRead);
int ReadFileHandleLine(char* buffer, int size, RESOURCE_HANDLE handle);
int IsFileHandleAtEnd(RESOURCE_HANDLE handle);
std::int64_t GetFileSizeByName(char const* path);
int CloseResourceHandle(RESOURCE_HANDLE handle);

// Drawing.
int SelectDrawTarget(int screen);

// Mouse.
int GetMousePosition(int* x, int* y);
int GetMouseWheelTurns(int keepRemainder);

// Random numbers.
int RandomUpTo(int n);

}  // namespace ovkit
