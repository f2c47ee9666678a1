/*
 * Escapes text for markup and turns the five predefined entities back into characters. The two are
 * not exact inverses: escaping drops characters that XML 1.0 cannot hold.
 */
#include "platform/markup.h"

#include <utility>

#include "platform/text.h"

namespace tavrel::platform {

namespace {

// The characters XML 1.0 can hold.
bool xml_char(char32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  return (c < 0xD800 || c > 0xDFFF) && c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

}  // namespace

void append_markup_escaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    bool ok = true;
    const char32_t c = next_code_point(text, i, ok);
    if (!ok) {
      // Bytes that are no UTF-8 pass as they are, as they always have.
      out.append(text, start, i - start);
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // A well-formed character outside the XML range, such as U+0001, is left out of the
        // result.
        if (xml_char(c)) out.append(text, start, i - start);
    }
  }
}

std::string markup_unescaped(std::string_view text) {
  std::string out(text);
  // The ampersand comes last so that text is unescaped only once: "&amp;lt;" becomes "&lt;" and
  // stays so. Were it first, the pass for "&lt;" would go on to make it "<".
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
  for (const auto& [entity, c] : kEntities) {
    std::string next;
    next.reserve(out.size());
    std::size_t at = 0;
    for (std::size_t found; (found = out.find(entity, at)) != std::string::npos; at = found + entity.size()) {
      next.append(out, at, found - at);
      next.push_back(c);
    }
    next.append(out, at, std::string::npos);
    out = std::move(next);
  }
  return out;
}

}  // namespace tavrel::platform
