// Coordinates as the tools answer them.
#pragma once

#include <cmath>

namespace tavrel::automation {

// Two decimals, halves away from zero.
inline double hundredths(double v) { return std::round(v * 100) / 100; }

}  // namespace tavrel::automation
