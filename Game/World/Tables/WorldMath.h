// The game's formulas compute in doubles and cut toward zero where they store
// an integer; the cut saturates at the int32 limits and reads NaN as 0.
#pragma once

#include <climits>

inline int cutToInt(double value)
{
    if (!(value == value)) {
        return 0;
    }
    if (value >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}
