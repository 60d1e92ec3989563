// The event scripts of data\event\event.txt: per event id, its entries in file
// order, and the marks of what has been played.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "GameRecords.h"

class CharacterTable;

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

    // Empties every slot, then reads event.txt; keeps the records and the
    // characters it plays with. Returns the rows accepted (ids 1-99,999).
    int load(GadgetFilePlayer* playerRecord, GadgetFileSystem* systemRecord, CharacterTable* characterTable);
    // The entries of an event, empty for an id outside the table.
    std::vector<GadgetEventDetail> const& entries(int id) const;
    // The played-in-this-game mark, 0 for an id outside the table.
    std::uint8_t flag(int id) const;

    // Queues one message: speaker -1 is a "SYSTEM" line; an empty name takes
    // the speaker's character name. The event pump hands the queue on.
    void pushMessage(std::string const& text, int speaker, int expression, std::string const& name, bool flag = false);
    // Empties the queue (a reset to the title).
    void clearQueue() { queue.clear(); }

    // What the scripts play with, kept by load.
    GadgetFilePlayer* player = nullptr;
    GadgetFileSystem* system = nullptr;
    CharacterTable* characters = nullptr;
    // Entries waiting for the message window, oldest first.
    std::vector<GadgetEventDetail> queue;

private:
    std::vector<std::vector<GadgetEventDetail>> slots_;
};
