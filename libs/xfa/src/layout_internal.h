// Small helpers that sizing, flow and drawing share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xfa/error.h"
#include "xfa/model.h"

namespace tavrel::xfa::layout {

bool blank(std::string_view text);
// A value as plain text: rich text run together, anything but text empty.
std::string plain_text(const model::Value& value);
// A text or rich value as paragraphs; none for other values.
std::optional<std::vector<model::Paragraph>> paragraphs_of(const model::Value& value);
// The text without the white space at its end.
std::string trimmed_end(std::string_view text);
XfaError nested_too_deeply();

// The SOM indices of a list's nodes in order: how many earlier siblings
// share each one's name (unnamed nodes 0).
class SomIndex {
 public:
  std::uint64_t next(const model::Common& node);

 private:
  std::unordered_map<std::string, std::uint64_t> seen_;
};

}  // namespace tavrel::xfa::layout
