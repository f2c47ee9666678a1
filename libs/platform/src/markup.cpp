#include "platform/markup.h"

#include <utility>

namespace tavrel::platform {

void append_markup_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

std::string markup_unescaped(std::string_view text) {
  std::string out(text);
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
