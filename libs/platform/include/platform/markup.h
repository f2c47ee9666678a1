// Text put into HTML or XML markup.
#pragma once

#include <string>
#include <string_view>

namespace tavrel::platform {

// The text appended to `out` with "&", "<", ">" and the double quote as
// entities (the apostrophe stays), and every character XML 1.0 cannot hold
// dropped: the controls below U+0020 but tab, LF and CR, U+FFFE and U+FFFF.
// Bytes that are no UTF-8 pass unchanged. Safe in text and in quoted
// attributes.
void append_markup_escaped(std::string& out, std::string_view text);

// The predefined entities "&lt;", "&gt;", "&quot;" and "&apos;" replaced, in
// that order, and "&amp;" last; numeric character references stay.
std::string markup_unescaped(std::string_view text);

}  // namespace tavrel::platform
