/*
 * Finds the first character for which WinAnsi has no byte and words the refusal that names it.
 * Tabs, line breaks and form feeds pass, as they part the text; nullopt means the rest can be
 * encoded.
 */
#include "edit/undrawable.h"

#include <fmt/format.h>

#include "fonts/written.h"
#include "platform/text.h"

namespace tavrel::edit {

std::optional<char32_t> first_undrawable_plain(std::string_view text) {
  for (const char32_t c : platform::decode_utf8_lossy(text)) {
    if (c == U'\t' || c == U'\n' || c == U'\f' || c == U'\r') continue;
    if (!fonts::win_ansi_byte(c)) return c;
  }
  return std::nullopt;
}

std::string undrawable_message(char32_t c) {
  std::string shown;
  platform::append_utf8(shown, c);
  return fmt::format(
      "the standard fonts can't draw \"{}\" (U+{:04X}); only Western European characters can be added as text for now",
      shown, static_cast<std::uint32_t>(c));
}

}  // namespace tavrel::edit
