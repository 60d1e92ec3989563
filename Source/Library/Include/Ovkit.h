// Ovkit: the engine's public operations, the only engine header a program includes.
// Texts are code page 932; every operation returns -1 on failure unless it says
// otherwise. Settings are made before InitializeEngine unless they say otherwise.
#pragma once

#include <cstdint>

namespace ovkit {

// A numbered engine resource (file-read handle, graph, sound, ...); -1 is none.
using RESOURCE_HANDLE = std::int32_t;

// Settings made before start-up.
int SetWindowTitle(char const* text);
int SetWindowIcon(int resourceId);
// The program's icons: 32-bit ARGB pixels, top row first, under a resource id
// that SetWindowIcon names. The pixels are copied.
int RegisterIconResource(int resourceId, int width, int height, std::uint32_t const* argbPixels);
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

// Life cycle and clocks. PumpMessages gives -1 once the window has closed.
int InitializeEngine();
int PumpMessages();
int TerminateEngine();
// From now on Ctrl+C and SIGTERM close the main window as its close box does,
// so that the shut-down runs; a second signal ends the process at once.
int CloseWindowOnTerminationSignals();
// Why no desktop could be opened for the window, for the user (UTF-8, cut to
// the buffer); its length, 0 when none was tried or one is open.
int GetDisplayFailureText(char* buffer, int size);
// Milliseconds on a 31-bit clock that wraps; compare two values by their difference.
int GetMilliCount();
std::uint64_t GetMicroCount();
void SleepMs(int milliseconds);

// Files, from folders or from archives.
RESOURCE_HANDLE OpenFileHandle(char const* path, int asyncRead);
// Reads one line (CR LF ends it) into buffer, zero-terminated; its length, or -1
// at the end of the file and for a bad handle.
int ReadFileHandleLine(char* buffer, int size, RESOURCE_HANDLE handle);
int IsFileHandleAtEnd(RESOURCE_HANDLE handle);
std::int64_t GetFileSizeByName(char const* path);
// Deletes the resource behind any engine handle; -1 for -1 or a bad handle,
// which changes nothing.
int CloseResourceHandle(RESOURCE_HANDLE handle);

// Drawing.
int SelectDrawTarget(int screen);

// Fonts. -1 for the size, thickness, type, character set and edge size asks
// the default (16, 6, plain, the one in force, 1); a null or empty face the
// default face. The font handle, or -1.
RESOURCE_HANDLE CreateFontToHandle(char const* face, int size, int thickness, int type, int charSet, int edgeSize,
                                   int italic, RESOURCE_HANDLE wanted);
// Pixels added to every character's advance.
int SetFontSpace(int spacing, RESOURCE_HANDLE handle);
// Draws a string at (x, y), its top left, in a colour word of the screen's
// format, with an edge in the edge colour for edged fonts; vertical text runs
// down with its characters turned a quarter clockwise. 0 also when nothing is
// drawn; -1 for a bad font handle.
int DrawTextWithFont(int x, int y, char const* text, std::uint32_t color, RESOURCE_HANDLE handle,
                     std::uint32_t edgeColor, int vertical);

// Mouse.
int GetMousePosition(int* x, int* y);
int GetMouseWheelTurns(int keepRemainder);

// Random numbers: 0..n inclusive from one word; every call takes exactly one
// word, also for n < 0, which gives 0.
int RandomUpTo(int n);

}  // namespace ovkit
