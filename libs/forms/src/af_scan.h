// How the recognisers find a script that is nothing but one call.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "forms/af.h"

namespace tavrel::forms::af::detail {

// The position after the white space and comments from `pos` (and the
// semicolons too, when they count); an unclosed block comment is not skipped.
std::size_t skip_filler(std::string_view s, std::size_t pos, bool semicolons);

// The position just after "name(" when the script, apart from leading white
// space and comments, begins with that call; npos otherwise.
std::size_t call_start(std::string_view script, std::string_view name);

// The arguments of the script when the script is nothing but one call of
// `name` (with white space and comments around it and semicolons after it)
// whose arguments read. A script that does more stays a script, so nothing
// it does is lost.
std::optional<std::vector<Arg>> sole_call(std::string_view script, std::string_view name);

// Whether the script is nothing but one call of `name`, whatever its
// arguments (their brackets balanced).
bool sole_call_any(std::string_view script, std::string_view name);

}  // namespace tavrel::forms::af::detail
