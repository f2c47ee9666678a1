/*
 * Reduces a name that may hold a path to a bare file name, or "attachment" when nothing is left.
 */
#include <string>

#include "files/files.h"
#include "platform/text.h"

namespace tavrel::desktop::files {

std::string attachment_save_name(std::string_view name) {
  constexpr std::size_t kMaxBytes = 255;
  if (const std::size_t cut = name.find_last_of("/\\"); cut != std::string_view::npos) name.remove_prefix(cut + 1);
  std::string out;
  for (const char32_t c : platform::decode_utf8_lossy(name)) {
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    if (control || (out.empty() && (c == '.' || c == ' '))) continue;
    std::string piece;
    platform::append_utf8(piece, c);
    // The limit counts UTF-8 bytes, and a character that would cross it is left out whole, never
    // split.
    if (out.size() + piece.size() > kMaxBytes) break;
    out += piece;
  }
  return out.empty() ? std::string("attachment") : out;
}

}  // namespace tavrel::desktop::files
