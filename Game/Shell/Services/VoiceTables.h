// The voice tables: random lines by group and two keys (voicerandom.txt),
// sent as messages through the event queue, and the voice footers by id
// (voicefooter.txt) for the main screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CharacterTable;
class DrawContext;
class EventTable;
struct GadgetFilePlayer;
struct GlobalTimers;

struct VoiceRandomRecord {
    std::int32_t valid;  // 1
    std::int32_t key1;   // also the speaker
    std::int32_t key2;
    std::int32_t extra;  // passed with the message
    std::string text;
};

struct VoiceFooterRecord {
    std::int32_t values[4];  // columns 1, 2, 4 and 5
    std::string texts[3];    // columns 3, 6 and 7
};

// Both tables hold a list per id 1-10,000; the lists are made at the load,
// so an application object that never loads holds none.
constexpr int VoiceIdCount = 10001;

struct VoiceRandomTable {
    std::vector<std::vector<VoiceRandomRecord>> groups;

    // Returns the rows accepted.
    int load();
    // The records of a group in file order; empty outside 1-10,000.
    std::vector<VoiceRandomRecord> const& group(int id) const;
};

struct VoiceFooterTable {
    std::vector<std::vector<VoiceFooterRecord>> lists;
    std::vector<std::string> texts;  // a list the main screen fills
    // What its users draw and read with, kept by load.
    GlobalTimers* timers = nullptr;
    DrawContext* draw = nullptr;
    CharacterTable* characters = nullptr;
    GadgetFilePlayer* player = nullptr;

    // Empties the text list.
    void clearTexts() { texts.clear(); }
    // Returns the rows accepted.
    int load(GlobalTimers* timerSet, DrawContext* drawContext, CharacterTable* characterTable,
        GadgetFilePlayer* playerRecord);
    std::vector<VoiceFooterRecord> const& list(int id) const;
};

// Queues one line of the group whose keys match (-1 matches any) as a
// message, drawn at random; false, with nothing drawn, when none matches.
bool pushRandomVoiceLine(VoiceRandomTable const& voices, EventTable& events, int group, int key1, int key2);
