// Formats, pixel access, the converter's roads, block decoding and the blits.
#include <gtest/gtest.h>

#include <random>

#include "OvMemImg.h"
#include "OvWindow.h"
#include "Support.h"

using namespace ovkit;
using namespace pictest;

namespace {

// The last three arguments are zero, so the layout is described by the bit count and the masks
// alone.
COLOR_FORMAT Masked(int bits, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    COLOR_FORMAT f;
    SetupColorFormatFromMasks(&f, bits, r, g, b, a, 0, 0, 0);
    return f;
}
COLOR_FORMAT Argb8() { return Masked(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u); }
COLOR_FORMAT Xrgb8() { COLOR_FORMAT f{}; SetupXrgb8ColorFormat(&f); return f; }
COLOR_FORMAT Rgb24() { COLOR_FORMAT f{}; SetupRgb24ColorFormat(&f); return f; }
COLOR_FORMAT R565() { return Masked(16, 0xF800, 0x7E0, 0x1F, 0); }
COLOR_FORMAT X555() { return Masked(16, 0x7C00, 0x3E0, 0x1F, 0); }
// Differs from X555 only in bit 15, which is alpha here and a spare bit there.
COLOR_FORMAT A1555() { return Masked(16, 0x7C00, 0x3E0, 0x1F, 0x8000); }
COLOR_FORMAT Pal8()
{
    COLOR_FORMAT f{};
    SetupPaletteColorFormat(&f);
    for (int i = 0; i < 256; ++i) {
        Rgba const p = Pattern(i, 1);
        // Palette entries take four bytes in the order blue, green, red; the fourth is left as the
        // setup call made it. The remap test counts on the entries it uses having colours of their
        // own.
        f.palette[i * 4] = static_cast<std::uint8_t>(p.b);
        f.palette[i * 4 + 1] = static_cast<std::uint8_t>(p.g);
        f.palette[i * 4 + 2] = static_cast<std::uint8_t>(p.r);
    }
    return f;
}

// A block of random pixels in a format, converted once each way.
struct Conversion {
    COLOR_FORMAT src, dst;
    // Nonzero turns the colour key on. The key is written 0xRRGGBB, so 0x102030 matches the bytes
    // 30 20 10 of a 24-bit pixel in memory.
    int colorKey = 0;
    std::uint32_t key = 0;
    int skip = 0;
};

Bytes Convert(Conversion const& c, Bytes const& source, int width, int height, int fast)
{
    // Four bytes a pixel are enough for any destination format used here. The 0xCD filling makes
    // the unused tail compare equal, and shows up if only one of two conversions leaves a pixel
    // byte unwritten.
    Bytes out(static_cast<std::size_t>(width) * height * 4, 0xCD);
    platform::RECT const rect{0, 0, width, height};
    SetPixelConvertFastPaths(fast);
    // Any result from zero up counts as success, since the converter also reports positive codes,
    // such as the 9 for a plain 8-bit copy.
    EXPECT_GE(ConvertPixelBlock(out.data(), width * c.dst.bytesPerPixel, &c.dst, source.data(),
                                width * c.src.bytesPerPixel, &c.src, nullptr, 0, nullptr, 0, 0, &rect, 0, c.colorKey,
                                c.key, 0, 0, 0, c.skip, 0),
              0);
    // The switch is global, so it is turned on again for the tests that follow.
    SetPixelConvertFastPaths(1);
    return out;
}

// The same seed gives the same bytes on every run, so a failure can be repeated.
Bytes RandomPixels(int count, int bytes, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes b(static_cast<std::size_t>(count) * bytes);
    for (auto& v : b) v = static_cast<std::uint8_t>(random());
    return b;
}

// ---------------------------------------------------------------- formats
TEST(Formats, PitchAndDataSize)
{
    Image a, b, c;
    ASSERT_EQ(CreateXrgb8BaseImage(3, 2, &a.m), 0);
    EXPECT_EQ(a.m.pitch, 12);
    COLOR_FORMAT const rgb = Rgb24();
    ASSERT_EQ(CreateBaseImageWithFormat(3, 2, &rgb, &b.m), 0);
    // Rows are padded to a multiple of four bytes: three 24-bit pixels take 9 bytes and become 12,
    // and a single palette byte becomes 4.
    EXPECT_EQ(b.m.pitch, 12);
    COLOR_FORMAT const pal = Pal8();
    ASSERT_EQ(CreateBaseImageWithFormat(1, 1, &pal, &c.m), 0);
    EXPECT_EQ(c.m.pitch, 4);

    BASE_IMAGE dxt{};
    dxt.format.kind = 1;
    dxt.width = dxt.height = 64;
    dxt.mipCount = 7;
    // Kind 1 uses 8 bytes for a 4 x 4 block. The seven levels hold 256 + 64 + 16 + 4 + 1 + 1 + 1 =
    // 343 blocks, so 2744 bytes.
    EXPECT_EQ(GetBaseImageDataSize(&dxt), 2744);
    // Partial edge blocks count whole on every level; levels under 4 x 4 hold one block.
    dxt.format.kind = 5;
    EXPECT_EQ(GetBaseImageDataSize(&dxt), 4096 + 1024 + 256 + 64 + 16 + 16 + 16);
    dxt.width = 13;
    dxt.height = 7;
    dxt.mipCount = 3;
    // The levels are 13 x 7, 6 x 3 and 3 x 1, which round up to 8, 2 and 1 blocks of 16 bytes, 176
    // in all.
    EXPECT_EQ(GetBaseImageDataSize(&dxt), (4 * 2 + 2 * 1 + 1) * 16);
    dxt.format.kind = 6;
    EXPECT_EQ(GetBaseImageDataSize(&dxt), -1);
}

TEST(Formats, ConstructorsAndMasks)
{
    COLOR_FORMAT f{};
    SetupXrgb8ColorFormat(&f);
    EXPECT_EQ(f.spareMask, 0xFF000000u);
    EXPECT_EQ(f.spareShift, 24);
    EXPECT_EQ(f.spareWidth, 8);
    COLOR_FORMAT g{};
    SetupGrayColorFormat(&g);
    EXPECT_EQ(g.palette[200 * 4], 200);
    EXPECT_EQ(g.palette[200 * 4 + 3], 0);
    COLOR_FORMAT const m = Masked(16, 0x7C00, 0x3E0, 0x1F, 0);
    // The three colour masks cover 15 of the 16 bits, and what they leave over, 0x8000, becomes
    // the spare mask.
    EXPECT_EQ(m.spareMask, 0x8000u);
    EXPECT_EQ(m.spareShift, 15);
    EXPECT_EQ(m.spareWidth, 1);
    EXPECT_EQ(m.redShift, 10);
    EXPECT_EQ(m.redWidth, 5);
    COLOR_FORMAT channels;
    SetupColorFormatFromMasks(&channels, 0, 0, 0, 0, 0, 4, 16, 1);
    EXPECT_EQ(channels.bytesPerPixel, 8);
    EXPECT_EQ(channels.bitsPerPixel, 0);
    COLOR_FORMAT full = Masked(16, 0xF800, 0x7E0, 0x1F, 0);
    // A wrong value is planted first to prove that the mask is worked out anew. The 565 masks use
    // all 16 bits, so nothing is spare.
    full.spareMask = 0x1234;
    EXPECT_EQ(UpdateColorFormatUnusedMask(&full)->spareMask, 0u);
}

TEST(Formats, ColorCodes)
{
    COLOR_FORMAT const x = Xrgb8();
    COLOR_FORMAT const a = Argb8();
    COLOR_FORMAT const x555 = X555();
    // Spare bits are filled with ones, whatever alpha is passed; a format with real alpha stores
    // the value given. That is why white in X555 is 0xFFFF and not 0x7FFF.
    EXPECT_EQ(MakeColorCode(&x, 0x12, 0x34, 0x56, 0), 0xFF123456u);
    EXPECT_EQ(MakeColorCode(&a, 0x12, 0x34, 0x56, 0x80), 0x80123456u);
    EXPECT_EQ(MakeColorCode(&x555, 255, 255, 255, 0), 0xFFFFu);
    int r, g, b, al;
    // A full five-bit channel widens to 255 here, and a format without alpha reports alpha 0.
    SplitColorCode(&x555, 0x7C00, &r, &g, &b, &al);
    EXPECT_EQ((Rgba{r, g, b, al}), (Rgba{255, 0, 0, 0}));
    COLOR_FORMAT pal = Pal8();
    // Entries 3 and 7 get the same colour, so the lookup below has two exact matches and must
    // return the lower index.
    for (int i : {3, 7}) {
        pal.palette[i * 4] = 1;
        pal.palette[i * 4 + 1] = 2;
        pal.palette[i * 4 + 2] = 3;
    }
    EXPECT_EQ(MakeColorCode(&pal, 3, 2, 1, 0), 3u);
}

TEST(Formats, PixelsMirrorTurnClear)
{
    Image img;
    ASSERT_EQ(CreateArgb8BaseImage(3, 3, &img.m), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) ASSERT_EQ(SetBaseImagePixel(&img.m, x, y, x, y, 9, 200), 0);
    EXPECT_EQ(GetBaseImagePixel(&img.m, -1, 0, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(SetBaseImagePixel(&img.m, 0, 3, 1, 1, 1, 1), -1);
    // Every pixel stores its own x as red and y as green, so any move can be read off the colour.
    // Pixel (2, 1) with blue 9 and alpha 200 reads 0xC8020109.
    EXPECT_EQ(GetBaseImagePixelFullColor(&img.m, 2, 1), 0xC8020109u);
    ASSERT_EQ(RotateBaseImageHalfTurn(&img.m), 0);
    EXPECT_EQ(img.At(0, 1), (Rgba{2, 1, 9, 200}));  // the middle row reversed too
    EXPECT_EQ(img.At(0, 0), (Rgba{2, 2, 9, 200}));
    // After the half turn, (2, 0) holds the pixel that began at (0, 2), and the mirror brings it
    // to (0, 0).
    ASSERT_EQ(MirrorBaseImageHorizontal(&img.m), 0);
    EXPECT_EQ(img.At(0, 0), (Rgba{0, 2, 9, 200}));
    ClearBaseImageRect(&img.m, 1, 1, 5, 5);  // cut to the image
    EXPECT_EQ(img.Raw(2, 2), 0u);
    EXPECT_NE(img.Raw(0, 2), 0u);

    COLOR_FORMAT const x555 = X555();
    Image five;
    ASSERT_EQ(CreateBaseImageWithFormat(1, 1, &x555, &five.m), 0);
    SetBaseImagePixel(&five.m, 0, 0, 255, 255, 255, 0);
    // This call widens by shifting alone, so 31 becomes 0xF8, where SplitColorCode gives 255.
    EXPECT_EQ(GetBaseImagePixelFullColor(&five.m, 0, 0), 0xF8F8F8u);

    BASE_IMAGE empty{};
    // An image without pixels cannot be mirrored, yet releasing it counts as success.
    EXPECT_EQ(MirrorBaseImageHorizontal(&empty), -1);
    EXPECT_EQ(ReleaseBaseImage(&empty), 0);
}

TEST(Formats, AlphaPictureNames)
{
    // The suffix goes before the last dot of the whole string, or at the end when there is none.
    struct Case {
        char const* in;
        char const* out;
    } const cases[] = {
        {"title.png", "title_a.png"},
        {"picture", "picture_a"},
        {"a.b.png", "a.b_a.png"},
        {"data.old\\picture", "data_a.old\\picture"},
        {"resource\\cg\\\x83\x41.png", "resource\\cg\\\x83\x41_a.png"},
    };
    for (Case const& c : cases) {
        char out[FILE_PATH_MAX];
        ASSERT_EQ(MakeAlphaImageFileName(out, c.in), 0);
        EXPECT_STREQ(out, c.out);
    }
    // A name of FILE_PATH_MAX characters leaves no room for the suffix or the terminator, so the
    // call must fail.
    std::string const tooLong(FILE_PATH_MAX, 'x');
    char out[FILE_PATH_MAX];
    EXPECT_EQ(MakeAlphaImageFileName(out, tooLong.c_str()), -1);
}

// ---------------------------------------------------------------- the converter
TEST(Converter, FastRoadsAgreeWithTheGeneralRoadWhereTheyNarrow)
{
    Conversion const cases[] = {
        {Rgb24(), Xrgb8()}, {Rgb24(), Argb8()}, {Rgb24(), R565()}, {Rgb24(), X555()},
        {Pal8(), Xrgb8()},  {Pal8(), R565()},   {Pal8(), X555()},  {Xrgb8(), R565()}, {Xrgb8(), Argb8()},
        // Colour-key roads where the key is exact in both.
        {Rgb24(), Argb8(), 1, 0x102030}, {Pal8(), Argb8(), 1, 0}, {Rgb24(), A1555(), 1, 0x102030},
        {Xrgb8(), Argb8(), 1, 0x102030},
    };
    // 67 is a multiple of neither two nor four, so a road that takes several pixels at a time has
    // some left over in every row.
    int const w = 67;
    int const h = 5;
    // Each case is copied because the palette cases fill in their key below.
    for (Conversion c : cases) {
        Bytes source = RandomPixels(w * h, c.src.bytesPerPixel, c.src.bytesPerPixel * 31 + c.dst.bitsPerPixel);
        if (c.colorKey != 0 && c.src.bytesPerPixel == 3) {
            // Random pixels would hardly ever hit the key, so it is planted in every third one.
            for (int i = 0; i < w * h; i += 3) std::memcpy(&source[i * 3], "\x30\x20\x10", 3);
        }
        if (c.colorKey != 0 && c.src.bytesPerPixel == 4) {
            // The key whatever the unused byte holds.
            for (int i = 0; i < w * h; i += 3) std::memcpy(&source[i * 4], "\x30\x20\x10", 3);
        }
        if (c.colorKey != 0 && c.src.bytesPerPixel == 1) {
            // The key has to be a colour the palette really holds, so it is taken from entry 0,
            // and every fourth pixel is then set to that entry.
            c.key = static_cast<std::uint32_t>(c.src.palette[2] << 16 | c.src.palette[1] << 8 | c.src.palette[0]);
            for (int i = 0; i < w * h; i += 4) source[i] = 0;
        }
        EXPECT_EQ(Convert(c, source, w, h, 1), Convert(c, source, w, h, 0))
            << int(c.src.bitsPerPixel) << " -> " << int(c.dst.bitsPerPixel) << " key " << c.colorKey;
    }
}

TEST(Converter, WideningRoadsKeepTheirOwnBits)
{
    // 565 white: the general road widens exactly, the fast one by shifting.
    Bytes const white = {0xFF, 0xFF};
    Conversion toArgb{R565(), Argb8()};
    // The fast roads are switched on here too, yet the result is the exact widening: 31 and 63
    // both become 255.
    Bytes const general = Convert(toArgb, white, 1, 1, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(general.begin(), general.begin() + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    Conversion toXrgb{R565(), Xrgb8()};
    Bytes const fast = Convert(toXrgb, white, 1, 1, 1);
    // Shifting gives 31 << 3 = 0xF8 and 63 << 2 = 0xFC, and the unused byte is written as zero.
    EXPECT_EQ(std::vector<std::uint8_t>(fast.begin(), fast.begin() + 4), (Bytes{0xF8, 0xFC, 0xF8, 0x00}));
    Conversion toRgb{R565(), Rgb24()};
    Bytes const rgb = Convert(toRgb, white, 1, 1, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(rgb.begin(), rgb.begin() + 3), (Bytes{0xF8, 0xFC, 0xF8}));

    // The 16-bit pair, four pixels to a word with MMX, two without: the same.
    Bytes const source = RandomPixels(1001, 2, 5);
    // 1001 pixels are one more than a multiple of four and of two, so both variants must also
    // handle a last single pixel.
    for (Conversion c : {Conversion{X555(), R565()}, Conversion{R565(), X555()}}) {
        SystemFacts.mmx = 1;
        Bytes const mmx = Convert(c, source, 1001, 1, 1);
        SystemFacts.mmx = 0;
        Bytes const plain = Convert(c, source, 1001, 1, 1);
        EXPECT_EQ(mmx, plain);
        for (int i = 0; i < 1001; ++i) {
            unsigned const v = source[i * 2] | source[i * 2 + 1] << 8;
            unsigned const out = mmx[i * 2] | mmx[i * 2 + 1] << 8;
            // Green grows from five bits to six by repeating its lowest bit, so 21 becomes 43 and
            // 4 becomes 8. On the way back the sixth bit is dropped and bit 15 stays zero.
            unsigned const expected = c.src.redMask == 0x7C00
                                          ? ((v >> 10) & 31) << 11 | (((v >> 5) & 31) * 2 + ((v >> 5) & 1)) << 5 | (v & 31)
                                          : (v >> 11) << 10 | ((v >> 6) & 31) << 5 | (v & 31);
            ASSERT_EQ(out, expected) << i;
        }
    }
}

TEST(Converter, EmptyRectanglesEightBitCopiesAndRemaps)
{
    COLOR_FORMAT const pal = Pal8();
    Bytes src = {1, 9, 4, 2};
    Bytes dst(4, 0);
    // Left equals right, so the rectangle has no width and the converter answers -1.
    platform::RECT empty{1, 0, 1, 1};
    EXPECT_EQ(ConvertPixelBlock(dst.data(), 4, &pal, src.data(), 4, &pal, nullptr, 0, nullptr, 0, 0, &empty, 0, 0, 0,
                                0, 0, 0, 0, 0), -1);
    platform::RECT all{0, 0, 4, 1};
    // With equal palettes the indices are copied unchanged, and the result is 9 instead of the 0
    // an ordinary conversion returns.
    EXPECT_EQ(ConvertPixelBlock(dst.data(), 4, &pal, src.data(), 4, &pal, nullptr, 0, nullptr, 0, 0, &all, 0, 0, 0,
                                0, 0, 0, 0, 1), 9);
    EXPECT_EQ(dst, src);
    // Remap: a palette with the same colours at other places.
    COLOR_FORMAT turned = pal;
    // Entry i moves to 255 - i, so the indices 1, 9, 4 and 2 must become 254, 246, 251 and 253 to
    // keep their colours.
    for (int i = 0; i < 256; ++i) std::memcpy(turned.palette + i * 4, pal.palette + (255 - i) * 4, 4);
    ASSERT_EQ(ConvertPixelBlock(dst.data(), 4, &turned, src.data(), 4, &pal, nullptr, 0, nullptr, 0, 0, &all, 0, 0, 0,
                                0, 0, 0, 0, 1), 0);
    EXPECT_EQ(dst, (Bytes{254, 246, 251, 253}));
}

TEST(Converter, ColourKeyAlphaPictureAndAlphaFromRed)
{
    // General road colour key: X555 into A8R8G8B8.
    COLOR_FORMAT const x555 = X555();
    COLOR_FORMAT const argb = Argb8();
    std::uint16_t const pixels[2] = {0x7C00, 0x001F};
    std::uint32_t out[2] = {0, 0};
    platform::RECT const rect{0, 0, 2, 1};
    ConvertPixelBlock(out, 8, &argb, pixels, 4, &x555, nullptr, 0, nullptr, 0, 0, &rect, 0, 1, 0xFF0000, 0, 0, 0, 0, 0);
    // A pixel that matches the key keeps its colour and gets alpha 0; the others get alpha 255.
    // The key is compared with the widened colour, as 0x7C00 matches 0xFF0000.
    EXPECT_EQ(out[0], 0x00FF0000u);
    EXPECT_EQ(out[1], 0xFF0000FFu);
    // Same layout with key: X8R8G8B8 into A8R8G8B8, spare bits whatever they are.
    COLOR_FORMAT const xrgb = Xrgb8();
    std::uint32_t const x8[2] = {0x00123456, 0x7F654321};
    ConvertPixelBlock(out, 8, &argb, x8, 8, &xrgb, nullptr, 0, nullptr, 0, 0, &rect, 0, 1, 0x123456, 0, 0, 0, 0, 0);
    EXPECT_EQ(out[0], 0x00123456u);
    // The source's spare 0x7F is not taken for alpha; a pixel off the key becomes fully opaque.
    EXPECT_EQ(out[1], 0xFF654321u);
    // An alpha picture's red becomes alpha.
    COLOR_FORMAT const rgb = Rgb24();
    std::uint8_t const colour[6] = {1, 2, 3, 4, 5, 6};
    // Red is the third byte of each pixel, so 0x40 and 0xC0 are the two alpha values and the zeros
    // around them are ignored.
    std::uint8_t const alpha[6] = {0, 0, 0x40, 0, 0, 0xC0};
    ConvertPixelBlock(out, 8, &argb, colour, 6, &rgb, alpha, 6, &rgb, 0, 0, &rect, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(out[0], 0x40030201u);
    EXPECT_EQ(out[1], 0xC0060504u);
    // A one-byte channel from a colour picture: its red.
    COLOR_FORMAT const* channel = GetMemImgColorFormat(MEMIMG_COLOR_CHANNEL8, 0, 0);
    std::uint8_t reds[2] = {0, 0};
    EXPECT_EQ(ConvertPixelBlock(reds, 2, channel, colour, 6, &rgb, nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0, 0, 1, 1,
                                0, 0), 0);
    EXPECT_EQ(reds[0], 3);
    EXPECT_EQ(reds[1], 6);
}

TEST(Converter, DitherNeverWrapsAChannel)
{
    COLOR_FORMAT const argb = Argb8();
    COLOR_FORMAT const a1555 = A1555();
    std::vector<std::uint32_t> white(16, 0xFFFFFFFFu);
    std::vector<std::uint16_t> out(16, 0);
    platform::RECT const rect{0, 0, 4, 4};
    // White is already at the top of every channel, so any dither offset that is added has to stop
    // at 31. A wrap would show as a word other than 0xFFFF.
    for (int mode : {1, 2}) {
        ConvertPixelBlock(out.data(), 8, &a1555, white.data(), 16, &argb, nullptr, 0, nullptr, 0, 0, &rect, 0, 0, 0,
                          mode, 0, 0, 0, 0);
        for (std::uint16_t v : out) ASSERT_EQ(v, 0xFFFF) << mode;
    }
}

// ---------------------------------------------------------------- block decoding, blits
TEST(Blits, StretchHalfScaleAndPremultiply)
{
    Image white, big;
    ASSERT_EQ(CreateXrgb8BaseImage(1, 1, &white.m), 0);
    SetBaseImagePixel(&white.m, 0, 0, 255, 255, 255, 0);
    ASSERT_EQ(CreateXrgb8BaseImage(2, 2, &big.m), 0);
    ASSERT_EQ(StretchBlitBaseImage(0, 0, 1, 1, &white.m, 0, 0, 2, 2, &big.m, 1), 0);
    // The last argument picks the way of stretching: with 1 white comes out as 254, with 0 it is
    // copied unchanged as 255.
    EXPECT_EQ(big.At(0, 0).r, 254);
    ASSERT_EQ(StretchBlitBaseImage(0, 0, 1, 1, &white.m, 0, 0, 2, 2, &big.m, 0), 0);
    EXPECT_EQ(big.At(1, 1).r, 255);
    // A source rectangle wider than its image is refused here, not cut to fit as BlitBaseImageRect
    // does.
    EXPECT_EQ(StretchBlitBaseImage(0, 0, 2, 1, &white.m, 0, 0, 2, 2, &big.m, 0), -1);

    COLOR_FORMAT const argb = Argb8();
    std::uint32_t src[4] = {0x04080C10, 0x08101820, 0x0C182430, 0x10203040};
    std::uint32_t dst[2] = {0, 0};
    // An odd width above one cannot be halved into pairs and is refused.
    EXPECT_EQ(HalfScaleBlit(&argb, dst, 8, src, 12, 0, 0, 0, 0, 3, 2), -1);
    // A picture one pixel wide is halved only downwards, so each result averages two pixels: 0x04
    // and 0x08 give 0x06, 0x10 and 0x20 give 0x18.
    ASSERT_EQ(HalfScaleBlit(&argb, dst, 4, src, 4, 0, 0, 0, 0, 1, 4), 0);
    EXPECT_EQ(dst[0], 0x060C1218u);
    EXPECT_EQ(dst[1], 0x0E1C2A38u);
    ASSERT_EQ(HalfScaleBlit(&argb, dst, 8, src, 8, 0, 0, 0, 0, 2, 2), 0);
    // Here four pixels are averaged: (0x04 + 0x08 + 0x0C + 0x10) / 4 = 0x0A in the top byte.
    EXPECT_EQ(dst[0], 0x0A141E28u);

    Image pre;
    ASSERT_EQ(CreateArgb8BaseImage(1, 1, &pre.m), 0);
    *static_cast<std::uint32_t*>(pre.m.pixels) = 0x80FF8040u;
    ASSERT_EQ(PremultiplyBaseImageAlpha(&pre.m), 0);
    // Each colour is scaled by alpha 0x80 out of 255: 0xFF becomes 0x80, 0x80 becomes 0x40 and
    // 0x40 becomes 0x20. Alpha itself stays.
    EXPECT_EQ(pre.Raw(0, 0), 0x80804020u);
}

TEST(Blits, RectangleBlitsClipToBothImages)
{
    Image src, dst;
    ASSERT_EQ(CreateXrgb8BaseImage(4, 4, &src.m), 0);
    ASSERT_EQ(CreateArgb8BaseImage(3, 3, &dst.m), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) SetBaseImagePixel(&src.m, x, y, x * 10, y * 10, 1, 0);
    // Zeroed first, so a pixel the blit must not touch can be told from one it wrote.
    std::memset(dst.m.pixels, 0, dst.m.pitch * 3);
    // The source starts one column left of its image and the target one row above its own, so
    // source (x, y) lands at (x + 1, y - 1) and both overhangs are cut.
    ASSERT_EQ(BlitBaseImageRect(-1, 0, 4, 4, 0, -1, &src.m, &dst.m), 0);
    // Source (0, 1) lands at (1, 0).
    EXPECT_EQ(dst.At(1, 0), (Rgba{0, 10, 1, 255}));
    EXPECT_EQ(dst.At(0, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(dst.At(2, 2), (Rgba{10, 30, 1, 255}));
    // A target position wholly outside the image leaves nothing to draw, which still counts as
    // success.
    EXPECT_EQ(BlitBaseImageRect(0, 0, 4, 4, 5, 5, &src.m, &dst.m), 0);
}

// ---------------------------------------------------------------- memory images through the converter
TEST(MemoryImages, LoadAndCopyThroughTheConverter)
{
    Image picture;
    ASSERT_EQ(CreateXrgb8BaseImage(4, 2, &picture.m), 0);
    for (int x = 0; x < 4; ++x) {
        SetBaseImagePixel(&picture.m, x, 0, x * 60, 7, 9, 0);
        SetBaseImagePixel(&picture.m, x, 1, 0, 0, 0, 0);
    }
    MEMIMG image{};
    ASSERT_EQ(CreateMemImg(&image, 4, 2, -1, 0, MEMIMG_COLOR_RGB565, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(LoadBaseImageIntoMemImg(&picture.m, nullptr, &image, 0, 0, 4, 2, 0, 0, 0), 0);
    std::uint16_t word;
    // Byte 6 is the fourth 16-bit pixel of the first row, whose red is 3 * 60 = 180. The expected
    // word is 22 << 11 | 1 << 5 | 1 = 0xB021.
    std::memcpy(&word, image.pixels + 6, 2);
    EXPECT_EQ(word, (180 >> 3) << 11 | (7 >> 2) << 5 | 9 >> 3);

    MEMIMG keyed{};
    ASSERT_EQ(CreateMemImg(&keyed, 4, 2, -1, 0, MEMIMG_COLOR_RGB32, 0, 1, 0, nullptr), 0);
    ASSERT_EQ(LoadBaseImageIntoMemImg(&picture.m, nullptr, &keyed, 0, 0, 4, 2, 0, 0, 1), 0);
    std::uint32_t v;
    // One pitch further on begins the second row, which was filled with black.
    std::memcpy(&v, keyed.pixels + keyed.base->pitch, 4);
    EXPECT_EQ(v >> 24, 0u);  // black is the key
    std::memcpy(&v, keyed.pixels + 4, 4);
    EXPECT_EQ(v, 0xFF3C0709u);

    MEMIMG copy{};
    ASSERT_EQ(CreateMemImg(&copy, 2, 1, -1, 0, MEMIMG_COLOR_RGB565, 0, 0, 0, nullptr), 0);
    // Right and bottom are exclusive, so this takes pixels 2 and 3 of the first row: four bytes
    // from offset 4.
    platform::RECT const part{2, 0, 4, 1};
    ASSERT_EQ(CopyMemImgArea(&copy, &image, &part, 0, 0), 0);
    EXPECT_EQ(std::memcmp(copy.pixels, image.pixels + 4, 4), 0);
    ReleaseMemImg(&image);
    ReleaseMemImg(&keyed);
    ReleaseMemImg(&copy);
}

}  // namespace
