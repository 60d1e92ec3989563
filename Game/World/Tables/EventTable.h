// The event scripts of data\event\event.txt: per event id, its entries in file
// order, and the marks of what has been played.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "GameRecords.h"

class CharacterTable;
class HelpLine;
struct GlobalTimers;

// Replaces every occurrence of pattern in target, scanning on after each
// replacement (so a replacement holding the pattern is not replaced again).
void replaceAll(std::string& target, std::string const& pattern, std::string const& replacement);

// One entry of an event script.
struct GadgetEventDetail {
    std::string command{"\xFF"};  // "MSG", "SYSTEM", "SETFLG", ...; a default entry holds 0xFF
    std::string operand;          // a message's speaker name, a command's text operand
    int sequence = 0;             // the entry's line among the file's accepted lines
    int number = 0;               // flag index or numeric operand
    std::uint8_t flag = 0;
    int speaker = 0;  // CharacterRecord id
    int expression = 0;
    std::string lines[3];  // "-" where the text has fewer lines
    std::uint8_t seenBefore = 0;
    std::uint8_t column8 = 0;  // a switch the message window reads
};

class EventTable {
public:
    static constexpr int SlotCount = EventIdCount;

    EventTable();

    // Empties every slot, then reads event.txt; keeps the records, the
    // characters, the timers and the notice band it plays with. Returns the
    // rows accepted (ids 1-99,999).
    int load(GadgetFilePlayer* playerRecord, GadgetFileSystem* systemRecord, CharacterTable* characterTable,
             GlobalTimers* globalTimers = nullptr, HelpLine* notices = nullptr);
    // The entries of an event, empty for an id outside the table.
    std::vector<GadgetEventDetail> const& entries(int id) const;
    // The played-in-this-game mark, 0 for an id outside the table.
    std::uint8_t flag(int id) const;

    // Queues one message: speaker -1 is a "SYSTEM" line; an empty name takes
    // the speaker's character name. The event pump hands the queue on.
    void pushMessage(std::string const& text, int speaker, int expression, std::string const& name, bool flag = false);
    // Queues an event's entries; mark: remember it as played in this game,
    // allowSkip: pass on whether it was shown in an earlier game, force: play
    // it even when played in this game. False when refused.
    bool play(int id, bool mark, bool allowSkip, bool force);
    // Queues a flag change, made when the message window reaches it.
    void pushSetFlag(int flagIndex, bool value);
    // The line with every "<bar>" made the shop's name.
    std::string substituteBar(std::string line) const;
    // Empties the queue and the message list (a reset to the title).
    void clearQueue()
    {
        queue.clear();
        messages.clear();
    }

    // What the scripts play with, kept by load.
    GadgetFilePlayer* player = nullptr;
    GadgetFileSystem* system = nullptr;
    CharacterTable* characters = nullptr;
    GlobalTimers* timers = nullptr;
    HelpLine* helpLine = nullptr;
    // Writes the system file when an event is first shown in any game.
    bool (*writeSystemFile)(GadgetFileSystem& system) = [](GadgetFileSystem& system) { return system.save(); };
    // Entries waiting for the message window, oldest first.
    std::vector<GadgetEventDetail> queue;
    // What the message window works through, moved from the queue by the
    // screen machine's event pump; the head is the entry shown or run.
    std::deque<GadgetEventDetail> messages;
    // Set by the event pump exactly while the staff roll runs.
    std::uint8_t staffRoll = 0;

private:
    std::vector<std::vector<GadgetEventDetail>> slots_;
};
