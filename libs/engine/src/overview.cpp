/*
 * Words the counts of an XfaChanges as one phrase, and moves the lists of one JsOutput onto the
 * ends of another's.
 */
#include "engine/overview.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "engine/features.h"

namespace tavrel::engine {

// Zero counts are left out: 2 values, 1 row and 0 presence give "2 field values, 1 added or
// removed row". All zero gives an empty string.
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
  move_all(errors, source.errors);
}

}  // namespace tavrel::engine
