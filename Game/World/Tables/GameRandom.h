// Every chance of the game is drawn here, from the engine's generator, so a
// test can log the bounds of the draws in the order they were made.
#pragma once

#include <vector>

#include "Ovkit.h"

namespace gamerandom {
inline std::vector<int>*& log()
{
    static std::vector<int>* bounds = nullptr;
    return bounds;
}
}  // namespace gamerandom

// Records the bound of every later draw in `bounds`; null stops it.
inline void setGameRandomLog(std::vector<int>* bounds) { gamerandom::log() = bounds; }

// An integer from 0 to n inclusive.
inline int gameRandom(int n)
{
    if (gamerandom::log() != nullptr) {
        gamerandom::log()->push_back(n);
    }
    return ovkit::RandomUpTo(n);
}
