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
#include <iterator>
#include <string>
#include <vector>

#include "DrawSupport.h"
#include "FontSupport.h"
#include "GraphScene.h"
#include "OvFont.h"
#include "OvGraphicsDevice.h"
#include "OvGraphicsMaskTestHooks.h"
#include "OvGraphicsPut.h"
#include "OvGraphicsSettings.h"

using namespace ovkit;

namespace {

constexpr std::uint32_t kRoadBackground = fonttest::ScreenBackground;  // 0x203040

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
    void CheckMaskedText(RESOURCE_HANDLE handle);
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

RESOURCE_HANDLE RoadFont(int size, int type, int edge = -1, int force16 = 0)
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
d3dtest::Frame Enlarged(d3dtest::Frame const& frame, platform::RECT const& area, int scale)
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
                      d3dtest::Frame const& wanted, platform::RECT const& area = {0, 0, 260, 90})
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
        RESOURCE_HANDLE handle = RoadFont(24, c.type, c.edge, c.force16);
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

// White text over a dark edge, as most screens write it: the tint changes
// twice a glyph (edge, then text), yet the string is one batch and the
// picture is the model's.
TEST_F(TextureRoad, AnEdgedStringInWhiteIsOneBatch)
{
    StartDevice();
    RESOURCE_HANDLE handle = RoadFont(24, 3, 2);
    ASSERT_NE(handle, -1);
    Rgb const white{255, 255, 255};
    for (Rgb const edge : {Rgb{0, 0, 0}, Rgb{255, 255, 255}, Rgb{10, 20, 200}}) {
        SCOPED_TRACE(testing::Message() << "edge " << edge.r << "," << edge.g << "," << edge.b);
        // Once to fill the cache, so the measured draw only draws.
        ASSERT_EQ(DrawTextWithFont(20, 30, kText, PackColorCode(255, 255, 255), handle, PackColorCode(edge.r, edge.g, edge.b), 0), 0);
        ClearToBackground();
        d3dtest::Frame const before = Frame();
        FlushVertexBatch();
        long long const flushes = VertexBatchFlushes;
        ASSERT_EQ(DrawTextWithFont(20, 30, kText, PackColorCode(255, 255, 255), handle, PackColorCode(edge.r, edge.g, edge.b), 0), 0);
        // The draw's own set-up flushes a few times, never once a glyph.
        EXPECT_LT(VertexBatchFlushes - flushes, 6) << "six glyphs, twelve quads";
        d3dtest::Frame const got = Frame();
        d3dtest::Frame const wanted = Model(before, handle, kText, 20, 30, white, edge);
        Difference const d = Compare(got, wanted, 2);
        EXPECT_EQ(d.pixels, 0) << "largest difference " << d.largest;
        WriteIfDifferent("texture-white-edge-" + std::to_string(edge.b), d, got, wanted);
    }
    DeleteHandle(handle);
}

// Outlined strings as the game draws them: a string's alpha passes (mode 1),
// then the next string's shadow without a blend mode, over them. Drawn
// through its alpha at full vertex alpha, the shadow blends as mode 1 does:
// it joins the batch, and its pixels are those it has after a draw that put
// mode 0's keys back.
TEST_F(TextureRoad, AShadowWithoutABlendModeJoinsTheAlphaPassBeforeIt)
{
    StartDevice();
    RESOURCE_HANDLE handle = RoadFont(24, 2);
    ASSERT_NE(handle, -1);
    std::uint32_t const white = PackColorCode(255, 255, 255);
    std::uint32_t const shadow = PackColorCode(10, 20, 200);
    // Once to fill the cache, so the measured draws only draw.
    ASSERT_EQ(DrawTextWithFont(20, 30, kText, white, handle, 0, 0), 0);
    auto const draw = [&](bool boxBetween, long long* shadowFlushes) {
        ClearToBackground();
        if (!boxBetween) {
            PutFilledBox(700, 500, 710, 510, PackColorCode(90, 90, 90));
        }
        SetBlendModeParam(1, 88);
        EXPECT_EQ(DrawTextWithFont(20, 30, kText, white, handle, 0, 0), 0);
        SetBlendModeParam(0, 255);
        if (boxBetween) {
            PutFilledBox(700, 500, 710, 510, PackColorCode(90, 90, 90));
        }
        long long const flushes = VertexBatchFlushes;
        EXPECT_EQ(DrawTextWithFont(22, 32, kText, shadow, handle, 0, 0), 0);
        *shadowFlushes = VertexBatchFlushes - flushes;
        return Frame();
    };
    long long joined = -1;
    long long apart = -1;
    d3dtest::Frame const got = draw(false, &joined);
    d3dtest::Frame const wanted = draw(true, &apart);
    EXPECT_EQ(joined, 0) << "the shadow goes on in the alpha pass's batch";
    EXPECT_GT(apart, 0) << "after the box the keys change";
    Difference const d = Compare(got, wanted, 0);
    EXPECT_EQ(d.pixels, 0) << "largest difference " << d.largest;
    WriteIfDifferent("texture-shadow-after-alpha", d, got, wanted);
    DeleteHandle(handle);
}

// The memory road keeps the last string of its work image for the same string
// drawn again. Each row of the table changes something the string's pixels
// depend on between two draws of it: the second draw (at y 70) must match a
// third made after the work image was forgotten (at y 110).
TEST_F(TextureRoad, TheMemoryRoadRedrawsAStringWhenWhatItDependsOnChanges)
{
    struct Change {
        char const* what;
        std::function<void(RESOURCE_HANDLE)> apply;
    };
    Change const changes[] = {
        {"nothing", [](RESOURCE_HANDLE) {}},
        {"spacing", [](RESOURCE_HANDLE h) { SetFontSpace(5, h); }},
        {"bright", [](RESOURCE_HANDLE) { SetBrightColor(120, 200, 255); }},
    };
    for (Change const& change : changes) {
        SCOPED_TRACE(change.what);
        StartSoftware();
        RESOURCE_HANDLE handle = RoadFont(24, 2);
        ASSERT_NE(handle, -1);
        std::uint32_t const colour = PackColorCode(250, 200, 40);
        SetBlendModeParam(1, 200);
        ASSERT_EQ(DrawTextWithFont(20, 30, kText, colour, handle, 0, 0), 0);
        change.apply(handle);
        ASSERT_EQ(DrawTextWithFont(20, 70, kText, colour, handle, 0, 0), 0);
        ForgetStringWork();
        ASSERT_EQ(DrawTextWithFont(20, 110, kText, colour, handle, 0, 0), 0);
        d3dtest::Frame const frame = Frame();
        int differing = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 260; ++x) {
                differing += frame.At(x, 70 + y) != frame.At(x, 110 + y) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0);
        DeleteHandle(handle);
        SetBrightColor(255, 255, 255);
        SetBlendModeParam(0, 255);
        EXPECT_EQ(TerminateEngine(), 0);
    }
}

namespace {

struct RoadCase {
    int type, edge, vertical;
};

constexpr RoadCase kRoadCases[] = {{0, -1, 0}, {1, 2, 0}, {2, -1, 0}, {3, 2, 0}, {19, 2, 0}, {34, -1, 0},
                                   {0, -1, 1}, {3, 2, 1},  {1, 2, 1}};

// Case i's place: horizontal strings one under the other on the left,
// vertical ones side by side on the right.
platform::POINT Place(int i, RoadCase const& c)
{
    return c.vertical != 0 ? platform::POINT{400 + 40 * i, 10} : platform::POINT{20, 10 + 40 * i};
}

// Every case on one road, in the frame that road drew.
class BothRoads : public TextureRoad {
protected:
    d3dtest::Frame DrawOn(bool device)
    {
        if (device) {
            StartDevice();
        } else {
            StartSoftware();
        }
        for (int i = 0; i < static_cast<int>(std::size(kRoadCases)); ++i) {
            RoadCase const& c = kRoadCases[i];
            RESOURCE_HANDLE handle = RoadFont(24, c.type, c.edge);
            platform::POINT const at = Place(i, c);
            EXPECT_EQ(DrawTextWithFont(at.x, at.y, kText, PackColorCode(250, 200, 40), handle,
                                       PackColorCode(10, 20, 200), c.vertical),
                      0);
            DeleteHandle(handle);
        }
        d3dtest::Frame frame = Frame();
        EXPECT_EQ(TerminateEngine(), 0);
        return frame;
    }
};

}  // namespace

// The memory road quantises coverage to 17 levels and writes alpha 16 (v - 1)
// where the texture cache keeps 65 and writes 4 (v - 1) (4 v - 1 with an
// edge); the two pictures differ by at most two memory-cache steps of alpha
// (32 of 255) plus a step of rounding, so by at most 34 / 255 of the largest
// text-to-background difference in any channel (218 here, so 29). Plain
// fonts and the places of every glyph are the same on both, also turned for
// vertical text. Edges of size 2 (size 1 spreads to four neighbours in the
// memory cache and to eight in the texture cache).
TEST_F(BothRoads, BothRoadsDrawTheSameTextWithinTheLevelsTheyKeep)
{
    d3dtest::Frame const memory = DrawOn(false);
    d3dtest::Frame const device = DrawOn(true);
    for (int i = 0; i < static_cast<int>(std::size(kRoadCases)); ++i) {
        RoadCase const& c = kRoadCases[i];
        SCOPED_TRACE(testing::Message() << "type " << c.type << " vertical " << c.vertical);
        platform::POINT const at = Place(i, c);
        platform::RECT const area = c.vertical != 0 ? platform::RECT{at.x - 8, 0, at.x + 32, 230} : platform::RECT{0, at.y - 4, 230, at.y + 36};
        d3dtest::Frame const a = Enlarged(memory, area, 1);
        d3dtest::Frame const b = Enlarged(device, area, 1);
        int const bound = FontIsAntialiased(c.type) ? 34 * 218 / 255 : 0;
        Difference const d = Compare(b, a, bound);
        EXPECT_EQ(d.pixels, 0) << "largest difference " << d.largest;
        // Where either drew, both drew.
        int inkedOnlyOnOne = 0;
        int inked = 0;
        for (std::size_t p = 0; p < a.pixels.size(); ++p) {
            bool const onMemory = (a.pixels[p] & 0xFFFFFFu) != kRoadBackground;
            bool const onDevice = (b.pixels[p] & 0xFFFFFFu) != kRoadBackground;
            inkedOnlyOnOne += onMemory != onDevice ? 1 : 0;
            inked += onMemory ? 1 : 0;
        }
        EXPECT_GT(inked, 300);
        if (!FontIsAntialiased(c.type)) {
            EXPECT_EQ(inkedOnlyOnOne, 0);
        } else {
            // Faint pixels at the 65-level cache's lowest levels stay under the memory cache's first step.
            EXPECT_LT(inkedOnlyOnOne, inked / 8);
        }
        WriteIfDifferent("roads-" + std::to_string(i), d, device, memory, area);
    }
}

// A string drawn twice rasterises each character once; the second picture is the first.
// The memory road keeps many strings in its work image, each in a place of
// its own, and starts it afresh when it is full. Sixty strings in two colours
// over three passes (more than the image holds) must draw as they do when
// every string is rendered anew, for the alpha work image (anti-aliased
// fonts) and the plain one (a font without levels, blended).
TEST_F(TextureRoad, TheMemoryRoadDrawsKeptStringsAsRenderedAnew)
{
    struct FontCase {
        int type;
        int mode;
    };
    FontCase const cases[] = {{2, 1}, {3, 3}, {0, 1}};
    for (FontCase const& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        d3dtest::Frame passes[2][3];
        for (int fresh = 0; fresh < 2; ++fresh) {
            StartSoftware();
            RESOURCE_HANDLE handle = RoadFont(24, c.type, 2);
            ASSERT_NE(handle, -1);
            SetBlendModeParam(c.mode, 200);
            for (int pass = 0; pass < 3; ++pass) {
                for (int j = 0; j < 60; ++j) {
                    std::string text = "kept " + std::to_string(j);
                    text.append(static_cast<std::size_t>(j % 7 * 3), j % 2 == 0 ? 'W' : 'i');
                    int const x = 10 + j % 3 * 260 + pass;
                    int const y = 10 + j / 3 * 28;
                    for (std::uint32_t colour : {PackColorCode(250, 200, 40), PackColorCode(20, 90, 250)}) {
                        if (fresh != 0) {
                            ForgetStringWork();
                        }
                        ASSERT_EQ(DrawTextWithFont(x, y, text.c_str(), colour, handle, PackColorCode(0, 0, 0), 0), 0);
                    }
                }
                passes[fresh][pass] = Frame();
            }
            DeleteHandle(handle);
            SetBlendModeParam(0, 255);
            EXPECT_EQ(TerminateEngine(), 0);
        }
        for (int pass = 0; pass < 3; ++pass) {
            Difference const d = Compare(passes[0][pass], passes[1][pass], 0);
            EXPECT_EQ(d.pixels, 0) << "pass " << pass << ", largest difference " << d.largest;
            WriteIfDifferent("kept-strings-" + std::to_string(c.type) + "-" + std::to_string(pass), d, passes[0][pass],
                             passes[1][pass]);
        }
    }
}

TEST_F(TextureRoad, AStringDrawnTwiceIsRasterisedOnce)
{
    StartDevice();
    RESOURCE_HANDLE handle = RoadFont(24, 3, 1);
    FONT_RECORD const* font = GetFontRecord(handle);
    long const outlines = platform::TestGlyphOutlineCalls();
    ASSERT_EQ(DrawTextWithFont(20, 30, kText, PackColorCode(255, 255, 255), handle, 0, 0), 0);
    d3dtest::Frame const first = Frame();
    int const slotsTaken = font->nextSlot;
    long const rasterised = platform::TestGlyphOutlineCalls() - outlines;
    EXPECT_EQ(slotsTaken, 6);
    EXPECT_EQ(rasterised, 12) << "two calls (size, then bits) a character";
    ClearToBackground();
    ASSERT_EQ(DrawTextWithFont(20, 30, kText, PackColorCode(255, 255, 255), handle, 0, 0), 0);
    EXPECT_EQ(font->nextSlot, slotsTaken);
    EXPECT_EQ(platform::TestGlyphOutlineCalls() - outlines, rasterised);
    Difference const d = Compare(Frame(), first, 0);
    EXPECT_EQ(d.pixels, 0);
}

// The cache graph goes with the device and with graph deletion; the next
// draw makes it again and rasterises anew, and RecreateAllFonts after a
// device restore keeps every texture-cache font drawing the same picture.
TEST_F(TextureRoad, TextureCacheFontsDrawAfterTheCacheGraphIsLost)
{
    StartDevice();
    RESOURCE_HANDLE handle = RoadFont(24, 3, 2);
    Rgb const colour{250, 200, 40};
    Rgb const edge{10, 20, 200};
    auto draw = [&] {
        ClearToBackground();
        EXPECT_EQ(DrawTextWithFont(20, 30, kText, PackColorCode(colour.r, colour.g, colour.b), handle,
                                   PackColorCode(edge.r, edge.g, edge.b), 0),
                  0);
        return Frame();
    };
    d3dtest::Frame const first = draw();
    FONT_RECORD* font = GetFontRecord(handle);
    RESOURCE_HANDLE const graph = font->textCacheGraph;
    ASSERT_NE(graph, -1);
    ASSERT_NE(font->edgeCacheGraph, -1);

    // The graph deleted under the font (as deleting every graph does).
    DeleteHandle(graph);
    EXPECT_EQ(font->cacheLost, 1);
    long const outlines = platform::TestGlyphOutlineCalls();
    Difference d = Compare(draw(), first, 0);
    EXPECT_EQ(d.pixels, 0);
    EXPECT_EQ(font->cacheLost, 0);
    EXPECT_NE(font->textCacheGraph, -1);
    EXPECT_GT(platform::TestGlyphOutlineCalls(), outlines) << "the glyph cache starts empty";

    // The device lost and made again: the font keeps its handle and draws.
    platform::TestSetDevicesLost(platform::D3DERR_DEVICELOST);
    ASSERT_EQ(DeviceTestCooperativeLevel(), 1);
    ASSERT_EQ(TerminateGraphicsDevice(), 0);
    platform::TestSetDevicesLost(platform::D3D_OK);
    ASSERT_EQ(ReinitializeGraphicsAfterReset(), 0);
    ASSERT_EQ(IsDeviceCreated(), 1);
    font = GetFontRecord(handle);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->textureCache, 1);
    d = Compare(draw(), first, 0);
    EXPECT_EQ(d.pixels, 0);
    WriteIfDifferent("after-restore", d, draw(), first);

    // RecreateAllFonts on its own.
    ASSERT_EQ(RecreateAllFonts(), 0);
    d = Compare(draw(), first, 0);
    EXPECT_EQ(d.pixels, 0);
}

// The text colour and the edge colour are scaled by the bright colour.
TEST_F(TextureRoad, BrightColourScalesTextAndEdgeColours)
{
    StartDevice();
    RESOURCE_HANDLE handle = RoadFont(24, 1, 2);
    d3dtest::Frame const before = Frame();
    SetBrightColor(128, 255, 0);
    ASSERT_EQ(DrawTextWithFont(20, 30, kText, PackColorCode(255, 255, 255), handle, PackColorCode(200, 100, 255), 0),
              0);
    SetBrightColor(255, 255, 255);
    d3dtest::Frame const got = Frame();
    d3dtest::Frame const wanted = Model(before, handle, kText, 20, 30, Rgb{128, 255, 0}, Rgb{100, 100, 0});
    Difference const d = Compare(got, wanted, 2);
    EXPECT_EQ(d.pixels, 0) << "largest difference " << d.largest;
    WriteIfDifferent("bright", d, got, wanted);
    EXPECT_EQ(GraphicsBase.draw.brightColor & 0xFFFFFFu, 0xFFFFFFu) << "the bright colour is put back";
}

// A narrowed draw area cuts horizontal and vertical text; nothing is drawn outside it.
TEST_F(TextureRoad, TheDrawAreaCutsText)
{
    for (int vertical : {0, 1}) {
        SCOPED_TRACE(vertical);
        StartDevice();
        RESOURCE_HANDLE handle = RoadFont(24, 3, 2);
        d3dtest::Frame const before = Frame();
        ASSERT_EQ(DrawTextWithFont(20, 30, kText, PackColorCode(255, 255, 255), handle, PackColorCode(0, 0, 255),
                                   vertical),
                  0);
        d3dtest::Frame const whole = Frame();
        ClearToBackground();
        platform::RECT const area{40, 36, 90, 200};
        SetDrawAreaRect(area.left, area.top, area.right, area.bottom);
        ASSERT_EQ(DrawTextWithFont(20, 30, kText, PackColorCode(255, 255, 255), handle, PackColorCode(0, 0, 255),
                                   vertical),
                  0);
        SetDrawAreaRect(0, 0, 800, 600);
        d3dtest::Frame const cut = Frame();
        int outside = 0;
        int inside = 0;
        for (int y = 0; y < 600; ++y) {
            for (int x = 0; x < 800; ++x) {
                bool const in = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
                std::uint32_t const wanted = in ? whole.At(x, y) : before.At(x, y);
                (in ? inside : outside) += cut.At(x, y) != wanted ? 1 : 0;
            }
        }
        EXPECT_EQ(inside, 0);
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(TerminateEngine(), 0);
    }
}

// Subtract on a device without reverse subtraction: the whole string goes
// between one inversion pair over the whole line (the glyph draws inside add),
// and the picture is the background less the text.
TEST_F(TextureRoad, SubtractIsEmulatedOnceForTheWholeLine)
{
    platform::Direct3D9TestProfile profile;
    profile.blendOp = false;
    StartDevice(profile);
    ASSERT_EQ(D3D9.nativeSubtract, 0);
    RESOURCE_HANDLE handle = RoadFont(24, 2);
    FONT_RECORD const* font = GetFontRecord(handle);
    static std::vector<platform::RECT> inversions;
    inversions.clear();
    PUT_BACK_ENDS const saved = PutBackEnds;
    PutBackEnds.subtractPre = [](platform::RECT const* rect) {
        inversions.push_back(*rect);
        return SubtractBlendEmulationPre(rect);
    };
    d3dtest::Frame const before = Frame();
    SetBlendModeParam(3, 255);
    ASSERT_EQ(DrawTextWithFont(20, 30, kText, PackColorCode(0, 0x30, 0x20), handle, 0, 0), 0);
    SetBlendModeParam(0, 0);
    d3dtest::Frame const got = Frame();
    ASSERT_EQ(inversions.size(), 1u);
    EXPECT_EQ(inversions[0].left, 20);
    EXPECT_EQ(inversions[0].top, 30 - font->topTrim / 2);
    EXPECT_EQ(inversions[0].right, 800);
    EXPECT_EQ(inversions[0].bottom - inversions[0].top, font->lineHeight) << "the whole line";
    // Background less colour x alpha, per channel.
    d3dtest::Frame wanted = Model(before, handle, kText, 20, 30, Rgb{0, 0, 0}, Rgb{0, 0, 0});
    for (std::size_t i = 0; i < wanted.pixels.size(); ++i) {
        Rgb const b = Split(before.pixels[i]);
        Rgb const m = Split(wanted.pixels[i]);
        // m = b (1 - a): recover a and subtract the colour times a.
        int const a = b.g == 0 ? 0 : 255 - m.g * 255 / b.g;
        wanted.pixels[i] = Join(Rgb{b.r, std::max(0, b.g - 0x30 * a / 255), std::max(0, b.b - 0x20 * a / 255)});
    }
    Difference const d = Compare(got, wanted, 3);
    EXPECT_EQ(d.pixels, 0) << "largest difference " << d.largest;
    WriteIfDifferent("subtract", d, got, wanted);
    // Text whose left edge is right of the draw area draws nothing.
    inversions.clear();
    SetBlendModeParam(3, 255);
    EXPECT_EQ(DrawTextWithFont(800, 30, kText, PackColorCode(0, 0x30, 0x20), handle, 0, 0), 0);
    SetBlendModeParam(0, 0);
    EXPECT_TRUE(inversions.empty());
    PutBackEnds = saved;
}

// Masked text: where a mask byte is set the earlier picture stays, elsewhere
// the text is drawn as without the mask; the string is one masked draw.
void TextureRoad::CheckMaskedText(RESOURCE_HANDLE handle)
{
    ASSERT_EQ(TestCreateMaskScreen(), 0);
    constexpr int kLeft = 16, kTop = 20, kWidth = 240, kHeight = 40;
    std::vector<std::uint8_t> stripes(kWidth * kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        stripes[i] = (i % kWidth / 6) % 2 != 0 ? 0xFF : 0;
    }
    RESOURCE_HANDLE const mask = TestMakeMask(kWidth, kHeight, stripes.data());
    ASSERT_NE(mask, -1);
    ASSERT_EQ(TestDrawMask(mask, kLeft, kTop), 0);
    auto draw = [handle](int maskOn) {
        ClearToBackground();
        d3dtest::Frame const before = Frame();
        EnableMaskScreen(maskOn);
        long long const begins = MaskedDrawBegins;
        long long const ends = MaskedDrawEnds;
        EXPECT_EQ(DrawTextWithFont(20, 30, kText, PackColorCode(255, 255, 255), handle, 0, 0), 0);
        EXPECT_EQ(MaskedDrawBegins > begins, maskOn != 0);
        EXPECT_EQ(MaskedDrawBegins - begins, MaskedDrawEnds - ends);
        EnableMaskScreen(0);
        return std::pair{before, Frame()};
    };
    auto const [background, full] = draw(0);
    auto const [before, got] = draw(1);
    d3dtest::Frame wanted = full;
    int keptText = 0;
    int drawnText = 0;
    for (int y = kTop; y < kTop + kHeight; ++y) {
        for (int x = kLeft; x < kLeft + kWidth; ++x) {
            std::size_t const i = static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x);
            bool const inked = full.pixels[i] != background.pixels[i];
            if (stripes[(y - kTop) * kWidth + (x - kLeft)] != 0) {
                wanted.pixels[i] = before.pixels[i];
                keptText += inked ? 1 : 0;
            } else {
                drawnText += inked ? 1 : 0;
            }
        }
    }
    EXPECT_GT(keptText, 100) << "the mask covers some of the text";
    EXPECT_GT(drawnText, 100) << "some of the text lies outside the mask";
    Difference const d = Compare(got, wanted, 0);
    EXPECT_EQ(d.pixels, 0) << "largest difference " << d.largest;
    WriteIfDifferent(IsDeviceCreated() != 0 ? "masked-text-device" : "masked-text-memory", d, got, wanted);
}

TEST_F(TextureRoad, MaskedTextKeepsMaskedPixelsOnTheDevice)
{
    StartDevice();
    CheckMaskedText(RoadFont(24, 2));
}

TEST_F(TextureRoad, MaskedTextKeepsMaskedPixelsOnTheMemoryScreen)
{
    StartSoftware();
    CheckMaskedText(RoadFont(24, 2));
}
