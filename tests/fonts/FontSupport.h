// The game's two font files in a test's folder ("resource\font"), with the
// system copy of the Ume fonts hidden, so that only the private add makes
// their faces known, as in the game.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Gdi/Font.h"
#include "Gdi/GdiTestHooks.h"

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

}  // namespace fonttest
