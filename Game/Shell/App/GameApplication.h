// The application object: the game's whole state in one object of fixed-size
// members, with the tables loaded in start-up order and the shell's flags.
// Constructing it loads nothing and writes none of its large blocks, which
// stay zero pages until used: make one with create() (or as a static object).
#pragma once

#include <cstdint>
#include <memory>

#include "FrameTimers.h"
#include "HelpLine.h"
#include "InputState.h"
#include "MessageLogs.h"
#include "SceenState.h"
#include "ScreenEffects.h"
#include "SoundTable.h"
#include "VoiceTables.h"
#include "WorldTables.h"

// One entry of a menu's candidate list: state 1 selectable, 3 and 4 shown
// dimmed; id -1 = no entry.
struct MenuCandidate {
    std::int32_t state;
    std::int32_t id;

    bool operator==(MenuCandidate const&) const = default;
};

class GameApplication : public WorldTables {
public:
    SoundTable sound;
    InputState input;
    SceenStateArea sceens;
    SelecterRequest selecter;
    TextInputRequest textInput;
    EnhancementResult enhancementResult;
    FpsMeter fps;
    GlobalTimers timers;
    Opening opening;
    HelpLine helpLine;
    InfoBar infoBar;
    VoiceFooterTable voiceFooters;
    VoiceRandomTable voiceLines;
    MessageLogSet logs;
    ScreenEffectList screenEffects;
    BattleEffectLayer battleEffects;

    std::uint8_t resetRequest;
    std::uint8_t tablesLoaded;
    std::uint8_t fullScreen;
    std::uint8_t quit;  // no screen consumed an event this frame
    std::uint8_t systemFileFresh;  // read by the start: the first reset need not read it again
    std::int32_t lastFrameTime;
    std::int32_t muteCoolDown;
    std::int32_t logShown;  // the log the main screen opens the log viewer on: 0-2
    std::int32_t messageBackground;  // the message window's background picture, -1 none
    std::uint8_t messageHold;  // a byte the message window's setup clears
    double backlogFade;  // the backlog's fade-in, counting down to 0

    // The menus' lists, filled by InterfaceVunMenu and drawn by the main screen.
    static constexpr int CandidateCount = 1501;
    static constexpr int MaterialListCount = 300;
    MenuCandidate candidates[CandidateCount];
    MenuCandidate materialList[MaterialListCount];

    struct Free {
        void operator()(GameApplication* app) const;
    };
    // A fresh object on zeroed pages that stay untouched until used.
    static std::unique_ptr<GameApplication, Free> create();

    // Applies the engine settings and starts the engine; false when the start failed.
    bool startEngine();
    // Every table and picture sheet, in start-up order; first at start-up.
    int loadTables(bool first);
    // Back to the title: the system file read again (not at the first reset,
    // right after the start read it), a new game, the clocks.
    void reset();
    bool saveSystemFile() { return system.save(); }
    // Moves a screen's cursor by value, page, item and menu steps with its
    // sounds (-1 none, 0 the cursor's own, else that effect).
    void moveCursor(SceenState& state, int valueStep, int pageStep, int itemStep, int menuStep, int sound);
    // A random line of the voice group whose keys match (-1: any) queued as a
    // message; false when none matches.
    bool pushRandomVoiceLine(int group, int key1, int key2)
    {
        return ::pushRandomVoiceLine(voiceLines, events, group, key1, key2);
    }
    // Clears the pending-maxima flag and raises the system record's highest
    // values to the player's best counters.
    void updateRecordMaxima();
};
