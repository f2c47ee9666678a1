/*
 * Points and text go in, and shapes, rectangles or engine::Edit requests come out; nothing here
 * changes a document itself, and no state is kept between calls. drawn_shape judges a gesture, and
 * new_comment wraps a shape and a text as an edit. placed_text_box takes its size from
 * text_box_rect and lays it along the directions of the turned page. erase uses the reach from
 * erase_tolerance twice, to pick drawings and again in each request it makes.
 */
#include "comments/tools/drawing.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "comments/comment_prefs.h"
#include "comments/tools/comment_tools.h"
#include "engine/comments.h"
#include "fonts/written.h"

namespace tavrel::desktop::comments {
namespace {

// Shapes smaller than this (user units) are no shapes.
constexpr double kMinShape = 2;
// The eraser reaches this far on screen.
constexpr double kEraserReach = 6;
// A text box's padding: left and right, top and bottom together.
constexpr double kTextSidePad = 4;
constexpr double kTextHeightPad = 6;
// Both limits include the padding, since text_box_rect clamps after adding it.
constexpr double kMinTextWidth = 40;
constexpr double kMaxTextWidth = 300;

std::vector<annot::Point> all_points(std::span<const UserPoint> points) { return {points.begin(), points.end()}; }

}  // namespace

std::optional<annot::Shape> drawn_shape(CommentTool tool, std::span<const UserPoint> points) {
  using S = annot::Shape;
  // front() and back() need at least one point, so this test comes first.
  if (points.empty()) return std::nullopt;
  const UserPoint a = points.front();
  UserPoint b = points.back();
  for (std::size_t i = 0; i < 2; ++i) {
    if (std::isnan(b[i])) b[i] = a[i];
  }
  const annot::Rect box{std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
  // A box needs both sides to reach kMinShape, a line only its length: a drag from (0, 0) to (30,
  // 1) makes a line but no rectangle.
  const bool big_box = box[2] - box[0] >= kMinShape && box[3] - box[1] >= kMinShape;
  const bool long_line = std::hypot(b[0] - a[0], b[1] - a[1]) >= kMinShape;
  switch (tool) {
    case CommentTool::Ink:
      // Ink, polygons and polylines are judged by their number of points, not by their size.
      if (points.size() < 2) return std::nullopt;
      return S{S::Ink{{all_points(points)}}};
    case CommentTool::Line:
    case CommentTool::Arrow: {
      if (!long_line) return std::nullopt;
      const annot::LineEnding end = tool == CommentTool::Arrow ? annot::LineEnding::OpenArrow : annot::LineEnding::None;
      return S{S::Line{annot::LineEnding::None, end, a, b}};
    }
    case CommentTool::Square:
      if (!big_box) return std::nullopt;
      return S{S::Rectangle{box}};
    case CommentTool::Circle:
      if (!big_box) return std::nullopt;
      return S{S::Oval{box}};
    case CommentTool::Polygon:
    case CommentTool::Cloud:
      if (points.size() < 3) return std::nullopt;
      return S{S::Polygon{tool == CommentTool::Cloud, all_points(points)}};
    case CommentTool::PolyLine:
      if (points.size() < 2) return std::nullopt;
      return S{S::PolyLine{annot::LineEnding::None, annot::LineEnding::None, all_points(points)}};
    default: return std::nullopt;
  }
}

engine::Edit new_comment(std::size_t page, const CommentPrefs& prefs, CommentTool tool, annot::Shape shape,
                         std::string text) {
  const CommentStyle style = style_of(prefs, tool);
  annot::NewAnnotation a{page, std::move(shape)};
  a.fill = style.fill;
  a.color = style.color;
  a.opacity = style.opacity;
  a.width = style.width;
  a.contents = std::move(text);
  a.author = prefs.author;
  return engine::add_annotation_edit(std::move(a));
}

UserRect text_box_rect(UserPoint anchor, std::string_view text, double size) {
  // Lines at line feeds, a carriage return before one dropped, no line
  // after a final line feed.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    // find gives npos after the last line feed; the minimum turns that into the end of the text,
    // which also ends the loop. "a\r\nb\n" gives "a" and "b", while "a\n\nb" gives three lines,
    // the middle one empty.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    // Only a carriage return that stands before a line feed goes; one at the very end of the text
    // stays in its line.
    if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  double widest = 0;
  for (const std::string_view line : lines) widest = std::max(widest, fonts::helvetica_width(line, size));
  // A widest line of 100 gives 108, one of 20 gives 28 and is raised to 40, and one of 500 is cut
  // to 300 and has to wrap.
  const double w = std::clamp(widest + 2 * kTextSidePad, kMinTextWidth, kMaxTextWidth);
  std::size_t n = 0;
  for (const std::string_view line : lines) n += fonts::wrap(line, size, w - kTextSidePad).size();
  // Empty text has no lines but still gets the height of one: at size 10 the box is 40 wide and 10
  // * 1 * 1.2 + 6 = 18 high.
  n = std::max<std::size_t>(n, 1);
  const double h = size * static_cast<double>(n) * 1.2 + kTextHeightPad;
  // User space grows upwards, so the box hangs below the anchor, whose y becomes the upper edge.
  return {anchor[0], anchor[1] - h, anchor[0] + w, anchor[1]};
}

PlacedTextBox placed_text_box(UserPoint anchor, std::string_view text, double size, std::uint16_t turn,
                              const UserRect& page) {
  const UserRect upright = text_box_rect(anchor, text, size);
  const double w = upright[2] - upright[0];
  double h = upright[3] - upright[1];
  // Right and down as shown, in user space.
  double right_x = 1, right_y = 0, room = anchor[1] - page[1];
  switch (turn % 360) {
    case 90: right_x = 0, right_y = 1, room = page[2] - anchor[0]; break;
    case 180: right_x = -1, right_y = 0, room = page[3] - anchor[1]; break;
    case 270: right_x = 0, right_y = -1, room = anchor[0] - page[0]; break;
    default: break;
  }
  PlacedTextBox out;
  if (h > room) {
    out.fits = false;
    // At least 1 unit of height stays even with the anchor on or past the edge, so the rectangle
    // never collapses or turns over.
    h = std::max(room, 1.0);
  }
  // Down is right turned a quarter clockwise: (1, 0) gives (0, -1), and (0, 1) gives (1, 0).
  const double down_x = right_y, down_y = -right_x;
  const double xs[] = {anchor[0], anchor[0] + w * right_x, anchor[0] + h * down_x,
                       anchor[0] + w * right_x + h * down_x};
  const double ys[] = {anchor[1], anchor[1] + w * right_y, anchor[1] + h * down_y,
                       anchor[1] + w * right_y + h * down_y};
  // The box may lie on any side of the anchor, so its corners are sorted here. At 180 degrees, a
  // box of 40 by 18 at (100, 100) becomes (60, 100, 100, 118).
  out.rect = {*std::ranges::min_element(xs), *std::ranges::min_element(ys), *std::ranges::max_element(xs),
              *std::ranges::max_element(ys)};
  return out;
}

double erase_tolerance(const PageCx& cx) {
  // The inner maximum keeps a scale of zero from dividing. A scale of 2 gives a reach of 3 units;
  // a scale of 12 would give 0.5 and is raised to 1.
  return std::max(kEraserReach / std::max(static_cast<double>(cx.scale()), 1e-9), 1.0);
}

std::optional<engine::Edit> erase(const PageCx& cx, std::span<const UserPoint> path) {
  std::optional<UserRect> box;
  for (const UserPoint& p : path) {
    // Such points do not count for the box; a path of nothing else leaves it empty, and no request
    // is made.
    if (std::isnan(p[0]) || std::isnan(p[1])) continue;
    if (!box) {
      box = UserRect{p[0], p[1], p[0], p[1]};
    } else {
      box = UserRect{std::min((*box)[0], p[0]), std::min((*box)[1], p[1]), std::max((*box)[2], p[0]),
                     std::max((*box)[3], p[1])};
    }
  }
  if (!box || cx.annotations.empty() || cx.hide_comments) return std::nullopt;
  const double e = erase_tolerance(cx);
  const UserRect grown{(*box)[0] - e, (*box)[1] - e, (*box)[2] + e, (*box)[3] + e};
  std::vector<std::size_t> targets;
  for (const inspect::Annotation& a : cx.annotations) {
    if (!cx.is_comment(a) || a.subtype != "Ink" || a.locked) continue;
    // A coarse test on boxes, edges that just touch included. A diagonal path can pick a drawing
    // it never comes near, so each request carries the path and the reach along with its target.
    if (a.rect.x0 <= grown[2] && a.rect.x1 >= grown[0] && a.rect.y0 <= grown[3] && a.rect.y1 >= grown[1]) {
      targets.push_back(static_cast<std::size_t>(a.index));
    }
  }
  if (targets.empty()) return std::nullopt;
  // The highest index first, so that a drawing taken away does not move
  // the ones still to come.
  std::ranges::sort(targets, std::greater<>());
  std::vector<engine::Edit> edits;
  const std::vector<std::array<double, 2>> points(path.begin(), path.end());
  for (const std::size_t index : targets) {
    edits.emplace_back(engine::Edit::EraseInk{points, {cx.page, index}, e});
  }
  // Even a single target is wrapped in a batch, so callers get one form of edit.
  return engine::Edit{engine::Edit::Batch{"Erase", std::move(edits)}};
}

}  // namespace tavrel::desktop::comments
