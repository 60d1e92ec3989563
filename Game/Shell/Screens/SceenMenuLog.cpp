// The log viewer.
#include "SceenMenuLog.h"

#include <algorithm>
#include <cstring>

#include "BlendModes.h"
#include "GameApplication.h"
#include "Ovkit.h"
#include "ProgressTables.h"

namespace {

// Shows one message log from the foot of the screen upwards, line index 0 being the lowest at
// scroll 0. Opening stores the scroll and the log's last used line in the state block's current
// cell; update() moves and limits the scroll there, and draw() reads both to pick the lines and
// size the thumb. The log is looked up through shownLog() each time. backlogFade, counted down in
// update(), fades the backdrop and the text in.
constexpr int BackdropImage = 1;
constexpr int LineFont = 19;
constexpr int FirstLineY = 530;
constexpr int LineStep = 23;
constexpr int TrackTop = 30;
constexpr int LogTrackLength = 510;
constexpr std::size_t NoticeByte = 85;  // the player record's unread-notice byte

}  // namespace

void SceenMenuLog::setup(int id, GameApplication* application)
{
    bindState(id, application);
    app_->messageBackground = -1;
    app_->messageHold = 0;
}

int SceenMenuLog::shownLog() const
{
    // An index out of range, negative ones included, falls back to log 0 without changing the
    // application's choice.
    int const log = app_->logShown;
    return log >= 0 && log < MessageLogSet::LogCount ? log : 0;
}

void SceenMenuLog::onOpen()
{
    SceenState& s = state();
    bool const wasClosing = s.closing != 0;
    if (!wasClosing) {
        app_->sound.playSe(28);
    }
    PlayerProgress::bytes(app_->player)[NoticeByte] = 0;
    // Opening clears the scroll: the viewer opens on the newest lines.
    startOpen(30);
    // item is set first because cell() is menu * Items + item: the two writes below must reach the
    // cell that update() and draw() read later.
    s.item = 1;
    s.itemMaximum = 1;
    s.value[s.cell()] = 0;
    // Taken once at opening, so the scroll limit and the thumb keep to this length while the
    // viewer stays open.
    s.valueMaximum[s.cell()] = app_->logs.lastUsedLine(shownLog());
}

void SceenMenuLog::onClose()
{
    startClose(30);
    // None, as the message window leaves it when it closes.
    app_->messageBackground = -1;
}

bool SceenMenuLog::update(int event)
{
    SceenState& s = state();
    int& scroll = s.value[s.cell()];
    switch (event) {
    case SceenEventUp:
        // A higher scroll brings in higher line indices at the top, so up adds and down subtracts.
        // The sound plays even when the limit below leaves the scroll where it was.
        scroll += 1;
        app_->sound.playSe(33);
        break;
    case SceenEventDown:
        scroll -= 1;
        app_->sound.playSe(34);
        break;
    case SceenEventLeft:
    case SceenEventCommand35:
    case SceenEventWheelForward:
        scroll += PageLines;
        app_->sound.playSe(33);
        break;
    case SceenEventRight:
    case SceenEventCommand36:
    case SceenEventWheelBack:
        scroll -= PageLines;
        app_->sound.playSe(34);
        break;
    case SceenEventCancel:
        app_->sound.playSe(29);
        onClose();
        break;
    default:
        break;
    }
    // The limit is negative for a short log: a last line of 10 gives 10 - 22 = -12. Taking the
    // maximum with 0 last turns that into 0, where std::clamp would be undefined with its bounds
    // crossed.
    scroll = std::max(0, std::min(scroll, s.valueMaximum[s.cell()] - PageLines));
    app_->backlogFade = std::max(0.0, app_->backlogFade - 2);
    return true;
}

void SceenMenuLog::draw()
{
    // The fade blend is set and reset around this by the frame's driver.
    SceenState& s = state();
    DrawContext& context = app_->draw;
    // A backlogFade of 15 or more gives 0, 5 gives about 0.67 and 0 gives 1. At 2 off for each
    // update, 15 takes eight updates to run out.
    double const a = std::clamp((15 - app_->backlogFade) / 15, 0.0, 1.0);
    int const first = s.value[s.cell()];
    int const last = s.valueMaximum[s.cell()];

    ovkit::SetBlendModeParam(BlendAlpha, static_cast<int>(a * 200));
    std::fill(std::begin(context.slide), std::end(context.slide), 0);
    context.picture = context.imageGraph(BackdropImage);
    context.setRect(0, 0, 800, 600);
    context.drawPicture();

    MessageLog const& log = app_->logs.logs[shownLog()];
    context.edgeColor = ovkit::PackColorCode(0, 0, 0);
    int y = FirstLineY;
    for (int k = first; k < first + PageLines && k < MessageLog::LineCount; ++k) {
        MessageLogLine const& line = log.lines[k];
        // A line without a head is passed over before y moves, so it leaves no gap, though it
        // still uses up one of the page's 22 indices.
        if (line.head.empty()) {
            continue;
        }
        context.top = y;
        context.left = 10;
        context.textColor = line.firstColor;
        context.drawString(LineFont, line.head.c_str(), false, a);
        // The tail starts after the head at 10.5 pixels a byte, not a character: a head of 10
        // bytes puts it at 10 + 105 = 115.
        context.left = 10 + static_cast<int>(10.5 * static_cast<double>(line.head.size()));
        context.textColor = line.secondColor;
        context.drawString(LineFont, line.tail.c_str(), false, a);
        y -= LineStep;
    }

    if (last >= 0) {
        // A log of one line or none shows whole: the thumb fills the track.
        int const end = std::min(first + PageLines, last);
        // Index 0 is at the foot, so the fractions are turned over. With last = 100 and first = 0,
        // end is 22, upper 0.78 and lower 1: the thumb runs from 427 to 540, the bottom of the
        // track. The casts keep the divisions from being done in integers.
        double const upper = last > 0 ? 1 - static_cast<double>(end) / last : 0;
        double const lower = last > 0 ? 1 - static_cast<double>(first) / last : 1;
        ovkit::SetBlendModeParam(BlendAlpha, 201);
        context.setRect(765, TrackTop, 770, TrackTop + LogTrackLength);
        context.drawBox(ovkit::PackColorCode(200, 200, 200), true);
        context.setRect(760, TrackTop + static_cast<int>(LogTrackLength * upper), 775, TrackTop + static_cast<int>(LogTrackLength * lower));
        context.drawBox(ovkit::PackColorCode(230, 230, 230), true);
    }
    ovkit::SetBlendModeParam(BlendNone, 255);
    app_->infoBar.setText("↑↓ＬＲで切り替え、キャンセルボタンで終了。");
    app_->infoBar.draw();
}
