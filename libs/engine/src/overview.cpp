#include "engine/overview.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "engine/features.h"

namespace tavrel::engine {

std::string pretty_date(std::string_view text) {
  std::string_view rest = text;
  while (rest.starts_with("D:")) rest.remove_prefix(2);
  if (rest.size() < 12 || !std::all_of(rest.begin(), rest.begin() + 12, [](char c) { return c >= '0' && c <= '9'; }))
    return std::string(text);
  return fmt::format("{}-{}-{} {}:{}", rest.substr(0, 4), rest.substr(4, 2), rest.substr(6, 2), rest.substr(8, 2),
                     rest.substr(10, 2));
}

std::string XfaChanges::describe() const {
  std::string out;
  auto part = [&](std::uint64_t n, std::string_view one, std::string_view many) {
    if (n == 0) return;
    if (!out.empty()) out += ", ";
    out += fmt::format("{} {}", n, n == 1 ? one : many);
  };
  part(values, "field value", "field values");
  part(rows, "added or removed row", "added or removed rows");
  part(presence, "shown, hidden or locked object", "shown, hidden or locked objects");
  return out;
}

void JsOutput::append(JsOutput&& source) {
  auto move_all = [](auto& to, auto& from) {
    std::move(from.begin(), from.end(), std::back_inserter(to));
    from.clear();
  };
  move_all(console, source.console);
  move_all(messages, source.messages);
  move_all(requests, source.requests);
  move_all(notices, source.notices);
}

}  // namespace tavrel::engine
