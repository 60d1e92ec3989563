// The game's two font files in a test's folder ("resource\font"), with the
// system copy of the Ume fonts hidden, so that only the private add makes
// their faces known, as in the game.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Direct3D9/Direct3D9TestHooks.h"
#include "Gdi/Font.h"
#include "Gdi/GdiTestHooks.h"
#include "HeadlessGraphics.h"
#include "Modules/ModulesTestHooks.h"
#include "OvGraphicsCore.h"
#include "OvMemImg.h"
#include "OvMemory.h"
#include "OvSystem.h"
#include "PictureWriters.h"
#include "ScratchDirectory.h"
#include "WholeFile.h"
#include "Window/WindowTestHooks.h"
#include "WindowedEngine.h"

namespace fonttest {

inline constexpr char UmeFolder[] = "/usr/share/fonts/truetype/horai-umefont";

// Into the current directory; the faces stay unknown until AddGameFonts.
inline void PlaceGameFontFiles()
{
    platform::TestResetFonts();
    platform::TestHideSystemFontFolder(UmeFolder);
    std::filesystem::create_directories("resource/font");
    for (char const* name : {"ume-tgc5.ttf", "ume-pgc5.ttf"}) {
        std::filesystem::copy_file(std::string(UmeFolder) + "/" + name, std::string("resource/font/") + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

inline void AddGameFonts()
{
    ASSERT_EQ(platform::AddFontResourceExA("resource\\font\\ume-pgc5.ttf", platform::FR_PRIVATE, nullptr), 1);
    ASSERT_EQ(platform::AddFontResourceExA("RESOURCE\\Font\\ume-tgc5.ttf", platform::FR_PRIVATE, nullptr), 1);
}

// The software road's 32-bit memory screen, cleared to a background and read
// a pixel at a time (without the top byte).
inline constexpr std::uint32_t ScreenBackground = 0x00203040;

inline void ClearScreen() { ovkit::FillMemImgPlain(&ovkit::SoftwarePath.screen, nullptr, ScreenBackground); }

inline std::uint32_t ScreenPixel(int x, int y)
{
    std::uint32_t v = 0;
    std::memcpy(&v, ovkit::SoftwarePath.screen.pixels + y * ovkit::SoftwarePath.screen.base->pitch + x * 4, 4);
    return v & 0x00FFFFFFu;
}

// A picture for a look, into the tests' output folder.
inline void WritePngFile(char const* name, vun2test::PngSpec const& spec)
{
    std::vector<std::uint8_t> png = vun2test::MakePng(spec);
    std::filesystem::create_directories(VUN2_TEST_OUTPUT);
    FILE* out = std::fopen((std::string(VUN2_TEST_OUTPUT) + "/" + name).c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(png.data(), 1, png.size(), out);
    std::fclose(out);
}

// A part of the memory screen, enlarged `scale` times so that single pixels show.
inline void WriteScreenPng(char const* name, platform::RECT const& area, int scale)
{
    vun2test::PngSpec spec;
    spec.width = (area.right - area.left) * scale;
    spec.height = (area.bottom - area.top) * scale;
    for (int sy = 0; sy < spec.height; ++sy) {
        for (int sx = 0; sx < spec.width; ++sx) {
            int const x = area.left + sx / scale;
            int const y = area.top + sy / scale;
            std::uint32_t const v = ScreenPixel(x, y);
            spec.samples.push_back(static_cast<int>(v >> 16 & 0xFF));
            spec.samples.push_back(static_cast<int>(v >> 8 & 0xFF));
            spec.samples.push_back(static_cast<int>(v & 0xFF));
        }
    }
    WritePngFile(name, spec);
}

// A TrueType face of two glyphs (the missing glyph and "A", a box), written
// table by table; its metrics are the caller's, so that a test can make a
// face whose tables claim what a damaged file would.
struct TrueTypeMetrics {
    int unitsPerEm = 1000;
    int winAscent = 800, winDescent = 200;    // OS/2
    int ascender = 800, descender = -200;      // horizontal header
    int lineGap = 0;
    int advanceWidthMax = 600;
    int glyphTop = 700;  // where the box's points reach; the glyph's header still claims 700
};

inline std::vector<std::uint8_t> MakeTrueTypeFont(char const* family, TrueTypeMetrics const& m)
{
    using Bytes = std::vector<std::uint8_t>;
    auto put = [](Bytes* out, std::uint32_t value, int bytes) {
        for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
            out->push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    auto words = [&](std::initializer_list<int> values) {
        Bytes out;
        for (int v : values) {
            put(&out, static_cast<std::uint32_t>(v), 2);
        }
        return out;
    };
    // One box contour of four on-curve points, coordinates as 16-bit deltas.
    Bytes glyph = words({1, 50, 0, 450, 700, 3, 0});
    glyph.insert(glyph.end(), 4, 1);
    Bytes const deltas = words({50, 0, 400, 0, 0, m.glyphTop, 0, -m.glyphTop});
    glyph.insert(glyph.end(), deltas.begin(), deltas.end());
    std::vector<std::pair<std::string, Bytes>> tables;
    Bytes os2 = words({4, 500, 400, 5, 0, 650, 700, 0, 140, 650, 700, 0, 480, 50, 250, 0});
    os2.insert(os2.end(), 10, 0);  // PANOSE
    for (std::uint32_t range : {1u, 0u, 0u, 0u}) put(&os2, range, 4);
    os2.insert(os2.end(), {'T', 'E', 'S', 'T'});
    Bytes const os2Tail = words({0x40, 0x41, 0x41, m.ascender, m.descender, 0, m.winAscent, m.winDescent, 0, 1, 0, 0,
                                 500, 700, 0, 0x20, 1});
    os2.insert(os2.end(), os2Tail.begin(), os2Tail.end());
    tables.push_back({"OS/2", os2});
    // cmap: format 4 with "A" and the closing segment.
    Bytes cmap = words({0, 1, 3, 1, 0, 12, 4, 32, 0, 4, 4, 1, 0, 0x41, 0xFFFF, 0, 0x41, 0xFFFF, 1 - 0x41, 1, 0, 0});
    tables.push_back({"cmap", cmap});
    Bytes glyf = glyph;
    tables.push_back({"glyf", glyf});
    Bytes head = words({1, 0, 1, 0, 0, 0, 0x5F0F, 0x3CF5, 0x000B, m.unitsPerEm});
    head.insert(head.end(), 16, 0);  // created, modified
    Bytes const headTail = words({0, -150, 900, 800, 0, 8, 2, 0, 0});
    head.insert(head.end(), headTail.begin(), headTail.end());
    tables.push_back({"head", head});
    tables.push_back({"hhea", words({1, 0, m.ascender, m.descender, m.lineGap, m.advanceWidthMax, 0, 0, 500, 1, 0, 0, 0, 0, 0,
                                     0, 0, 2})});
    tables.push_back({"hmtx", words({500, 0, 500, 0})});
    tables.push_back({"loca", words({0, 0, static_cast<int>(glyph.size() / 2)})});
    tables.push_back({"maxp", words({1, 0, 2, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0})});
    Bytes name;
    std::string const names[] = {family, "Regular", family};
    int const ids[] = {1, 2, 4};
    Bytes strings;
    for (int i = 0; i < 3; ++i) {
        Bytes const record = words({3, 1, 0x409, ids[i], static_cast<int>(names[i].size() * 2), static_cast<int>(strings.size())});
        name.insert(name.end(), record.begin(), record.end());
        for (char c : names[i]) put(&strings, static_cast<std::uint8_t>(c), 2);
    }
    Bytes nameTable = words({0, 3, 6 + static_cast<int>(name.size())});
    nameTable.insert(nameTable.end(), name.begin(), name.end());
    nameTable.insert(nameTable.end(), strings.begin(), strings.end());
    tables.push_back({"name", nameTable});
    tables.push_back({"post", words({3, 0, 0, 0, -100, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})});

    int const count = static_cast<int>(tables.size());
    Bytes out = words({1, 0, count, 128, 3, count * 16 - 128});
    std::size_t offset = out.size() + 16 * tables.size();
    Bytes body;
    for (auto& [tag, data] : tables) {
        out.insert(out.end(), tag.begin(), tag.end());
        put(&out, 0, 4);  // checksum: no reader here checks it
        put(&out, static_cast<std::uint32_t>(offset + body.size()), 4);
        put(&out, static_cast<std::uint32_t>(data.size()), 4);
        body.insert(body.end(), data.begin(), data.end());
        body.resize((body.size() + 3) / 4 * 4, 0);
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The engine set up for an 800 x 600 window with the game's fonts added; each
// test starts it on the road it needs.
class EngineWithGameFonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::TestResetWindows();
        platform::TestResetDirect3D9();
        platform::TestResetModules();
        vun2test::PrepareWindowedEngine("文字試験");
        ovkit::SetDisableDesktopComposition(1);
        ovkit::SetPresentVBlankWait(0);
        PlaceGameFontFiles();
        AddGameFonts();
    }
    void TearDown() override
    {
        ovkit::TerminateEngine();
        EXPECT_EQ(ovkit::GetTrackedBlockCount(), 0);
        platform::TestResetFonts();
        platform::TestResetDirect3D9();
        platform::TestResetModules();
        platform::TestResetWindows();
    }
    std::string LogText() const { return vun2test::ReadWholeFile(folder_.Path() + "/Log.txt"); }
    bool Logged(char const* text) const { return LogText().find(text) != std::string::npos; }

    vun2test::ScratchDirectory folder_{"vun2-fonts", true};
};

}  // namespace fonttest
