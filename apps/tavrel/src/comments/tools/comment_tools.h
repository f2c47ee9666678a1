// What the comment tools know of existing comments and of their own looks:
// the tool that makes a comment like a given one, a tool's saved look (or
// the fallback look), and the labels comments are shown by.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "inspect/records.h"

namespace tavrel::desktop::comments {

enum class CommentTool : std::uint8_t;
struct CommentPrefs;
struct CommentStyle;

// The tool that makes comments like `a`, from its subtype and intent; none
// for typewriter text, stamps, links, pop-ups and every kind no tool makes.
std::optional<CommentTool> tool_for(const inspect::Annotation& a);

// The first saved look of `tool`; without one, the fallback look: yellow
// (1.0, 0.82, 0.0), opaque, 1 point, no fill.
CommentStyle style_of(const CommentPrefs& prefs, CommentTool tool);

}  // namespace tavrel::desktop::comments

namespace tavrel::desktop::comments_panel {

// The English label of a /Subtype name ("Text" → "Note", "Ink" →
// "Drawing", …); any other name as it stands (the comparison is exact).
std::string_view subtype_label(std::string_view subtype);
// A comment's label: "Cloud", "Callout" or "Typewriter" by its intent alone,
// else the label of its subtype.
std::string_view kind_label(const inspect::Annotation& a);

}  // namespace tavrel::desktop::comments_panel
