// Which characters plain text set in the standard fonts can show, and the
// message that refuses the others.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::edit {

// The first character of the UTF-8 text that is neither tab, line feed, form
// feed, carriage return nor a character with a WinAnsiEncoding byte.
std::optional<char32_t> first_undrawable_plain(std::string_view text);

// the standard fonts can't draw "日" (U+65E5); only Western European
// characters can be added as text for now
std::string undrawable_message(char32_t c);

}  // namespace tavrel::edit
