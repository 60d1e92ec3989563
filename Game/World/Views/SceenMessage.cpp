// The message window's screen and drawing.
#include "SceenMessage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "BlendModes.h"
#include "GameApplication.h"
#include "Ovkit.h"

namespace {

// Shows and runs the message window. update passes each event to window_ and turns its close
// request into onClose, and draw then paints whichever slot window_ holds as current, in the order
// background, portraits, box with text, flash, backlog. Drawing also moves state on: it ages the
// portraits, slides the box towards its resting height and takes the next step of the text reveal,
// so how often draw runs matters. stepUndrawn makes up only the reveal. setup has to come first,
// because it binds the state and the application that the other methods use.
constexpr int BoxImage = 160;
constexpr int AlternativeBoxImage = 161;
constexpr int NamePlateImage = 162;
constexpr int BacklogImage = 163;
constexpr int TextFont = 3;
constexpr int WideTextFont = 24;
constexpr int BoxWidth = 750;
constexpr int BoxHeight = 130;
constexpr int PlateWidth = 425;
constexpr int PlateHeight = 36;
constexpr int TopGoal = 470;
constexpr int PortraitFade = 10;

// Picture n stretched over the rectangle, or a dark box where the data has none.
void drawPanel(DrawContext& context, int n, int x1, int y1, int x2, int y2)
{
    context.setRect(x1, y1, x2, y2);
    context.picture = context.imageGraph(n);
    // A picture value of 0 means there is no image; the box then fills the rectangle already set,
    // so both branches cover the same area.
    if (context.picture != 0) {
        context.drawPicture();
    } else {
        context.drawBox(ovkit::PackColorCode(16, 20, 40), true);
    }
}

}  // namespace

void SceenMessage::setup(int id, GameApplication* application)
{
    // The state is bound first because window_ is handed state() two lines below.
    bindState(id, application);
    ui_.bind(application);
    window_.bind(application, &state());
    window_.reset();
    // An empty picture list makes draw take the message path instead of the timed pictures.
    window_.pictures.clear();
}

void SceenMessage::onOpen()
{
    SceenState& s = state();
    // The pump opens the window again for every entry it hands over: only a
    // window that was out of sight (neither open nor closing) sounds.
    bool const shown = s.active != 0 || s.closing != 0;
    if (!shown && app_->system.flag4008 == 0) {
        app_->sound.playSe(28);
    }
    startOpen(30);
    s.itemMaximum = 1;
    s.visible = 1;
    window_.open();
}

void SceenMessage::onClose()
{
    startClose(30);
    window_.close();
}

bool SceenMessage::update(int event)
{
    window_.update(event);
    // The request is cleared before it is acted on, so it counts once, and it closes nothing when
    // the window is not active. Returning here also keeps a closing window from being marked
    // opened below.
    if (window_.closeWanted) {
        window_.closeWanted = false;
        if (state().active != 0) {
            onClose();
        }
        return true;
    }
    if (!window_.opened) {
        window_.opened = true;
        app_->sound.playSe(28);
    }
    return true;
}

void SceenMessage::draw()
{
    if (!window_.opened || app_->events.staffRoll != 0) {
        return;
    }
    DrawContext& context = app_->draw;
    // The draw context belongs to the application, so offsets left by other drawing are zeroed
    // before anything is placed here.
    std::fill(std::begin(context.slide), std::end(context.slide), 0);
    context.eased = 0;
    // Timed pictures take over the whole frame: the message, its reveal, the flash and the backlog
    // are all skipped while the list has entries.
    if (!window_.pictures.empty()) {
        drawTimedPictures();
        return;
    }
    if (app_->messageBackground > 0) {
        context.setRect(0, 0, 800, 600);
        context.picture = app_->messageBackground;
        context.drawPicture();
    }
    int const slot = window_.current;
    if (window_.slots[slot].shown) {
        // A system message drops the portraits of both sides at once, without a fade. Otherwise
        // the other side is drawn first, so that the current speaker overlaps it, and the text box
        // goes over both.
        if (slot == MessageWindow::SystemSlot) {
            window_.portraits[0].clear();
            window_.portraits[1].clear();
        } else {
            drawPortraits(slot == MessageWindow::LeftSlot ? 1 : 0, false);
            drawPortraits(slot == MessageWindow::LeftSlot ? 0 : 1, true);
        }
        drawMessageText(slot);
    }
    if (window_.wait > 0) {
        double const half = window_.flashLength / 2.0;
        // Brightness rises and falls linearly around half the flash length. With flashLength 20, a
        // wait of 20 gives 0, 10 gives 1 (parameter 255) and 5 gives 0.5 (127). The test on half
        // avoids a division by zero.
        double const triangle = half > 0 ? (half - std::abs(half - window_.wait)) / half : 0;
        ovkit::SetBlendModeParam(BlendAdd, static_cast<int>(255 * triangle));
        context.setRect(0, 0, 800, 600);
        context.drawBox(ovkit::PackColorCode(255, 255, 255), true);
        ovkit::SetBlendModeParam(BlendNone, 0);
    }
    if (window_.backlogOpen) {
        drawBacklog();
    }
}

void SceenMessage::stepUndrawn()
{
    // These are the conditions under which draw reaches the reveal, so text advances in an undrawn
    // step only if it would have in a drawn one. The returned lines are not needed.
    if (window_.opened && app_->events.staffRoll == 0 && window_.pictures.empty() &&
        window_.slots[window_.current].shown) {
        window_.revealCurrent();
    }
}

void SceenMessage::drawTimedPictures()
{
    DrawContext& context = app_->draw;
    context.setRect(0, 0, 800, 600);
    context.drawBox(ovkit::PackColorCode(0, 0, 0), true);
    for (MessageWindow::TimedPicture const& picture : window_.pictures) {
        // Both counters are scaled from 60 steps: a fadeIn of 60 gives 0, 30 gives 128 and 0 gives
        // 255, while a fadeOut of 30 gives 127.
        int const alpha = picture.shown ? picture.fadeOut * 255 / 60 : 255 - picture.fadeIn * 255 / 60;
        if (picture.picture > 0) {
            ovkit::SetBlendModeParam(BlendAlpha, alpha);
            context.picture = picture.picture;
            context.drawPicture();
        }
        // The first picture not yet fully shown ends the loop, so later ones wait their turn
        // undrawn.
        if (!picture.shown) {
            break;
        }
    }
    ovkit::SetBlendModeParam(BlendNone, 0);
}

void SceenMessage::drawPortraits(int side, bool current)
{
    MessageWindow::Slot const& slot = window_.slots[side == 0 ? MessageWindow::LeftSlot : MessageWindow::RightSlot];
    std::vector<MessageWindow::Portrait>& list = window_.portraits[side];
    // With the slot hidden, -1 matches no portrait, since only speakers above 0 are added, and the
    // whole side fades out.
    int const speaker = slot.shown ? slot.entry.speaker : -1;
    bool found = false;
    for (MessageWindow::Portrait& portrait : list) {
        if (portrait.speaker == speaker) {
            portrait.fadeIn = std::max(0, portrait.fadeIn - 1);
            portrait.expression = slot.entry.expression;
            portrait.active = true;
            found = true;
        } else {
            portrait.active = false;
            --portrait.fadeOut;
        }
    }
    // Faded portraits go before the drawing loop; the active one stays whatever its fadeOut says.
    std::erase_if(list, [](MessageWindow::Portrait const& p) { return !p.active && p.fadeOut <= 0; });
    // Adding after the loop keeps its iterators valid and puts the newcomer last, so it is drawn
    // over those fading out.
    if (!found && speaker > 0) {
        MessageWindow::Portrait portrait;
        portrait.speaker = speaker;
        portrait.expression = slot.entry.expression;
        list.push_back(portrait);
    }
    // The current side's speaker talks while its text reveals, not while a
    // flash waits.
    bool const talking = current && !window_.textComplete && window_.wait <= 0;
    DrawContext& context = app_->draw;
    for (MessageWindow::Portrait const& portrait : list) {
        // A fadeIn of 5 gives 255 - 127 = 128, and a fadeOut of 4 gives 102. A fading portrait
        // keeps its fadeIn, so its rise step stays the same while only the alpha drops.
        int const alpha = portrait.active ? 255 - portrait.fadeIn * 255 / PortraitFade : portrait.fadeOut * 255 / PortraitFade;
        int const rise = context.easedOffset(PortraitFade - portrait.fadeIn, 600, true);
        ovkit::SetBlendModeParam(BlendAlpha, std::clamp(alpha, 0, 255));
        ui_.drawPortrait(portrait.speaker, side == 0 ? -145 : 245, rise, portrait.expression, 0, talking, side);
    }
    ovkit::SetBlendModeParam(BlendAlpha, 255);
}

void SceenMessage::drawMessageText(int slot)
{
    DrawContext& context = app_->draw;
    GadgetEventDetail const& entry = window_.slots[slot].entry;
    // Each drawn frame covers a fifth of the remaining distance, so the box slows as it nears 470:
    // from 600 it first moves 26 pixels to 574.
    window_.windowTop += (TopGoal - window_.windowTop) / 5;
    int const top = static_cast<int>(window_.windowTop);
    SceenState const& s = state();
    // Only the box fades in, not the name or the text: with fadeLength 30 and fadeCounter 15, fade
    // is 0.5 and the alpha 90. A system box stays at 160.
    double const fade = s.opening != 0 ? (s.fadeLength - s.fadeCounter) / std::max(1.0, s.fadeLength) : 1.0;
    ovkit::SetBlendModeParam(BlendAlpha, slot == MessageWindow::SystemSlot ? 160 : static_cast<int>(fade * 180));
    bool const alternative = entry.flag == 1 && !(app_->player.gameFlags[39] != 0 && entry.speaker == 8);
    int const left = (800 - BoxWidth) / 2;
    drawPanel(context, alternative ? AlternativeBoxImage : BoxImage, left, top, left + BoxWidth, top + BoxHeight);
    ovkit::SetBlendModeParam(BlendAlpha, 255);

    std::string name = entry.operand;
    // A name in the entry wins over the character table, and the range test keeps the index inside
    // the records. A name of "-" suppresses the plate.
    if (name.empty() && entry.speaker > 0 && entry.speaker < CharacterTable::Count) {
        name = app_->characters.records[entry.speaker].name;
    }
    context.edgeColor = ovkit::PackColorCode(44, 44, 44);
    if (!name.empty() && name != "-") {
        int const plateLeft = left + (slot == MessageWindow::RightSlot ? 300 : 0);
        drawPanel(context, NamePlateImage, plateLeft, top - PlateHeight, plateLeft + PlateWidth, top);
        context.textColor = ovkit::PackColorCode(255, 255, 255);
        context.setRect(plateLeft + 20, top - PlateHeight + 6, plateLeft + PlateWidth, top);
        context.drawString(TextFont, name.c_str(), false, 1.0);
    }

    RevealedText const text = window_.revealCurrent();
    // The command is tested first, so a system text keeps its green even when it was seen before.
    if (entry.command == "SYSTEM") {
        context.textColor = ovkit::PackColorCode(200, 255, 200);
    } else if (entry.seenBefore != 0) {
        context.textColor = ovkit::PackColorCode(255, 255, 200);
    } else {
        context.textColor = ovkit::PackColorCode(255, 255, 255);
    }
    int const font = entry.column8 != 0 ? WideTextFont : TextFont;
    for (int k = 0; k < text.shownLines; ++k) {
        if (text.lines[k].empty() || text.lines[k] == "-") {
            continue;
        }
        context.setRect(left + 30, top + 18 + 30 * k, left + BoxWidth, top + BoxHeight);
        context.drawString(font, text.lines[k].c_str(), false, 1.0);
    }
}

void SceenMessage::drawBacklog()
{
    DrawContext& context = app_->draw;
    // A backlogFade of 15 or more gives 0, 7.5 gives 0.5 and 0 gives 1; the panel and the text
    // share this strength.
    double const a = std::clamp((15 - app_->backlogFade) / 15, 0.0, 1.0);
    ovkit::SetBlendModeParam(BlendAlpha, static_cast<int>(a * 255));
    drawPanel(context, BacklogImage, 0, 0, 800, 600);
    MessageLog const& log = app_->logs.logs[MessageLogSet::Backlog];
    context.edgeColor = ovkit::PackColorCode(0, 0, 0);
    for (int k = 0; k < MessageWindow::BacklogPage; ++k) {
        int const line = window_.backlogScroll + k;
        // The bound is tested before the line is read, as scrolling can carry k past the end of
        // the log. Row 0 is the lowest, at 560, and each further line stands 25 pixels higher.
        if (line >= MessageLog::LineCount || log.lines[line].kind == 0) {
            continue;
        }
        context.textColor = log.lines[line].firstColor;
        context.setRect(30, 560 - 25 * k, 770, 585 - 25 * k);
        context.drawString(TextFont, log.lines[line].head.c_str(), false, a);
    }
    int const maximum = std::max(1, window_.backlogMaximum);
    // Unscrolled, the thumb is at the bottom, 540; scrolled 25 of 100 it is at 30 + 382 = 412. A
    // maximum of at least 1 avoids dividing by zero, and capping the scroll keeps the thumb from
    // passing 30.
    int const thumb = 30 + (510 * (maximum - std::min(window_.backlogScroll, maximum))) / maximum;
    context.setRect(765, 30, 770, 540);
    context.drawBox(ovkit::PackColorCode(200, 200, 200), true);
    context.setRect(760, std::max(30, thumb - 20), 775, std::min(540, thumb));
    context.drawBox(ovkit::PackColorCode(230, 230, 230), true);
    ovkit::SetBlendModeParam(BlendAlpha, 255);
}
