// The blend tables and the blend-image factor table.
#include <gtest/gtest.h>

#include "Support.h"

using namespace ovkit;
using namespace memimg_test;

TEST(MemImgTables, EveryEntryHasItsFormulaValue)
{
    ResetState();
    auto const& t = MemImgBlendTables;
    for (int p = 0; p < 256; ++p) {
        for (int v = 0; v < 256; ++v) {
            ASSERT_EQ(t.scale[p][v], v * p / 255) << p << " " << v;
        }
        EXPECT_EQ(t.signedScale[p][0], 0);
        for (int k = 1; k < 512; ++k) {
            // Index 256 stands for a difference of 0, so k = 1 to 511 covers -255 to 255; column
            // 0, which would be -256, is expected to hold 0.
            int d = k - 256;
            ASSERT_EQ(t.signedScale[p][k], d * p / 255) << p << " " << d;
            if (k < 511 && k > 0) {
                // Holds because the division truncates towards zero, which treats d and -d alike.
                ASSERT_EQ(t.signedScale[p][256 + (k - 256)], -t.signedScale[p][256 - (k - 256)]);
            }
        }
    }
    for (int k = 0; k < 64; ++k) {
        for (int a = 0; a < 64; ++a) {
            for (int b = 0; b < 64; ++b) {
                ASSERT_EQ(t.mix[k][a][b], (k * a + (63 - k) * b) / 63);
            }
        }
    }
    EXPECT_EQ(t.scale[128][255], 128);
    EXPECT_EQ(t.scale[1][254], 0);
    EXPECT_EQ(t.signedScale[128][256 - 255], -128);
    EXPECT_EQ(t.signedScale[100][256 - 1], 0);
    // -2 * 200 / 255 is cut to -1, where rounding down would give -2.
    EXPECT_EQ(t.signedScale[200][256 - 2], -1);
    // (10 * 5 + 53 * 7) / 63 = 421 / 63, cut to 6.
    EXPECT_EQ(t.mix[10][5][7], 6);
    EXPECT_EQ(t.mix[1][0][63], 62);
}

TEST(MemImgTables, FactorTableFollowsBorderAndRange)
{
    auto table = [](int b, int r) {
        BuildMemImgBlendFactorTable(b, r);
        // Copied out because the next build overwrites the one shared table.
        return std::vector<int>(MemImgDrawState.factorTable, MemImgDrawState.factorTable + 256);
    };
    auto t = table(128, 255);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(t[i], i);
    }
    for (int r : {0, 17, 255}) {
        t = table(0, r);
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(t[i], 255);
        }
    }
    for (int r : {0, 255}) {
        t = table(255, r);
        for (int i = 0; i < 255; ++i) {
            EXPECT_EQ(t[i], 0) << r << " " << i;
        }
        EXPECT_EQ(t[255], 1);
    }
    // (64, 63): offset -64 and a slope of four; the ramp ends at 80.
    t = table(64, 63);
    // 16 * 4 - 64 = 0 and 79 * 4 - 64 = 252; entry 80 would be 256 and is held at 255.
    EXPECT_EQ(t[16], 0);
    EXPECT_EQ(t[17], 4);
    EXPECT_EQ(t[63], 188);
    EXPECT_EQ(t[64], 192);
    EXPECT_EQ(t[79], 252);
    EXPECT_EQ(t[80], 255);
    // Out-of-range arguments are clamped, never divide by zero.
    t = table(300, -1);
    // t is a copy, so this compares two separate builds.
    EXPECT_EQ(t, table(255, 0));
}

TEST(MemImgTables, DrawStateSettersStoreTheirValues)
{
    // Leaves mode 11, a bright colour and a 2 by 2 draw area in the shared state, so a test that
    // draws has to start with ResetState.
    SetMemImgDrawBlendMode(11, 77);
    EXPECT_EQ(MemImgDrawState.blendMode, 11);
    EXPECT_EQ(MemImgDrawState.blendParam, 77);
    SetMemImgDrawBright(static_cast<int>(0xAB123456u));
    EXPECT_EQ(MemImgDrawState.bright, 0xAB123456u);
    platform::RECT area{1, 2, 3, 4};
    SetMemImgDrawArea(&area);
    EXPECT_EQ(MemImgDrawState.drawArea.bottom, 4);
    SetMemImgMMXFlag(0);
    EXPECT_EQ(GetMemImgMMXFlag(), 0);
    SetMemImgMMXFlag(1);
    EXPECT_EQ(GetMemImgMMXFlag(), 1);
}
