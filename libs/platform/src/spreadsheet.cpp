/*
 * Tells whether a text would begin a formula in a spreadsheet cell: a leading tab or carriage
 * return counts at once, otherwise the first character after white space decides.
 */
#include "platform/spreadsheet.h"

#include "platform/text.h"

namespace tavrel::platform {

bool formula_lead(std::string_view utf8) {
  if (!utf8.empty() && (utf8.front() == '\t' || utf8.front() == '\r')) return true;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t start = i;
    bool ok = true;
    const char32_t c = next_code_point(utf8, i, ok);
    if (ok && is_white_space(c)) continue;
    const char first = utf8[start];
    return first == '=' || first == '+' || first == '-' || first == '@';
  }
  return false;
}

}  // namespace tavrel::platform
