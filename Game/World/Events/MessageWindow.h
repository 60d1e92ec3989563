// The message window's simulation: the event-script commands, the speaker
// slots, the text reveal and the advance, the timed pictures and the backlog
// scroll. It never draws; the window screen draws what it holds.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "EventTable.h"

class GameApplication;
struct SceenState;

// What splitTextLines hands the drawing: the visible part of each line.
struct RevealedText {
    std::string lines[3];
    int shownLines = 0;  // lines drawn (the last may be partial)
    bool complete = false;
};

// Reveals the entry's lines with one shared count up to progress: a
// double-byte character counts 1 (plus 5 for "、" and "…", 10 for "。"), a
// missing line ("-") nothing. Complete only once the last line is out, so an
// advance never drops lines the player has not seen.
RevealedText splitTextLines(GadgetEventDetail const& entry, double progress);

class MessageWindow {
public:
    static constexpr int SystemSlot = 0;
    static constexpr int LeftSlot = 1;
    static constexpr int RightSlot = 2;
    static constexpr int BacklogPage = 22;

    struct Slot {
        GadgetEventDetail entry;
        bool shown = false;
    };
    struct Portrait {
        int speaker = 0;
        int expression = 0;
        int fadeIn = 10;
        int fadeOut = 10;
        bool active = true;
    };
    struct TimedPicture {
        int picture = -1;
        int fadeIn = 60, stay = 60, fadeOut = 60, spare = 60;
        bool shown = false;
    };

    void bind(GameApplication* application, SceenState* windowState)
    {
        app_ = application;
        state_ = windowState;
    }
    // The state at setup.
    void reset();
    // What a close forgets.
    void close();
    void open();
    // One event; sets closeWanted when the list ran out.
    void update(int event);
    // Runs the head entry when it is a command; false for a message.
    bool runCommand();
    // The backlog's keys; true while the backlog is open.
    bool handleBacklogInput(int event);
    // The current slot's text as far as revealed; sets the text-complete
    // flag. The draw calls it where the text is drawn; a run without drawing
    // calls it at the same place of the frame.
    RevealedText revealCurrent();
    // Clears the shown flags of the three slots (while the staff roll runs).
    void hideSlots();

    Slot slots[3];
    int current = 0;
    int lastSpeaker = -1;
    int lastSequence = -1;
    double progress = 0;
    bool textComplete = false;
    int advanceBlock = 0;
    int decideBlock = 0;
    int wait = 0;
    int flash = 0;
    int flashLength = 60;
    double windowTop = 600;
    std::vector<Portrait> portraits[2];  // left, right
    std::vector<TimedPicture> pictures;
    bool opened = false;
    bool closeWanted = false;
    bool backlogOpen = false;
    int backlogScroll = 0;
    int backlogMaximum = 0;

private:
    void agePictures();
    void advance(GadgetEventDetail const& entry);
    void setFlag(int n, int value);
    int flag(int n) const;
    void setBackground(std::string const& file);
    int loadPicture(std::string const& file);

    GameApplication* app_ = nullptr;
    SceenState* state_ = nullptr;
    bool placed_ = false;  // the head entry has its slot
    std::vector<std::pair<std::string, int>> pictures_;  // "BG" and "TITLEQUICK" files, loaded once each
};
