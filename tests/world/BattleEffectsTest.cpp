// The battle's popup and particle lists: the scatter each entry draws, in
// order; ageing; the fixed capacity that lets the oldest go; the digits of a
// popup of 1234 rising over its life; the battle block's drift.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BattleEffects.h"
#include "DrawContext.h"
#include "FrameTimers.h"
#include "GameRandom.h"
#include "OvRandom.h"

namespace {

class BattleEffects : public ::testing::Test {
protected:
    void SetUp() override
    {
        draw_->fillEasingTables();
        popups_.bind(draw_.get());
        particles_.bind(draw_.get());
        setGameRandomLog(&draws_);
    }
    void TearDown() override { setGameRandomLog(nullptr); }

    // The scatter the next four draws give, replayed from the seed.
    static EffectScatter Expected(std::uint32_t seed, int cardX, int cardY, int extent1, int extent2)
    {
        ovkit::SeedRandom(seed);
        int r[4];
        for (int& v : r) {
            v = ovkit::RandomUpTo(20);
        }
        ovkit::SeedRandom(seed);
        return {cardX - extent2 / 2 + 5 - r[1] + r[3], cardY - extent1 / 2 - 20 - r[0] + r[2]};
    }

    std::unique_ptr<DrawContext> draw_ = std::make_unique<DrawContext>();
    DamagePopupList popups_;
    BattleParticleList particles_;
    std::vector<int> draws_;
};

// Each entry draws R(20) four times: r1 and r3 move it down and up, r2 and r4
// left and right, around the card's top (extents halved by integer division).
TEST_F(BattleEffects, EachEntryDrawsItsScatterInOrder)
{
    struct Case {
        std::uint32_t seed;
        int cardX, cardY, extent1, extent2, value, type;
    };
    for (Case const c : {Case{1, 572, 264, 96, 72, 345, 0}, Case{7, 288, 328, 31, 17, 0, 0}, Case{99, 0, 0, 0, 0, 12, 1}}) {
        SCOPED_TRACE(c.seed);
        draws_.clear();
        EffectScatter const at = Expected(c.seed, c.cardX, c.cardY, c.extent1, c.extent2);
        popups_.addOverCard(c.cardX, c.cardY, c.extent1, c.extent2, c.value, c.type);
        DamagePopup const& p = popups_.popups()[popups_.popups().size() - 1];
        EXPECT_EQ(p.x, at.x);
        EXPECT_EQ(p.y, at.y);
        EXPECT_EQ(p.value, c.value);
        EXPECT_EQ(p.type, c.type);
        EXPECT_EQ(p.life, 60);
        EXPECT_EQ(p.large, 0);
        EXPECT_EQ(p.subKind, 0);

        Expected(c.seed, c.cardX, c.cardY, c.extent1, c.extent2);
        particles_.spawnHitOverCard(2, c.cardX, c.cardY, c.extent1, c.extent2, 0, 1.25, 0);
        BattleParticle const& q = particles_.particles()[particles_.particles().size() - 1];
        EXPECT_EQ(q.x, at.x);
        EXPECT_EQ(q.y, at.y);
        EXPECT_EQ(q.kind, 2);
        EXPECT_EQ(q.life, 20.0);
        EXPECT_EQ(q.lifeLength, 20);
        EXPECT_EQ(q.scale, 1.25);
        EXPECT_EQ(q.red + q.green + q.blue, 3 * 255);
        EXPECT_EQ(draws_, std::vector<int>(8, 20));
    }
    // A negative kind adds nothing, but its scatter is drawn all the same.
    draws_.clear();
    int const before = particles_.particles().size();
    particles_.spawnHitOverCard(-1, 10, 10, 4, 4, 0, 3.0, 0);
    EXPECT_EQ(particles_.particles().size(), before);
    EXPECT_EQ(draws_, std::vector<int>(4, 20));
}

// Popups live 60 aged frames and particles 20; the spent go, the others
// keep their order; a clear empties both.
TEST_F(BattleEffects, EntriesAgeOutInOrder)
{
    popups_.add(1, 1, 100, 0, 0);
    particles_.add(3, 1, 1, 255, 255, 255, 1.0, 0);
    for (int frame = 0; frame < 10; ++frame) {
        popups_.age();
        particles_.age();
    }
    popups_.add(2, 2, 200, 1, 0);
    particles_.add(2, 2, 2, 255, 255, 255, 3.0, 0);
    for (int frame = 0; frame < 9; ++frame) {
        particles_.age();
    }
    ASSERT_EQ(particles_.particles().size(), 2);
    EXPECT_EQ(particles_.particles()[0].life, 1.0);
    particles_.age();
    ASSERT_EQ(particles_.particles().size(), 1);
    EXPECT_EQ(particles_.particles()[0].kind, 2);
    EXPECT_EQ(particles_.particles()[0].life, 10.0);

    for (int frame = 0; frame < 49; ++frame) {
        popups_.age();
    }
    ASSERT_EQ(popups_.popups().size(), 2);
    EXPECT_EQ(popups_.popups()[0].life, 1);
    EXPECT_EQ(popups_.popups()[1].life, 11);
    popups_.age();
    ASSERT_EQ(popups_.popups().size(), 1);
    EXPECT_EQ(popups_.popups()[0].value, 200);

    popups_.clear();
    particles_.clear();
    EXPECT_EQ(popups_.popups().size(), 0);
    EXPECT_EQ(particles_.particles().size(), 0);
    EXPECT_EQ(particles_.countdown(), 0);
}

// A battle of many hits fills the lists to their capacity and no further:
// the oldest entry goes for each new one, and every scatter is still drawn.
TEST_F(BattleEffects, FullListsLetTheOldestGo)
{
    int const popupCount = DamagePopupList{}.popups().Capacity + 5;
    for (int k = 0; k < popupCount; ++k) {
        popups_.addOverCard(400, 300, 96, 72, k, 0);
    }
    EXPECT_EQ(popups_.popups().size(), popups_.popups().Capacity);
    EXPECT_EQ(popups_.popups()[0].value, 5);
    EXPECT_EQ(popups_.popups()[popups_.popups().size() - 1].value, popupCount - 1);
    EXPECT_EQ(draws_.size(), 4u * static_cast<unsigned>(popupCount));

    int const particleCount = particles_.particles().Capacity + 3;
    for (int k = 0; k < particleCount; ++k) {
        particles_.add(2, k, 0, 255, 255, 255, 3.0, 0);
    }
    EXPECT_EQ(particles_.particles().size(), particles_.particles().Capacity);
    EXPECT_EQ(particles_.particles()[0].x, 3.0);
    EXPECT_EQ(particles_.particles()[particles_.particles().size() - 1].x, particleCount - 1.0);
}

// The top edge of each digit of a popup of 1234 over its top line, by life:
// K = 60 - max(life - 2p, 0) for place p; the eased jump to K = 15 (frame
// K - 1 of the halving table), the fall to K = 30, then rest at 50. The
// thousands (p = 3) runs 6 frames ahead of the units.
TEST_F(BattleEffects, PopupDigitsRiseAndFallByPlace)
{
    struct Row {
        int life;
        int top[4];  // thousands, hundreds, tens, units
    };
    for (Row const r : {Row{60, {3, 12, 50, 50}}, Row{59, {1, 6, 25, 50}}, Row{57, {0, 1, 6, 25}},
                        Row{45, {20, 13, 6, 0}}, Row{36, {50, 43, 36, 30}}, Row{31, {50, 50, 50, 46}},
                        Row{30, {50, 50, 50, 50}}, Row{1, {50, 50, 50, 50}}}) {
        for (int place = 3; place >= 0; --place) {
            EXPECT_EQ(popups_.digitTop(100, r.life, place), 100 + r.top[3 - place])
                << "life " << r.life << " place " << place;
        }
    }
    // The fall cuts the whole top toward zero, above the screen too.
    EXPECT_EQ(popups_.digitTop(-10, 44, 0), -6);
}

// The drift steps the animation counter round 600, draws two values of
// R(100) / 100, counts the working timers down and refills the refill timer.
TEST_F(BattleEffects, DriftStepsTheBattleBlock)
{
    GlobalTimers timers{};
    timers.battle.animation = 77;
    timers.battle.working[40] = 9;
    timers.resetBattleAnimation();
    EXPECT_EQ(timers.battle.animation, 0);
    EXPECT_EQ(timers.battle.working[40], 0);
    EXPECT_EQ(timers.battle.working[BattleTimers::RefillTimer], 60);
    EXPECT_EQ(timers.battle.working[BattleTimers::HoldTimer], 60);

    timers.battle.animation = 598;
    timers.battle.working[135] = 1.5;
    ovkit::SeedRandom(5);
    double const first = ovkit::RandomUpTo(100) / 100.0, second = ovkit::RandomUpTo(100) / 100.0;
    ovkit::SeedRandom(5);
    driftBattleBackground(timers);
    EXPECT_EQ(draws_, (std::vector<int>{100, 100}));
    EXPECT_EQ(timers.battle.drift[0], first);
    EXPECT_EQ(timers.battle.drift[1], second);
    EXPECT_EQ(timers.battle.animation, 599);
    EXPECT_EQ(timers.battle.working[135], 0.5);
    driftBattleBackground(timers);
    EXPECT_EQ(timers.battle.animation, 0);
    EXPECT_EQ(timers.battle.working[135], -0.5);
    for (int frame = 2; frame < 59; ++frame) {
        driftBattleBackground(timers);
    }
    EXPECT_EQ(timers.battle.working[BattleTimers::RefillTimer], 1);
    driftBattleBackground(timers);
    EXPECT_EQ(timers.battle.working[BattleTimers::RefillTimer], 60);
    EXPECT_EQ(timers.battle.working[BattleTimers::HoldTimer], 0);
    EXPECT_EQ(draws_.size(), 120u);
}

}  // namespace
