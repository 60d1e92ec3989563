// The log's test side: what no engine operation does yet, the on-screen log's
// text and its drawing switch. Included only by tests, benchmarks and fuzz
// targets.
#pragma once

namespace ovkit {

// Line 0-79 of the on-screen log, cut to its 254 bytes; other lines are ignored.
void TestSetOnScreenLogLine(int line, char const* text);
// 1 makes every presented frame show the on-screen log.
void TestSetLogDrawOn(int on);

}  // namespace ovkit
