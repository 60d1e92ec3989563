// Loading the voice tables and drawing a random voice line.
#include "VoiceTables.h"

#include "EventTable.h"
#include "GameRandom.h"
#include "Ovkit.h"
#include "TableReader.h"

namespace {

// Fills lists by id from two text tables, hands them out by reference and queues a randomly drawn
// line as a message. Both loads first make the empty lists, so that the row callbacks can index by
// id, and then append rows in the order read. pushRandomVoiceLine() goes through the same
// bounds-checked lookup, so a table that was never loaded gives it no candidates.
template <typename Record>
std::vector<Record> const& ListOf(std::vector<std::vector<Record>> const& lists, int id)
{
    // Static, so the reference returned for an id without a list stays valid after the call.
    static std::vector<Record> const none;
    return id >= 1 && static_cast<std::size_t>(id) < lists.size() ? lists[static_cast<std::size_t>(id)] : none;
}

template <typename Record>
void MakeEmptyLists(std::vector<std::vector<Record>>* lists)
{
    // Clearing first drops the rows of an earlier load; resize alone would keep them and the new
    // rows would be added behind.
    lists->clear();
    lists->resize(VoiceIdCount);
}

}  // namespace

int VoiceRandomTable::load()
{
    MakeEmptyLists(&groups);
    return readTable("data\\event\\voicerandom.txt", 1, VoiceIdCount - 1, [this](TableRow const& row) {
        groups[static_cast<std::size_t>(row.id)].push_back(
            {1, row.integer(1), row.integer(2), row.integer(3), row.text(4)});
        return true;
    });
}

std::vector<VoiceRandomRecord> const& VoiceRandomTable::group(int id) const { return ListOf(groups, id); }

int VoiceFooterTable::load(GlobalTimers* timerSet, DrawContext* drawContext, CharacterTable* characterTable,
    GadgetFilePlayer* playerRecord)
{
    timers = timerSet;
    draw = drawContext;
    characters = characterTable;
    player = playerRecord;
    MakeEmptyLists(&lists);
    return readTable("data\\event\\voicefooter.txt", 1, VoiceIdCount - 1, [this](TableRow const& row) {
        lists[static_cast<std::size_t>(row.id)].push_back(
            {{row.integer(1), row.integer(2), row.integer(4), row.integer(5)}, {row.text(3), row.text(6), row.text(7)}});
        return true;
    });
}

std::vector<VoiceFooterRecord> const& VoiceFooterTable::list(int id) const { return ListOf(lists, id); }

bool pushRandomVoiceLine(VoiceRandomTable const& voices, EventTable& events, int group, int key1, int key2)
{
    std::vector<VoiceRandomRecord const*> candidates;
    for (VoiceRandomRecord const& record : voices.group(group)) {
        if ((key1 == -1 || record.key1 == key1) && (key2 == -1 || record.key2 == key2)) {
            candidates.push_back(&record);
        }
    }
    if (candidates.empty()) {
        return false;
    }
    // 0 to count inclusive, the top folded onto the last: the last line comes
    // twice as often as each other, as the game has always drawn it.
    int const count = static_cast<int>(candidates.size());
    // With three candidates the draw is 0, 1, 2 or 3, and 3 becomes 2.
    int pick = gameRandom(count);
    if (pick > count - 1) {
        pick = count - 1;
    }
    VoiceRandomRecord const& line = *candidates[static_cast<std::size_t>(pick)];
    events.pushMessage(line.text, line.key1, line.extra, std::string());
    return true;
}
