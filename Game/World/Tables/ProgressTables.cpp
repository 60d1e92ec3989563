// Reading the memo and achievement tables, and their notices.
#include "ProgressTables.h"

#include <cstdio>

#include "EventTable.h"
#include "TableReader.h"

namespace {

// A title is data: it goes into the notice as an argument, never as the format.
std::string Notice(char const* format, std::string const& title)
{
    // The first call only measures. The second may write one byte more than the size, which is the
    // string's own terminator; a failed measurement gives an empty text.
    int const size = std::snprintf(nullptr, 0, format, title.c_str());
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, title.c_str());
    return text;
}

}  // namespace

// Keeps the event table for later notices and rebuilds both directions of the lookup: records by
// memo id, and positions from list place to memo id. Both are emptied first, so a memo that is
// gone from the file does not survive a reload.
int TipsTable::load(EventTable* eventTable)
{
    events = eventTable;
    for (TipsRecord& record : records) {
        record.used = 0;
        record.id = 0;
        record.event = 0;
        record.title.clear();
    }
    for (int& position : positions) {
        position = 0;
    }
    return readTable("data\\event\\tips.txt", 1, Count - 1, [this](TableRow const& row) {
        TipsRecord& record = records[row.id];
        record.used = 1;
        record.id = row.id;
        record.position = row.integer(1);
        record.event = row.integer(2);
        record.value = row.integer(3);
        record.title = row.text(4);
        // A position past the list places the memo nowhere.
        if (record.position >= 0 && record.position < Count) {
            // When two rows name the same position, the later one takes the place, though both
            // records keep the number.
            positions[record.position] = row.id;
        }
        return true;
    });
}

void TipsTable::unlockMemo(int memo)
{
    if (events == nullptr || events->player == nullptr) {
        return;
    }
    GadgetFilePlayer& player = *events->player;
    // defined has to come before memoUnlocked, which computes a byte offset from the memo number
    // without checking its range.
    if (player.gameFlags[202 - 8] == 0 || !defined(memo) || PlayerProgress::memoUnlocked(player, memo) != 0) {
        return;
    }
    // The name "-" is not empty, so pushMessage keeps it and looks up no character; speaker 0
    // makes this a "MSG" entry. The mark set next makes a second call return early. Nothing is
    // written to disk here, unlike in announceAchievement.
    events->pushMessage(Notice("メモが追加されました。<br>『%s』", records[memo].title), 0, 0, "-");
    PlayerProgress::memoUnlocked(player, memo) = 1;
}

int HistoryTable::load(EventTable* eventTable)
{
    events = eventTable;
    for (HistoryRecord& record : records) {
        record.used = 0;
        record.id = 0;
        record.title.clear();
    }
    // Achievement 0 is tested like the others, so its row is read too.
    int accepted = readTable("data\\event\\history.txt", 0, Count - 1, [this](TableRow const& row) {
        HistoryRecord& record = records[row.id];
        record.used = 1;
        record.id = row.id;
        record.title = row.text(1);
        record.description = row.text(2);
        record.party = row.integer(3);
        record.threshold = row.integer(4);
        record.kind = row.integer(5);
        record.recallBonus = row.integer(6);
        record.value = row.integer(7);
        return true;
    });
    accepted += readTable("data\\event\\historyParty.txt", 1, PartyCount - 1, [this](TableRow const& row) {
        HistoryPartyRecord& party = parties[row.id];
        party.used = 1;
        party.id = row.id;
        for (int k = 0; k < HistoryPartyRecord::UnitCount; ++k) {
            // Column 0 holds the id, so unit k is read from column k + 1, columns 1 to 12.
            party.units[k] = row.integer(static_cast<std::size_t>(k) + 1);
        }
        return true;
    });
    return accepted;
}

// Also false when there is no event table or system record, so false alone does not prove that the
// achievement is locked.
bool HistoryTable::unlocked(int id) const
{
    return events != nullptr && events->system != nullptr && id >= 0 && id < Count &&
           events->system->achievements[id] != 0;
}

void HistoryTable::announceAchievement(int id)
{
    // The null checks are needed besides unlocked, which answers false for a missing record and
    // would let the call go on.
    if (!defined(id) || unlocked(id) || events == nullptr || events->system == nullptr) {
        return;
    }
    events->pushMessage(Notice("実績が解除されました。<br>『%s』", records[id].title), 0, 0, "-");
    // Marked before the write so that the file contains it. The result of the write is not used:
    // the mark stays in memory even when saving fails, and the notice is not repeated.
    events->system->achievements[id] = 1;
    writeSystemFile(*events->system);
}
