// Text placed inside XML or HTML markup.
#pragma once

#include <string>
#include <string_view>

namespace tavrel::platform {

// "&", "<", ">" and the double quote appended as entities; the apostrophe
// and every other byte stay.
void append_escaped_markup(std::string& out, std::string_view text);

}  // namespace tavrel::platform
