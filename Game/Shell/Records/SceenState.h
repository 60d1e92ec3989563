// The data of the screen machine: screen ids, the event codes made of a
// frame's input, and one state block per screen id. The 100 blocks hold 240 MB
// of cursor timers that stay untouched zero pages until a screen writes them:
// never clear or copy a block whole.
#pragma once

#include <cstdint>
#include <string>

#include "Ovkit.h"
#include "WeaponTables.h"

enum SceenId : int {
    SceenIdConfirm = 0,
    SceenIdSelecter = 1,
    SceenIdLoad = 2,
    SceenIdOption = 3,
    SceenIdTitle = 4,
    SceenIdSave = 5,
    SceenIdMain = 7,
    SceenIdMemo = 8,
    SceenIdStart = 10,
    SceenIdMessage = 13,
    SceenIdVunStageTitle = 16,
    SceenIdNowLoading = 17,
    SceenIdStaffRoll = 20,
    SceenIdInput = 21,
    SceenIdVunHistory = 22,
    SceenIdMenuLog = 23,
    SceenIdVunPartyResult = 25,
    SceenIdVunBattleResult = 26,
    SceenIdVunCustomResult = 27,
    SceenIdVunPartySetting = 28,
    SceenIdVunBook = 29,
    SceenIdVunSeal = 32,
};
constexpr int SceenIdCount = 100;

enum SceenEvent : std::int32_t {
    SceenEventTick = 0,
    SceenEventUp = 1,
    SceenEventDown = 2,
    SceenEventDecide = 3,
    SceenEventCancel = 8,
    SceenEventLeft = 9,
    SceenEventRight = 10,
    SceenEventCommand33 = 11,
    SceenEventCommand34 = 12,
    SceenEventPad10 = 13,
    SceenEventPad20 = 14,
    SceenEventPad40 = 15,
    SceenEventPad80 = 16,
    SceenEventCommand35 = 17,
    SceenEventCommand36 = 18,
    SceenEventPad100 = 19,
    SceenEventPad200 = 20,
    SceenEventPad400 = 21,
    SceenEventPad800 = 22,
    SceenEventRightPressed = 23,
    SceenEventLeftPressed = 24,
    SceenEventWheelForward = 25,
    SceenEventWheelBack = 26,
};

struct SceenState {
    static constexpr int Menus = 30;
    static constexpr int Items = 10;
    static constexpr int Cells = Menus * Items;
    static constexpr int Values = 1000;

    std::uint8_t openRequest;
    std::uint8_t closeRequest;
    std::uint8_t closed;
    std::int32_t answer;  // the confirm screen: 0 yes, 1 no, -1 cancelled
    std::uint8_t cancelAllowed;
    std::int32_t firstSound;   // -1: the confirm screen's own
    std::int32_t secondSound;
    ovkit::RESOURCE_HANDLE backdrop;  // 0 until first captured
    std::int32_t frameCounter;  // 0-599 while active
    std::uint8_t active;
    std::uint8_t visible;
    std::uint8_t inputOn;
    std::uint8_t opening;
    std::uint8_t closing;
    std::uint8_t confirmPending;
    std::uint8_t spareFlag;
    double fadeCounter;
    double fadeLength;
    double alphaFactor;
    std::int32_t id;
    std::int32_t menu, menuMaximum;
    std::int32_t item, itemMaximum;
    std::int32_t cursorRow[Cells];
    std::int32_t pageLastRow[Cells];
    std::int32_t value[Cells];
    std::int32_t valueMaximum[Cells];
    double valueTimers[Cells][Values];
    double pulse;
    std::int32_t openFlash;
    std::int32_t framesSinceOpen;  // 0-100
    std::int32_t backdropCaptured;
    std::int32_t lastValue;

    int cell() const { return menu * Items + item; }
};

// The 100 blocks and what screens hand each other through them.
struct SceenStateArea {
    SceenState blocks[SceenIdCount];
    char confirmQuestion[512];
    // The member the recruit screen chose (0: none), read by the main screen.
    std::int32_t recruitChosen;

    SceenState& operator[](int id) { return blocks[id]; }
    SceenState const& operator[](int id) const { return blocks[id]; }
};

// A question with up to four choices for the selector screen, written by the
// asking screen; the answer comes back in the selector's state block.
struct SelecterRequest {
    static constexpr int Choices = 4;

    struct Choice {
        std::string text;
        std::string help;
        std::uint8_t hasHelp;
        std::uint8_t shown;
    };

    std::string question;
    Choice choices[Choices];
    std::int32_t highestChoice;
};

// A line of text asked of the player through the text input screen, written
// by the asking screen; the typed Shift-JIS text comes back in result.
struct TextInputRequest {
    static constexpr int ResultSize = 256;

    char result[ResultSize];
    std::int32_t maximumLength;  // in bytes; the screen keeps it within 2..255
    std::string prompt;
};

// What a synthesis did to the equipped item, written by the main screen for
// the enhancement result screen: the equipped item before and after, the
// stored item used up, and the equipped item's mastery degree (0..1) before
// and after.
struct EnhancementResult {
    ItemSlot before;
    ItemSlot used;
    ItemSlot after;
    double degreeBefore;
    double degreeAfter;
};
