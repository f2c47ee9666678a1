/*
 * Turns a click on a page into an edit that adds one annotation, without applying it or changing
 * any state but the text box passed in. page_click chooses by tool: small marks go straight to
 * mark_edit, text and dates go through typed, and a saved signature goes through place, which
 * branches on how it was made. All but the picture signature end in mark_edit, so their colour and
 * width are set in one place. Signatures are turned with the page's rotation; the other marks are
 * not.
 */
#include "fill_sign/marks.h"

#include <algorithm>
#include <cmath>

#include "comments/tools/drawing.h"
#include "engine/comments.h"
#include "engine/queries.h"
#include "fonts/outline.h"
#include "platform/text.h"

namespace tavrel::desktop::fill_sign {

using annot::Shape;

engine::Edit mark_edit(std::size_t page, annot::Shape shape, std::string contents, std::string_view author) {
  // Must be read before the shape is moved into the request below.
  const bool stroked =
      std::holds_alternative<Shape::Mark>(shape.value) || std::holds_alternative<Shape::Signature>(shape.value);
  annot::NewAnnotation request{page, std::move(shape),  {0, 0, 0},           std::nullopt,
                               1,    stroked ? 1.5 : 0, std::move(contents), std::string(author)};
  return engine::add_annotation_edit(std::move(request));
}

engine::Edit typed(std::size_t page, std::array<double, 2> point, std::string_view text, std::string_view author) {
  // The box is measured for the same size 10 that the shape carries, so the two numbers change
  // together.
  const annot::Rect rect = comments::text_box_rect(point, text, 10);
  return mark_edit(page, Shape{Shape::Typewriter{10, rect}}, std::string(text), author);
}

std::optional<engine::Edit> signature_at(std::size_t page, std::array<double, 2> point, const Strokes& strokes,
                                         int rotation, std::string_view author) {
  float low = INFINITY, high = -INFINITY;
  for (const auto& stroke : strokes) {
    for (const auto& p : stroke) {
      if (std::isnan(p[1])) continue;
      low = std::min(low, p[1]);
      high = std::max(high, p[1]);
    }
  }
  // Without a counted point low stays above high, and there is no ink to place.
  if (!(low <= high)) return std::nullopt;
  // Half the ink's height in page units: heights from 0.1 to 0.3 give 150 * 0.2 / 2 = 15, so e
  // runs from -15 to 15. A flat stroke counts as 0.05 tall, which keeps half at 3.75.
  const double half = 150 * std::max(static_cast<double>(high) - low, 0.05) / 2;
  const auto [cx, cy] = point;
  std::vector<annot::Stroke> paths;
  for (const auto& stroke : strokes) {
    if (stroke.empty()) continue;
    annot::Stroke& path = paths.emplace_back();
    for (const auto& p : stroke) {
      // The pad's x is not shifted to the first ink: a point at 0.2 lands 30 units along from the
      // click.
      const double d = 150.0 * p[0];
      const double e = 150.0 * (static_cast<double>(p[1]) - low) - half;
      // d runs along the reading direction and e across it. With d = 30, e = 10 and a click at
      // (100, 200), the point is (130, 210) unturned, (90, 230) at 90, (70, 190) at 180 and (110,
      // 170) at 270.
      switch (rotation) {
        case 90: path.push_back({cx - e, cy + d}); break;
        case 180: path.push_back({cx - d, cy - e}); break;
        case 270: path.push_back({cx + e, cy - d}); break;
        default: path.push_back({cx + d, cy + e}); break;
      }
    }
  }
  return mark_edit(page, Shape{Shape::Signature{std::move(paths)}}, {}, author);
}

double typed_height(double width, double height, bool initials) {
  const double limit = initials ? engine::SignatureImage::kInitialsHeight : engine::SignatureImage::kSignatureHeight;
  // A 5 by 1 outline gives 30 and stays; a 3 by 1 outline gives 50 and is cut to the limit. The
  // floors keep an outline without width from dividing by zero.
  return std::min(std::max(height, 0.1) * 150 / std::max(width, 0.01), limit);
}

std::optional<engine::Edit> place(std::size_t page_index, const engine::PageInfo& page, std::array<double, 2> point,
                                  const SavedSig& saved, bool initials, std::string_view author) {
  if (const auto* drawn = std::get_if<saved_sig::Drawn>(&saved)) {
    return signature_at(page_index, point, drawn->strokes, page.rotation, author);
  }
  if (const auto* image = std::get_if<saved_sig::Image>(&saved)) {
    return image->picture.edit(page, page_index, point, initials, author);
  }
  // Typed is what remains after the two checks above; a further kind of saved value needs its own
  // branch before this, or std::get throws.
  const std::string& text = std::get<saved_sig::Typed>(saved).text;
  const auto [left, bottom, right, top] = fonts::script::script_outline(text).bounds();
  auto drawn =
      engine::typed_signature_shape(point, text, typed_height(right - left, top - bottom, initials), page.rotation);
  if (!drawn) return std::nullopt;
  return mark_edit(page_index, Shape{Shape::TypedSignature{drawn->rect, std::move(drawn->strokes)}}, {}, author);
}

std::optional<engine::Edit> box_mark(const TypeBox& box, std::string_view author) {
  const std::string_view trimmed = platform::trim_white_space(box.text);
  if (trimmed.empty()) return std::nullopt;
  return typed(box.page, box.at, trimmed, author);
}

// Every Queue and QueueAndSelect outcome must carry an edit, because placement_step dereferences
// it unchecked. Only the Text case may change `box`: the caller writes it back for that tool
// alone.
PageOutcome page_click(std::size_t page_index, const engine::PageInfo& page, std::array<double, 2> point, FillTool tool,
                       std::optional<TypeBox>& box, const std::optional<SavedSig>& signature,
                       const std::optional<SavedSig>& initials, const std::expected<std::string, std::string>& today,
                       std::string_view author) {
  using Kind = PageOutcome::Kind;
  const auto [x, y] = point;
  const auto mark = [&](annot::SignMark kind, annot::Rect rect) {
    return PageOutcome{Kind::Queue, mark_edit(page_index, Shape{Shape::Mark{kind, rect}}, {}, author), {}};
  };
  switch (tool) {
    case FillTool::Text: {
      // The new box replaces the old one first, so it opens even when the old text is blank and
      // yields no mark.
      std::optional<TypeBox> old = std::exchange(box, TypeBox{{}, page_index, {x, y + 6}, true});
      if (old) {
        if (auto edit = box_mark(*old, author)) return {Kind::Queue, std::move(edit), {}};
      }
      return {};
    }
    // A click at (100, 200) gives a box from (94, 194) to (106, 206); the line tool's box is 36
    // wide and 4 high.
    case FillTool::Check: return mark(annot::SignMark::Check, {x - 6, y - 6, x + 6, y + 6});
    case FillTool::Cross: return mark(annot::SignMark::Cross, {x - 6, y - 6, x + 6, y + 6});
    case FillTool::Dot: return mark(annot::SignMark::Dot, {x - 6, y - 6, x + 6, y + 6});
    case FillTool::Line: return mark(annot::SignMark::Line, {x - 18, y - 2, x + 18, y + 2});
    case FillTool::Date:
      if (!today) return {Kind::Error, std::nullopt, today.error()};
      return {Kind::Queue, typed(page_index, {x, y + 6}, *today, author), {}};
    case FillTool::Signature:
    case FillTool::Initials: {
      const bool for_initials = tool == FillTool::Initials;
      const std::optional<SavedSig>& saved = for_initials ? initials : signature;
      if (!saved) return {for_initials ? Kind::PadInitials : Kind::PadSignature, std::nullopt, {}};
      auto edit = place(page_index, page, point, *saved, for_initials, author);
      if (!edit) return {};
      return {Kind::QueueAndSelect, std::move(edit), {}};
    }
  }
  // Reached only by a value outside the enum, since each case returns.
  return {};
}

}  // namespace tavrel::desktop::fill_sign
