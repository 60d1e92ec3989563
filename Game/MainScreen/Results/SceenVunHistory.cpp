// The achievements screen.
#include "SceenVunHistory.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "BlendModes.h"
#include "GameApplication.h"
#include "Ovkit.h"
#include "ProgressTables.h"
#include "ResultDrawing.h"
#include "SceenRegions.h"

namespace {

// Shows the achievements in use as a scrolling grid and explains the one under the mouse.
// buildList() fills cells_, ids_ and states_ side by side, one list position for each record, and
// stores the totals that summary() reads back, so it runs on opening, before any drawing. topRow_
// selects the page; layOut() places its cells, and hover() and drawCells() rely on those places.
constexpr int HistoryPanelImage = 43;
// Every figure takes this character's size, whatever its own.
constexpr int SizingCharacter = 1;
constexpr char const* HiddenText = "【？？？？？？？？】…？？？？？？？？？？？？？？？？？？？？？？？？";

struct HistoryPanel {
    int x, y;

    // Centred on 800 by 600. layOut() and draw() both measure through it, so the cells and the
    // scroll bar share one origin.
    explicit HistoryPanel(DrawContext const& context)
        : x((800 - context.imageWidth(HistoryPanelImage)) / 2), y((600 - context.imageHeight(HistoryPanelImage)) / 2)
    {
    }
};

struct Figure {
    int character, direction;
};

Figure figureOf(HistoryTable const& history, HistoryRecord const& record)
{
    switch (record.kind) {
    case 1:
        return {250, 2};
    case 2:
        return {123, 3};
    case 3: {
        // A subject outside the historic parties has no leader to stand.
        bool const known = record.party >= 1 && record.party < HistoryTable::PartyCount &&
                           history.parties[record.party].used != 0;
        // The range is tested before the party is looked up. Character 0 is also what drawCells()
        // gives a hidden achievement.
        return {known ? history.parties[record.party].units[0] : 0, 3};
    }
    case 4:
        return {181, 3};
    case 5:
        return {7, 3};
    default:
        return {1, 3};
    }
}

// The title and description go in as arguments, never as the format.
std::string hoverText(HistoryRecord const& record)
{
    // The 16 extra bytes cover the three fixed characters, nine bytes in UTF-8, and the closing
    // null, so long texts aren't cut.
    std::vector<char> text(record.title.size() + record.description.size() + 16);
    std::snprintf(text.data(), text.size(), "【%s】…%s", record.title.c_str(), record.description.c_str());
    return text.data();
}

}  // namespace

void SceenVunHistory::onOpen()
{
    SceenState& s = state();
    openBaseScreen(*this, *app_);
    s.openFlash = 10;
    for (SceenVunHistoryMouseTarget& cell : cells_) {
        cell.reset();
        cell.shown = 0;
        cell.enabled = 0;
        cell.slideIn = 0;
    }
    buildList();
    topRow_ = 0;
    // Has to follow buildList(), which sets the count it works from.
    lastTopRow_ = results::lastGridTopRow(count_);
}

void SceenVunHistory::onClose() { closeBaseScreen(*this); }

bool SceenVunHistory::previousTierUnlocked(int id) const
{
    HistoryTable const& history = app_->history;
    HistoryRecord const& record = history.records[id];
    // Looks for the same party and kind one value lower: for tier 3, the tier 2 record. The first
    // match decides; with none the answer is false, and the tier stays hidden until it is itself
    // unlocked.
    for (int other = 1; other < HistoryTable::Count; ++other) {
        HistoryRecord const& below = history.records[other];
        if (below.used != 0 && below.party == record.party && below.kind == record.kind &&
            below.value == record.value - 1) {
            return history.unlocked(other);
        }
    }
    return false;
}

void SceenVunHistory::buildList()
{
    std::fill(std::begin(ids_), std::end(ids_), -1);
    std::fill(std::begin(states_), std::end(states_), 0);
    count_ = 0;
    int unlocked = 0;
    HistoryTable const& history = app_->history;
    for (int id = 1; id < HistoryTable::Count; ++id) {
        HistoryRecord const& record = history.records[id];
        if (record.used == 0) {
            continue;
        }
        int const k = count_++;
        SceenVunHistoryMouseTarget& cell = cells_[k];
        showRegion(cell);
        cell.shown = 0;  // placed by the draw when its row is in view
        cell.achievement = id;
        cell.listIndex = k;
        ids_[k] = id;
        // Rewritten for each entry, so it ends at the last list position; an empty list leaves it
        // as it was.
        state().valueMaximum[0] = k;
        // The value column is the tier within a series of one subject and kind.
        if (history.unlocked(id)) {
            states_[k] = StateShown;
            cell.dimmed = 0;
            ++unlocked;
        } else {
            cell.dimmed = 1;
            // A locked tier is shown, dimmed, when it is the next to reach: with tier 1 unlocked
            // and 2 and 3 locked, 2 is shown and 3 hidden. A first tier needs no predecessor.
            bool const revealed = record.value <= 1 || previousTierUnlocked(id);
            states_[k] = revealed ? StateShown : StateHidden;
        }
    }
    PlayerProgress::writeInt(app_->player, PlayerProgress::AchievementsUnlockedOffset, unlocked);
    PlayerProgress::writeInt(app_->player, PlayerProgress::AchievementsListedOffset, count_);
}

// The two counts are those of the last buildList(); the bonus is only read here, not worked out.
std::string SceenVunHistory::summary() const
{
    GadgetFilePlayer const& player = app_->player;
    char text[128];
    std::snprintf(text, sizeof text, "解放実績 : %d / %d　経験値ボーナス : %d％",
                  PlayerProgress::readInt(player, PlayerProgress::AchievementsUnlockedOffset),
                  PlayerProgress::readInt(player, PlayerProgress::AchievementsListedOffset),
                  PlayerProgress::readInt(player, PlayerProgress::ExperienceBonusOffset));
    return text;
}

void SceenVunHistory::layOut()
{
    HistoryPanel const panel(app_->draw);
    results::layOutGridPage(cells_, count_, topRow_, panel.x, panel.y);
}

void SceenVunHistory::hover()
{
    InfoBar& bar = app_->infoBar;
    // Cleared first, so the bar is empty when no cell is hovered. Should several be, the last
    // one's text stays.
    bar.setText("");
    for (int k = 0; k < count_; ++k) {
        SceenVunHistoryMouseTarget& cell = cells_[k];
        std::uint8_t const before = cell.hovered;
        cell.updateHover(app_->input, true);
        if (cell.hovered == 0) {
            continue;
        }
        // Compared with the state before the update, so the sound comes once as the mouse enters a
        // cell and not while it rests there.
        if (before == 0) {
            app_->sound.playSe(58);
        }
        if (states_[k] == StateHidden) {
            bar.setText(HiddenText);
        } else {
            bar.setText(hoverText(app_->history.records[cell.achievement]).c_str());
        }
    }
}

bool SceenVunHistory::update(int event)
{
    switch (event) {
    case SceenEventTick:
        hover();
        break;
    case SceenEventCancel:
        app_->sound.playSe(29);
        onClose();
        break;
    default:
        // Every event other than tick and cancel goes to the scrolling, which works on topRow_
        // with lastTopRow_ as its limit.
        scrollRows(event, topRow_, lastTopRow_);
        break;
    }
    return true;
}

void SceenVunHistory::stepUndrawn()
{
    stepFallingOpenFlash(state());
    // Cells are placed in undrawn frames too, so hovering keeps up with a scroll that hasn't been
    // drawn yet.
    layOut();
}

void SceenVunHistory::drawCells()
{
    HistoryTable const& history = app_->history;
    int const frame = state().frameCounter;
    int const first = results::GridColumns * topRow_;
    // The last page may be short, so the end is held to the count. With ten columns, a top row of
    // 2 starts at position 20.
    int const end = std::min(count_, first + results::GridPage);
    for (int k = first; k < end; ++k) {
        SceenVunHistoryMouseTarget& cell = cells_[k];
        Figure figure = figureOf(history, history.records[cell.achievement]);
        if (states_[k] == StateHidden) {
            figure.character = 0;
        }
        results::drawGridCell(*app_, cell, cell.left, cell.top, figure.character, figure.direction, frame,
                              SizingCharacter);
    }
}

void SceenVunHistory::draw()
{
    DrawContext& context = app_->draw;
    results::drawBaseBackdrop(*this, context);
    results::drawBasePanel(*app_, state(), HistoryPanelImage, summary().c_str());
    // Comes before drawCells(), which reads each cell's left and top.
    layOut();
    drawCells();
    HistoryPanel const panel(context);
    // The bar counts top rows, not achievements: a last top row of 4 makes 5 positions. The floor
    // keeps at least one.
    results::drawScrollBar(context, results::scrollBarX(context), panel.y + 100, topRow_, std::max(0, lastTopRow_) + 1);
    ovkit::SetBlendModeParam(BlendNone, 255);
    app_->infoBar.draw();
}
