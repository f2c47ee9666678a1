// The comment preferences the settings keep: the author written into new
// comments, one saved look per comment tool, and the user's custom stamps.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::desktop::comments {

// The nineteen comment tools, in this order.
enum class CommentTool : std::uint8_t {
  Note,
  FreeText,
  Highlight,
  Underline,
  StrikeOut,
  Squiggly,
  Ink,
  Line,
  Arrow,
  Square,
  Circle,
  Polygon,
  PolyLine,
  Cloud,
  Callout,
  Caret,
  Replace,
  Attach,
  Eraser,
};

// "comment.note" … "comment.eraser": the tool's command id and its key in the
// settings.
std::string_view command_id(CommentTool tool);
// The tool whose command id equals `id` exactly.
std::optional<CommentTool> from_command(std::string_view id);
// The group of the commenting toolbar the tool belongs to: 0 notes, 1 text
// markup, 2 drawing.
std::size_t group_of(CommentTool tool);

using Rgb = std::array<double, 3>;

// The look of one tool's new comments.
struct CommentStyle {
  CommentTool tool = CommentTool::Note;
  Rgb color{1.0, 0.82, 0.0};
  double opacity = 1.0;
  double width = 1.0;
  std::optional<Rgb> fill;

  friend bool operator==(const CommentStyle&, const CommentStyle&) = default;
};

struct CommentPrefs {
  std::string author;
  std::vector<CommentStyle> styles;
  // The last tool used in each group of the commenting toolbar (notes, text
  // markup, drawing); not saved.
  std::array<CommentTool, 3> last_comment_tool{CommentTool::Note, CommentTool::Highlight, CommentTool::Ink};

  // The author from the environment, the nineteen default styles.
  static CommentPrefs make_default();
};

// The first of USER, USERNAME and LOGNAME that is set, valid UTF-8 and not
// blank, as it stands; else "Guest".
std::string default_author();
// An author name as kept: its first 200 characters.
std::string author_name(std::string_view text);
// One style per tool, eraser first, each with its default look.
std::vector<CommentStyle> default_styles();

// A stamp the user made from a file.
struct CustomStamp {
  std::string category;
  std::string name;
  // The source file's name.
  std::string file;
  std::shared_ptr<const std::vector<std::uint8_t>> data;
  // The page of the source used.
  std::uint64_t page = 0;
};

// A stamp's source file holds at most this many bytes.
inline constexpr std::size_t kMaxStampBytes = 4u << 20;

}  // namespace tavrel::desktop::comments
