// The GDI stand-in's test side: what the window shows, and failure switches
// and state queries of the fonts. Included only by tests and benchmarks.
#pragma once

#include <string>

#include "Gdi/Font.h"
#include "Gdi/GdiBlit.h"

namespace platform {

// The last picture shown in the window's client area through these
// blits, as 0x00RRGGBB rows top-down (empty when none).
bool TestReadWindowPixels(HWND hwnd, int* width, int* height, DWORD* pixels, int capacity);

// The next `count` CreateFontA / CreateCompatibleDC calls fail.
void TestFailCreateFont(int count);
void TestFailCreateCompatibleDC(int count);
// While held, CreateFontA calls wait until released (the stand-in's other
// calls go on); how many wait now.
void TestHoldCreateFont(bool hold);
int TestCreateFontWaiting();
// After `successes` more calls, the next `count` GetGlyphOutlineA calls fail.
void TestFailGlyphOutlines(int successes, int count);
// GetGlyphOutlineA calls so far.
long TestGlyphOutlineCalls();
// Faces of files under this host folder are not installed (null: none hidden),
// so that a private copy of them is what makes them known.
void TestHideSystemFontFolder(char const* folder);
// The host file a font was realised from (empty for no live font), and
// whether it draws emboldened.
std::string TestFontFile(HFONT font);
bool TestFontEmboldened(HFONT font);
// Removes the private faces and clears the switches above.
void TestResetFonts();

}  // namespace platform
