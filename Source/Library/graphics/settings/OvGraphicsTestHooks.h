// The graphics core's test side. Included only by tests, benchmarks and fuzz
// targets.
#pragma once

namespace ovkit {

// Back to the screen settings of process start (size, colour bits, refresh
// rate, background, draw area asked for: none set), for a program started
// again in the same process; what it computes before it sets its own mode
// then sees what it would see in a process of its own. Only while the
// graphics are not started; the display-mode list is kept.
void TestResetScreenSettings();

}  // namespace ovkit
