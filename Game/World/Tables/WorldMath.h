// The game's formulas compute in doubles and cut toward zero where they store
// an integer; the cut saturates at the int32 limits and reads NaN as 0.
// Counters stop at their cap: one read from a stored record may hold anything.
#pragma once

#include <algorithm>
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

// value + add, at most cap; a value already past the cap is left as it is.
inline int capAdd(int value, int add, int cap = INT_MAX)
{
    return value >= cap ? value : static_cast<int>(std::min<long long>(0LL + value + add, cap));
}
