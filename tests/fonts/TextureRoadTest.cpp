// Strings drawn on the texture road: glyphs of the texture cache drawn from
// its graph by the device, against a model built from the cache image (each
// glyph's edge, then its text, laid over the frame with the cache's alpha in
// the text and edge colours), against the memory road, and kept through
// cache rebuilds and device restores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DrawSupport.h"
#include "FontSupport.h"
#include "GraphScene.h"
#include "OvFont.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsPut.h"
#include "OvGraphicsSettings.h"

using namespace ovkit;

namespace {

constexpr std::uint32_t kBackground = fonttest::ScreenBackground;  // 0x203040

struct Rgb {
    int r, g, b;
};

Rgb Split(std::uint32_t v) { return {static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v & 0xFF)}; }
std::uint32_t Join(Rgb c) { return 0xFF000000u | static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | static_cast<std::uint32_t>(c.b); }

class TextureRoad : public fonttest::EngineWithGameFonts {
protected:
    void StartDevice(platform::Direct3D9TestProfile const& profile = {})
    {
        platform::TestSetDirect3D9Profile(profile);
        SetHardwareRenderingFlag(1);
        SetScreenMode(800, 600, 32, 60);
        ASSERT_EQ(InitializeEngine(), 0);
        ASSERT_EQ(IsDeviceCreated(), 1);
        ClearToBackground();
    }
    void StartSoftware()
    {
        SetHardwareRenderingFlag(0);
        SetScreenMode(800, 600, 32, 60);
        ASSERT_EQ(InitializeEngine(), 0);
        ASSERT_EQ(IsDeviceCreated(), 0);
        ClearToBackground();
    }
    static void ClearToBackground()
    {
        ClearDrawScreenRect(nullptr);
        PutFilledBox(0, 0, 800, 600, PackColorCode(0x20, 0x30, 0x40));
    }
    // What the road drew: the device's back buffer or the memory screen.
    static d3dtest::Frame Frame()
    {
        if (IsDeviceCreated() == 0) {
            return vun2test::MemoryScreen();
        }
        FlushVertexBatch();
        EndSceneIfBegun();
        d3dtest::Frame frame = d3dtest::ReadFrame(D3D9.device);
        for (auto& pixel : frame.pixels) {
            pixel |= 0xFF000000u;
        }
        return frame;
    }
};

RESOURCE_HANDLE Game(int size, int type, int edge = -1, int force16 = 0)
{
    FONT_CREATE_PARAM param{};
    param.force16BitCache = force16;
    return CreateFontToHandleWithParam(&param, "Ume Gothic C5", size, 4, type, -1, edge, 0, -1, 0);
}

// The cache image's alpha at (x, y), on 0-255.
int CacheAlpha(FONT_RECORD const* font, int x, int y)
{
    BASE_IMAGE const& image = font->cacheImage;
    std::uint32_t v = 0;
    std::memcpy(&v, static_cast<std::uint8_t const*>(image.pixels) + y * image.pitch + x * image.format.bytesPerPixel,
                image.format.bytesPerPixel);
    COLOR_FORMAT const& f = image.format;
    int const top = (1 << f.alphaWidth) - 1;
    return static_cast<int>((v & f.alphaMask) >> f.alphaShift) * 255 / top;
}

Rgb Over(Rgb under, Rgb colour, int alpha)
{
    auto mix = [alpha](int b, int c) { return b + ((c - b) * alpha + (c > b ? 127 : -127)) / 255; };
    return {mix(under.r, colour.r), mix(under.g, colour.g), mix(under.b, colour.b)};
}

// The model of a horizontal string on the texture road: each glyph's cell
// (one pixel in) laid over the frame, the edge half first.
d3dtest::Frame Model(d3dtest::Frame frame, RESOURCE_HANDLE handle, char const* text, int x, int y, Rgb colour,
                     Rgb edge)
{
    FONT_RECORD const* font = GetFontRecord(handle);
    TEXT_CHAR_ENTRY chars[64];
    int count = 0;
    SplitTextIntoChars(-1, text, handle, chars, &count);
    y -= font->topTrim / 2;
    int pen = 0;
    for (int i = 0; i < count; ++i) {
        GLYPH_CACHE_SLOT const* slot = font->index[TextCharKey(chars[i])].slot;
        int cx = 0;
        int cy = 0;
        GlyphCellPosition(font, slot->cell, &cx, &cy);
        for (int gy = 0; gy < slot->height; ++gy) {
            for (int gx = 0; gx < slot->width; ++gx) {
                int const sx = x + pen + slot->drawX + gx;
                int const sy = y + slot->drawY + gy;
                if (sx < 0 || sy < 0 || sx >= frame.width || sy >= frame.height) {
                    continue;
                }
                std::uint32_t& pixel = frame.pixels[static_cast<std::size_t>(sy) * frame.width + sx];
                Rgb c = Split(pixel);
                if (FontHasEdge(font->type)) {
                    c = Over(c, edge, CacheAlpha(font, font->cacheWidth + cx + 1 + gx, cy + 1 + gy));
                }
                pixel = Join(Over(c, colour, CacheAlpha(font, cx + 1 + gx, cy + 1 + gy)));
            }
        }
        pen += slot->advance + font->spacing;
    }
    return frame;
}

struct Difference {
    int pixels = 0;  // differing by more than the tolerance
    int largest = 0;
};

Difference Compare(d3dtest::Frame const& got, d3dtest::Frame const& wanted, int tolerance)
{
    Difference d;
    for (std::size_t i = 0; i < got.pixels.size(); ++i) {
        Rgb const a = Split(got.pixels[i]);
        Rgb const b = Split(wanted.pixels[i]);
        int const most = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        d.largest = std::max(d.largest, most);
        d.pixels += most > tolerance ? 1 : 0;
    }
    return d;
}

// A part of a frame enlarged `scale` times, so that single pixels show.
d3dtest::Frame Enlarged(d3dtest::Frame const& frame, RECT const& area, int scale)
{
    d3dtest::Frame out;
    out.width = (area.right - area.left) * scale;
    out.height = (area.bottom - area.top) * scale;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            out.pixels.push_back(frame.At(area.left + x / scale, area.top + y / scale));
        }
    }
    return out;
}

void WriteIfDifferent(std::string const& what, Difference const& d, d3dtest::Frame const& got,
                      d3dtest::Frame const& wanted, RECT const& area = {0, 0, 260, 90})
{
    if (d.pixels != 0 || std::getenv("VUN2_WRITE_FRAMES") != nullptr) {
        std::printf("frames in %s\n",
                    vun2test::WriteFrames(what, Enlarged(got, area, 3), Enlarged(wanted, area, 3)).c_str());
    }
}

constexpr char kText[] = "Ag館の星2";

}  // namespace

// Every font type, with text and edge colours, drawn through the cache graph
// as the model of the cache image says: 65 levels (A8R8G8B8) and the forced
// 16-bit 17 levels (A4R4G4B4), plain fonts' transparency bit.
TEST_F(TextureRoad, EveryFontTypeDrawsItsCacheImage)
{
    StartDevice();
    struct Case {
        int type, edge, force16;
    };
    Rgb const colour{250, 200, 40};
    Rgb const edge{10, 20, 200};
    for (Case c : {Case{0, -1, 0}, Case{1, 1, 0}, Case{2, -1, 0}, Case{2, -1, 1}, Case{3, 2, 0}, Case{3, 1, 1},
                   Case{18, -1, 0}, Case{19, 1, 0}, Case{34, -1, 0}, Case{35, 3, 0}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " edge " << c.edge << " 16-bit " << c.force16);
        ClearToBackground();
        d3dtest::Frame const before = Frame();
        RESOURCE_HANDLE handle = Game(24, c.type, c.edge, c.force16);
        ASSERT_NE(handle, -1);
        FONT_RECORD const* font = GetFontRecord(handle);
        ASSERT_EQ(font->textureCache, 1);
        EXPECT_EQ(FontCoverageLevels(font), !FontIsAntialiased(c.type) ? 2 : c.force16 != 0 ? 17 : 65);
        EXPECT_EQ(DrawTextWithFont(20, 30, kText, PackColorCode(colour.r, colour.g, colour.b), handle,
                                   PackColorCode(edge.r, edge.g, edge.b), 0),
                  0);
        d3dtest::Frame const got = Frame();
        d3dtest::Frame const wanted = Model(before, handle, kText, 20, 30, colour, edge);
        Difference const d = Compare(got, wanted, 2);
        EXPECT_EQ(d.pixels, 0) << "largest difference " << d.largest;
        WriteIfDifferent("texture-type-" + std::to_string(c.type) + "-" + std::to_string(c.force16), d, got, wanted);
        DeleteHandle(handle);
    }
}
