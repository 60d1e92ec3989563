// Memory images: layout, views, release, fills, formats and the run table.
#include <gtest/gtest.h>

#include "Kernel/Kernel.h"
#include "Kernel/KernelTestHooks.h"
#include "OvMemory.h"
#include "Support.h"

using namespace ovkit;
using namespace memimg_test;

// Images are created in many shapes, and the tests read back the record, the shared base behind it
// and the pixels. Several records can point at one base, whose useCount decides when the store is
// given back. The tests on ownership and failure compare the tracked block count before and after,
// so whatever they create must be released before the second count.
TEST(MemImg, PitchAndItsLog2FollowTheRowSize)
{
    // The columns after the flags are the expected pitch in bytes and its exponent. Three 4-byte
    // pixels need 12 bytes and get 16, exponent 4; 33 one-byte pixels get 48, which is no power of
    // two, hence -1.
    struct Case { int w, type, palette, alpha, pitch, log2; } const cases[] = {
        {3, 1, 0, 0, 16, 4},    {2, 0, 0, 0, 16, -1},  {100, 1, 0, 0, 400, -1}, {128, 1, 0, 0, 512, 9},
        {5, 0, 0, 1, 32, 5},    {17, 0, 1, 0, 32, 5}, {33, 0, 1, 0, 48, -1}, {16, 2, 1, 1, 16, 4},     {8, 3, 0, 0, 16, 4},
    };
    for (auto const& c : cases) {
        Img img(c.w, 2, c.type, c.palette, c.alpha);
        ASSERT_TRUE(IsMemImgValid(&img.m));
        EXPECT_EQ(img.m.base->pitch, c.pitch) << c.w << " type " << c.type;
        EXPECT_EQ(img.m.base->pitchLog2, c.log2) << c.w << " type " << c.type;
    }
    // A given pitch is kept, and its exponent found when it is a power of two.
    MEMIMG m{};
    // Ten 4-byte pixels need only 40 bytes, so the pitch of 64 comes from the argument, and 64 is
    // 2 to the 6th.
    ASSERT_EQ(CreateMemImg(&m, 10, 2, 64, 0, 1, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(m.base->pitch, 64);
    EXPECT_EQ(m.base->pitchLog2, 6);
    ReleaseMemImg(&m);
}

TEST(MemImg, FlagsAreNormalisedAndFormatsShared)
{
    // Palette and alpha are both asked for: the palette wins here, while type 2 below drops both
    // and gets no palette.
    Img pal(4, 4, 1, 1, 1);
    EXPECT_EQ(pal.m.base->paletteFlag, 1);
    EXPECT_EQ(pal.m.base->alphaFlag, 0);
    ASSERT_NE(pal.m.base->palette, nullptr);
    Img single(4, 4, 2, 1, 1);
    EXPECT_EQ(single.m.base->paletteFlag, 0);
    EXPECT_EQ(single.m.base->alphaFlag, 0);
    EXPECT_EQ(single.m.base->palette, nullptr);

    // The order here is type, alpha, palette, whereas the image constructor takes palette before
    // alpha. Asking twice must return the same pointer, not an equal copy.
    COLOR_FORMAT const* f = GetMemImgColorFormat(0, 1, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f, GetMemImgColorFormat(0, 1, 0));
    EXPECT_EQ(f->bytesPerPixel, 4);
    // In RGB565 with alpha the colour fills the low two bytes and alpha the third.
    EXPECT_EQ(f->alphaMask, 0xFF0000u);
    EXPECT_EQ(f->greenShift, 5);
    EXPECT_EQ(f->greenWidth, 6);
    COLOR_FORMAT const* x = GetMemImgColorFormat(1, 0, 0);
    EXPECT_EQ(x->bytesPerPixel, 4);
    EXPECT_EQ(x->spareMask, 0xFF000000u);
    EXPECT_EQ(x->redShift, 16);
    EXPECT_EQ(GetMemImgColorFormat(1, 0, 1)->bytesPerPixel, 1);
    EXPECT_EQ(GetMemImgColorFormat(3, 0, 0)->redMask, 0xFFFFu);
    EXPECT_EQ(GetMemImgColorFormat(4, 0, 0), nullptr);
    EXPECT_EQ(GetMemImgColorFormat(-1, 0, 0), nullptr);
}

TEST(MemImg, CreationRefusesValidRecordsAndBadArguments)
{
    Img img(4, 4, 1, 0, 0);
    // A byte copy of the record shows that the refused call changed nothing in it.
    MEMIMG copy = img.m;
    EXPECT_EQ(CreateMemImg(&img.m, 8, 8, -1, 0, 1, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(std::memcmp(&copy, &img.m, sizeof copy), 0);
    int blocks = GetTrackedBlockCount();
    MEMIMG bad{};
    EXPECT_EQ(CreateMemImg(&bad, 4, 4, -1, 0, 4, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(CreateMemImg(&bad, -1, 4, -1, 0, 1, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(CreateMemImg(&bad, 4, 4, 8, 0, 1, 0, 0, 0, nullptr), -1);  // pitch below the row
    // This would take 2^20 × 4 × 2^20 = 2^42 bytes, more than a 32-bit size can express.
    EXPECT_EQ(CreateMemImg(&bad, 1 << 20, 1 << 20, -1, 0, 1, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(IsMemImgValid(&bad), 0);
    EXPECT_EQ(bad.base, nullptr);
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
}

TEST(MemImg, CallerPixelsAreNeverFreed)
{
    std::uint32_t pixels[4 * 4] = {};
    int blocks = GetTrackedBlockCount();
    MEMIMG m{};
    // The array is on the stack, so releasing the image may free the base but must leave the
    // pixels alone.
    ASSERT_EQ(CreateMemImg(&m, 4, 4, 16, 0, 1, 0, 0, 0, pixels), 0);
    EXPECT_EQ(m.pixels, reinterpret_cast<std::uint8_t*>(pixels));
    EXPECT_EQ(m.base->callerOwnsPixels, 1);
    ReleaseMemImg(&m);
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
}

TEST(MemImg, SubImagesShareTheStoreAndOutliveTheirParent)
{
    int blocks = GetTrackedBlockCount();
    MEMIMG parent{}, sub{}, subsub{};
    ASSERT_EQ(CreateMemImg(&parent, 10, 8, -1, 0, 1, 0, 0, 0, nullptr), 0);
    CreateSubMemImg(&sub, &parent, 2, 3, 6, 4);
    ASSERT_TRUE(IsMemImgValid(&sub));
    EXPECT_EQ(sub.pixels, parent.pixels + 3 * parent.base->pitch + 2 * 4);
    CreateSubMemImg(&subsub, &sub, 1, 1, 5, 3);
    // Offsets add up through nested views: (1, 1) inside a view at (2, 3) is (3, 4) in the parent.
    // Each view counts as a user of the one base, which makes three with the parent.
    EXPECT_EQ(subsub.pixels, parent.pixels + 4 * parent.base->pitch + 3 * 4);
    EXPECT_EQ(parent.base->useCount, 3);

    MEMIMG untouched{};
    CreateSubMemImg(&untouched, &parent, 5, 0, 6, 1);  // one pixel too wide
    CreateSubMemImg(&untouched, &parent, -1, 0, 1, 1);
    EXPECT_FALSE(IsMemImgValid(&untouched));
    MEMIMG whole{};
    CreateSubMemImg(&whole, &parent, 0, 0, 10, 8);
    EXPECT_TRUE(IsMemImgValid(&whole));
    ReleaseMemImg(&whole);

    // The parent goes first on purpose: the two views keep the store alive, and it is given back
    // only when the last of them is released.
    ReleaseMemImg(&parent);
    EXPECT_FALSE(IsMemImgValid(&parent));
    EXPECT_EQ(subsub.base->useCount, 2);
    subsub.pixels[0] = 7;  // still owned
    ReleaseMemImg(&sub);
    ReleaseMemImg(&subsub);
    ReleaseMemImg(&subsub);  // a released record is ignored
    EXPECT_EQ(GetTrackedBlockCount(), blocks);
}

TEST(MemImg, ScreenImagesUseTheDefaultColourType)
{
    MEMIMG m{};
    // The default is a global setting, read when the image is created; the test ends with it at 1.
    SetMemImgDefaultColorType(0);
    ASSERT_EQ(CreateScreenMemImg(&m, 8, 4, -1), 0);
    EXPECT_EQ(m.base->colorType, 0);
    EXPECT_EQ(m.base->pitch, 16);
    ReleaseMemImg(&m);
    SetMemImgDefaultColorType(1);
    ASSERT_EQ(CreateScreenMemImg(&m, 8, 4, -1), 0);
    EXPECT_EQ(m.base->colorType, 1);
    ReleaseMemImg(&m);
}

TEST(MemImg, PlainFillIsClippedToTheImage)
{
    struct Case { int type; std::uint32_t value; } const cases[] = {{0, 0x1234}, {1, 0xCAFEBABE}, {2, 0x5A}, {3, 0xBEEF}};
    for (auto const& c : cases) {
        Img img(5, 4, c.type, 0, 0);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                img.set(x, y, 0);
            }
        }
        // On a 5 by 4 image this leaves x 3 to 4 and y 0 to 1, four pixels in all.
        platform::RECT r{3, -2, 9, 2};
        EXPECT_EQ(FillMemImgPlain(&img.m, &r, c.value), 0);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 5; ++x) {
                std::uint32_t want = (x >= 3 && y < 2) ? c.value : 0;
                EXPECT_EQ(img.get(x, y), want) << c.type << " " << x << "," << y;
            }
        }
        platform::RECT outside{7, 0, 9, 4};
        FillMemImgPlain(&img.m, &outside, 1);
        EXPECT_EQ(img.get(4, 3), 0u);
        FillMemImgPlain(&img.m, nullptr, c.value);
        EXPECT_EQ(img.get(0, 3), c.value);
    }
    MEMIMG released{};
    EXPECT_EQ(FillMemImgPlain(&released, nullptr, 0), -1);
}

TEST(MemImg, RunTableCodesDescribeEachRow)
{
    // A keyed RGB565 row of 70 opaque pixels and 3 transparent ones.
    Img keyed(73, 2, 0, 0, 0, 0x1234, 1);
    for (int x = 0; x < 73; ++x) {
        keyed.set(x, 0, x < 70 ? 0x4321 : 0x1234);
        keyed.set(x, 1, 0x1234);
    }
    RebuildMemImgExtras(&keyed.m);
    EXPECT_EQ(keyed.m.base->runTableValid, 1);
    std::uint8_t const want1[] = {0x7F, 0x45, 0x02, 0xC0, 0x3F, 0x08, 0xC0};
    // Only the listed bytes are compared; what follows them in the table is not examined.
    EXPECT_EQ(std::memcmp(keyed.m.base->runTable, want1, sizeof want1), 0);

    // An alpha row 0, 0, 255, 128, 128, 255.
    Img alpha(6, 1, 1, 0, 1, 0, 1);
    std::uint32_t const alphas[] = {0, 0, 255, 128, 128, 255};
    for (int x = 0; x < 6; ++x) {
        alpha.set(x, 0, alphas[x] << 24 | 0x102030);
    }
    RebuildMemImgExtras(&alpha.m);
    std::uint8_t const want2[] = {0x01, 0x40, 0x81, 0x40, 0xC0};
    EXPECT_EQ(std::memcmp(alpha.m.base->runTable, want2, sizeof want2), 0);
    EXPECT_EQ(alpha.m.base->premultipliedValid, 1);
    // Premultiplied: 0x20 * 128 >> 8 = 0x10.
    EXPECT_EQ(alpha.m.base->premultiplied[3 * 4 + 1], 0x10);

    // A palettised image is classed by index; a view of part of the store
    // rebuilds nothing.
    Img pal(3, 1, 1, 1, 0, 2, 1);
    pal.row(0)[0] = 2;
    pal.row(0)[1] = 1;
    pal.row(0)[2] = 2;
    RebuildMemImgExtras(&pal.m);
    std::uint8_t const want3[] = {0x00, 0x40, 0x00, 0xC0};
    EXPECT_EQ(std::memcmp(pal.m.base->runTable, want3, sizeof want3), 0);
    MEMIMG part{};
    CreateSubMemImg(&part, &keyed.m, 0, 0, 10, 1);
    // The flag is cleared by hand on the base both records share, so a rebuild through the view
    // would show by setting it again.
    keyed.m.base->runTableValid = 0;
    RebuildMemImgExtras(&part);
    EXPECT_EQ(keyed.m.base->runTableValid, 0);
    ReleaseMemImg(&part);
}

TEST(MemImg, FailedCreationGivesBackWhatItTook)
{
    // Base, palette, pixels, run table: fail each allocation in turn.
    for (int successes = 0; successes < 4; ++successes) {
        int blocks = GetTrackedBlockCount();
        MEMIMG m{};
        // The given number of allocations succeed and the next one fails. Asking for both a
        // palette and a run table makes creation need all four, so each round fails at a later
        // step.
        platform::TestFailHeapAfter(successes, 1);
        EXPECT_EQ(CreateMemImg(&m, 8, 8, -1, 0, 1, 1, 0, 1, nullptr), -1) << successes;
        // Failing is switched off before anything else can allocate, or the next round would start
        // with it still on.
        platform::TestFailHeap(0);
        EXPECT_FALSE(IsMemImgValid(&m));
        EXPECT_EQ(m.base, nullptr);
        EXPECT_EQ(GetTrackedBlockCount(), blocks) << successes;
    }
}
