// The built-in sRGB display profile (ICC version 2.1) of the PDF/A output
// intent, built byte by byte: no profile file ships with the program.
#pragma once

#include <cstdint>
#include <vector>

namespace tavrel::preflight::icc {

using Bytes = std::vector<std::uint8_t>;

// The whole profile, 2,520 bytes, the same on every call.
Bytes srgb();

// Its tags' data: the description, the copyright text, an XYZ value and the
// 1,024-entry sRGB tone curve.
Bytes desc();
Bytes text();
Bytes xyz(double x, double y, double z);
Bytes curve();

}  // namespace tavrel::preflight::icc
