#include "comments/comment_prefs.h"

#include <cstdlib>

#include "platform/excerpt.h"
#include "platform/text.h"

namespace tavrel::desktop::comments {
namespace {

// clang-format off
constexpr std::array<std::string_view, 19> kCommandIds = {
    "comment.note", "comment.freetext", "comment.highlight", "comment.underline", "comment.strikeout",
    "comment.squiggly", "comment.ink", "comment.line", "comment.arrow", "comment.square", "comment.circle",
    "comment.polygon", "comment.polyline", "comment.cloud", "comment.callout", "comment.caret",
    "comment.replace", "comment.attach", "comment.eraser",
};
// clang-format on

constexpr std::size_t kMaxAuthorCharacters = 200;

}  // namespace

std::string_view command_id(CommentTool tool) { return kCommandIds[static_cast<std::size_t>(tool)]; }

std::optional<CommentTool> from_command(std::string_view id) {
  for (std::size_t i = 0; i < kCommandIds.size(); ++i) {
    if (kCommandIds[i] == id) return static_cast<CommentTool>(i);
  }
  return std::nullopt;
}

std::size_t group_of(CommentTool tool) {
  switch (tool) {
    case CommentTool::Note:
    case CommentTool::FreeText:
    case CommentTool::Callout:
    case CommentTool::Attach: return 0;
    case CommentTool::Highlight:
    case CommentTool::Underline:
    case CommentTool::StrikeOut:
    case CommentTool::Squiggly:
    case CommentTool::Caret:
    case CommentTool::Replace: return 1;
    default: return 2;
  }
}

std::string default_author() {
  for (const char* name : {"USER", "USERNAME", "LOGNAME"}) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    const std::string_view text(value);
    if (platform::is_valid_utf8(text) && !platform::trim_white_space(text).empty()) return std::string(text);
  }
  return "Guest";
}

std::vector<CommentStyle> default_styles() {
  using T = CommentTool;
  constexpr Rgb red{0.89, 0.13, 0.13};
  constexpr Rgb blue{0.0, 0.47, 0.84};
  constexpr Rgb ink{0.0, 0.4, 0.87};
  constexpr Rgb black{0.0, 0.0, 0.0};
  // clang-format off
  return {
      {T::Eraser, ink, 1.0, 2.0, {}},
      {T::Replace, red, 1.0, 1.0, {}},
      {T::Attach, blue, 1.0, 1.0, {}},
      {T::Polygon, red, 1.0, 2.0, {}},
      {T::PolyLine, red, 1.0, 2.0, {}},
      {T::Cloud, red, 1.0, 2.0, {}},
      {T::Callout, black, 1.0, 1.0, {}},
      {T::Caret, blue, 1.0, 1.0, {}},
      {T::Note, {1.0, 0.82, 0.0}, 1.0, 1.0, {}},
      {T::FreeText, black, 1.0, 0.0, {}},
      {T::Highlight, {1.0, 0.94, 0.0}, 1.0, 1.0, {}},
      {T::Underline, blue, 1.0, 1.0, {}},
      {T::StrikeOut, red, 1.0, 1.0, {}},
      {T::Squiggly, {0.18, 0.62, 0.36}, 1.0, 1.0, {}},
      {T::Ink, ink, 1.0, 2.0, {}},
      {T::Line, red, 1.0, 2.0, {}},
      {T::Arrow, red, 1.0, 2.0, {}},
      {T::Square, red, 1.0, 2.0, {}},
      {T::Circle, red, 1.0, 2.0, {}},
  };
  // clang-format on
}

CommentPrefs CommentPrefs::make_default() {
  CommentPrefs prefs;
  prefs.author = default_author();
  prefs.styles = default_styles();
  return prefs;
}

std::string author_name(std::string_view text) {
  return std::string(platform::first_characters(text, kMaxAuthorCharacters));
}

}  // namespace tavrel::desktop::comments
