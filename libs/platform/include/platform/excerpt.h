// How much of an untrusted text a message shows: a hostile value of any size
// must make a short message, or laying it out stalls the window.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrel::platform {

// The characters of input that a message shows, quoted (platform::quoted) or
// as they are.
inline constexpr std::size_t kShownCharacters = 200;

// The text as it is when it has at most kShownCharacters characters (Unicode
// scalar values; an invalid sequence counts as one), else its first
// kShownCharacters characters and "…". For messages whose wording shows input
// without quotes ("unknown option {key}").
std::string excerpt(std::string_view utf8);

// The start of the text of at most `count` characters (counted as excerpt
// counts them), for fields that keep a number of characters.
std::string_view first_characters(std::string_view utf8, std::size_t count);

}  // namespace tavrel::platform
