// The memory book screen.
#include "SceenVunBook.h"

#include <algorithm>

#include "BlendModes.h"
#include "GameApplication.h"
#include "GuildMember.h"
#include "Ovkit.h"
#include "ResultDrawing.h"
#include "SceenMemo.h"
#include "SceenRegions.h"

namespace {

// Lists the class records in use and plays the chosen one's event. Opening rebuilds entries_ from
// the settings and the player's unlocks and puts the cursor limits in the screen's state; move()
// hands that state to the application's cursor code, and decide() and draw() read the cursor back
// from it. Locked classes keep their place in the list, so the cursor counts list positions, not
// class ids. Page rows turn into list positions through positionAt().
constexpr int BookPanelImage = 45;
constexpr int BookFrameImage = 150;
constexpr int FrameSlideImage = 46;
constexpr int FirstHeaderImage = 23;
constexpr int SecondHeaderImage = 22;
constexpr int BookRowImage = 121;
constexpr int SelectedRowImage = 122;
constexpr int NewImage = 127;
constexpr int FirstHeaderStrip = 9;
constexpr int SecondHeaderStrip = 10;
constexpr int BookNameFont = 9;
constexpr int BookClassKind = 1;
constexpr char const* LockedName = "？？？？？？？？？";

// Top and bottom opening from the middle over `half` pixels, on the halving table.
void slideVertically(DrawContext& context, int half)
{
    context.slide[0] = 0;
    context.slide[1] = half;
    context.slide[2] = 0;
    context.slide[3] = -half;
    context.slideHalving[1] = 1;
    context.slideHalving[3] = 1;
}

// The slide stays in the context and would carry over to the next images, so draw() clears it at
// the start and again after the first header.
void stopSliding(DrawContext& context)
{
    std::fill(std::begin(context.slide), std::end(context.slide), 0);
    context.slideHalving[1] = 0;
    context.slideHalving[3] = 0;
}

}  // namespace

void SceenVunBook::onOpen()
{
    openBaseScreen(*this, *app_);
    // Done on each open, so a class unlocked since the last visit turns from locked to available.
    rebuildList();
    // The memo screen's byte: set by both list screens, cleared by none.
    app_->sceens[SceenIdMemo].spareFlag = 1;
}

void SceenVunBook::onClose() { SceenMemo::closeList(*this, *app_); }

void SceenVunBook::rebuildList()
{
    std::fill(std::begin(entries_), std::end(entries_), Entry{-1, 0});
    count_ = 0;
    // Ids start at 1. Stopping at Capacity keeps the write to entries_ in bounds; further records
    // are left out.
    for (int id = 1; id < UnitSettingTable::Count && count_ < Capacity; ++id) {
        UnitSettingRecord const* record = app_->settings.record(BookClassKind, id);
        if (record == nullptr || record->used == 0) {
            continue;
        }
        entries_[count_++] = Entry{id, playerfields::classUnlocked(app_->player, id) ? Available : Locked};
    }
    SceenState& s = state();
    int const cell = s.cell();
    // Both limits are inclusive: 12 entries give 11 and a last row of 6, 3 entries give 2 and 2.
    // An empty list gives -1 twice, and positionAt() then answers -1 for every row.
    s.valueMaximum[cell] = count_ - 1;
    s.pageLastRow[cell] = std::min(PageRows - 1, count_ - 1);
}

int SceenVunBook::positionAt(int row) const
{
    SceenState const& s = *state_;
    int const cell = s.cell();
    if (row < 0 || row > s.pageLastRow[cell]) {
        return -1;
    }
    // The cursor's value less its row is the position at the top of the page: value 9 on row 4
    // puts 5 at the top, so row 6 shows 11.
    int const k = s.value[cell] - s.cursorRow[cell] + row;
    return k >= 0 && k < count_ ? k : -1;
}

int SceenVunBook::eventOf(Entry const& entry) const
{
    UnitSettingRecord const* record = app_->settings.record(BookClassKind, entry.record);
    int const event = record != nullptr ? record->classEvent : 0;
    // draw() indexes eventSeen with the result, so an id outside the table has to become 0, which
    // callers read as no event.
    return event > 0 && event < EventIdCount ? event : 0;
}

bool SceenVunBook::update(int event)
{
    switch (event) {
    case SceenEventTick:
        app_->infoBar.setText("思い出したい内容を選んでください。");
        break;
    case SceenEventUp:
        move(-1, 0, 34);
        break;
    case SceenEventDown:
        move(1, 0, 33);
        break;
    case SceenEventLeft:
    // Shares the left key's page back, as Command35 shares the right key's page forward. Sound 34
    // goes with steps back and 33 with steps forward.
    case SceenEventCommand36:
        move(0, -1, 34);
        break;
    case SceenEventRight:
    case SceenEventCommand35:
        move(0, 1, 33);
        break;
    case SceenEventDecide:
        decide();
        break;
    case SceenEventCancel:
        app_->sound.playSe(29);
        onClose();
        break;
    default:
        break;
    }
    return true;
}

void SceenVunBook::move(int valueStep, int pageStep, int sound)
{
    // An empty book has no cursor to move.
    if (count_ > 0) {
        app_->moveCursor(state(), valueStep, pageStep, 0, 0, sound);
    }
}

void SceenVunBook::decide()
{
    SceenState const& s = state();
    int const k = s.value[s.cell()];
    // The range is tested before k is used as an index. A locked class, or one without an event,
    // ignores the press.
    if (k < 0 || k >= count_ || entries_[k].state != Available) {
        return;
    }
    int const event = eventOf(entries_[k]);
    if (event != 0) {
        app_->events.play(event, true, true, true);
    }
}

void SceenVunBook::draw()
{
    SceenState& s = state();
    DrawContext& context = app_->draw;
    // While closing, the counter is read from its other end. easingFrame is 10 up to r = 19, 5 at
    // r = 24 and 0 at r = 29.
    double const r = s.closing != 0 ? s.fadeLength - s.fadeCounter : s.fadeCounter;
    context.easingFrame = 10 - std::max(0.0, r - 19);
    context.easingLength = 10;
    context.eased = 1;
    stopSliding(context);
    drawBackdrop(s.alphaFactor, true);
    // Changed only after the backdrop has been drawn with the old value.
    s.alphaFactor = 1;

    int const x0 = (800 - context.imageWidth(BookPanelImage)) / 2;
    // Centred in 570 where listTop below uses 600, so the frame and headers start 15 pixels above
    // the rows' origin: a panel 400 high gives 85 and 100. The panel image is only measured; the
    // frame image is drawn at this corner.
    int const y0 = (570 - context.imageHeight(BookPanelImage)) / 2;
    ovkit::SetBrightColor(255, 255, 255);
    ovkit::SetBlendModeParam(BlendAlpha, 255);
    context.picture = context.imageGraph(BookFrameImage);
    context.setRect(x0, y0, x0 + context.imageWidth(BookFrameImage), y0 + context.imageHeight(BookFrameImage));
    slideVertically(context, context.imageHeight(FrameSlideImage) / 2);
    context.drawPicture();

    ovkit::SetBlendModeParam(BlendNone, 255);
    slideVertically(context, context.imageHeight(FirstHeaderImage) / 2);
    context.left = x0 + 500;
    context.top = y0 + 15;
    context.drawImage(FirstHeaderImage);
    stopSliding(context);
    context.left = x0 + 570;
    context.top = y0 + 17;
    context.drawStrip(FirstHeaderStrip);
    if (app_->sceens[SceenIdMemo].spareFlag != 0) {
        context.left = x0 + 500;
        context.top = y0 + 47;
        context.drawImage(SecondHeaderImage);
        context.left = x0 + 570;
        context.top = y0 + 49;
        context.drawStrip(SecondHeaderStrip);
    }

    int const rowX = (800 - context.imageWidth(SelectedRowImage)) / 2;
    int const listTop = (600 - context.imageHeight(BookPanelImage)) / 2;
    // The selected row's image spaces both kinds of row, so moving the cursor shifts none of them.
    int const rowStep = context.imageHeight(SelectedRowImage) + 10;
    int const cursorRow = s.cursorRow[s.cell()];
    int const bright = 225 + static_cast<int>(25 * triangleWave(app_->timers.counter60 % 60, 60));
    for (int i = 0; i < PageRows; ++i) {
        int const k = positionAt(i);
        if (k < 0) {
            continue;
        }
        Entry const& entry = entries_[k];
        bool const selected = i == cursorRow;
        bool const available = entry.state == Available;
        int const y = listTop + rowStep * i + 90;
        ovkit::SetBlendModeParam(BlendAlpha, 201);
        if (selected) {
            ovkit::SetBrightColor(bright, bright, bright);
        }
        context.left = rowX;
        context.top = y;
        context.drawImage(selected ? SelectedRowImage : BookRowImage);
        // Back to white, or the selected row's pulse would carry over to its mark and name and to
        // the rows below.
        ovkit::SetBrightColor(255, 255, 255);

        ovkit::SetBlendModeParam(BlendNone, 255);
        int const event = eventOf(entry);
        // Only an unlocked class with an unseen event gets the mark. The test for 0 comes before
        // the lookup, so a class without an event doesn't read entry 0.
        if (available && event != 0 && app_->system.eventSeen[event] == 0) {
            context.left = rowX - 15;
            context.top = y + 5;
            context.drawImage(NewImage);
        }
        UnitSettingRecord const* record = app_->settings.record(BookClassKind, entry.record);
        context.left = rowX + 50;
        context.top = y + 10;
        context.textColor = selected ? ovkit::PackColorCode(255, 255, 255) : ovkit::PackColorCode(168, 168, 168);
        context.edgeColor = ovkit::PackColorCode(0, 0, 0);
        // A record that can't be found shows the locked name even when its entry is available.
        context.drawString(BookNameFont, available && record != nullptr ? record->name.c_str() : LockedName, false, 1.0);
    }

    results::drawScrollBar(context, results::scrollBarX(context), listTop + 100, s.value[s.cell()], count_);
    ovkit::SetBlendModeParam(BlendNone, 255);
    app_->infoBar.draw();
}
