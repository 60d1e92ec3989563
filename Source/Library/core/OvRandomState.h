// The random generator's state, shared by the generator (OvRandom.cpp) and its
// test side.
#pragma once

#include <cstdint>

namespace ovkit {

inline constexpr int RandomStateWords = 624;

struct RANDOM_STATE {
    // One scratch word after the state holds the new word 0 during regeneration.
    alignas(16) std::uint32_t words[RandomStateWords + 1];
    int nextIndex;
    alignas(16) std::uint32_t output[RandomStateWords];
    int seeded;
    int mmxAvailable;
};

// Never seeded: every word counts as handed out, so the first draw seeds.
inline constexpr RANDOM_STATE NeverSeededRandom = {{}, RandomStateWords, {}, 0, 0};

extern RANDOM_STATE RandomState;

}  // namespace ovkit
