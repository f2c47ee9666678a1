/*
 * Looks up the tool, saved style or display name of a comment by comparing exact, case-sensitive
 * names or tool values. No state is kept between calls. Where the intent can change the answer it
 * is looked at before the subtype's general entry, and a name that matches nothing falls through
 * to a defined result.
 */
#include "comments/tools/comment_tools.h"

#include "comments/comment_prefs.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tavrel::desktop::comments {

std::optional<CommentTool> tool_for(const inspect::Annotation& a) {
  using T = CommentTool;
  const std::string_view subtype = a.subtype;
  // A comment without an intent gets an empty view, which equals none of the intent names, so its
  // subtype alone decides.
  const std::string_view intent = a.intent ? std::string_view(*a.intent) : std::string_view();
  if (subtype == "FreeText") {
    if (intent == "FreeTextCallout") return T::Callout;
    if (intent == "FreeTextTypeWriter") return std::nullopt;
    return T::FreeText;
  }
  if (subtype == "Polygon") return intent == "PolygonCloud" ? T::Cloud : T::Polygon;
  // The array size must equal the number of rows: a spare row would hold an empty name, which an
  // empty subtype would then match.
  static constexpr std::array<std::pair<std::string_view, T>, 12> kBySubtype{{
      {"Text", T::Note},
      {"Highlight", T::Highlight},
      {"Underline", T::Underline},
      {"StrikeOut", T::StrikeOut},
      {"Squiggly", T::Squiggly},
      {"Ink", T::Ink},
      // An arrow is a line comment too.
      {"Line", T::Line},
      {"Square", T::Square},
      {"Circle", T::Circle},
      {"PolyLine", T::PolyLine},
      {"Caret", T::Caret},
      {"FileAttachment", T::Attach},
  }};
  for (const auto& [name, tool] : kBySubtype) {
    if (name == subtype) return tool;
  }
  return std::nullopt;
}

CommentStyle style_of(const CommentPrefs& prefs, CommentTool tool) {
  const auto saved = std::ranges::find(prefs.styles, tool, &CommentStyle::tool);
  // The fallback sets just the tool; its other fields come from the defaults of CommentStyle.
  return saved == prefs.styles.end() ? CommentStyle{tool} : *saved;
}

}  // namespace tavrel::desktop::comments

namespace tavrel::desktop::comments_panel {

std::string_view subtype_label(std::string_view subtype) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kLabels{{
      {"Text", "Note"},
      {"FreeText", "Text box"},
      {"Ink", "Drawing"},
      {"Square", "Rectangle"},
      {"Circle", "Oval"},
      {"PolyLine", "Polyline"},
      {"StrikeOut", "Strikethrough"},
      {"Caret", "Insert text"},
      {"FileAttachment", "Attachment"},
  }};
  for (const auto& [name, label] : kLabels) {
    if (name == subtype) return label;
  }
  // The result views the caller's own characters here, so it must not outlive them.
  return subtype;
}

std::string_view kind_label(const inspect::Annotation& a) {
  // An intent not named here falls through to the subtype's label.
  if (a.intent) {
    if (*a.intent == "PolygonCloud") return "Cloud";
    if (*a.intent == "FreeTextCallout") return "Callout";
    if (*a.intent == "FreeTextTypeWriter") return "Typewriter";
  }
  return subtype_label(a.subtype);
}

}  // namespace tavrel::desktop::comments_panel
