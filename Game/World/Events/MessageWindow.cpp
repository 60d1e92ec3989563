// The message window's commands, slots, reveal and advance.
#include "MessageWindow.h"

#include <algorithm>

#include "GameApplication.h"
#include "GameRandom.h"
#include "Ovkit.h"
#include "TableReader.h"

namespace {

// Plays the queue of event entries one at a time. Each event passes through update in a fixed
// order: an open backlog swallows it, then a running wait does, then the head entry is either run
// as a command or placed in a slot as a message and revealed by a growing progress. revealCurrent
// turns progress into visible lines and raises textComplete, so it has to run between updates for
// an unskipped line to finish. advance then logs the entry, removes it and sets short blocks
// before the next one.
constexpr int FlagCount = static_cast<int>(sizeof(GadgetFilePlayer::gameFlags));
constexpr int ControlKey = 29;
constexpr int RightControlKey = 157;
constexpr double ProgressCap = 1000;
constexpr double SkipProgress = 100000;

// These are the Shift_JIS lead bytes. The parameter is unsigned because a plain char may be
// negative and would miss both ranges.
bool isLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// A number taken from a data column: "-" and text without digits are 0; a
// number past the int range stays at its limit rather than wrapping into a
// valid index.
int operandNumber(std::string const& operand) { return readTableInteger(operand); }

}  // namespace

RevealedText splitTextLines(GadgetEventDetail const& entry, double progress)
{
    static std::string const comma = "、";
    static std::string const ellipsis = "…";
    static std::string const stop = "。";
    RevealedText out;
    double count = 0;
    for (int k = 0; k < 3; ++k) {
        std::string const& line = entry.lines[k];
        // "-" stands for a missing line: nothing to reveal, nothing to wait for.
        if (line == "-") {
            out.lines[k] = line;
            out.shownLines = k + 1;
            continue;
        }
        std::size_t at = 0;
        // The pause after punctuation comes from count running ahead of progress. In "あ、い" the
        // count goes to 1, then 7, so at progress 3 the comma is out but い waits until progress
        // passes 7.
        while (count < progress && at < line.size()) {
            // Both bytes are taken together so that a cut never splits a character; a lead byte
            // ending the line counts as a single one.
            if (isLeadByte(static_cast<unsigned char>(line[at])) && at + 1 < line.size()) {
                std::string const character = line.substr(at, 2);
                count += 1;
                if (character == comma || character == ellipsis) {
                    count += 5;
                } else if (character == stop) {
                    count += 10;
                }
                at += 2;
            } else {
                count += 1;
                at += 1;
            }
        }
        out.lines[k] = line.substr(0, at);
        out.shownLines = k + 1;
        if (at < line.size()) {
            return out;
        }
    }
    out.complete = true;
    return out;
}

void MessageWindow::reset()
{
    close();
    current = 0;
    lastSequence = -1;
    advanceBlock = decideBlock = wait = flash = 0;
    if (app_ != nullptr) {
        app_->messageHold = 0;
    }
}

// The side, the last sequence and the advance and decide blocks carry over
// to the next scene: its first line waits out the blocks like any other.
void MessageWindow::close()
{
    hideSlots();
    progress = 0;
    textComplete = false;
    lastSpeaker = -1;
    portraits[0].clear();
    portraits[1].clear();
    backlogOpen = false;
    closeWanted = false;
    placed_ = false;
    if (app_ != nullptr) {
        app_->messageBackground = -1;
    }
}

void MessageWindow::hideSlots()
{
    for (Slot& slot : slots) {
        slot.shown = false;
    }
}

void MessageWindow::open()
{
    if (flag(77) != 0) {
        setFlag(77, 0);
    }
    opened = false;
    closeWanted = false;
    windowTop = 600;
    wait = 0;
    flashLength = 60;
}

int MessageWindow::flag(int n) const { return n >= 0 && n < FlagCount ? app_->player.gameFlags[n] : 0; }

// Flags outside the record's array come from bad data: ignored.
void MessageWindow::setFlag(int n, int value)
{
    if (n >= 0 && n < FlagCount) {
        // Flags are bytes, so only 0 to 255 survive: 256 would be stored as 0.
        app_->player.gameFlags[n] = static_cast<std::uint8_t>(value);
    }
}

void MessageWindow::setBackground(std::string const& file)
{
    app_->messageBackground = file == "-" ? -1 : loadPicture(file);
}

// Scripts name the same pictures again and again: each file is loaded once.
int MessageWindow::loadPicture(std::string const& file)
{
    for (auto const& [name, handle] : pictures_) {
        if (name == file) {
            return handle;
        }
    }
    int const handle = ovkit::LoadGraphFile(file.c_str(), 0);
    // The handle is kept whatever the load returned, so a file that failed is not tried again.
    pictures_.emplace_back(file, handle);
    return handle;
}

// Returns true whenever the head was a command, even one still waiting. Branches that fall through
// reach the pop at the end; those that return true earlier keep the entry for a later call or have
// emptied the list. The list must not be empty, and entry refers into it, so nothing may read
// entry after a clear or pop.
bool MessageWindow::runCommand()
{
    std::deque<GadgetEventDetail>& list = app_->events.messages;
    GadgetEventDetail const& entry = list.front();
    std::string const& command = entry.command;
    if (command == "SE") {
        int const n = operandNumber(entry.operand);
        if (n >= 1 && n <= SoundTable::EffectCount) {
            app_->sound.playSe(n);
        }
    } else if (command == "TITLE") {
        app_->sceens[SceenIdVunStageTitle].openRequest = 1;
    } else if (command == "OVER" || command == "DUMMY_GAMEOVER") {
        app_->sceens[SceenIdVunStageTitle].openRequest = 1;
        app_->events.queue.clear();
        list.clear();
        return true;
    } else if (command == "BGM") {
        int const n = entry.operand == "-" ? 0 : operandNumber(entry.operand);
        if (n >= 0 && n < SoundTable::BgmSlotCount) {
            app_->sound.changeBgm(n, 1, true, true);
        }
    } else if (command == "SETFLG") {
        setFlag(entry.number, entry.flag);
    } else if (command == "BG") {
        setBackground(entry.operand);
    } else if (command == "ALERT") {
        app_->helpLine.text = entry.lines[0];
        app_->helpLine.shown = 1;
        app_->helpLine.pulse = 30;
    } else if (command == "ALERTCLEAR") {
        app_->helpLine.shown = 0;
    } else if (command == "STAFFROLL") {
        app_->sceens[SceenIdStaffRoll].openRequest = 1;
    } else if (command == "SELECT") {
        SceenState& selecter = app_->sceens[SceenIdSelecter];
        // inputOn doubles as the mark that the question was put. The first call fills the request,
        // opens the selecter and turns input off. Later calls keep the entry at the head until
        // closed is set; then input comes back and flag 171 becomes 1 for answer 1, otherwise 0.
        if (state_->inputOn != 0) {
            SelecterRequest& request = app_->selecter;
            request.question.clear();
            request.highestChoice = 1;
            for (SelecterRequest::Choice& choice : request.choices) {
                choice = SelecterRequest::Choice{};
            }
            for (int i = 0; i < 2; ++i) {
                request.choices[i].text = entry.lines[i];
                request.choices[i].shown = 1;
            }
            selecter.closed = 0;
            selecter.cancelAllowed = 1;
            selecter.openRequest = 1;
            state_->inputOn = 0;
            return true;
        }
        if (selecter.closed == 0) {
            return true;
        }
        selecter.closed = 0;
        state_->inputOn = 1;
        setFlag(171, selecter.answer == 1 ? 1 : 0);
    } else if (command == "FLASH") {
        // The entry is removed at once, but wait holds back the ones behind it for 60 ticks.
        flash = 60;
        wait = 60;
    } else if (command == "TITLEQUICK") {
        if (entry.operand == "-") {
            app_->messageBackground = -1;
        } else {
            TimedPicture timed;
            timed.picture = loadPicture(entry.operand);
            pictures.push_back(timed);
        }
    } else if (command == "CLEAR" || command == "ERASE") {
        portraits[0].clear();
        portraits[1].clear();
    } else if (command == "IFFLG") {
        int const n = entry.number;
        if (n >= 0 && n < FlagCount) {
            // Flag 2 is 1 on a mismatch and 0 on a match: if flag 10 holds 1 and the entry asks
            // for 1, flag 2 becomes 0. A number outside the array leaves flag 2 as it was.
            setFlag(2, flag(n) != entry.flag ? 1 : 0);
        }
    } else if (command == "COMMENT") {
    } else if (command == "END") {
        // The entry stays for the reset, which empties the list.
        if (pictures.empty()) {
            // The timed pictures have to be gone first; until then the entry stays at the head and
            // runs again at each update that gets this far.
            app_->resetRequest = 1;
        }
        return true;
    } else {
        return false;
    }
    list.pop_front();
    return true;
}

// A picture still fading in, or waiting to be released, returns and holds up those behind it. One
// fading out lets the loop go on, so the next can fade in while it disappears. With the default
// 60, a picture takes 60 ticks to come in and, once shown is set, 60 to go.
void MessageWindow::agePictures()
{
    for (auto it = pictures.begin(); it != pictures.end();) {
        if (it->fadeIn > 0) {
            --it->fadeIn;
            return;
        }
        if (!it->shown) {
            return;
        }
        if (--it->fadeOut < 1) {
            it = pictures.erase(it);
        } else {
            ++it;
        }
    }
}

bool MessageWindow::handleBacklogInput(int event)
{
    if (!backlogOpen) {
        if (event == SceenEventCommand33 || event == SceenEventWheelForward || event == SceenEventWheelBack) {
            backlogOpen = true;
            backlogScroll = 0;
            backlogMaximum = app_->logs.lastUsedLine(MessageLogSet::Backlog);
            app_->sound.playSe(28);
            app_->backlogFade = 15;
        }
    } else {
        switch (event) {
        case SceenEventCancel:
            backlogOpen = false;
            app_->sound.playSe(29);
            break;
        case SceenEventCommand35:
            backlogScroll += BacklogPage;
            app_->sound.playSe(33);
            break;
        case SceenEventCommand36:
            backlogScroll -= BacklogPage;
            app_->sound.playSe(34);
            break;
        case SceenEventWheelForward:
            backlogScroll += 1;
            app_->sound.playSe(33);
            break;
        case SceenEventWheelBack:
            backlogScroll -= 1;
            app_->sound.playSe(34);
            break;
        default:
            break;
        }
    }
    // With few lines the inner min goes negative: 10 lines give 10 - 22 = -12, which the outer max
    // turns into 0. With 50 lines the scroll ends at 28.
    backlogScroll = std::max(0, std::min(backlogScroll, backlogMaximum - BacklogPage));
    app_->backlogFade = std::max(0.0, app_->backlogFade - 2);
    return backlogOpen;
}

RevealedText MessageWindow::revealCurrent()
{
    RevealedText const text = splitTextLines(slots[current].entry, progress);
    if (text.complete) {
        textComplete = true;
    }
    return text;
}

void MessageWindow::advance(GadgetEventDetail const& entry)
{
    app_->logs.addFromEvent(entry);
    lastSpeaker = entry.speaker;
    lastSequence = entry.sequence;
    app_->sound.playSe(30);
    app_->input.padCurrent = 0;
    progress = 0;
    textComplete = false;
    app_->timers.countDown[GlobalTimers::MessageCountDown] = 10;
    // entry refers to the head of this list, so the log, speaker and sequence above have to be
    // taken before the pop destroys it.
    app_->events.messages.pop_front();
    placed_ = false;
    // Both count down in update, advanceBlock first: with 3 and 15, decide can rush the next text
    // only from the 18th update that gets that far.
    decideBlock = 15;
    advanceBlock = 3;
}

void MessageWindow::update(int event)
{
    std::deque<GadgetEventDetail>& list = app_->events.messages;
    if (handleBacklogInput(event)) {
        return;
    }
    if (list.empty()) {
        closeWanted = true;
        return;
    }
    bool const tick = event == SceenEventTick;
    if (wait > 0) {
        if (tick) {
            // The flash's last frame takes the portraits away.
            if (wait == 1) {
                portraits[0].clear();
                portraits[1].clear();
            }
            --wait;
        }
        return;
    }
    if (tick) {
        agePictures();
    }
    if (event == SceenEventDecide) {
        // One press releases only the first waiting picture, so each needs its own.
        for (TimedPicture& picture : pictures) {
            if (picture.fadeIn == 0 && !picture.shown) {
                picture.shown = true;
                break;
            }
        }
    }
    if (runCommand()) {
        placed_ = false;
        if (list.empty()) {
            closeWanted = true;
        }
        return;
    }

    GadgetEventDetail const& entry = list.front();
    // The side is chosen once per entry: chosen at every event, it would
    // swap sides every frame while the text runs.
    if (!placed_) {
        placed_ = true;
        if (entry.speaker == 0) {
            current = SystemSlot;
            lastSpeaker = -1;
        } else {
            // The side changes only when both sequence and speaker are new, so a speaker going on
            // stays put. Coming from the system slot, the change leads to the left.
            if (entry.sequence != lastSequence && entry.speaker != lastSpeaker) {
                current = current == LeftSlot ? RightSlot : LeftSlot;
            }
            // The empty left is taken by a new speaker only: the one on the
            // right going on would stand on both sides.
            if (slots[RightSlot].shown && !slots[LeftSlot].shown && slots[RightSlot].entry.speaker != entry.speaker) {
                current = LeftSlot;
            }
        }
        // The slot keeps its own copy, so a text can stay on its side after its entry has left the
        // list.
        slots[current].entry = entry;
    }
    if (current == SystemSlot) {
        slots[LeftSlot].shown = slots[RightSlot].shown = false;
    } else {
        slots[SystemSlot].shown = false;
    }
    slots[current].shown = true;

    bool const seen = entry.seenBefore != 0;
    if (tick) {
        if (app_->system.option200 == 1 && seen) {
            progress += ProgressCap;
        }
        // A quarter per tick means four ticks for a plain character and 24 for a comma.
        progress = std::min(progress + 0.25, ProgressCap);
    }
    bool skip = false;
    if ((event == SceenEventCommand34 && seen) ||
        (seen && (ovkit::CheckKeyPressed(ControlKey) != 0 || ovkit::CheckKeyPressed(RightControlKey) != 0 ||
                  app_->input.isButtonHeld(true)))) {
        progress += SkipProgress;
        textComplete = true;
        // Pushes the block far below zero, 3 to -97, so the check below lets the skip through at
        // once; advance sets it again.
        advanceBlock -= 100;
        skip = true;
    }
    if (advanceBlock > 0) {
        --advanceBlock;
        return;
    }
    if (decideBlock > 0) {
        --decideBlock;
    }
    if (event == SceenEventDecide && decideBlock == 0 && !textComplete) {
        progress += ProgressCap;
    }
    if (gameRandom(100) > 95) {
        progress += 1;
    }
    // Unless skipping, textComplete is as the last revealCurrent left it, so a decide that rushes
    // the text cannot also turn it: that takes a second press.
    if (textComplete && (skip || event == SceenEventDecide || event == SceenEventCommand34 ||
                         (seen && app_->system.flag4008 != 0))) {
        advance(entry);
    }
}
