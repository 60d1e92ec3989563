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
