// The GDI font stand-in: faces, GDI's metrics rule, glyph bitmaps in the three
// formats, code page 932 codes, enumeration, private font files and the
// failure switches. The system copy of the Ume fonts is hidden, so the faces
// are known only through the private add, as in the game.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FontSupport.h"
#include "Gdi/Font.h"
#include "Gdi/GdiTestHooks.h"
#include "Kernel/Kernel.h"
#include "PictureWriters.h"
#include "ScratchDirectory.h"

using namespace platform;

namespace {

using fonttest::AddGameFonts;
constexpr char const* kUmeFolder = fonttest::UmeFolder;
constexpr MAT2 kGdiIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
// Faces that no machine here has: the game's default face among them.
constexpr char const* kMissingFaces[] = {"ＭＳ ゴシック", "ＭＳ 明朝", "", "No Such Face"};

struct Glyph {
    DWORD size = GDI_ERROR;
    GLYPHMETRICS metrics{};
    std::vector<BYTE> bits;
};

// The game's folder with its two font files, the system copy hidden.
class GdiFonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        fonttest::PlaceGameFontFiles();
        dc_ = CreateCompatibleDC(nullptr);
        ASSERT_NE(dc_, nullptr);
    }
    void TearDown() override
    {
        DeleteDC(dc_);
        TestResetFonts();
    }

    // Pitch 0 is GDI's default pitch, which prefers proportional faces.
    static HFONT Make(char const* face, int height, int weight = 400, DWORD charSet = SHIFTJIS_CHARSET,
                      DWORD pitch = FIXED_PITCH)
    {
        return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, charSet, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           NONANTIALIASED_QUALITY, pitch, face);
    }

    Glyph Outline(HFONT font, UINT code, UINT format)
    {
        HGDIOBJ previous = SelectObject(dc_, font);
        Glyph glyph;
        glyph.size = GetGlyphOutlineA(dc_, code, format, &glyph.metrics, 0, nullptr, &kGdiIdentity);
        if (glyph.size != GDI_ERROR && glyph.size > 0) {
            glyph.bits.assign(glyph.size, 0xCD);
            DWORD again = GetGlyphOutlineA(dc_, code, format, &glyph.metrics, glyph.size, glyph.bits.data(), &kGdiIdentity);
            EXPECT_EQ(again, glyph.size);
        }
        SelectObject(dc_, previous);
        return glyph;
    }

    TEXTMETRICA Metrics(HFONT font)
    {
        HGDIOBJ previous = SelectObject(dc_, font);
        TEXTMETRICA metrics{};
        EXPECT_TRUE(GetTextMetricsA(dc_, &metrics));
        SelectObject(dc_, previous);
        return metrics;
    }

    vun2test::ScratchDirectory folder_{"vun2-gdifont", true};
    HDC dc_ = nullptr;
};

std::string FileName(HFONT font) { return std::filesystem::path(TestFontFile(font)).filename().string(); }

DWORD Pitch(UINT format, UINT width) { return format == GGO_BITMAP ? (width + 31) / 32 * 4 : (width + 3) / 4 * 4; }

// The pixel at (x, y) of a glyph bitmap as a level 0..levels.
int Level(Glyph const& g, UINT format, UINT x, UINT y)
{
    DWORD pitch = Pitch(format, g.metrics.gmBlackBoxX);
    BYTE value = g.bits[y * pitch + (format == GGO_BITMAP ? x / 8 : x)];
    return format == GGO_BITMAP ? (value >> (7 - x % 8)) & 1 : value;
}

// FreeType's own picture of a Unicode character in the same face and size, as
// the reference for which character a code reached.
std::vector<BYTE> FreeTypeMono(char const* file, FT_ULong unicode, int emPixels)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<BYTE> bits;
    if (FT_Init_FreeType(&library) != 0) {
        return bits;
    }
    if (FT_New_Face(library, file, 0, &face) == 0 && FT_Set_Char_Size(face, 0, emPixels * 64, 72, 72) == 0 &&
        FT_Load_Char(face, unicode, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO | FT_LOAD_RENDER) == 0) {
        FT_Bitmap const& b = face->glyph->bitmap;
        DWORD pitch = (b.width + 31) / 32 * 4;
        bits.assign(pitch * b.rows, 0);
        for (unsigned y = 0; y < b.rows; ++y) {
            std::copy_n(b.buffer + y * b.pitch, (b.width + 7) / 8, bits.begin() + y * pitch);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return bits;
}

}  // namespace

TEST_F(GdiFonts, PrivateFilesMakeTheFacesKnownUnderBothNames)
{
    HFONT before = Make("Ume Gothic C5", 16);
    ASSERT_NE(before, nullptr) << "an unknown face never fails";
    EXPECT_EQ(TestFontFile(before).find(kUmeFolder), std::string::npos) << "the system copy is hidden";
    EXPECT_TRUE(DeleteObject(before));

    AddGameFonts();
    for (char const* name : {"Ume Gothic C5", "ume gothic c5", "梅ゴシックC5"}) {
        HFONT font = Make(name, 16);
        ASSERT_NE(font, nullptr) << name;
        EXPECT_EQ(TestFontFile(font), folder_.Path() + "/resource/font/ume-tgc5.ttf") << name;
        EXPECT_TRUE(DeleteObject(font));
    }
    HFONT proportional = Make("Ume P Gothic C5", 16);
    EXPECT_EQ(FileName(proportional), "ume-pgc5.ttf");
    DeleteObject(proportional);
}

TEST_F(GdiFonts, AddingSomethingThatIsNoFontAddsNothing)
{
    FILE* file = std::fopen("resource/font/broken.ttf", "wb");
    std::fputs("not a font at all", file);
    std::fclose(file);
    EXPECT_EQ(platform::AddFontResourceExA("resource\\font\\broken.ttf", platform::FR_PRIVATE, nullptr), 0);
    EXPECT_EQ(platform::AddFontResourceExA("resource\\font\\missing.ttf", platform::FR_PRIVATE, nullptr), 0);
    EXPECT_EQ(platform::AddFontResourceExA("", platform::FR_PRIVATE, nullptr), 0);
    EXPECT_EQ(platform::AddFontResourceExA(nullptr, platform::FR_PRIVATE, nullptr), 0);
    EXPECT_TRUE(platform::RemoveFontResourceExA("resource\\font\\ume-tgc5.ttf", platform::FR_PRIVATE, nullptr) == FALSE_);
}

// Unknown faces and the default "ＭＳ ゴシック" map to a face that has kana.
TEST_F(GdiFonts, MissingFacesBecomeAJapaneseFace)
{
    AddGameFonts();
    for (char const* name : kMissingFaces) {
        HFONT font = Make(name, 16);
        ASSERT_NE(font, nullptr) << name;
        Glyph kana = Outline(font, 0x82A0, GGO_BITMAP);  // あ
        Glyph missing = Outline(font, 0x8200, GGO_BITMAP);  // a cut lead byte: the missing glyph
        ASSERT_NE(kana.size, GDI_ERROR);
        ASSERT_NE(missing.size, GDI_ERROR) << "a code the face lacks is not a failure";
        EXPECT_NE(kana.bits, missing.bits) << name;
        EXPECT_EQ(kana.metrics.gmCellIncX, 16) << name << ": fixed pitch asked";
        DeleteObject(font);
    }
}

// The faces the program added come first, even where the system has Japanese
// faces of its own (here the system's Ume family, no longer hidden): the
// game's text does not change with a player's fonts.
TEST_F(GdiFonts, MissingFacesBecomeTheProgramsOwnFaceOfThePitch)
{
    TestHideSystemFontFolder(nullptr);
    AddGameFonts();
    for (DWORD pitch : {FIXED_PITCH, DWORD{0}}) {
        std::string const expected = folder_.Path() + (pitch == FIXED_PITCH ? "/resource/font/ume-tgc5.ttf"
                                                                            : "/resource/font/ume-pgc5.ttf");
        for (char const* name : kMissingFaces) {
            HFONT font = Make(name, 16, 400, SHIFTJIS_CHARSET, pitch);
            ASSERT_NE(font, nullptr) << name;
            EXPECT_EQ(TestFontFile(font), expected) << name << ", pitch " << pitch;
            DeleteObject(font);
        }
    }
}

// Without faces of its own, the program gets the system's Japanese face of
// the asked pitch that comes first by family name, whatever the ranking of the
// machine's font configuration.
TEST_F(GdiFonts, WithoutOwnFacesMissingFacesBecomeTheFirstJapaneseFaceOfThePitch)
{
    TestHideSystemFontFolder(nullptr);
    struct Case {
        DWORD pitch;
        char const* file;
    };
    Case const cases[] = {
        {FIXED_PITCH, "ume-tgo4.ttf"},  // "Ume Gothic"
        {0, "ume-hgo4.ttf"},            // "Ume Hy Gothic"
    };
    for (Case const& c : cases) {
        for (char const* name : kMissingFaces) {
            HFONT font = Make(name, 16, 400, SHIFTJIS_CHARSET, c.pitch);
            ASSERT_NE(font, nullptr) << name;
            EXPECT_EQ(TestFontFile(font), std::string(kUmeFolder) + "/" + c.file) << name << ", pitch " << c.pitch;
            if (c.pitch == FIXED_PITCH) {
                EXPECT_EQ(Outline(font, 0x82A0, GGO_BITMAP).metrics.gmCellIncX, 16) << name;  // あ
            }
            DeleteObject(font);
        }
    }
}

// A face that covers Japanese but not ASCII (a fallback face, first by name
// here) would draw "OK" and file names as missing glyphs: it is taken only
// where no Japanese face draws ASCII.
TEST_F(GdiFonts, MissingFacesPassOverJapaneseFacesWithoutAscii)
{
    std::string const kanaOnly = std::string(VUN2_KANA_ONLY_DIR) + "/kana-only.ttf";
    struct Case {
        char const* hidden;
        std::string file;
    };
    Case const cases[] = {
        {nullptr, std::string(kUmeFolder) + "/ume-hgo4.ttf"},
        {kUmeFolder, kanaOnly},  // else only DejaVu, which has no Japanese
    };
    for (Case const& c : cases) {
        TestHideSystemFontFolder(c.hidden);
        HFONT font = Make("", 16, 400, SHIFTJIS_CHARSET, 0);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(TestFontFile(font), c.file);
        if (c.file != kanaOnly) {
            Glyph const letter = Outline(font, 'O', GGO_GRAY8_BITMAP);
            Glyph const missing = Outline(font, 0x8200, GGO_GRAY8_BITMAP);
            EXPECT_GT(letter.size, 0u);
            EXPECT_NE(letter.bits, missing.bits);
        }
        DeleteObject(font);
    }
}

// GDI's rule: ascent and descent from usWinAscent 3520 and usWinDescent 576
// of 4096 units, each rounded on its own; a positive height is the cell.
TEST_F(GdiFonts, MetricsFollowTheWindowsAscentAndDescent)
{
    AddGameFonts();
    struct Case {
        int height;
        LONG cell, ascent, descent, internal, maxWidth;
    };
    Case const cases[] = {
        {16, 16, 14, 2, 0, 16},   // FreeType's own size metrics would say 17
        {-16, 16, 14, 2, 0, 16},  // em height
        {20, 20, 17, 3, 0, 20},   // 17.19 + 2.81
        {24, 24, 21, 3, 0, 24},   // 20.63 + 3.38
        {12, 12, 10, 2, 0, 12},   // 10.31 + 1.69
        {64, 64, 55, 9, 0, 64},
    };
    for (Case const& c : cases) {
        HFONT font = Make("Ume Gothic C5", c.height);
        TEXTMETRICA m = Metrics(font);
        EXPECT_EQ(m.tmHeight, c.cell) << c.height;
        EXPECT_EQ(m.tmAscent, c.ascent) << c.height;
        EXPECT_EQ(m.tmDescent, c.descent) << c.height;
        EXPECT_EQ(m.tmInternalLeading, c.internal) << c.height;
        EXPECT_EQ(m.tmExternalLeading, 0) << c.height;
        EXPECT_EQ(m.tmMaxCharWidth, c.maxWidth) << c.height;
        DeleteObject(font);
    }
}

TEST_F(GdiFonts, BitmapsHaveDwordRowsAndBoundedLevels)
{
    AddGameFonts();
    HFONT font = Make("Ume Gothic C5", 32);
    TEXTMETRICA m = Metrics(font);
    struct Format {
        UINT format;
        int top;
    };
    for (Format f : {Format{GGO_BITMAP, 1}, Format{GGO_GRAY4_BITMAP, 16}, Format{GGO_GRAY8_BITMAP, 64}}) {
        for (UINT code : {0x41u, 0x8ABFu /* 漢 */, 0x82A0u, 0x6Au /* j */}) {
            Glyph g = Outline(font, code, f.format);
            ASSERT_NE(g.size, GDI_ERROR);
            UINT w = g.metrics.gmBlackBoxX;
            UINT h = g.metrics.gmBlackBoxY;
            EXPECT_EQ(g.size, Pitch(f.format, w) * h) << code;
            EXPECT_LE(g.metrics.gmptGlyphOrigin.y, m.tmAscent) << code;
            EXPECT_GE(g.metrics.gmptGlyphOrigin.y - static_cast<LONG>(h), -m.tmDescent - 1) << code;
            int highest = 0;
            for (UINT y = 0; y < h; ++y) {
                for (UINT x = 0; x < w; ++x) {
                    highest = std::max(highest, Level(g, f.format, x, y));
                }
                // Padding beyond the box is zero.
                DWORD pitch = Pitch(f.format, w);
                for (UINT x = w; x < pitch * (f.format == GGO_BITMAP ? 8 : 1); ++x) {
                    EXPECT_EQ(Level(g, f.format, x, y), 0) << code << " row " << y;
                }
            }
            EXPECT_EQ(highest, f.top) << "format " << f.format << " code " << code;
        }
    }
    // A buffer smaller than the bitmap is refused; no buffer gives the size.
    HGDIOBJ previous = SelectObject(dc_, font);
    GLYPHMETRICS gm{};
    DWORD size = GetGlyphOutlineA(dc_, 0x41, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kGdiIdentity);
    std::vector<BYTE> small(size - 1);
    EXPECT_EQ(GetGlyphOutlineA(dc_, 0x41, GGO_GRAY8_BITMAP, &gm, size - 1, small.data(), &kGdiIdentity), GDI_ERROR);
    MAT2 turned{{0, 0}, {0, 1}, {0, static_cast<std::int16_t>(-1)}, {0, 0}};
    EXPECT_EQ(GetGlyphOutlineA(dc_, 0x41, GGO_BITMAP, &gm, 0, nullptr, &turned), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(dc_, 0x41, GGO_BITMAP, &gm, 0, nullptr, nullptr), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(dc_, 0x41, 2 /* GGO_NATIVE */, &gm, 0, nullptr, &kGdiIdentity), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(nullptr, 0x41, GGO_BITMAP, &gm, 0, nullptr, &kGdiIdentity), GDI_ERROR);
    SelectObject(dc_, previous);
    DeleteObject(font);
}

// Blanks report size 0 and GDI's 1 x 1 box; control codes are blank too.
TEST_F(GdiFonts, BlanksHaveNoBitmapButAnAdvance)
{
    AddGameFonts();
    HFONT font = Make("Ume Gothic C5", 16);
    struct Case {
        UINT code;
        short advance;
    };
    for (Case c : {Case{0x20, 8}, Case{0x8140, 16} /* full-width space */}) {
        for (UINT format : {GGO_BITMAP, GGO_GRAY4_BITMAP, GGO_GRAY8_BITMAP}) {
            Glyph g = Outline(font, c.code, format);
            EXPECT_EQ(g.size, 0u);
            EXPECT_EQ(g.metrics.gmBlackBoxX, 1u);
            EXPECT_EQ(g.metrics.gmBlackBoxY, 1u);
            EXPECT_EQ(g.metrics.gmCellIncX, c.advance);
        }
    }
    EXPECT_EQ(Outline(font, 0x09, GGO_GRAY8_BITMAP).size, 0u);
    DeleteObject(font);
}

// A damaged face's glyph whose points reach far past its em is refused in
// every format, before its bitmap is made; glyphs of a few ems, up to 8 ems
// (here also 8 cells) and 64 pixels, come whole. 1,000 units an em at 16
// pixels: the bound is 192 pixels, 12,000 units. A face whose cell is a
// hundredth of its em has an em of 1,600 pixels: the cell bounds its glyphs.
TEST_F(GdiFonts, GlyphsReachingFarPastTheirEmAreRefused)
{
    struct Case {
        int top;  // units
        int cellUnits;
        bool refused;
    };
    for (Case c : {Case{700, 1000, false}, Case{4000, 1000, false}, Case{11500, 1000, false},
                   Case{12500, 1000, true}, Case{30000, 1000, true}, Case{700, 10, true}}) {
        SCOPED_TRACE(std::to_string(c.top) + " in a cell of " + std::to_string(c.cellUnits));
        fonttest::TrueTypeMetrics metrics;
        metrics.glyphTop = c.top;
        metrics.winAscent = c.cellUnits * 4 / 5;
        metrics.winDescent = c.cellUnits / 5;
        std::string const file = "reach" + std::to_string(c.top) + "-" + std::to_string(c.cellUnits) + ".ttf";
        vun2test::WriteWholeFile(file, fonttest::MakeTrueTypeFont("Reaching Face", metrics));
        ASSERT_EQ(platform::AddFontResourceExA(file.c_str(), platform::FR_PRIVATE, nullptr), 1);
        HFONT font = Make("Reaching Face", 16);
        ASSERT_NE(font, nullptr);
        ASSERT_EQ(FileName(font), file);
        for (UINT format : {GGO_BITMAP, GGO_GRAY4_BITMAP, GGO_GRAY8_BITMAP}) {
            Glyph g = Outline(font, 0x41, format);
            if (c.refused) {
                EXPECT_EQ(g.size, GDI_ERROR) << format;
                continue;
            }
            ASSERT_NE(g.size, GDI_ERROR) << format;
            EXPECT_NEAR(static_cast<double>(g.metrics.gmBlackBoxY), c.top * 16.0 / c.cellUnits, 1.0) << format;
        }
        DeleteObject(font);
        ASSERT_TRUE(platform::RemoveFontResourceExA(file.c_str(), platform::FR_PRIVATE, nullptr) != FALSE_);
    }
}

// Codes convert as code page 932 ("CP932"), not as "SHIFT_JIS": 0x5C is the
// backslash and 0x8160 the full-width tilde.
TEST_F(GdiFonts, CodesAreCodePage932)
{
    AddGameFonts();
    HFONT font = Make("Ume Gothic C5", 16);
    std::string file = TestFontFile(font);
    struct Case {
        UINT code;
        FT_ULong wanted, other;
    };
    for (Case c : {Case{0x5C, 0x5C, 0xA5}, Case{0x8160, 0xFF5E, 0x301C}, Case{0x82A0, 0x3042, 0}, Case{0xB1, 0xFF71, 0}}) {
        Glyph g = Outline(font, c.code, GGO_BITMAP);
        EXPECT_EQ(g.bits, FreeTypeMono(file.c_str(), c.wanted, 16)) << std::hex << c.code;
        if (c.other != 0) {
            EXPECT_NE(FreeTypeMono(file.c_str(), c.wanted, 16), FreeTypeMono(file.c_str(), c.other, 16));
        }
    }
    DeleteObject(font);
}

// The engine's thickness 6 asks weight 600 of this 400 face: drawn
// emboldened, one pixel wider, as GDI simulates bold.
TEST_F(GdiFonts, WeightTwoHundredAboveTheFaceEmboldens)
{
    AddGameFonts();
    HFONT regular = Make("Ume Gothic C5", 16, 400);
    HFONT medium = Make("Ume Gothic C5", 16, 500);
    HFONT bold = Make("Ume Gothic C5", 16, 600);
    EXPECT_FALSE(TestFontEmboldened(regular));
    EXPECT_FALSE(TestFontEmboldened(medium));
    EXPECT_TRUE(TestFontEmboldened(bold));
    Glyph thin = Outline(regular, 0x8ABF, GGO_BITMAP);
    Glyph thick = Outline(bold, 0x8ABF, GGO_BITMAP);
    EXPECT_EQ(thick.metrics.gmCellIncX, thin.metrics.gmCellIncX + 1);
    EXPECT_EQ(thick.metrics.gmBlackBoxX, thin.metrics.gmBlackBoxX + 1);
    EXPECT_EQ(Metrics(bold).tmMaxCharWidth, Metrics(regular).tmMaxCharWidth + 1);
    for (HFONT f : {regular, medium, bold}) {
        DeleteObject(f);
    }
}

namespace {

struct Listed {
    std::vector<std::string> names;
    std::vector<int> charSets;
    int stopAfter = 0;
};

int Collect(ENUMLOGFONTEXA const* font, TEXTMETRICA const*, DWORD type, LPARAM parameter)
{
    auto* listed = reinterpret_cast<Listed*>(parameter);
    listed->names.push_back(reinterpret_cast<char const*>(font->elfFullName));
    listed->charSets.push_back(font->elfLogFont.lfCharSet);
    EXPECT_EQ(type, TRUETYPE_FONTTYPE);
    EXPECT_STREQ(font->elfLogFont.lfFaceName, reinterpret_cast<char const*>(font->elfFullName));
    return listed->stopAfter == 0 || static_cast<int>(listed->names.size()) < listed->stopAfter;
}

Listed Enumerate(char const* face, DWORD charSet, int stopAfter = 0)
{
    LOGFONTA filter{};
    std::snprintf(filter.lfFaceName, sizeof filter.lfFaceName, "%s", face);
    filter.lfCharSet = static_cast<BYTE>(charSet);
    Listed listed;
    listed.stopAfter = stopAfter;
    EnumFontFamiliesExA(nullptr, &filter, &Collect, reinterpret_cast<LPARAM>(&listed), 0);
    return listed;
}

bool Has(Listed const& listed, std::string const& name)
{
    return std::find(listed.names.begin(), listed.names.end(), name) != listed.names.end();
}

}  // namespace

// Names come in English (the engine compares them with "Ume Gothic C5"),
// vertical faces with "@" before them.
TEST_F(GdiFonts, EnumerationListsPrivateFacesByTheirEnglishNames)
{
    EXPECT_FALSE(Has(Enumerate("", DEFAULT_CHARSET), "Ume Gothic C5"));
    AddGameFonts();
    Listed all = Enumerate("", DEFAULT_CHARSET);
    EXPECT_TRUE(Has(all, "Ume Gothic C5"));
    EXPECT_TRUE(Has(all, "@Ume Gothic C5"));
    EXPECT_TRUE(Has(all, "Ume P Gothic C5"));
    EXPECT_FALSE(Has(all, "梅ゴシックC5"));

    for (char const* name : {"Ume Gothic C5", "梅ゴシックC5"}) {
        Listed japanese = Enumerate(name, SHIFTJIS_CHARSET);
        EXPECT_EQ(japanese.names, std::vector<std::string>{"Ume Gothic C5"}) << name;
        EXPECT_EQ(japanese.charSets, std::vector<int>{128});
    }
    Listed any = Enumerate("Ume Gothic C5", DEFAULT_CHARSET);
    EXPECT_EQ(any.names, (std::vector<std::string>{"Ume Gothic C5", "Ume Gothic C5"}));  // Western and Japanese
    EXPECT_TRUE(Enumerate("Ume Gothic C5", HANGUL_CHARSET).names.empty());
    EXPECT_EQ(Enumerate("", DEFAULT_CHARSET, 3).names.size(), 3u) << "a callback returning 0 stops";
}

TEST_F(GdiFonts, ContextsAndObjects)
{
    AddGameFonts();
    HFONT font = Make("Ume Gothic C5", 16);
    HGDIOBJ stock = SelectObject(dc_, font);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(SelectObject(dc_, stock), font);
    TEXTMETRICA m{};
    EXPECT_TRUE(GetTextMetricsA(dc_, &m)) << "the stock font answers";
    EXPECT_EQ(SelectObject(dc_, reinterpret_cast<HGDIOBJ>(&m)), nullptr);
    EXPECT_FALSE(DeleteObject(stock)) << "stock objects stay";
    SelectObject(dc_, font);
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(font));
    EXPECT_TRUE(GetTextMetricsA(dc_, &m)) << "a deleted font leaves the stock font selected";
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_FALSE(DeleteDC(other));
    EXPECT_FALSE(GetTextMetricsA(other, &m));
}

TEST_F(GdiFonts, FailureSwitches)
{
    AddGameFonts();
    TestFailCreateFont(2);
    EXPECT_EQ(Make("Ume Gothic C5", 16), nullptr);
    EXPECT_EQ(Make("", 16), nullptr);
    HFONT font = Make("Ume Gothic C5", 16);
    ASSERT_NE(font, nullptr);

    TestFailCreateCompatibleDC(1);
    EXPECT_EQ(CreateCompatibleDC(nullptr), nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_NE(dc, nullptr);
    DeleteDC(dc);

    HGDIOBJ previous = SelectObject(dc_, font);
    GLYPHMETRICS gm{};
    std::vector<BYTE> bits(4096);
    auto fetch = [&] { return GetGlyphOutlineA(dc_, 0x41, GGO_BITMAP, &gm, 4096, bits.data(), &kGdiIdentity); };
    long calls = TestGlyphOutlineCalls();
    TestFailGlyphOutlines(1, 2);
    EXPECT_NE(fetch(), GDI_ERROR);
    EXPECT_EQ(fetch(), GDI_ERROR);
    EXPECT_EQ(fetch(), GDI_ERROR);
    EXPECT_NE(fetch(), GDI_ERROR);
    EXPECT_EQ(TestGlyphOutlineCalls() - calls, 4);
    SelectObject(dc_, previous);
    DeleteObject(font);
}

// A sheet of the game's title in the three formats, written for a look.
TEST_F(GdiFonts, TitleSheet)
{
    AddGameFonts();
    HFONT font = Make("Ume Gothic C5", 32, 600);
    TEXTMETRICA m = Metrics(font);
    char const text[] = "ネリカの星図館2 Ag\\~";
    UINT const formats[] = {GGO_BITMAP, GGO_GRAY4_BITMAP, GGO_GRAY8_BITMAP};
    int const width = 560;
    int const line = m.tmHeight + 4;
    int const height = line * 3;
    std::vector<int> pixels(static_cast<std::size_t>(width) * height, 255);
    for (int row = 0; row < 3; ++row) {
        int pen = 4;
        for (std::size_t i = 0; text[i] != '\0'; ++i) {
            UINT code = static_cast<BYTE>(text[i]);
            if (IsDBCSLeadByte(static_cast<BYTE>(code)) && text[i + 1] != '\0') {
                code = code << 8 | static_cast<BYTE>(text[++i]);
            }
            Glyph g = Outline(font, code, formats[row]);
            ASSERT_NE(g.size, GDI_ERROR);
            int top = row * line + 2 + m.tmAscent - g.metrics.gmptGlyphOrigin.y;
            int levels = formats[row] == GGO_BITMAP ? 1 : formats[row] == GGO_GRAY4_BITMAP ? 16 : 64;
            for (UINT y = 0; g.size > 0 && y < g.metrics.gmBlackBoxY; ++y) {
                for (UINT x = 0; x < g.metrics.gmBlackBoxX; ++x) {
                    int px = pen + g.metrics.gmptGlyphOrigin.x + static_cast<int>(x);
                    int py = top + static_cast<int>(y);
                    if (px >= 0 && px < width && py >= 0 && py < height) {
                        pixels[py * width + px] = 255 - Level(g, formats[row], x, y) * 255 / levels;
                    }
                }
            }
            pen += g.metrics.gmCellIncX;
        }
    }
    vun2test::PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colorType = PNG_COLOR_TYPE_GRAY;
    spec.samples = pixels;
    fonttest::WritePngFile("gdi-title.png", spec);
    DeleteObject(font);
}
