// The engine's random generator: MT19937 seeded through a 69069 congruential generator.
#pragma once

#include <cstdint>

namespace ovkit {

void SeedRandom(std::uint32_t seed);
std::uint32_t NextRandomWord();
int RandomUpTo(int n);
void RegenerateRandom();
void RegenerateRandomMMX();
int HasMMXInstructions();
// Process-wide switch of the two-words-at-a-time regeneration (on where the
// processor has it); both roads give the same words.
void SetRandomVectorPath(bool enabled);

}  // namespace ovkit
