// Worked values of the kernels, the refusals of the blit, and exhaustive runs
// of the packed operations.
#include <gtest/gtest.h>

#include "Reference.h"
#include "Support.h"

using namespace ovkit;
using namespace memimg_test;

namespace {

// Draws one source pixel over one destination pixel and returns the result.
struct One {
    // 1 makes both images 32-bit, 0 makes them RGB565.
    int type;
    // 0 is a palettised source, 1 a direct one, 2 one with alpha.
    int kind = 1;
    int flag = 0;
    // Overrides flag: the run-table path is asked for by passing 1 to the blit.
    bool runTable = false;
    std::uint8_t factor = 0;
    bool blend = false;
    // Mode, p, bright and the blend factor are set again on each call, so no draw inherits them
    // from the one before. The MMX flag is not touched here and stays as the test last set it. The
    // default bright, 0xFFFFFF, leaves colours alone.
    std::uint32_t draw(std::uint32_t source, std::uint32_t dest, int mode, int p, std::uint32_t bright = 0xFFFFFF)
    {
        Img src(1, 1, type, kind == 0, kind == 2, 0x7FFFFFFF, runTable ? 1 : 0);
        src.set(0, 0, source);
        if (runTable) {
            // The table is built from the pixels, so this has to follow the set above.
            RebuildMemImgExtras(&src.m);
        }
        Img dst(1, 1, type, 0, 0);
        dst.set(0, 0, dest);
        Img b(1, 1, 2, 0, 0);
        // The blend plane holds an index, not a weight: 9 is looked up in factorTable, where the
        // next line puts the wanted factor.
        b.row(0)[0] = 9;
        MemImgDrawState.factorTable[9] = factor;
        SetMemImgDrawBlendMode(mode, p);
        SetMemImgDrawBright(static_cast<int>(bright));
        MemImageBlit(&dst.m, &src.m, 0, 0, runTable ? 1 : flag, blend ? &b.m : nullptr);
        return dst.get(0, 0);
    }
};

}  // namespace

TEST(MemImgExamples, ThirtyTwoBitKernels)
{
    ResetState();
    // The fields of k carry over from one expectation to the next, so moving a line can change the
    // path it tests.
    One k{1};
    std::uint32_t white = Rgb32(255, 255, 255), black = Rgb32(0, 0, 0);
    k.blend = true;
    k.factor = 255;
    // The largest factor still falls one short of a copy: 255 * 255 / 256 = 254.
    EXPECT_EQ(k.draw(white, black, 0, 0), Rgb32(254, 254, 254));
    k.factor = 0;
    EXPECT_EQ(k.draw(white, 0xAA123456, 0, 0), 0xAA123456u);
    k.blend = false;
    // Mode 10 inverts the source, so black aims at 255, and p = 255 again reaches 255 * 255 / 256
    // = 254.
    EXPECT_EQ(k.draw(black, black, 10, 255), Rgb32(254, 254, 254));
    EXPECT_EQ(k.draw(Rgb32(10, 20, 30), 0x77445566, 10, 0), 0x77445566u);
    EXPECT_EQ(k.draw(Rgb32(10, 20, 30), 0x77445566, 11, 0), 0x77445566u);
    EXPECT_EQ(k.draw(Rgb32(10, 20, 30), 0x77445566, 1, 0), 0x77445566u);
    // 100 * 128 / 256 = 50.
    EXPECT_EQ(k.draw(Rgb32(128, 128, 128), Rgb32(100, 100, 100), 4, 0), Rgb32(50, 50, 50));  // p plays no part
    // Half blend: per-pixel fast path against the run-table path.
    EXPECT_EQ(k.draw(Rgb32(1, 1, 1, 9), Rgb32(1, 1, 1, 7), 1, 128), Rgb32(0, 0, 0, 0));
    k.runTable = true;
    // Here the blend moves the destination by (1 - 1) * 128 / 256 = 0 and keeps its top byte,
    // where the fast path gave 0 throughout.
    EXPECT_EQ(k.draw(Rgb32(1, 1, 1, 9), Rgb32(1, 1, 1, 7), 1, 128), Rgb32(1, 1, 1, 7));
    // Packed add and subtract on the general kernel.
    EXPECT_EQ(k.draw(Rgb32(1, 1, 1), Rgb32(1, 1, 1), 2, 255), Rgb32(1, 1, 2));
    // Blue is 100 + 200 = 300: it saturates at 255 and its carry lands in green, 2 + 2 + 1 = 5.
    EXPECT_EQ(k.draw(Rgb32(0, 2, 100), Rgb32(0, 2, 200), 2, 255), Rgb32(0, 5, 255));
    // Red is the last colour field, so its carry ends up in the top byte as 1.
    EXPECT_EQ(k.draw(Rgb32(100, 0, 0), Rgb32(200, 0, 0), 2, 255), Rgb32(255, 0, 0, 1));
    // Subtracting works as adding 256 - s, and a field that does not go below zero carries one
    // upward: blue 10 - 4 = 6, then green and red 6 + 1 = 7.
    EXPECT_EQ(k.draw(Rgb32(4, 4, 4), Rgb32(10, 10, 10, 5), 3, 255), Rgb32(7, 7, 6, 0));
    // Blue, 10 - 11, clamps to 0 and carries nothing, so green is a plain 6. Green still carries,
    // which makes red 7.
    EXPECT_EQ(k.draw(Rgb32(4, 4, 11), Rgb32(10, 10, 10), 3, 255), Rgb32(7, 6, 0));
    k.runTable = false;
    // Full add and subtract: the flag chooses saturating bytes or the plain words.
    SetMemImgMMXFlag(1);
    // Each byte saturates by itself, the top one included: 200 + 100 gives 255, and no carry
    // crosses into a neighbour.
    EXPECT_EQ(k.draw(Rgb32(1, 1, 1, 200), Rgb32(1, 1, 1, 100), 2, 255), Rgb32(2, 2, 2, 255));
    EXPECT_EQ(k.draw(Rgb32(4, 4, 4, 1), Rgb32(10, 10, 10, 5), 3, 255), Rgb32(6, 6, 6, 4));
    SetMemImgMMXFlag(0);
    EXPECT_EQ(k.draw(Rgb32(1, 1, 1, 200), Rgb32(1, 1, 1, 100), 2, 255), Rgb32(0, 0, 2, 0));
    EXPECT_EQ(k.draw(Rgb32(4, 4, 4, 1), Rgb32(10, 10, 10, 5), 3, 255), Rgb32(7, 7, 6, 0));
    // The flag outlives this test, and the tests that follow expect it at 1.
    SetMemImgMMXFlag(1);
    // Palettised subtract at p = 0 still runs; a direct source does not.
    k.kind = 0;
    {
        Img src(1, 1, 1, 1, 0, 0x7FFFFFFF);
        std::uint32_t entry = Rgb32(50, 50, 50);
        std::memcpy(src.m.base->palette, &entry, 4);
        src.row(0)[0] = 0;
        Img dst(1, 1, 1, 0, 0);
        dst.set(0, 0, Rgb32(10, 10, 10, 3));
        SetMemImgDrawBlendMode(3, 0);
        MemImageBlit(&dst.m, &src.m, 0, 0, 0, nullptr);
        // The source is scaled to zero, yet the carries still run: blue stays 10, green and red
        // become 11, and the top byte is cleared.
        EXPECT_EQ(dst.get(0, 0), Rgb32(11, 11, 10, 0));
    }
    k.kind = 1;
    EXPECT_EQ(k.draw(Rgb32(50, 50, 50), Rgb32(10, 10, 10, 3), 3, 0), Rgb32(10, 10, 10, 3));
    // An alpha source without the flag: copied whole in mode 0, blended by A
    // once a bright colour applies.
    k.kind = 2;
    EXPECT_EQ(k.draw(Rgb32(200, 100, 0, 128), Rgb32(0, 0, 0, 9), 0, 0), Rgb32(200, 100, 0, 128));
    // The bright value lowers only blue, which is 0 here, so what changes is the path, not the
    // colour: 200 * 128 / 256 = 100 and 100 * 128 / 256 = 50, with the destination's top byte
    // kept.
    EXPECT_EQ(k.draw(Rgb32(200, 100, 0, 128), Rgb32(0, 0, 0, 9), 0, 0, 0xFFFFFE), Rgb32(100, 50, 0, 9));
    // Multiply of a fully transparent pixel: black on the per-pixel path, kept
    // on the run-table path.
    k.flag = 1;
    EXPECT_EQ(k.draw(Rgb32(200, 100, 0, 0), Rgb32(40, 40, 40, 9), 4, 0), Rgb32(0, 0, 0, 9));
    k.runTable = true;
    EXPECT_EQ(k.draw(Rgb32(200, 100, 0, 0), Rgb32(40, 40, 40, 9), 4, 0), Rgb32(40, 40, 40, 9));
}

TEST(MemImgExamples, Rgb565Kernels)
{
    ResetState();
    One k{0};
    std::uint32_t white = Rgb565(31, 63, 31), black = 0;
    k.blend = true;
    k.factor = 255;
    // 31 * 255 / 256 and 63 * 255 / 256 truncate to 30 and 62.
    EXPECT_EQ(k.draw(white, black, 0, 0), Rgb565(30, 62, 30));
    k.blend = false;
    EXPECT_EQ(k.draw(white, black, 1, 129), Rgb565(15, 32, 15));
    // The fast path has rounding of its own: 63 * 200 / 255 is 49.4, yet green comes out as 50.
    // The run-table path below gives 49 for the same draw.
    EXPECT_EQ(k.draw(white, black, 1, 200), Rgb565(24, 50, 24));
    // p = 252 already gives the full source colour here, though 31 * 252 / 255 would truncate to
    // 30.
    EXPECT_EQ(k.draw(white, black, 1, 252), Rgb565(31, 63, 31));
    EXPECT_EQ(k.draw(white, Rgb565(3, 9, 27), 1, 3), Rgb565(3, 9, 27));
    // The bright word darkens blue 31 to 30 first, then the signed table: 23.
    EXPECT_EQ(k.draw(white, black, 1, 200, 0xFFFFFE), Rgb565(24, 49, 23));
    // The two sides are halved before they are added, so 1 and 1 give 0 + 0.
    EXPECT_EQ(k.draw(Rgb565(1, 1, 1), Rgb565(1, 1, 1), 1, 128), Rgb565(0, 0, 0));
    // Unlike the 32-bit kernel, which stops at 254, p = 255 reaches the full inverted colour.
    EXPECT_EQ(k.draw(black, black, 10, 255), Rgb565(31, 63, 31));
    // 31 * 31 >> 5 = 30 and 63 * 63 >> 6 = 62.
    EXPECT_EQ(k.draw(white, white, 4, 0), Rgb565(30, 62, 30));
    EXPECT_EQ(k.draw(Rgb565(1, 1, 1), Rgb565(1, 1, 1), 2, 255), Rgb565(0, 0, 2));    // fast path, alone
    EXPECT_EQ(k.draw(Rgb565(4, 4, 4), Rgb565(10, 10, 10), 3, 255), Rgb565(7, 6, 6));
    EXPECT_EQ(k.draw(Rgb565(11, 4, 4), Rgb565(10, 10, 10), 3, 255), Rgb565(1, 6, 6));
    k.runTable = true;
    EXPECT_EQ(k.draw(white, black, 1, 200), Rgb565(24, 49, 24));
    EXPECT_EQ(k.draw(Rgb565(1, 1, 1), Rgb565(1, 1, 1), 2, 255), Rgb565(1, 1, 2));  // general kernel
    k.runTable = false;
    // Zero source terms in subtract: a blend factor of 0.
    k.blend = true;
    k.factor = 0;
    // A zero term is not a no-op in subtract: red gains one from the carry out of green, and green
    // loses its low bit. Add, on the next line, leaves the pixel as it was.
    EXPECT_EQ(k.draw(white, Rgb565(10, 11, 10), 3, 255), Rgb565(11, 10, 10));
    EXPECT_EQ(k.draw(white, Rgb565(10, 11, 10), 2, 255), Rgb565(10, 11, 10));
    k.blend = false;
    // Mode 11 alpha kernel keeps five more bits of green, unless a bright colour applies.
    k.kind = 2;
    // Alpha sits above the 16-bit colour word, in bits 16 to 23.
    std::uint32_t src = Rgb565(0, 32, 0) | 192u << 16;
    // The product is 32 * 5 / 64 = 2.5. With the fraction kept, 5 - 2.5 * 0.75 = 3.1 gives 3; cut
    // to 2 first, as on the next line, 5 - 3 * 0.75 = 2.75 gives 2.
    EXPECT_EQ((k.draw(src, Rgb565(0, 5, 0), 11, 255) >> 5) & 63, 3u);
    EXPECT_EQ((k.draw(src, Rgb565(0, 5, 0), 11, 255, 0xFFFFFE) >> 5) & 63, 2u);
    // Subtract with A = 0 and no flag turns (10, 11, 10) into (11, 10, 10).
    EXPECT_EQ(k.draw(white, Rgb565(10, 11, 10), 3, 255), Rgb565(11, 10, 10));
    k.flag = 1;
    // With the flag set, a pixel whose A is 0 is skipped, so the subtract carries never run.
    EXPECT_EQ(k.draw(white, Rgb565(10, 11, 10), 3, 255), Rgb565(10, 11, 10));
    EXPECT_EQ(k.draw(white | 255u << 16, white, 4, 0), Rgb565(30, 62, 30));
    // Multiply does not skip at A = 0, even with the flag: the pixel turns black.
    EXPECT_EQ(k.draw(white, white, 4, 0), 0u);
}

TEST(MemImgExamples, Rgb565PairsDependOnTheirNeighbour)
{
    // Draws s as one row at column x over d, padded with zeros to eight pixels, and returns the
    // whole row so that neighbours can be checked too.
    ResetState();
    auto row = [](std::vector<std::uint32_t> const& s, std::vector<std::uint32_t> const& d, int mode, int x) {
        Img src(static_cast<int>(s.size()), 1, 0, 0, 0, 0xABCDE);
        Img dst(8, 1, 0, 0, 0);
        for (std::size_t i = 0; i < s.size(); ++i) {
            src.set(static_cast<int>(i), 0, s[i]);
        }
        for (int i = 0; i < 8; ++i) {
            dst.set(i, 0, i < static_cast<int>(d.size()) ? d[i] : 0);
        }
        SetMemImgDrawBlendMode(mode, 255);
        MemImageBlit(&dst.m, &src.m, x, 0, 0, nullptr);
        std::vector<std::uint32_t> out;
        for (int i = 0; i < 8; ++i) {
            out.push_back(dst.get(i, 0));
        }
        return out;
    };
    std::uint32_t one = Rgb565(1, 1, 1);
    auto r = row({one, one}, {one, one}, 2, 0);
    // Two pixels are added as one word. Only the lowest field, blue of the first pixel, keeps its
    // low bit and reaches 2; the other fields drop theirs and give 0.
    EXPECT_EQ(r[0], Rgb565(0, 0, 2));
    EXPECT_EQ(r[1], Rgb565(0, 0, 0));
    r = row({Rgb565(31, 0, 0), Rgb565(0, 0, 4)}, {Rgb565(2, 0, 0), Rgb565(0, 0, 4)}, 2, 0);
    EXPECT_EQ(r[0], Rgb565(31, 0, 0));
    // Red of the first pixel overflows, 31 + 2, and its carry enters blue of the second: 4 + 4 + 1
    // = 9.
    EXPECT_EQ(r[1], Rgb565(0, 0, 9));
    std::uint32_t four = Rgb565(4, 4, 4), ten = Rgb565(10, 10, 10);
    r = row({four, four}, {ten, ten}, 3, 0);
    EXPECT_EQ(r[0], Rgb565(7, 6, 6));
    // Blue of the second pixel is 10 - 4 plus the carry from the first pixel's red, hence 7 where
    // the first has 6.
    EXPECT_EQ(r[1], Rgb565(7, 6, 7));
    // One column clipped at the left pairs other pixels.
    SetArea(1, 0, 8, 1);
    r = row({ten, four, four}, {0, ten, ten}, 3, 0);
    // Pairs are counted from the first pixel drawn, not from even columns: column 1 now shows the
    // values of a pair's first pixel and column 2 those of its second.
    EXPECT_EQ(r[1], Rgb565(7, 6, 6));
    EXPECT_EQ(r[2], Rgb565(7, 6, 7));
    SetArea(0, 0, 4096, 4096);
}

TEST(MemImgExamples, RefusedDrawsTouchNothing)
{
    ResetState();
    Img d32(4, 4, 1, 0, 0), d16(4, 4, 0, 0, 0), s32(2, 2, 1, 0, 0), s16(2, 2, 0, 0, 0);
    Img palDest(4, 4, 1, 1, 0), alphaDest(4, 4, 1, 0, 1), small(1, 1, 2, 0, 0), wrongBlend(2, 2, 1, 0, 0);
    for (Img* i : {&d32, &d16, &s32, &s16, &palDest, &alphaDest}) {
        FillMemImgPlain(&i->m, nullptr, 0x1111);
    }
    // The sources get values unlike the destinations' fill, so that any pixel drawn by mistake
    // shows.
    FillMemImgPlain(&s32.m, nullptr, 0x12345678);
    FillMemImgPlain(&s16.m, nullptr, 0x5678);
    // 0x11 is accepted as well because a palettised image keeps only the low byte of the 0x1111
    // fill. The height is fixed at 4, so images passed here must have at least four rows.
    auto unchanged = [](Img& i, int w) {
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < w; ++x) {
                if (i.get(x, y) != 0x1111u && i.get(x, y) != 0x11u) {
                    return false;
                }
            }
        }
        return true;
    };
    MemImageBlit(&d32.m, &s16.m, 0, 0, 0, nullptr);
    MemImageBlit(&d16.m, &s32.m, 0, 0, 0, nullptr);
    MemImageBlit(&palDest.m, &s32.m, 0, 0, 0, nullptr);
    MemImageBlit(&alphaDest.m, &s32.m, 0, 0, 0, nullptr);
    MemImageBlit(&d32.m, &s32.m, 0, 0, 0, &small.m);       // blend image smaller than the source
    MemImageBlit(&d32.m, &s32.m, 0, 0, 0, &wrongBlend.m);  // not an 8-bit plane
    for (int mode : {5, 6, 7, 8, 9, 12, -1}) {
        SetMemImgDrawBlendMode(mode, 255);
        MemImageBlit(&d32.m, &s32.m, 0, 0, 0, nullptr);
    }
    // Back to a mode that draws; otherwise the refusals below would pass because of the mode and
    // test nothing of their own.
    SetMemImgDrawBlendMode(0, 255);
    MEMIMG released{};
    ASSERT_EQ(CreateMemImg(&released, 2, 2, -1, 0, 1, 0, 0, 0, nullptr), 0);
    FillMemImgPlain(&released, nullptr, 0x12345678);
    ReleaseMemImg(&released);
    // A released image is refused both as source and as destination.
    MemImageBlit(&d32.m, &released, 0, 0, 0, nullptr);
    MemImageBlit(&released, &s32.m, 0, 0, 0, nullptr);
    // Left equals right, so the area is empty.
    SetArea(3, 3, 3, 9);
    MemImageBlit(&d32.m, &s32.m, 0, 0, 0, nullptr);
    SetArea(0, 0, 4096, 4096);
    MemImageBlit(&d32.m, &s32.m, 4, 0, 0, nullptr);  // wholly outside
    // Checked once after all the draws: a failure names the destination that changed, not the draw
    // that did it.
    EXPECT_TRUE(unchanged(d32, 4));
    EXPECT_TRUE(unchanged(d16, 4));
    EXPECT_TRUE(unchanged(palDest, 4));
    EXPECT_TRUE(unchanged(alphaDest, 4));
    // A draw area larger than the destination is cut to it.
    SetArea(-10, -10, 100, 100);
    // Only the source's top left pixel falls on the 4 by 4 destination; the other three lie past
    // its edge, though inside the area asked for.
    MemImageBlit(&d32.m, &s32.m, 3, 3, 0, nullptr);
    EXPECT_EQ(d32.get(3, 3), 0x12345678u);
    EXPECT_EQ(d32.get(2, 2), 0x1111u);
}

TEST(MemImgExamples, ViewsOfPartOfAStoreNeverFollowItsRunTable)
{
    ResetState();
    Img store(4, 2, 1, 0, 0, 0x99, 1);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            store.set(x, y, x == 0 ? 0x99u : Rgb32(1, 2, 3 + x));
        }
    }
    // Called once the pixels are in place, since the runs follow from them.
    RebuildMemImgExtras(&store.m);
    MEMIMG view{};
    CreateSubMemImg(&view, &store.m, 1, 0, 2, 2);
    Img dst(2, 2, 1, 0, 0);
    FillMemImgPlain(&dst.m, nullptr, 0);
    // The flag asks for the run-table path, but the store's runs describe its full rows of four,
    // not the view's two columns. The view starts at column 1, so its pixels have blue 3 + 1 = 4
    // and 3 + 2 = 5.
    MemImageBlit(&dst.m, &view, 0, 0, 1, nullptr);
    EXPECT_EQ(dst.get(0, 0), Rgb32(1, 2, 4));
    EXPECT_EQ(dst.get(1, 1), Rgb32(1, 2, 5));
    // The view goes first, while the store it looks into still exists.
    ReleaseMemImg(&view);
}

// Every destination value against a spread of source values, through every
// packed operation: general add and subtract (run-table path), the plain and
// MMX full add and subtract, and the RGB565 pairs.
TEST(MemImgExamples, PackedOperationsOverWholeRanges)
{
    ResetState();
    struct Op { int depth; int mode; bool run; int mmx; } const ops[] = {
        {32, 2, true, 1}, {32, 3, true, 1}, {32, 2, false, 0}, {32, 3, false, 0}, {32, 2, false, 1}, {32, 3, false, 1},
        {16, 2, true, 1}, {16, 3, true, 1}, {16, 2, false, 1}, {16, 3, false, 1},
    };
    for (auto const& op : ops) {
        // 32-bit images have three bands of 256 rows, one for each way of filling the lowest
        // channel. 16-bit ones have 4096 rows, which is 16 passes over all 65536 words.
        int const w = 256, h = op.depth == 32 ? 256 * 3 : 256 * 16;
        int type = op.depth == 32 ? 1 : 0;
        Img src(w, h, type, 0, 0, 0xFFFFFFFFu, 1);
        Img dst(w, h, type, 0, 0);
        // Seeded afresh for each operation, so a failure comes back with the same pixels.
        std::mt19937 rng(7);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                std::uint32_t d, s;
                if (op.depth == 32) {
                    // Every (d, s) channel pair, with the channel below carrying, not, or random.
                    int band = y / 256;
                    // Both sides share this blue value: 0 + 0 never carries into green, 255 + 255
                    // does. In the last band blue runs through the pairs itself.
                    std::uint32_t low = band == 0 ? 0u : (band == 1 ? 255u : rng() & 255);
                    d = Rgb32(x, x, band == 2 ? x : low, rng() & 255);
                    s = Rgb32(y & 255, y & 255, band == 2 ? (y & 255) : low, rng() & 255);
                } else {
                    d = static_cast<std::uint32_t>(y * w + x) & 0xFFFF;  // every word
                    // The first 16 rows add or subtract a word and itself; the rest meet random
                    // words.
                    s = (y / 16 == 0) ? d : (rng() & 0xFFFF);
                }
                src.set(x, y, s);
                dst.set(x, y, d);
            }
        }
        if (op.run) {
            RebuildMemImgExtras(&src.m);
        }
        // Must describe to the reference model the same draw that the setters below give the blit.
        BlitSetup bs;
        bs.depth = op.depth;
        bs.kind = 1;
        bs.mode = op.mode;
        bs.p = 255;
        bs.flag = op.run ? 1 : 0;
        bs.mmx = op.mmx != 0;
        SetMemImgDrawBlendMode(op.mode, 255);
        SetMemImgMMXFlag(op.mmx);
        // Taken before the blit, which overwrites the destination the model reads.
        auto want = ExpectedBlit(bs, &dst.m, &src.m, 0, 0, nullptr, op.run);
        MemImageBlit(&dst.m, &src.m, 0, 0, bs.flag, nullptr);
        int bad = 0;
        // Both loops stop after three mismatches, so a broken kernel does not flood the log.
        for (int y = 0; y < h && bad < 3; ++y) {
            for (int x = 0; x < w && bad < 3; ++x) {
                if (dst.get(x, y) != want[y * w + x]) {
                    ADD_FAILURE() << "depth " << op.depth << " mode " << op.mode << " run " << op.run << " mmx " << op.mmx
                                  << " at " << x << "," << y << std::hex << " got " << dst.get(x, y) << " want "
                                  << want[y * w + x];
                    ++bad;
                }
            }
        }
    }
    // Leaves the flag at 1 whichever operation comes last in the table.
    SetMemImgMMXFlag(1);
}
