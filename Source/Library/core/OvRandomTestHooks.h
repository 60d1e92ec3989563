// The random generator's test side. Included only by tests, benchmarks and fuzz
// targets.
#pragma once

namespace ovkit {

// Back to the never-seeded state of process start.
void TestResetRandom();

}  // namespace ovkit
