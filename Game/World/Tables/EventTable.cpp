// Loading the event scripts.
#include "EventTable.h"

#include "StoryTables.h"
#include "TableReader.h"

EventTable::EventTable() : slots_(SlotCount) {}

int EventTable::load(GadgetFilePlayer* playerRecord, GadgetFileSystem* systemRecord, CharacterTable* characterTable)
{
    player = playerRecord;
    system = systemRecord;
    characters = characterTable;
    for (std::vector<GadgetEventDetail>& slot : slots_) {
        slot.clear();
    }
    TableFile file("data\\event\\event.txt");
    TableRow row;
    int sequence = 0;
    int accepted = 0;
    while (file.next(&row)) {
        GadgetEventDetail entry;
        entry.command = row.text(2);
        entry.operand = row.text(3);
        entry.number = row.integer(4);
        entry.flag = row.integer(5) != 0 ? 1 : 0;
        entry.speaker = row.integer(6);
        entry.expression = row.integer(7);
        entry.column8 = row.flag(8);
        row.lines(9, entry.lines, 3);
        // Every line counts, kept or not, so an entry's number is its line's.
        entry.sequence = sequence++;
        if (row.id < 1 || row.id >= SlotCount) {
            continue;
        }
        slots_[static_cast<std::size_t>(row.id)].push_back(std::move(entry));
        ++accepted;
    }
    return accepted;
}

std::vector<GadgetEventDetail> const& EventTable::entries(int id) const
{
    static std::vector<GadgetEventDetail> const none;
    return id >= 0 && id < SlotCount ? slots_[static_cast<std::size_t>(id)] : none;
}

std::uint8_t EventTable::flag(int id) const
{
    return player != nullptr && id >= 0 && id < SlotCount ? player->eventDone[id] : 0;
}

void EventTable::pushMessage(std::string const& text, int speaker, int expression, std::string const& name, bool flag)
{
    GadgetEventDetail entry;
    entry.command = speaker == -1 ? "SYSTEM" : "MSG";
    if (speaker == -1) {
        speaker = 0;
    }
    entry.operand = name;
    // A speaker outside the character table keeps the empty name.
    if (name.empty() && characters != nullptr && speaker > 0 && speaker < CharacterTable::Count) {
        entry.operand = characters->records[speaker].name;
    }
    entry.sequence = ovkit::RandomUpTo(1000);
    entry.flag = flag ? 1 : 0;
    entry.speaker = speaker;
    entry.expression = expression;
    splitBreakLines(text, entry.lines, 3);
    queue.push_back(std::move(entry));
}
