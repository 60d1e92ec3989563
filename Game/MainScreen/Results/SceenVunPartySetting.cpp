// The party setting screen.
#include "SceenVunPartySetting.h"

#include <algorithm>
#include <cstring>

#include "BlendModes.h"
#include "Formatted.h"
#include "GameApplication.h"
#include "GuildMember.h"
#include "InterfaceBasePlayer.h"
#include "Ovkit.h"
#include "ResultDrawing.h"
#include "SceenRegions.h"

namespace {

// Lists the parties in use, seven rows at a time, and lets the player rename each or step its
// three settings. buildList packs those parties into the front of blocks_, and layOut places the
// blocks inside the scroll window and hides the rest. A tick marks the toggles under the mouse as
// hovered; a decide then acts on the marked ones. Changes go straight into the player's party
// records, which draw reads back each time.
constexpr int SettingPanelImage = 159;
constexpr int ToggleFont = 28;
constexpr int NameLength = 22;
constexpr int RowStep = 57;

// Indexed by Toggle. The entry for the name is a placeholder, since a name is text and is changed
// by rename; act must branch off before using it.
constexpr std::size_t SettingOffsets[SceenVunPartySetting::Toggles] = {0, partyfields::Policy,
                                                                      partyfields::Aggressiveness, partyfields::Retry};

char const* const Labels[SceenVunPartySetting::Toggles][3] = {
    {"", "", ""},
    {"まったり", "ゆったり", "即降り"},
    {"ほどほど", "ギリギリ", "ﾋｬｯﾊｰ!"},
    {"手動", "オート", "ウェイト"},
};

// The name's text is repeated for all three values because update looks up an explanation by value
// for every toggle, and for the name that value is just whatever number is read at offset 0.
char const* const Explanations[SceenVunPartySetting::Toggles][3] = {
    {"パーティー名を変更できます。", "パーティー名を変更できます。", "パーティー名を変更できます。"},
    {"しばらく探索してから、次の階を目指します。", "じっくり探索してから、次の階を目指します。",
     "階段が見つかったら、すぐ次の階を目指します。"},
    {"危なくなったらすぐに帰還します。", "かなりギリギリまで頑張ります。", "全滅するまで戦い続けます。戦闘力がちょっとアップ。"},
    {"指示が来るまで待機を続けます。", "待機が続くと、勝手に再挑戦します。やる気に注意。",
     "勝手に再挑戦します。やる気が低いと何もしません。"},
};

// The toggles' rectangles from the row's left and top.
struct ToggleBox {
    // Right and bottom are edges measured from the row's corner, not a width and a height.
    int left, top, right, bottom;
};
constexpr ToggleBox ToggleBoxes[SceenVunPartySetting::Toggles] = {
    {370, 0, 625, 22},
    {370, 24, 457, 48},
    {460, 24, 547, 48},
    {550, 24, 617, 48},
};

int clampedToggle(int toggle) { return std::clamp(toggle, 0, SceenVunPartySetting::Toggles - 1); }
// An unknown value falls back to 0 rather than to the nearest end: value 7 shows as 0, while
// clampedToggle turns toggle 7 into 3.
int shownValue(std::int32_t value) { return value >= 0 && value <= 2 ? value : 0; }

struct SettingPanel {
    int x, y;
    explicit SettingPanel(DrawContext const& context) { centred(context, SettingPanelImage, &x, &y); }
    // Row 0 starts 120 below the panel's top and row 6, the last in view, 462 below it.
    int rowTop(int r) const { return y + 120 + RowStep * r; }
};

}  // namespace

char const* SceenVunPartySetting::label(int toggle, std::int32_t value)
{
    return Labels[clampedToggle(toggle)][shownValue(value)];
}

char const* SceenVunPartySetting::explanation(int toggle, std::int32_t value)
{
    return Explanations[clampedToggle(toggle)][shownValue(value)];
}

void SceenVunPartySetting::onOpen()
{
    SceenState& s = state();
    openBaseScreen(*this, *app_);
    s.openFlash = 10;
    // All regions are reset and shown before buildList runs, because the layOut at its end has the
    // last word on which stay visible. topRow_ must be 0 by then too, as layOut reads it.
    for (Block& block : blocks_) {
        block.row.reset();
        showRegion(block.row);
        for (PartsOfMouseTarget& toggle : block.toggles) {
            toggle.reset();
            showRegion(toggle);
        }
    }
    topRow_ = 0;
    buildList();
}

void SceenVunPartySetting::onClose() { closeBaseScreen(*this); }

void SceenVunPartySetting::buildList()
{
    // Blocks left unfilled keep party 0, which act refuses.
    for (Block& block : blocks_) {
        block.row.shown = 0;
        block.row.party = 0;
        block.row.listIndex = -1;
    }
    listed_ = 0;
    // Party numbers start at 1 while list positions start at 0 and skip unused parties: with
    // parties 1, 3 and 4 in use, block 1 stands for party 3. Use row.party, not the position, to
    // reach a record. The loop's 24 parties cannot overrun the 24 blocks.
    for (int party = 1; party <= Blocks; ++party) {
        if (app_->player.parties[party].inUse != 1) {
            continue;
        }
        SceenVunPartySettingMouseTarget& row = blocks_[listed_].row;
        row.reset();
        row.party = party;
        row.listIndex = listed_;
        showRegion(row);
        state().valueMaximum[0] = listed_;
        ++listed_;
    }
    // Ten parties give a last top row of 3; seven or fewer give 0, so there is nothing to scroll.
    lastTopRow_ = std::max(0, listed_ - VisibleRows);
    layOut();
}

std::int32_t SceenVunPartySetting::settingValue(int party, int toggle) const
{
    // Neither index is checked here, so callers must pass a valid party and a toggle of 0 to 3.
    return partyInt(app_->player.parties[party], SettingOffsets[toggle]);
}

std::string SceenVunPartySetting::nameOf(int party) const
{
    // A save's name ends inside its bytes, on a whole character.
    char const* name = playerfields::partyName(app_->player, party);
    return std::string(name, wholeCharacters(name, playerfields::PartyNameBytes, playerfields::PartyNameBytes - 1));
}

void SceenVunPartySetting::layOut()
{
    SettingPanel const panel(app_->draw);
    ovkit::RESOURCE_HANDLE const cell = app_->draw.imageGraph(70);
    for (int k = 0; k < Blocks; ++k) {
        Block& block = blocks_[k];
        // r is the place inside the window: with topRow_ at 3, block 9 lands on row 6 and block 10
        // is out of view.
        int const r = k - topRow_;
        bool const inView = k < listed_ && r >= 0 && r < VisibleRows;
        block.row.shown = inView ? 1 : 0;
        for (PartsOfMouseTarget& toggle : block.toggles) {
            toggle.shown = inView ? 1 : 0;
            if (!inView) {
                // decide tests only hovered, not shown, so a toggle scrolled out of view has to
                // lose its mark here or it could still be acted on.
                toggle.hovered = 0;
            }
        }
        if (!inView) {
            continue;
        }
        int const y = panel.rowTop(r);
        // The row's one region is placed on each member cell as it is drawn: the last one keeps it.
        block.row.setRect(panel.x + 35 + 55 * 5, y, panel.x + 35 + 55 * 5 + 50, y + 50);
        block.row.picture = cell;
        for (int t = 0; t < Toggles; ++t) {
            ToggleBox const& box = ToggleBoxes[t];
            block.toggles[t].setRect(panel.x + box.left, y + box.top, panel.x + box.right, y + box.bottom);
        }
    }
}

void SceenVunPartySetting::hoverToggles(bool countPresses)
{
    for (Block& block : blocks_) {
        for (PartsOfMouseTarget& toggle : block.toggles) {
            std::uint8_t const before = toggle.hovered;
            toggle.updateHover(app_->input, countPresses);
            // Sounds only on the change from not hovered to hovered, so a resting mouse stays
            // quiet, as does the second pass of the same tick.
            if (before == 0 && toggle.hovered != 0) {
                app_->sound.playSe(58);
            }
        }
    }
}

bool SceenVunPartySetting::update(int event)
{
    switch (event) {
    case SceenEventTick:
        // rename turns input off while the name is being typed. Skipping the tick leaves the name
        // toggle marked as hovered, which is how a later decide finds its way back to the same
        // block.
        if (state().inputOn == 0) {
            break;
        }
        hoverToggles(true);
        app_->infoBar.setText("");
        hoverToggles(false);
        for (Block& block : blocks_) {
            for (int t = 0; t < Toggles; ++t) {
                if (block.toggles[t].hovered != 0) {
                    app_->infoBar.setText(explanation(t, settingValue(block.row.party, t)));
                }
            }
        }
        break;
    case SceenEventDecide:
        decide();
        break;
    // There is nothing to roll back, because act has already written each step into the party
    // record.
    case SceenEventCancel:
        app_->sound.playSe(29);
        onClose();
        break;
    default:
        scrollRows(event, topRow_, lastTopRow_);
        break;
    }
    return true;
}

void SceenVunPartySetting::decide()
{
    for (Block& block : blocks_) {
        for (int t = 0; t < Toggles; ++t) {
            if (block.toggles[t].hovered == 0) {
                continue;
            }
            app_->sound.playSe(27);
            act(block, t);
        }
    }
}

void SceenVunPartySetting::act(Block& block, int toggle)
{
    int const party = block.row.party;
    if (party < 1 || party > Blocks) {
        return;
    }
    // The name must leave before the step below, which would otherwise alter the number at the
    // placeholder offset 0.
    if (toggle == NameToggle) {
        rename(block);
        return;
    }
    GuildParty& record = app_->player.parties[party];
    std::int32_t const value = settingValue(party, toggle);
    // Past the last value back to the first; the largest value cannot overflow into it.
    setPartyInt(record, SettingOffsets[toggle], value >= 2 ? 0 : value + 1);
}

// Works in two visits. While the input screen's closed flag is 0, it sets the prompt and requests
// that screen; once the flag is set, the next visit takes the typed text and stores it.
void SceenVunPartySetting::rename(Block& block)
{
    SceenState& input = app_->sceens[SceenIdInput];
    int const party = block.row.party;
    if (input.closed == 0) {
        state().inputOn = 0;
        app_->textInput.prompt = formatted("『%s』を変更します。", nameOf(party).c_str());
        app_->textInput.maximumLength = NameLength;
        input.openRequest = 1;
        return;
    }
    // Cleared so that the next rename starts again with the prompt instead of taking the old
    // result.
    input.closed = 0;
    state().inputOn = 1;
    char const* typed = app_->textInput.result;
    // The search stops at the buffer's size, so text without a terminator is not read past its
    // end.
    std::size_t const length = strnlen(typed, sizeof app_->textInput.result);
    // The name and its end within the record's bytes, cut on a whole character.
    std::size_t const kept = wholeCharacters(typed, length, playerfields::PartyNameBytes - 1);
    char* name = playerfields::partyName(app_->player, party);
    // The whole field is zeroed first, which also supplies the terminator. Copying XY over ABCDEF
    // alone would leave XYCDEF.
    std::memset(name, 0, playerfields::PartyNameBytes);
    std::memcpy(name, typed, kept);
}

void SceenVunPartySetting::stepUndrawn()
{
    stepFallingOpenFlash(state());
    // Keeps the clickable regions in step with topRow_ even when nothing is drawn.
    layOut();
}

void SceenVunPartySetting::draw()
{
    SceenState& s = state();
    DrawContext& context = app_->draw;
    results::drawBaseBackdrop(*this, context);
    results::drawBasePanel(*app_, s, SettingPanelImage, "パーティー設定を行ってください。");
    SettingPanel const panel(context);

    // Must precede the loop, which takes the positions of the toggles from their rectangles.
    layOut();
    for (int r = 0; r < VisibleRows && topRow_ + r < listed_; ++r) {
        Block& block = blocks_[topRow_ + r];
        int const party = block.row.party;
        int const y = panel.rowTop(r);
        GuildParty const& record = app_->player.parties[party];
        for (int m = 0; m < 6; ++m) {
            results::drawGridCell(*app_, block.row, panel.x + 35 + 55 * m, y, partyfields::placeMember(record, m), 3,
                                  s.frameCounter);
        }
        for (int t = 0; t < Toggles; ++t) {
            PartsOfMouseTarget const& toggle = block.toggles[t];
            if (toggle.hovered != 0) {
                context.setRect(toggle.left, toggle.top, toggle.right, toggle.bottom);
                context.setGlowBlend(true, 2.0, s.frameCounter);
                context.drawBox(ovkit::PackColorCode(255, 255, 255), true);
            }
            // Ends the glow blend of the hover box before the text is drawn.
            ovkit::SetBlendModeParam(BlendNone, 255);
            context.left = toggle.left + 2;
            context.top = toggle.top + 2;
            context.textColor = ovkit::PackColorCode(255, 255, 255);
            context.edgeColor = ovkit::PackColorCode(0, 0, 0);
            std::string const text = t == NameToggle ? nameOf(party) : label(t, settingValue(party, t));
            context.drawString(ToggleFont, text.c_str(), false, 1.0);
        }
    }

    // The bar appears only when there are more than seven parties. Ten parties have top rows 0 to
    // 3, so it is given four positions.
    if (lastTopRow_ > 0) {
        results::drawScrollBar(context, results::scrollBarX(context), panel.y + 100, topRow_, lastTopRow_ + 1);
    }
    ovkit::SetBlendModeParam(BlendNone, 255);
    app_->infoBar.draw();
}
