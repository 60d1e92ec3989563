// The memo screen.
#include "SceenMemo.h"

#include <algorithm>

#include "BlendModes.h"
#include "GameApplication.h"
#include "Ovkit.h"
#include "SceenRegions.h"

namespace {

// Lists the unlocked memos as rows and plays the one clicked. Opening filters the tips table into
// ids_ and rows_, which run in parallel up to count_, and sets the scroll limit from that count.
// The tick, a choice, a scroll and the drawing go through layOut(), which turns scroll_ into row
// rectangles, so hover tests and drawing agree on where a row stands. A choice starts the memo's
// event and sets its eventSeen flag, which draw() reads to leave out the unread mark.
constexpr int MemoPanelImage = 45;
constexpr int MemoRowImage = 122;
constexpr int UnreadImage = 127;
constexpr int ScrollImage = 43;
constexpr int TitleFont = 9;
constexpr int RowWidth = 550;
constexpr int RowHeight = 50;
constexpr int MemoTrackLength = 420;

// Positions come from the image sizes, so layOut() and draw() work out the same geometry. A panel
// image 500 high gives y = (600 - 500) / 2 - 15 = 35; with row images 50 high the rows are 60
// apart, the first at 120.
struct MemoPanel {
    int x, y, rowX, rowStep;

    explicit MemoPanel(DrawContext const& context)
        : x((800 - context.imageWidth(MemoPanelImage)) / 2),
          y((600 - context.imageHeight(MemoPanelImage)) / 2 - 15),
          rowX((800 - context.imageWidth(MemoRowImage)) / 2),
          rowStep(context.imageHeight(MemoRowImage) + 10)
    {
    }
    int rowTop(int i) const { return y + 85 + i * rowStep; }
};

void fill(DrawContext& context, int left, int top, int right, int bottom, int grey, int alpha)
{
    context.setRect(left, top, right, bottom);
    ovkit::SetBlendModeParam(BlendAlpha, alpha);
    context.drawBox(ovkit::PackColorCode(grey, grey, grey), true);
}

}  // namespace

void SceenMemo::onOpen()
{
    SceenState& s = state();
    // Read before startOpen() begins the new fade: a screen reopened while still closing plays no
    // opening sound.
    bool const wasClosing = s.closing != 0;
    startOpen(30);
    if (!wasClosing) {
        app_->sound.playSe(28);
    }
    app_->updateRecordMaxima();
    rebuildList();
    s.spareFlag = 1;  // the memory book screen reads it
    s.openFlash = 10;
}

void SceenMemo::onClose() { closeList(*this, *app_); }

void SceenMemo::closeList(SceenBase& screen, GameApplication& app)
{
    screen.startClose(30);
    app.sceens[SceenIdMemo].closed = 1;
}

// Starts from empty rows, then keeps the table's order and skips memos that are undefined or still
// locked. The rows past count_ stay hidden with memo -1.
void SceenMemo::rebuildList()
{
    std::fill(std::begin(ids_), std::end(ids_), -1);
    count_ = 0;
    for (SceenVunMemoMouseTarget& row : rows_) {
        row.reset();
        row.shown = 0;
        row.memo = -1;
        row.listIndex = -1;
    }
    TipsTable const& tips = app_->tips;
    for (int memo : tips.positions) {
        if (!tips.defined(memo) || PlayerProgress::memoUnlocked(app_->player, memo) == 0) {
            continue;
        }
        // count_ moves on only for a memo that is kept, so both arrays fill without gaps. No more
        // than Capacity memos may be kept, the size of both.
        SceenVunMemoMouseTarget& row = rows_[count_];
        row.memo = memo;
        row.listIndex = count_;
        ids_[count_++] = memo;
    }
    int const last = count_ - 1;
    state().valueMaximum[state().cell()] = last;
    // Ten memos give last = 9 and a limit of 3, so the furthest view holds positions 3 to 9. Seven
    // or fewer give 0 or less, and draw() then shows no scroll bar.
    largestScroll_ = last - (VisibleRows - 1);
    scroll_ = 0;
    layOut();
}

void SceenMemo::layOut()
{
    MemoPanel const panel(app_->draw);
    for (int k = 0; k < count_; ++k) {
        SceenVunMemoMouseTarget& row = rows_[k];
        // The place within the view: at scroll_ 3, list position 5 is row 2 and goes to rowTop(2).
        int const i = k - scroll_;
        // Rows out of view keep no rectangle that a click could find.
        if (i < 0 || i >= VisibleRows) {
            row.shown = 0;
            row.hovered = 0;
            continue;
        }
        showRegion(row);
        int const top = panel.rowTop(i);
        row.setRect(panel.rowX, top, panel.rowX + RowWidth, top + RowHeight);
        row.picture = app_->draw.imageGraph(MemoRowImage);
    }
}

bool SceenMemo::update(int event)
{
    switch (event) {
    case SceenEventTick:
        app_->infoBar.setText("話したい内容を選んでください。");
        layOut();
        hoverRegions(*app_, rows_, count_);
        break;
    case SceenEventDecide:
        decide();
        break;
    case SceenEventCancel:
        app_->sound.playSe(29);
        onClose();
        break;
    default:
        if (scrollRows(event, scroll_, largestScroll_)) {
            layOut();
        }
        break;
    }
    return true;
}

void SceenMemo::decide()
{
    // The rows are placed and their hover worked out afresh, so the choice follows the present
    // mouse position and scroll and not the flags of the last tick.
    layOut();
    for (int k = 0; k < count_; ++k) {
        SceenVunMemoMouseTarget& row = rows_[k];
        row.updateHover(app_->input, false);
        if (row.hovered == 0) {
            continue;
        }
        // The memo number indexes both the tips record and eventSeen; the event played is a field
        // of that record, a number of its own.
        int const memo = row.memo;
        // Unmarked, so that a memo can be heard again and again.
        app_->events.play(app_->tips.records[memo].event, false, true, false);
        app_->system.eventSeen[memo] = 1;
    }
}

void SceenMemo::draw()
{
    SceenState& s = state();
    DrawContext& context = app_->draw;
    double const p = s.closing != 0 ? s.fadeLength - s.fadeCounter : s.fadeCounter;
    // The easing frame stays at 10 until p passes 19, then falls by one for each step of p: p = 25
    // gives 4 and p = 29 gives 0.
    context.easingFrame = 10 - std::max(0.0, p + 1 - 20);
    context.easingLength = 10;
    context.eased = 1;
    std::fill(std::begin(context.slide), std::end(context.slide), 0);
    drawBackdrop(s.alphaFactor, true);
    s.alphaFactor = 1;

    MemoPanel const panel(context);
    int const panelWidth = context.imageWidth(MemoPanelImage);
    int const panelHeight = context.imageHeight(MemoPanelImage);
    drawOpenFlash(context, s, MemoPanelImage, panel.x, panel.y, panel.x + panelWidth, panel.y + panelHeight);

    ovkit::SetBrightColor(255, 255, 255);
    ovkit::SetBlendModeParam(BlendAlpha, 255);
    context.picture = context.imageGraph(MemoPanelImage);
    context.setRect(panel.x, panel.y, panel.x + 650, panel.y + 550);
    context.drawPictureGlow();

    layOut();
    for (int i = 0; i < VisibleRows && scroll_ + i < count_; ++i) {
        SceenVunMemoMouseTarget& row = rows_[scroll_ + i];
        ovkit::SetBlendModeParam(BlendAlpha, 201);
        drawRegionWithGlow(*app_, row, s.frameCounter);
        ovkit::SetBlendModeParam(BlendAlpha, 255);
        if (app_->system.eventSeen[row.memo] == 0) {
            context.left = row.left - 15;
            context.top = row.top + 5;
            context.drawImage(UnreadImage);
        }
        context.left = row.left + 50;
        context.top = row.top + 10;
        context.textColor = ovkit::PackColorCode(255, 255, 255);
        context.edgeColor = ovkit::PackColorCode(0, 0, 0);
        context.drawString(TitleFont, app_->tips.records[row.memo].title.c_str(), false, 1.0);
    }

    if (largestScroll_ > 0) {
        int const track = (600 - context.imageHeight(ScrollImage)) / 2 + 70;
        // The track is cut into largestScroll_ + 1 equal steps, and the thumb is one step long.
        // With a limit of 3 it is 105 long and at scroll 2 starts 210 down; at scroll 3 it ends at
        // the foot of the track. Multiplying before dividing keeps the integer result from falling
        // to 0.
        int const thumb = track + MemoTrackLength * scroll_ / (largestScroll_ + 1);
        fill(context, panel.rowX + 580, track, panel.rowX + 585, track + MemoTrackLength, 200, 200);
        fill(context, panel.rowX + 575, thumb, panel.rowX + 590, thumb + MemoTrackLength / (largestScroll_ + 1), 230, 255);
    }
    ovkit::SetBlendModeParam(BlendNone, 255);
    app_->infoBar.draw();
}
