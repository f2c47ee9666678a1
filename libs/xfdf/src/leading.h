// Where the content of a decoded data file begins.
#pragma once

#include <string_view>

#include "platform/text.h"

namespace tavrel::xfdf {

// The text after its leading byte-order marks and then its leading white
// space (the end is left as it is).
inline std::string_view after_leading_space(std::string_view text) {
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::string_view inner = platform::trim_white_space(text);
  return inner.empty() ? std::string_view() : text.substr(static_cast<std::size_t>(inner.data() - text.data()));
}

}  // namespace tavrel::xfdf
