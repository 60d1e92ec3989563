// A game bench on an empty folder that holds the draw tests' own small
// picture sheets, tables and the game's two font files, started on one road,
// with the back screen read as pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "GameBench.h"
#include "PictureWriters.h"
#include "WholeFile.h"

namespace drawtest {

struct Rgb {
    int r, g, b;
};

inline bool Near(Rgb a, Rgb b, int tolerance = 3)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Pixel (x, y) of a screen read back as RGB samples.
inline Rgb PixelOf(vun2test::PngSpec const& screen, int x, int y)
{
    auto const at = static_cast<std::size_t>((y * screen.width + x) * 3);
    return {screen.samples[at], screen.samples[at + 1], screen.samples[at + 2]};
}

inline std::ostream& operator<<(std::ostream& out, Rgb c) { return out << "(" << c.r << "," << c.g << "," << c.b << ")"; }

// Digit k of number sheet 1.
inline Rgb DigitColor(int k) { return {20 * k + 30, 200, 60}; }
// Strip k of the message strips.
inline Rgb StripColor(int k) { return {k * 2, 100, 250 - k * 2}; }

inline Rgb const Red{255, 0, 0}, Green{0, 255, 0}, Blue{0, 0, 255}, White{255, 255, 255}, Grey{128, 128, 128};

class DrawBench {
public:
    explicit DrawBench(bool software, bool fonts = true) : bench_(Options(software))
    {
        Table("imagenumber.txt", "2\t10\t4\t4\r\n1\t12\t8\t10\r\n");
        // 8 x 120: a sheet that would give twelve pieces if asked.
        Picture("resource/cg/imagenumber_01.png", 8, 120, [](int, int y) { return DigitColor(y / 10 % 10); });
        Picture("resource/cg/imagenumber_02.png", 4, 40, [](int, int) { return Green; });
        Table("image.txt", "1\t0\t0\t20\t10\t0\r\n2\t20\t0\t20\t10\t12\r\n3\t20\t0\t20\t10\t0\r\n"
                           "4\t0\t0\t20\t10\t1\r\n");
        Picture("resource/cg/imagearchive_00.png", 40, 10, [](int x, int) { return x < 20 ? Red : Green; });
        Table("imageicon.txt", "449\t0\t0\t4\t4\t10\r\n450\t0\t0\t4\t4\t10\r\n5\t0\t0\t4\t4\t11\r\n");
        Picture("resource/icon/iconlist_10.png", 4, 4, [](int, int) { return Blue; });
        // Tip block 1 on its sheet; blocks 2 and 3 lie where no sheet reaches.
        Table("imagemaptipset.txt", "1\t1\t1\t0\r\n2\t2147483647\t1\t0\r\n3\t1\t0\t0\r\n");
        Picture("resource/cg/imagemaptipset_00.png", 48, 128, [](int, int) { return Grey; });
        Picture("resource/cg/sysmsglist_01.png", 400, 25 * 89, [](int, int y) { return StripColor(y / 25); });
        Picture("resource/cg/menu/menu1.png", 3, 3, [](int, int) { return Red; });
        Picture("resource/cg/menu/menu2.png", 5, 5, [](int, int) { return Green; });
        // Quadrants: red top left, green top right, blue bottom left, white bottom right.
        Picture("resource/cg/quad.png", 20, 10, [](int x, int y) { return y < 5 ? (x < 10 ? Red : Green) : (x < 10 ? Blue : White); });
        Table("font.txt", "3\t16\t4\t0\tMS Gothic\r\n19\t14\t4\t0\tArial\r\n20\t16\t4\t0\r\n");
        if (fonts) {
            std::filesystem::create_directories(bench_.File("resource/font"));
            for (char const* name : {"ume-pgc5.ttf", "ume-tgc5.ttf"}) {
                std::filesystem::copy_file(std::string("/usr/share/fonts/truetype/horai-umefont/") + name,
                                           bench_.File(std::string("resource/font/") + name));
            }
        }
        // Character 1: dot figures of 8 x 8, expression parts of 10 x 20.
        std::string row = "1";
        for (int column = 1; column < 45; ++column) {
            int const value = column == 7 || column == 8 ? 8 : column == 17 ? 10 : column == 18 ? 20 : 0;
            row += "\t" + std::to_string(value);
        }
        Table("character.txt", row + "\r\n");
        Picture("resource/charadot/dot001.png", 24, 32, [](int x, int y) { return Rgb{x / 8 * 60 + 10, y / 8 * 60 + 10, 0}; });
        Picture("resource/chara_s/s001_1.png", 4, 4, [](int, int) { return White; });
    }

    static vun2test::GameBenchOptions Options(bool software)
    {
        vun2test::GameBenchOptions options;
        options.software = software;
        options.demoData = false;
        return options;
    }

    bool Start() { return bench_.Start(); }
    vun2test::GameBench& Bench() { return bench_; }
    GameApplication& App() { return bench_.App(); }
    DrawContext& Draw() { return bench_.App().draw; }

    // The whole back screen in one colour, blending off.
    static void Fill(Rgb c)
    {
        ovkit::SetBlendModeParam(0, 0);
        ovkit::SetBrightColor(255, 255, 255);
        ovkit::PutBox(0, 0, 800, 600, ovkit::PackColorCode(c.r, c.g, c.b), 1);
    }
    // The back screen as it stands now.
    void Snap() { screen_ = bench_.BackScreen(); }
    Rgb Pixel(int x, int y) const
    {
        auto const at = static_cast<std::size_t>((y * screen_.width + x) * 3);
        return {screen_.samples[at], screen_.samples[at + 1], screen_.samples[at + 2]};
    }
    // Pixels of the last snap inside (x1, y1)-(x2, y2) that pass the test.
    int Count(int x1, int y1, int x2, int y2, std::function<bool(Rgb)> const& test) const
    {
        int count = 0;
        for (int y = y1; y < y2; ++y) {
            for (int x = x1; x < x2; ++x) {
                count += test(Pixel(x, y)) ? 1 : 0;
            }
        }
        return count;
    }
    // The last snap as a PNG of the test output, to look at.
    void Save(std::string const& name) const
    {
        std::filesystem::create_directories(VUN2_TEST_OUTPUT);
        vun2test::WriteWholeFile(std::string(VUN2_TEST_OUTPUT) + "/" + name, vun2test::MakePng(screen_));
    }

    void Table(std::string const& name, std::string const& text) { Write("data/event/" + name, text); }
    void Write(std::string const& relative, std::string const& text)
    {
        std::filesystem::create_directories(std::filesystem::path(bench_.File(relative)).parent_path());
        std::ofstream(bench_.File(relative), std::ios::binary) << text;
    }
    void Picture(std::string const& relative, int width, int height, std::function<Rgb(int, int)> const& color)
    {
        vun2test::PngSpec spec;
        spec.width = width;
        spec.height = height;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                Rgb const c = color(x, y);
                spec.samples.insert(spec.samples.end(), {c.r, c.g, c.b});
            }
        }
        std::filesystem::create_directories(std::filesystem::path(bench_.File(relative)).parent_path());
        vun2test::WriteWholeFile(bench_.File(relative), vun2test::MakePng(spec));
    }

private:
    vun2test::GameBench bench_;
    vun2test::PngSpec screen_;
};

// The roads a drawing test runs on.
class OnBothRoads : public ::testing::TestWithParam<bool> {
protected:
    bool Software() const { return GetParam(); }
};

inline std::string RoadName(::testing::TestParamInfo<bool> const& info) { return info.param ? "software" : "device"; }

}  // namespace drawtest
