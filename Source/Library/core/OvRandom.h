// The engine's random generator: MT19937 seeded through a 69069 congruential generator.
#pragma once

#include <cstdint>

#include "Ovkit.h"

namespace ovkit {

void SeedRandom(std::uint32_t seed);
std::uint32_t NextRandomWord();
// RandomUpTo's scaling of one word: floor(word * (n + 1) / 2^32).
inline int ScaleRandomWord(std::uint32_t word, int n)
{
    if (n < 0) {
        return 0;
    }
    return static_cast<int>((static_cast<std::uint64_t>(word) * (static_cast<std::uint32_t>(n) + 1u)) >> 32);
}
void RegenerateRandom();
void RegenerateRandomMMX();
int HasMMXInstructions();
// Process-wide switch of the four-words-at-a-time regeneration (on where the
// processor has it); both roads give the same words.
void SetRandomVectorPath(bool enabled);
// Within the vector road, eight words at a time where the processor runs AVX2
// (on by default); the same words again.
void SetRandomWidePath(bool enabled);

}  // namespace ovkit
