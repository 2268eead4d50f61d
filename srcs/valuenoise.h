#pragma once

#include <cmath>

// Model values count as changed only when they move by more than 2^-23: smaller moves are
// noise of float round trips and leave the stored value (and its signals) alone. A NaN never
// counts as a change.
constexpr double ValueNoise = 1.1920928955078125e-7;

inline bool differsBeyondNoise(double stored, double value)
{
    return std::abs(value - stored) > ValueNoise;
}
