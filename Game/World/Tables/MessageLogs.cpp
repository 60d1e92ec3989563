// The message logs.
#include "MessageLogs.h"

#include <utility>

#include "EventTable.h"
#include "Ovkit.h"

namespace {

// Keeps each log as a fixed array with the newest line first: adding moves the lines down and
// fills the gap at the top. append and appendLine add one line to a chosen log, while addFromEvent
// puts a whole block into the backlog and then colours that log again. A line's kind tells whether
// it is in use, and a log number out of range is ignored.
bool validLog(int log) { return log >= 0 && log < MessageLogSet::LogCount; }

// Moves every line down by n; those pushed past the end are dropped.
void shiftDown(MessageLog& log, int n)
{
    for (int i = MessageLog::LineCount - 1; i >= n; --i) {
        log.lines[i] = std::move(log.lines[i - n]);
    }
}

// The backlog coloured again from the oldest line: speakers alternate
// between two tints, each change of speaker switching; narration is white.
void recolourBacklog(MessageLog& log)
{
    std::uint32_t const white = ovkit::PackColorCode(255, 255, 255);
    std::uint32_t const tints[2] = {ovkit::PackColorCode(255, 200, 200), ovkit::PackColorCode(200, 200, 255)};
    int tint = 0;
    int lastSpeaker = 0;
    // Speakers 3, 3, 0, 5, 3 from the oldest on give first tint, first tint, white, second tint,
    // first tint. The oldest speaker still in the log gets the first tint, so colours can swap
    // once older lines drop off.
    for (int i = MessageLog::LineCount - 1; i >= 0; --i) {
        MessageLogLine& line = log.lines[i];
        if (line.speaker == 0) {
            line.firstColor = white;
            continue;
        }
        if (lastSpeaker != 0 && line.speaker != lastSpeaker) {
            tint = 1 - tint;
        }
        lastSpeaker = line.speaker;
        line.firstColor = tints[tint];
    }
}

}  // namespace

void MessageLogSet::append(int log, int colorKind, std::string const& head, std::string const& tail)
{
    if (head.empty() || !validLog(log)) {
        return;
    }
    MessageLog& target = logs[log];
    shiftDown(target, 1);
    MessageLogLine& line = target.lines[0];
    line.kind = 2;
    line.head = head;
    line.tail = tail;
    switch (colorKind) {
    case 0:
        line.firstColor = ovkit::PackColorCode(255, 255, 255);
        break;
    case 1:
        line.firstColor = ovkit::PackColorCode(100, 255, 100);
        line.secondColor = ovkit::PackColorCode(255, 255, 255);
        break;
    case 2:
        line.firstColor = ovkit::PackColorCode(255, 100, 100);
        break;
    default:
        line.firstColor = 0;
        break;
    }
}

void MessageLogSet::appendLine(int log, int colorKind, std::string const& text)
{
    if (text.empty() || !validLog(log)) {
        return;
    }
    // append refuses an empty head, so the text goes in as both parts and the head is emptied
    // afterwards, leaving it in the tail.
    append(log, colorKind, text, text);
    MessageLogLine& line = logs[log].lines[0];
    line.head.clear();
}

void MessageLogSet::addFromEvent(GadgetEventDetail const& entry)
{
    if (entry.command != "MSG" && entry.command != "SYSTEM") {
        return;
    }
    int n = 1;
    for (std::string const& text : entry.lines) {
        n += text != "-" ? 1 : 0;
    }
    MessageLog& backlog = logs[Backlog];
    shiftDown(backlog, n);
    MessageLogLine& separator = backlog.lines[n - 1];
    separator.kind = 1;
    separator.head.assign(1, '-');
    separator.tail.clear();
    // The separator belongs to no one: it is coloured white and does not
    // break a run of one speaker's lines.
    separator.speaker = 0;
    // The first text sits just above the separator and the last one ends at index 0. Three texts
    // give n = 4: separator at 3, texts at 2, 1 and 0.
    int index = n - 2;
    for (std::string const& text : entry.lines) {
        if (text == "-") {
            continue;
        }
        MessageLogLine& line = backlog.lines[index--];
        line.kind = 2;
        line.head = text;
        line.tail.clear();
        line.speaker = entry.speaker;
        line.firstColor = 0;
    }
    recolourBacklog(backlog);
}

int MessageLogSet::lastUsedLine(int log) const
{
    if (!validLog(log)) {
        return 0;
    }
    for (int i = MessageLog::LineCount - 1; i > 0; --i) {
        if (logs[log].lines[i].kind != 0) {
            return i;
        }
    }
    return 0;
}

void MessageLogSet::clearLog(int log)
{
    if (!validLog(log)) {
        return;
    }
    for (MessageLogLine& line : logs[log].lines) {
        line.kind = 0;
        line.head.clear();
    }
}

void MessageLogSet::clear()
{
    for (int log = 0; log < LogCount; ++log) {
        clearLog(log);
    }
}
