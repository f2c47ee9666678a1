// The comment kinds that travel in data files: the PDF subtype and the
// element name of each.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrel::xfdf {

struct CommentKind {
  std::string_view subtype;
  std::string_view element;
};

inline constexpr std::array<CommentKind, 17> kCommentKinds{{
    {"Text", "text"},
    {"FreeText", "freetext"},
    {"Line", "line"},
    {"Square", "square"},
    {"Circle", "circle"},
    {"Polygon", "polygon"},
    {"PolyLine", "polyline"},
    {"Highlight", "highlight"},
    {"Underline", "underline"},
    {"Squiggly", "squiggly"},
    {"StrikeOut", "strikeout"},
    {"Stamp", "stamp"},
    {"Caret", "caret"},
    {"Ink", "ink"},
    {"FileAttachment", "fileattachment"},
    {"Sound", "sound"},
    {"Redact", "redact"},
}};

// The annotation flags by their XFDF names, in writing order.
struct FlagName {
  std::string_view name;
  std::int64_t bit;
};
inline constexpr FlagName kFlags[] = {{"invisible", 1}, {"hidden", 2},    {"print", 4},
                                      {"nozoom", 8},    {"norotate", 16}, {"noview", 32},
                                      {"readonly", 64}, {"locked", 128},  {"togglenoview", 256}};

// The kind of a subtype, byte for byte.
inline std::optional<CommentKind> kind_of_subtype(std::string_view subtype) {
  for (const auto& kind : kCommentKinds)
    if (kind.subtype == subtype) return kind;
  return std::nullopt;
}

}  // namespace tavrel::xfdf
