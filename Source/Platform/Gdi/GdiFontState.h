// The font stand-in's state, shared by GdiFont.cpp and its test side
// (GdiTestSide.cpp).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "Gdi/Font.h"

// A logical font realised on one face: its FreeType face at the font's size.
struct platform::HFONT__ {
    FT_Face face = nullptr;
    std::string file;
    int faceIndex = 0;
    TEXTMETRICA metrics{};
    bool embolden = false;
    bool italic = false;
};

namespace platform {

struct MemoryDc {
    HFONT font = nullptr;
};

// A face added with AddFontResourceExA.
struct PrivateFace {
    std::string file;       // host path
    std::string addedPath;  // the path as given, for removal
    int index = 0;
    std::vector<std::string> families;  // UTF-8, English first
    bool japanese = false;
    bool latin = false;
    bool fixedPitch = false;  // every advance one of at most two widths
};

// The last glyph handed out: the engine asks for every glyph twice, for its
// size and then for its bitmap.
struct GlyphPicture {
    HFONT font = nullptr;
    UINT code = 0;
    UINT format = 0;
    GLYPHMETRICS metrics{};
    std::vector<BYTE> bits;
};

struct FontState {
    std::mutex mutex;
    FT_Library library = nullptr;
    iconv_t toUtf32 = reinterpret_cast<iconv_t>(-1);
    std::unordered_set<HFONT> liveFonts;
    std::unordered_set<MemoryDc*> liveDcs;
    HFONT stockFont = nullptr;
    GlyphPicture lastGlyph;
    std::vector<PrivateFace> privateFaces;
    // Set by the test side.
    std::string hiddenFolder;
    int createFontFailures = 0;
    int dcFailures = 0;
    int outlineSuccessesBeforeFailure = 0;
    int outlineFailures = 0;
    long outlineCalls = 0;
};

// The test side's gate before CreateFontA, apart from the state's lock so
// that other threads go on using fonts while a creation waits.
struct CreateFontGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool held = false;
    int waiting = 0;
};

FontState& Fonts();
CreateFontGate& FontGate();

}  // namespace platform
