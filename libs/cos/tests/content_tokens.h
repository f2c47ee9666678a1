// What the tests check in the content streams the program generates: no
// number so long that a reader could stumble over it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrel::cos::testing {

// The number tokens of a content stream longer than 16 characters (a
// generated drawing keeps every number within ±10^7 at three decimals).
// Strings are not skipped: a long run of digits inside one is as suspect.
inline std::vector<std::string> long_number_tokens(std::string_view content) {
  std::vector<std::string> out;
  std::string token;
  const auto end_token = [&] {
    if (token.size() > 16 && token.find_first_not_of("+-.0123456789") == std::string::npos) out.push_back(token);
    token.clear();
  };
  for (const char c : content) {
    if (std::string_view(" \t\r\n\f()<>[]{}/%").find(c) != std::string_view::npos)
      end_token();
    else
      token += c;
  }
  end_token();
  return out;
}

}  // namespace tavrel::cos::testing
