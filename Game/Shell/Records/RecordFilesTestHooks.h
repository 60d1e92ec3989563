// The record files' test side: writes that fail as a full disk fails them.
// Included only by tests and benchmarks (the library vun2sim_testside).
#pragma once

namespace GadgetFileBase {

// The next `count` writes fail with `error` once their temporary is made, as
// a full disk fails them (0 turns it off).
void TestFailWrites(int error, int count);

}  // namespace GadgetFileBase
