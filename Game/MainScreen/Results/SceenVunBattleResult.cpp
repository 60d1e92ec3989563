// The battle result screen: the award's headline, the party's gauges filling
// a step a frame (or all at once when hurried), the levels they reach, and
// the members recomputed for those levels as it closes.
#include "SceenVunBattleResult.h"

#include <algorithm>
#include <cstdio>

#include "BlendModes.h"
#include "GameApplication.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "Ovkit.h"
#include "ResultDrawing.h"
#include "SceenRegions.h"
#include "SceenMain.h"

namespace {

// Moves a victory's pending experience into levels on the members' records. tick() advances each
// filled slot by stepGauge(), or by finishGauges() once a Decide has set hurry_; both call
// levelUp() at a full gauge and capAtMaxLevel() at the top. countDown_ ties the animation to
// closing: moving gauges can bring it down only to 1, a tick without movement takes it to 0, and
// decide() closes the screen only then. draw() reads the same records and changes no gauge.
constexpr int MaxLevel = 999;
constexpr int StepsPerAward = 80;  // a member's whole award fills in about 80 frames
constexpr int ResultBannerImage = 35;
constexpr int GaugeBackImage = 56;
constexpr int GaugeFillImage = 57;
constexpr int GaugeWidth = 200;
constexpr int GaugeHeight = 25;
constexpr int LabelFont = 19;
constexpr int NumberFont = 9;
constexpr long long MaxShownNeed = 99999999;

// Pending is cleared too, so experience left over at the top level is dropped. A Need of 0 makes
// the gauge empty and the Next figure 0.
void capAtMaxLevel(GuildMember& m)
{
    m.set(GuildMember::Level, MaxLevel);
    m.set(GuildMember::Experience, 0);
    m.set(GuildMember::Need, 0);
    m.set(GuildMember::Pending, 0);
}

// 8000 gained gives 100 a step and 80 steps. Small awards divide to 0 or 1, and the floor of 1
// keeps the gauge moving: 159 gained takes 159 steps.
int stepOf(GuildMember const& m) { return std::max(m.get(GuildMember::Gained) / StepsPerAward, 1); }

void text(DrawContext& context, int font, char const* s, int x, int y)
{
    context.left = x;
    context.top = y;
    context.drawString(font, s, false, 1.0);
}

}  // namespace

int battleGaugeWidth(std::int32_t progress, std::int32_t maximum)
{
    if (maximum <= 0) {
        return 0;
    }
    // Widened before multiplying, since 200 times a progress above 10737418 overflows 32 bits. 50
    // of 200 gives 50 pixels; a negative progress gives 0.
    long long const width = static_cast<long long>(GaugeWidth) * progress / maximum;
    return static_cast<int>(std::clamp<long long>(width, 0, GaugeWidth));
}

void SceenVunBattleResult::onOpen()
{
    startOpen(OpenFrames);
    app_->sound.playSe(28);
    state().openFlash = 30;
    countDown_ = CountDownFrames;
    // Set ahead of the first tick, so a Decide that comes before it only sets hurry_ and leaves
    // the count-down whole.
    moving_ = true;
    hurry_ = false;
}

void SceenVunBattleResult::onClose() { startClose(OpenFrames); }

bool SceenVunBattleResult::member(int i, int* id) const
{
    int const party = main != nullptr ? main->battle().resultParty : -1;
    if (party < 0 || party >= GuildPartyCount) {
        return false;
    }
    *id = app_->player.parties[party].members[i];
    // Id 0 counts as empty. The id is written even when the answer is false, so callers must test
    // the result first.
    return *id > 0 && *id < GuildMemberCount;
}

bool SceenVunBattleResult::update(int event)
{
    if (event == SceenEventTick) {
        tick();
    } else if (event == SceenEventDecide) {
        decide();
    }
    return true;
}

void SceenVunBattleResult::tick()
{
    moving_ = false;
    for (int i = 0; i < 6; ++i) {
        int id = 0;
        if (!member(i, &id)) {
            continue;
        }
        GuildMember m(app_->player.members[id]);
        if (hurry_ ? finishGauges(m) : stepGauge(m)) {
            moving_ = true;
        }
    }
    // The only place that takes the count-down from 1 to 0, so at least one tick without movement
    // comes before closing.
    if (!moving_ && countDown_ > 0) {
        --countDown_;
    }
}

// Experience restarts at 0 because the callers take no more than the gauge has room for; the rest
// waits in Pending. Reaching 999 still sets a Need here, which the next step or pass clears
// through capAtMaxLevel().
void SceenVunBattleResult::levelUp(GuildMember& m)
{
    int const level = m.get(GuildMember::Level) + 1;
    m.set(GuildMember::Level, level);
    m.set(GuildMember::Experience, 0);
    m.set(GuildMember::Need, InterfaceBasePlayer::experienceForLevel(level));
    app_->sound.playSe(50);
}

bool SceenVunBattleResult::stepGauge(GuildMember& m)
{
    // Tested before the pending amount, so a member at the top loses what is pending and doesn't
    // hold the count-down back.
    if (m.get(GuildMember::Level) >= MaxLevel) {
        capAtMaxLevel(m);
        return false;
    }
    int const pending = m.get(GuildMember::Pending);
    if (pending <= 0) {
        return false;
    }
    int const progress = m.get(GuildMember::Experience);
    int const need = m.get(GuildMember::Need);
    // The smallest of the frame's step, the room left in the gauge and what is pending. At 100 a
    // step, with 950 of 1000 and 300 pending, 50 is taken: the level rises and 250 waits for the
    // next tick.
    long long step = std::min({static_cast<long long>(stepOf(m)), static_cast<long long>(need) - progress,
                               static_cast<long long>(pending)});
    // A gauge already past its maximum (a save's values) takes nothing and
    // only levels up: a negative step would add to what is pending.
    step = std::max(step, 0LL);
    m.set(GuildMember::Experience, static_cast<int>(progress + step));
    m.set(GuildMember::Pending, static_cast<int>(pending - step));
    if (progress + step >= need) {
        levelUp(m);
    }
    // Runs once for each moving member, so six moving gauges take 6 off in one frame.
    if (countDown_ > 1) {
        --countDown_;
    }
    return true;
}

bool SceenVunBattleResult::finishGauges(GuildMember& m)
{
    // Each level's gauge fills at once with what it takes; the steps of the
    // repeated passes are counted, not taken: at one point a step, a large
    // pending amount would be that many passes in one frame.
    long long steps = 0;
    bool moved = false;
    // The loop ends because each pass lowers Pending or raises Level. Nothing is taken only when
    // the gauge is already full, and then levelUp() runs; a pass without a level-up has taken all
    // that was pending.
    while (true) {
        if (m.get(GuildMember::Level) >= MaxLevel) {
            capAtMaxLevel(m);
            break;
        }
        int const pending = m.get(GuildMember::Pending);
        if (pending <= 0) {
            break;
        }
        int const progress = m.get(GuildMember::Experience);
        int const need = m.get(GuildMember::Need);
        long long const taken = std::max(0LL, std::min(static_cast<long long>(need) - progress, static_cast<long long>(pending)));
        // Rounded up, as a partial step costs a whole one: 250 taken at 100 a step counts 3. A
        // pass that only levels up counts 1, as it would in stepGauge().
        steps += taken == 0 ? 1 : (taken + stepOf(m) - 1) / stepOf(m);
        m.set(GuildMember::Experience, static_cast<int>(progress + taken));
        m.set(GuildMember::Pending, static_cast<int>(pending - taken));
        if (progress + taken >= need) {
            levelUp(m);
        }
        moved = true;
    }
    if (countDown_ > 1) {
        countDown_ = static_cast<int>(std::max(1LL, countDown_ - steps));
    }
    return moved;
}

void SceenVunBattleResult::decide()
{
    hurry_ = true;
    // With the gauges still, a Decide cuts the wait to 1, the next tick brings it to 0, and a
    // further Decide closes. While they move it only hurries them.
    if (!moving_ && countDown_ > 0) {
        countDown_ = 1;
    }
    if (countDown_ >= 1) {
        return;
    }
    onClose();
    InterfaceBasePlayer rules(*app_);
    for (int i = 0; i < 6; ++i) {
        if (int id = 0; member(i, &id)) {
            rules.setupMemberFromUnit(false, id);
        }
    }
    app_->sound.playSe(44);
}

void SceenVunBattleResult::stepUndrawn()
{
    stepFallingOpenFlash(state());
}

void SceenVunBattleResult::draw()
{
    SceenState& s = state();
    drawBackdrop(s.alphaFactor, true);
    results::drawBurstAndBanner(*app_, s, ResultBannerImage, true, true);
    char headline[96];
    std::snprintf(headline, sizeof headline, "戦闘に勝利し、EXP%dをゲット！",
                  playerfields::getInt(app_->player, playerfields::VictoryExperience));
    results::drawHeadline(*app_, headline);
    for (int i = 0; i < 6; ++i) {
        if (int id = 0; member(i, &id)) {
            drawMember(i, id);
        }
    }
    ovkit::SetBrightColor(255, 255, 255);
}

void SceenVunBattleResult::drawMember(int slot, int id)
{
    DrawContext& context = app_->draw;
    GuildMember const m(app_->player.members[id]);
    // Two columns 240 apart and rows 61 apart: slot 3 lands at 400, 326.
    int const x = 160 + 240 * (slot % 2);
    int const y = 265 + 61 * (slot / 2);

    if (context.sheets.shadow > 0) {
        ovkit::SetBlendModeParam(BlendAlpha, 200);
        ovkit::PutGraphStretched(x + 4, y + 48, x + 42, y + 64, context.sheets.shadow, 1);
    }
    ovkit::SetBlendModeParam(BlendAlpha, 255);
    results::drawStandingFigure(*app_, id, 3, 1, x + 24, y + 64);

    int const progress = m.get(GuildMember::Experience);
    int const need = m.get(GuildMember::Need);
    ovkit::SetBlendModeParam(BlendNone, 255);
    ovkit::PutGraphPart(x + 49, y + 30, 3, 0, GaugeWidth, GaugeHeight, context.imageGraph(GaugeBackImage), 1, 0);
    if (int const width = battleGaugeWidth(progress, need); width > 0) {
        ovkit::PutGraphPart(x + 49, y + 30, 0, 0, width, GaugeHeight, context.imageGraph(GaugeFillImage), 1, 0);
    }

    context.textColor = ovkit::PackColorCode(255, 255, 255);
    context.edgeColor = ovkit::PackColorCode(0, 0, 0);
    char number[16];
    text(context, LabelFont, "Lv", x + 47, y + 16);
    std::snprintf(number, sizeof number, "%d", m.get(GuildMember::Level));
    ovkit::SetBrightColor(255, 255, 0);
    text(context, NumberFont, number, x + 55, y + 36);
    ovkit::SetBrightColor(255, 255, 255);
    text(context, LabelFont, "Next", x + 111, y + 16);
    // A gauge past its maximum reads 0 rather than a negative number, and the figure keeps to
    // eight digits.
    long long const toNext = std::clamp(static_cast<long long>(need) - progress, 0LL, MaxShownNeed);
    std::snprintf(number, sizeof number, "%lld", toNext);
    ovkit::SetBrightColor(0, 255, 255);
    text(context, NumberFont, number, x + 119, y + 36);
    ovkit::SetBrightColor(255, 255, 255);
}
