// The popup and particle lists and the battle block's drift.
#include "BattleEffects.h"

#include "DrawContext.h"
#include "FrameTimers.h"
#include "GameRandom.h"
#include "WorldMath.h"

// Feeds and ages the battle's damage popups and hit particles, and steps the timers behind a shown
// battle. An effect over a card gets its scattered place from scatterOverCard() and then enters a
// fixed-size queue with its full life, which age() runs down. Both lists take their pictures in
// clear(), so bind() stores the draw context before calling it.
EffectScatter scatterOverCard(int cardX, int cardY, int extent1, int extent2)
{
    int const r1 = gameRandom(20);
    int const r2 = gameRandom(20);
    int const r3 = gameRandom(20);
    int const r4 = gameRandom(20);
    // The draws pull against each other: x ends between 15 less and 25 more than cardX - extent2 /
    // 2, y between 40 less and 0 more than cardY - extent1 / 2.
    return {cardX - extent2 / 2 + 5 - r2 + r4, cardY - extent1 / 2 - 20 - r1 + r3};
}

void DamagePopupList::bind(DrawContext* draw)
{
    draw_ = draw;
    clear();
}

void DamagePopupList::clear()
{
    popups_.clear();
    digits_ = draw_ != nullptr ? &draw_->images.numberSheets[DigitSheet] : nullptr;
    miss_ = draw_ != nullptr ? draw_->sheets.damageTypes[0] : 0;
}

void DamagePopupList::add(int x, int y, int value, int type, int subKind)
{
    // The record holds y before x, the reverse of the parameters.
    popups_.push(DamagePopup{y, x, value, type, Life, 0, subKind});
}

void DamagePopupList::addOverCard(int cardX, int cardY, int extent1, int extent2, int value, int type)
{
    EffectScatter const at = scatterOverCard(cardX, cardY, extent1, extent2);
    add(at.x, at.y, value, type, 0);
}

int DamagePopupList::digitTop(int topLine, int life, int place) const
{
    // k is the digit's age in frames, with higher places running ahead: at life 40 the units have
    // k = 20 and the tens k = 22.
    int const k = Life - std::max(life - PlaceDelay * place, 0);
    if (k <= 15) {
        return topLine + draw_->easedOffset(k - 1, Rise, true);
    }
    if (k <= 30) {
        // The digit sinks evenly to Rise below the top line; k = 24 gives 9 / 15 of 50, which is
        // 30.
        return cutToInt(topLine + (k - 15) / 15.0 * Rise);
    }
    return topLine + Rise;
}

void BattleParticleList::bind(DrawContext* draw)
{
    draw_ = draw;
    clear();
}

void BattleParticleList::clear()
{
    particles_.clear();
    countdown_ = 0;
    hit_ = draw_ != nullptr ? draw_->sheets.effects[HitEffect] : 0;
    burst_ = draw_ != nullptr ? draw_->sheets.effects[BurstEffect] : 0;
}

void BattleParticleList::add(int kind, double x, double y, int red, int green, int blue, double scale, int extra)
{
    if (kind < 0) {
        return;
    }
    particles_.push(BattleParticle{kind, x, y, Life, Life, scale, red, green, blue, extra});
}

void BattleParticleList::spawnHit(int kind, double x, double y, int /*colourCode*/, double scale, int extra)
{
    add(kind, x, y, 255, 255, 255, scale, extra);
}

void BattleParticleList::spawnHitOverCard(int kind, int cardX, int cardY, int extent1, int extent2, int colourCode,
                                          double scale, int extra)
{
    EffectScatter const at = scatterOverCard(cardX, cardY, extent1, extent2);
    spawnHit(kind, at.x, at.y, colourCode, scale, extra);
}

void BattleParticleList::age()
{
    if (countdown_ > 0) {
        --countdown_;
    }
    particles_.age();
}

void driftBattleBackground(GlobalTimers& timers)
{
    BattleTimers& battle = timers.battle;
    battle.animation = battle.animation >= 599 ? 0 : battle.animation + 1;
    battle.drift[0] = gameRandom(100) / 100.0;
    battle.drift[1] = gameRandom(100) / 100.0;
    for (double& timer : battle.working) {
        if (timer > 0) {
            timer -= 1;
        }
    }
    // Tested after the countdown, so a timer that goes from 1 to 0 is back at 60 within the same
    // call.
    if (battle.working[BattleTimers::RefillTimer] <= 0) {
        battle.working[BattleTimers::RefillTimer] = 60;
    }
}
