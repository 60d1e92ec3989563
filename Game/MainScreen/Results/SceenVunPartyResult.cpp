// The party result screen.
#include "SceenVunPartyResult.h"

#include <algorithm>
#include <cstdio>

#include "BlendModes.h"
#include "GameApplication.h"
#include "GameRandom.h"
#include "GuildMember.h"
#include "Ovkit.h"
#include "ResultDrawing.h"
#include "SceenMain.h"
#include "SceenRegions.h"

namespace {

// Runs the result view of one party around a single count-down. Opening sets it to 300, and both
// draw and stepUndrawn call advanceReveal, which lowers it and turns it into the number of loot
// items on show. While the count is above 0, update ignores the decide event; after that, dismiss
// may queue a greeting and then closes the screen. Party and loot are looked up through main at
// each use, with party 0 standing for none.
constexpr int PartyResultBannerImage = 35;
constexpr int ResultTextFont = 19;
constexpr int Greeter = 59;
constexpr int GreeterExpression = 1;
constexpr int VoiceGroup = 2;
constexpr int RouteSound = 44;
constexpr int RevealSound = 9;
// The count-down's reveal: twenty still frames, then a hundred revealing.
constexpr int RevealFrames = 120;
constexpr int RevealStart = 100;
constexpr int NoLootStep = 100;

constexpr char const* FamiliarGreetings[6] = {"お茶でもしていく？", "しばらく休んでいてね", "ごくろうさま",
                                              "良い子ね",           "待っていたわよ",       "おかえりなさい"};
constexpr char const* PoliteGreetings[6] = {"お茶でもいかがですか？", "しばらく休んでいてください",
                                            "ごくろうさまでした",     "ありがとうございます",
                                            "待ってましたよ",         "おつかれさまです"};

// Index 0 and values past the table fail, so a slot number that passes can be used to index
// player.members.
bool knownMember(int member) { return member > 0 && member < GuildMemberCount; }

}  // namespace

char const* SceenVunPartyResult::greeting(int member, int draw)
{
    // A draw outside 0 to 5 takes the nearest end, so 9 reads entry 5 instead of running off the
    // six-entry arrays.
    int const k = std::clamp(draw, 0, 5);
    return member >= 60 && member <= 62 ? FamiliarGreetings[k] : PoliteGreetings[k];
}

void SceenVunPartyResult::lootCell(int k, std::size_t n, int* x, int* y)
{
    // Rounds the row count up, and holds it at 1 or more so that an empty list does not divide by
    // zero. With 30 items, (30 + 11) / 12 gives 3 rows, 40 pixels apart; item 25 is then column 1
    // of row 2, at x 195 and y 395.
    int const rows = static_cast<int>(std::max<std::size_t>(1, (n + ItemsPerRow - 1) / ItemsPerRow));
    *x = 155 + 40 * (k % ItemsPerRow);
    *y = 315 + 120 / rows * (k / ItemsPerRow);
}

std::string SceenVunPartyResult::headline() const
{
    int const p = party();
    char const* name = p > 0 ? app_->parties.records[p].name.c_str() : "";
    char text[256];
    bool const returned = main != nullptr && main->world().resultNotDefeat != 0;
    std::snprintf(text, sizeof text, returned ? "%sが帰還しました！" : "%sが敗走してきました……", name);
    return text;
}

int SceenVunPartyResult::party() const
{
    // A non-zero result also proves that main is set, which is why loot and dismiss use main
    // without a test of their own once they have checked it.
    int const p = main != nullptr ? main->world().resultParty : 0;
    return p > 0 && p < GuildPartyCount ? p : 0;
}

std::vector<int> const* SceenVunPartyResult::loot() const
{
    int const p = party();
    return p > 0 ? &main->world().foundMaterials(p) : nullptr;
}

void SceenVunPartyResult::onOpen()
{
    startOpen(10);
    app_->sound.playSe(28);
    app_->sound.playSe(53);
    SceenState& s = state();
    s.openFlash = 30;
    // Both counters must restart together: an announced_ left over from a larger haul would keep
    // the reveal silent until that number was passed.
    countDown_ = CountDownAtOpen;
    announced_ = 0;
}

void SceenVunPartyResult::onClose() { startClose(10); }

bool SceenVunPartyResult::update(int event)
{
    if (event == SceenEventDecide && countDown_ < 1) {
        dismiss();
    }
    return true;
}

void SceenVunPartyResult::dismiss()
{
    int const p = party();
    // The p > 0 test has to come first, since it guards the use of main. Party 1, a defeat or a
    // cleared resultNotCalledHome skips the greeting, but the screen still closes below.
    if (p > 0 && p != 1 && main->world().resultNotDefeat != 0 && main->world().resultNotCalledHome != 0) {
        std::int32_t const* slots = app_->player.parties[p].members;
        // The speaker is drawn slot by slot, round and round: only a party
        // with somebody in it can give one.
        bool const anybody = std::any_of(slots, slots + 6, knownMember);
        int speaker = 0;
        // Known members are offered the line in slot order and take it on a draw above 90; after
        // slot 5 the index wraps to 0. With six unknown slots speaker would stay 0 for ever, hence
        // the test of anybody.
        for (int i = 0; anybody && speaker == 0; i = (i + 1) % 6) {
            if (knownMember(slots[i]) && gameRandom(100) > 90) {
                speaker = slots[i];
            }
        }
        if (speaker != 0) {
            app_->pushRandomVoiceLine(VoiceGroup, speaker, -1);
            app_->events.pushMessage(greeting(speaker, gameRandom(5)), Greeter, GreeterExpression, "");
        }
    }
    onClose();
    app_->sound.playSe(RouteSound);
}

int SceenVunPartyResult::advanceReveal()
{
    std::vector<int> const* items = loot();
    long long const n = items != nullptr ? static_cast<long long>(items->size()) : 0;
    // With no loot the count drops 300, 200, 100, 0, so the screen can be dismissed after three
    // calls.
    if (n == 0) {
        if (countDown_ > 0) {
            countDown_ -= NoLootStep;
        }
        return 0;
    }
    // With 12 items nothing shows until the count is 100, where 20 * 12 / 120 gives 2; at 1 it
    // gives 11, and at 0 all 12. The product is taken in long long because n is.
    int const shown = countDown_ > RevealStart ? 0 : static_cast<int>((RevealFrames - countDown_) * n / RevealFrames);
    // The first call with loot cuts 300 to 120, which makes the wait 120 calls instead of 300.
    countDown_ = std::min(countDown_, RevealFrames);
    if (countDown_ > 0) {
        --countDown_;
    }
    // One sound a frame whatever the number newly shown.
    if (shown > announced_) {
        announced_ = shown;
        app_->sound.playSe(RevealSound);
    }
    return shown;
}

void SceenVunPartyResult::stepUndrawn()
{
    // The number returned by advanceReveal is dropped here; the call is needed for its count-down
    // and sound, so that dismissal becomes possible without any drawing.
    stepFallingOpenFlash(state());
    advanceReveal();
}

void SceenVunPartyResult::draw()
{
    SceenState& s = state();
    GameApplication& app = *app_;
    drawBackdrop(s.alphaFactor, true);
    results::drawBurstAndBanner(app, s, PartyResultBannerImage, false, true);
    results::drawHeadline(app, headline().c_str());
    drawMembers();
    // Call advanceReveal once per draw: a second call would step the count twice and halve the
    // reveal time.
    drawLoot(advanceReveal());
}

void SceenVunPartyResult::drawMembers()
{
    int const p = party();
    if (p == 0) {
        return;
    }
    GameApplication& app = *app_;
    DrawContext& context = app.draw;
    int const t = state().frameCounter;
    for (int i = 0; i < 6; ++i) {
        int const member = app.player.parties[p].members[i];
        if (!knownMember(member)) {
            continue;
        }
        GuildMember const record(app.player.members[member]);
        // Widened before the subtraction, so two far-apart levels cannot overflow an int.
        long long const g = static_cast<long long>(record.get(GuildMember::Level)) -
                            record.get(GuildMember::LevelAtDeparture);
        int const x = 164 + 81 * i;
        if (context.sheets.shadow > 0) {
            ovkit::SetBlendModeParam(BlendAlpha, 200);
            ovkit::PutGraphStretched(x, 303, x + 38, 319, context.sheets.shadow, 1);
        }
        ovkit::SetBlendModeParam(BlendAlpha, 255);
        // A changed level cycles this argument through 0 to 3, ten counts each, so a counter of 35
        // gives 3; an unchanged level holds it at 1.
        results::drawStandingFigure(app, member, 3, g != 0 ? t / 10 % 4 : 1, x + 20, 319);
        char gain[32];
        std::snprintf(gain, sizeof gain, "+%lld", g);
        int bounce = 0;
        if (g > 0) {
            ovkit::SetBrightColor(255, 200, 0);
            bounce = static_cast<int>(10 * triangleWave(t % 30, 30));
        }
        ovkit::SetBlendModeParam(BlendAlpha, 255);
        context.textColor = ovkit::PackColorCode(255, 255, 255);
        context.edgeColor = ovkit::PackColorCode(0, 0, 0);
        context.left = x + 45;
        context.top = 279 - bounce;
        context.drawString(ResultTextFont, gain, false, 1.0);
        // Undoes the gold set for a gain, which would otherwise tint the next member's figure.
        ovkit::SetBrightColor(255, 255, 255);
    }
}

void SceenVunPartyResult::drawLoot(int shown)
{
    std::vector<int> const* items = loot();
    DrawContext& context = app_->draw;
    if (items == nullptr || items->empty()) {
        ovkit::SetBlendModeParam(BlendAlpha, 255);
        context.textColor = ovkit::PackColorCode(255, 255, 255);
        context.edgeColor = ovkit::PackColorCode(0, 0, 0);
        context.left = 290;
        context.top = 380;
        context.drawString(ResultTextFont, "戦利品はありません", false, 1.0);
        return;
    }
    int const count = std::min(shown, static_cast<int>(items->size()));
    ovkit::SetBlendModeParam(BlendAlpha, 255);
    for (int k = 0; k < count; ++k) {
        int const material = (*items)[static_cast<std::size_t>(k)];
        // A skipped entry still uses up its k, so it leaves a gap in the grid and the later items
        // keep their cells.
        if (material < 1 || material >= UnitWeaponTable::MaterialCount) {
            continue;
        }
        int const icon = app_->weapons.materials[material].findCode;
        ovkit::RESOURCE_HANDLE const graph = icon != 0 ? context.iconGraph(icon) : -1;
        if (graph <= 0) {
            continue;
        }
        int x = 0, y = 0;
        // Takes the full list size, not count, so the row spacing is settled from the start and
        // icons do not move as more appear.
        lootCell(k, items->size(), &x, &y);
        ovkit::PutGraphStretched(x, y, x + 48, y + 48, graph, 1);
    }
}
