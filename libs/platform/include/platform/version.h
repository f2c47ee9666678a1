// The program's version: the one number that both programs show.
#pragma once

#include <string_view>

namespace tavrel::platform {

inline constexpr std::string_view kVersion = "0.6.0";

}  // namespace tavrel::platform
