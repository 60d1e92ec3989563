// Loading the event scripts.
#include "EventTable.h"

#include <cstring>

#include "FrameTimers.h"
#include "GameRandom.h"
#include "HelpLine.h"
#include "StoryTables.h"
#include "TableReader.h"

// Turns the rows of the script file into one list of entries per event id and feeds copies of them
// to a single queue. load fills the lists and keeps the records that the other methods use, so it
// has to run before play can find anything. play, pushMessage and pushSetFlag all append to that
// queue, so the order of the calls is the order in which entries wait. The player record carries
// the marks of this game and the system record those across games; a null record reads as nothing
// marked.
EventTable::EventTable() : slots_(SlotCount) {}

int EventTable::load(GadgetFilePlayer* playerRecord, GadgetFileSystem* systemRecord, CharacterTable* characterTable,
                     GlobalTimers* globalTimers, HelpLine* notices)
{
    timers = globalTimers;
    helpLine = notices;
    player = playerRecord;
    system = systemRecord;
    characters = characterTable;
    staffRoll = 0;
    // The slots are emptied one by one rather than the outer vector, which must keep its SlotCount
    // elements because ids index it directly.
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
        // Id 0 is refused although slot 0 exists. Rows with ids 5, 0, 5 get sequences 0, 1, 2;
        // slot 5 then holds 0 and 2, and the result is 2.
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
    // The method returns a reference, so a refused id needs an empty list that outlives the call.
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
    // The command has to be chosen before -1 is turned into 0, since afterwards a system line
    // looks like any message with speaker 0.
    entry.command = speaker == -1 ? "SYSTEM" : "MSG";
    if (speaker == -1) {
        speaker = 0;
    }
    entry.operand = name;
    // A speaker outside the character table keeps the empty name.
    if (name.empty() && characters != nullptr && speaker > 0 && speaker < CharacterTable::Count) {
        entry.operand = characters->records[speaker].name;
    }
    // A queued message has no line in the file, so its sequence is a draw from 0 to 1000. Each
    // call thus takes one draw from the shared generator.
    entry.sequence = gameRandom(1000);
    entry.flag = flag ? 1 : 0;
    entry.speaker = speaker;
    entry.expression = expression;
    splitBreakLines(text, entry.lines, 3);
    queue.push_back(std::move(entry));
}

bool EventTable::play(int id, bool mark, bool allowSkip, bool force)
{
    if (id < 0 || id >= SlotCount) {
        return false;
    }
    std::vector<GadgetEventDetail>& slot = slots_[static_cast<std::size_t>(id)];
    // force overrides only the played mark; an event without entries is refused either way.
    if (slot.empty() || (!force && flag(id) != 0)) {
        return false;
    }
    // Read before the mark is set further down, so the first showing in any game still carries 0.
    std::uint8_t const seen = system != nullptr ? system->eventSeen[id] : 0;
    for (GadgetEventDetail& entry : slot) {
        entry.seenBefore = seen;
        GadgetEventDetail copy;
        copy.command = entry.command;
        copy.operand = entry.operand;
        copy.number = entry.number;
        copy.flag = entry.flag;
        copy.speaker = entry.speaker;
        copy.expression = entry.expression;
        copy.column8 = entry.column8;
        // Only the copy gets the name; the slot keeps "<bar>", so a later play uses the guild name
        // of that moment.
        for (int i = 0; i < 3; ++i) {
            copy.lines[i] = substituteBar(entry.lines[i]);
        }
        copy.seenBefore = allowSkip ? entry.seenBefore : 0;
        copy.sequence = entry.sequence;
        queue.push_back(std::move(copy));
    }
    // The mark is set when the entries are queued, not when they have been shown.
    if (mark && player != nullptr) {
        player->eventDone[id] = 1;
    }
    if (system != nullptr && system->eventSeen[id] == 0) {
        system->eventSeen[id] = 1;
        // A failed write is the file layer's to report; the event plays on.
        writeSystemFile(*system);
    }
    if (timers != nullptr) {
        timers->countDown[GlobalTimers::EventCountDown] = 30;
    }
    if (helpLine != nullptr) {
        helpLine->clear();
    }
    return true;
}

void EventTable::pushSetFlag(int flagIndex, bool value)
{
    GadgetEventDetail entry;
    entry.command = "SETFLG";
    entry.operand.clear();
    entry.number = flagIndex;
    entry.flag = value ? 1 : 0;
    for (std::string& line : entry.lines) {
        line.clear();
    }
    queue.push_back(std::move(entry));
}

std::string EventTable::substituteBar(std::string line) const
{
    if (player != nullptr) {
        // The name field may fill its 50 bytes without a terminator.
        std::string const name(player->guildName, strnlen(player->guildName, sizeof player->guildName));
        replaceAll(line, "<bar>", name);
    }
    return line;
}

void replaceAll(std::string& target, std::string const& pattern, std::string const& replacement)
{
    // An empty pattern is found at every position, so the loop below would never end.
    if (pattern.empty()) {
        return;
    }
    std::size_t at = target.find(pattern);
    while (at != std::string::npos) {
        target.replace(at, pattern.size(), replacement);
        // With "<bar>" replaced by "Ann" in "a<bar>b", the match is at 1 and the search goes on
        // from 4, behind the inserted name.
        at = target.find(pattern, at + replacement.size());
    }
}
