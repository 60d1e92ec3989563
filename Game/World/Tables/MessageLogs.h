// The three message logs: the backlog of shown messages (0), the main
// screen's world log (1) and the battle log (2); line 0 is the newest.
#pragma once

#include <cstdint>
#include <string>

struct GadgetEventDetail;

struct MessageLogLine {
    std::int32_t kind = 0;  // 0 empty, 1 separator, 2 text
    std::string head;
    std::uint32_t firstColor = 0;
    std::uint32_t secondColor = 0;
    std::int32_t speaker = 0;  // the backlog only
    std::string tail;
};

struct MessageLog {
    static constexpr int LineCount = 300;
    MessageLogLine lines[LineCount];
};

class MessageLogSet {
public:
    static constexpr int LogCount = 3;
    static constexpr int Backlog = 0;
    static constexpr int WorldLog = 1;
    static constexpr int BattleLog = 2;

    // A line at the top of a log; colour kind 0 white, 1 green with a white
    // tail, 2 red. An empty head adds nothing.
    void append(int log, int colorKind, std::string const& head, std::string const& tail);
    // A line without a speaker (the main screen's log box passes over it).
    void appendLine(int log, int colorKind, std::string const& text);
    // A shown message into the backlog: a separator, then its lines.
    void addFromEvent(GadgetEventDetail const& entry);
    // The highest index of a line in use, 0 when none.
    int lastUsedLine(int log) const;
    void clearLog(int log);
    void clear();
    void clearOnLoad() { clear(); }

    MessageLog logs[LogCount];
};
