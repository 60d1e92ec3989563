// The battle's popups and particles drawn on both roads: the digits of a
// popup placed and risen by place, the miss picture for a missed hit, the
// heal colour turning, the largest magnitude, the shake offset, a hit and a down burst grown
// over their life; against a reference frame.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "BattleEffects.h"
#include "DrawFixture.h"
#include "FrameCompare.h"
#include "GameFrames.h"

using drawtest::DigitColor;
using drawtest::DrawBench;
using drawtest::Near;
using drawtest::Rgb;

namespace {

using vun2test::FrameFolder;

// The draw fixture with the battle's pictures: the popup digits (sheet 2) in
// the fixture's digit colours, the miss picture red, the hit picture in
// quadrants and the burst picture a white ring.
class EffectsBench : public DrawBench {
public:
    explicit EffectsBench(bool software) : DrawBench(software, false)
    {
        Table("imagenumber.txt", "2\t10\t8\t10\r\n1\t12\t8\t10\r\n");
        Picture("resource/cg/imagenumber_02.png", 8, 100, [](int, int y) { return DigitColor(y / 10); });
        Picture("resource/cg/damage_type.png", 80, 64, [](int, int y) { return y < 32 ? drawtest::Red : drawtest::Blue; });
        Picture("resource/cg/effect/effect02.png", 16, 16, [](int x, int y) {
            return y < 8 ? (x < 8 ? drawtest::Red : drawtest::Green) : (x < 8 ? drawtest::Blue : drawtest::White);
        });
        Picture("resource/cg/effect/effect01.png", 16, 16, [](int x, int y) {
            int const dx = x - 8, dy = y - 8;
            return dx * dx + dy * dy >= 25 && dx * dx + dy * dy < 56 ? drawtest::White : Rgb{0, 0, 0};
        });
    }
};

class EffectsOnRoad : public drawtest::OnBothRoads {};

TEST_P(EffectsOnRoad, PopupsAndParticles)
{
    EffectsBench fixture(Software());
    ASSERT_TRUE(fixture.Start());
    DrawContext& draw = fixture.Draw();
    DamagePopupList popups;
    BattleParticleList particles;
    popups.bind(&draw);
    particles.bind(&draw);

    // Fresh: 1234 from x = 100, its top line at 70; each digit 17 apart.
    popups.add(100, 100, 1234, 0, 0);
    popups.add(300, 100, 0, 0, 0);     // a miss
    popups.add(500, 100, -56, 1, 0);   // a heal; the sign is not drawn
    popups.add(600, 100, 7, 0, 2);     // a blue damage colour
    popups.add(100, 200, INT_MIN, 0, 0);  // all ten places; its magnitude is no int
    DrawBench::Fill({0, 0, 0});
    popups.draw();
    fixture.Snap();
    struct Digit {
        int x, top, digit;
    };
    // Tops over the top line 70: thousands 3, hundreds 12, tens and units 50.
    for (Digit const d : {Digit{100, 73, 1}, Digit{117, 82, 2}, Digit{134, 120, 3}, Digit{151, 120, 4}}) {
        EXPECT_TRUE(Near(fixture.Pixel(d.x + 6, d.top + 1), DigitColor(d.digit))) << d.x << " " << fixture.Pixel(d.x + 6, d.top + 1);
        EXPECT_TRUE(Near(fixture.Pixel(d.x + 6, d.top + 14), DigitColor(d.digit))) << d.x;
        EXPECT_TRUE(Near(fixture.Pixel(d.x + 6, d.top - 2), {0, 0, 0})) << d.x;
        EXPECT_TRUE(Near(fixture.Pixel(d.x + 13, d.top + 8), {0, 0, 0})) << d.x;  // 12 wide
    }
    EXPECT_TRUE(Near(fixture.Pixel(168 + 6, 128), {0, 0, 0}));  // no fifth digit
    // 2147483648 over the top line 170, by place 9 down to 0.
    int const tops[10] = {10, 3, 0, 0, 0, 0, 3, 12, 50, 50};
    char const* const magnitude = "2147483648";
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(Near(fixture.Pixel(100 + 17 * i + 6, 170 + tops[i] + 8), DigitColor(magnitude[i] - '0')))
            << "place " << 9 - i << ": " << fixture.Pixel(100 + 17 * i + 6, 170 + tops[i] + 8);
    }
    // The miss picture, 80 x 32, in place of the units digit.
    EXPECT_TRUE(Near(fixture.Pixel(302, 122), drawtest::Red));
    EXPECT_TRUE(Near(fixture.Pixel(377, 150), drawtest::Red));
    EXPECT_TRUE(Near(fixture.Pixel(383, 136), {0, 0, 0}));
    // The heal's digits in (0, 200, 0): 5 at 500, 6 at 517.
    EXPECT_TRUE(Near(fixture.Pixel(506, 128), {0, 200 * 200 / 255, 0}, 4)) << fixture.Pixel(506, 128);
    EXPECT_TRUE(Near(fixture.Pixel(523, 128), {0, 200 * 200 / 255, 0}, 4));
    // Sub-kind 2 fresh: (140, 140, 255) over the digit 7.
    Rgb const seven = DigitColor(7);
    EXPECT_TRUE(Near(fixture.Pixel(606, 128), {seven.r * 140 / 255, seven.g * 140 / 255, seven.b}, 4))
        << fixture.Pixel(606, 128);

    // 31 frames on: the heal turns (25, 255, 100), the damage grey (180).
    for (int frame = 0; frame < 31; ++frame) {
        popups.age();
    }
    ASSERT_EQ(popups.popups()[0].life, 29);
    DrawBench::Fill({0, 0, 0});
    popups.draw();
    fixture.Snap();
    Rgb const five = DigitColor(5), one = DigitColor(1);
    EXPECT_TRUE(Near(fixture.Pixel(506, 128), {five.r * 25 / 255, five.g, five.b * 100 / 255}, 4)) << fixture.Pixel(506, 128);
    EXPECT_TRUE(Near(fixture.Pixel(106, 128), {one.r * 180 / 255, one.g * 180 / 255, one.b * 180 / 255}, 4))
        << fixture.Pixel(106, 128);

    // The shake offset moves every popup; at 5 frames left they fade.
    draw.screenOffsetX = 40;
    draw.screenOffsetY = -30;
    for (int frame = 0; frame < 24; ++frame) {
        popups.age();
    }
    DrawBench::Fill({0, 0, 0});
    popups.draw();
    fixture.Snap();
    // Alpha (int)(5 * 255 / 7.5) = 170 over black.
    EXPECT_TRUE(Near(fixture.Pixel(146, 98), {one.r * 180 / 255 * 170 / 255, one.g * 180 / 255 * 170 / 255,
                                              one.b * 180 / 255 * 170 / 255}, 5))
        << fixture.Pixel(146, 98);
    EXPECT_TRUE(Near(fixture.Pixel(106, 128), {0, 0, 0}));
    draw.screenOffsetX = 0;
    draw.screenOffsetY = 0;

    // The reference: the popups at 50 frames left beside a hit of scale 3
    // and a down burst of scale 1, both halfway (g = 1.5 and 0.5).
    popups.clear();
    popups.add(100, 300, 1234, 0, 0);
    popups.add(300, 300, 0, 0, 0);
    popups.add(500, 300, 56, 1, 0);
    particles.add(2, 200, 480, 255, 255, 255, 3.0, 0);
    particles.add(3, 500, 480, 255, 255, 255, 1.0, 0);
    particles.spawnHit(2, 700, 480, 0, 3.0, 0);
    for (int frame = 0; frame < 10; ++frame) {
        popups.age();
        particles.age();
    }
    DrawBench::Fill({20, 20, 40});
    popups.draw();
    particles.draw();
    fixture.Snap();
    fixture.Save(std::string("battle-effects-") + (Software() ? "software" : "device") + ".png");
    vun2test::ExpectFrameLike(fixture.Bench().BackScreen(), FrameFolder,
                              std::string("battle-effects-") + (Software() ? "software" : "device"));
    // The hit, turned half round, at additive 200: its centre lies in the picture.
    EXPECT_GT(fixture.Count(180, 460, 220, 500, [](Rgb c) { return c.r + c.g + c.b > 200; }), 400);
    // The burst rings at 1.5 and 2.5 times the picture: nothing at its centre.
    EXPECT_TRUE(Near(fixture.Pixel(500, 480), {20, 20, 40}, 4)) << fixture.Pixel(500, 480);
    EXPECT_GT(fixture.Count(440, 420, 560, 540, [](Rgb c) { return c.r > 100; }), 100);
}

INSTANTIATE_TEST_SUITE_P(Roads, EffectsOnRoad, ::testing::Bool(), drawtest::RoadName);

}  // namespace
