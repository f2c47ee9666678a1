// The comment summary: a document's comments as plain text (number,
// author, kind, page and date, the text and the replies under it, indented
// by depth), which the session sets as a new PDF; and the display names of
// comment kinds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/overview.h"

namespace tavrel::engine {

// The order of the summary's entries.
class SummarySort {
 public:
  enum Value : std::uint8_t { Page, Author, Date, Type };
  constexpr SummarySort(Value value = Page) : value_(value) {}
  constexpr Value value() const { return value_; }
  // "page", "author", "date" or "type", in any ASCII case.
  static std::optional<SummarySort> parse(std::string_view text);
  friend bool operator==(SummarySort, SummarySort) = default;

 private:
  Value value_;
};

// The summary text of the overview's comment records (in their list order)
// under the document's name. Records with a state are never shown; each
// reply is written once, under the first comment that reaches it, at most
// 64 levels deep.
std::string comment_summary(std::string_view name, std::span<const Annotation> records, SummarySort sort);

// "Callout", "Typewriter" and "Cloud" by intent, else comment_type_name.
std::string comment_kind(const Annotation& record);
// "Sticky Note" for Text, "Pencil" for Ink, …; an unknown subtype as it is.
std::string comment_type_name(std::string_view subtype);

}  // namespace tavrel::engine
