// Drawing template nodes into items of the current page: borders, value
// text, pictures, fields with their widgets, exclusion groups, the layouts
// inside a block and table rows. Every box is in page coordinates.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "layout_internal.h"
#include "platform/base64.h"
#include "platform/text.h"
#include "xfa/data.h"
#include "xfa/image.h"
#include "xfa/layout.h"

namespace tavrel::xfa::layout {

namespace {

using model::Layout;
using model::Node;
using model::Placement;
using model::Presence;
using model::UiKind;

// Margins larger than the box give a size of zero, not a negative one; the corner still moves by
// the full left and top margin.
model::Rect inset(const model::Rect& box, const model::Margin& m) {
  return {box.x + m.left, box.y + m.top, std::max(box.w - m.left - m.right, 0.0),
          std::max(box.h - m.top - m.bottom, 0.0)};
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// What pressing a button does, from its click script.
std::optional<Action> click_action(const model::Field& field) {
  // The first click event wins, and an event that names no activity counts as a click.
  const model::Script* click = nullptr;
  for (const auto& event : field.events)
    if (event.activity.value_or("click") == "click") {
      click = &event;
      break;
    }
  if (!click) return std::nullopt;
  const std::string& script = *click->text;
  // Trailing semicolons go first, so "xfa.host.print();" still counts as one statement. If a
  // semicolon or line break is left after that, the script does more than one thing and is kept
  // whole rather than reduced to a single known action.
  std::string_view rest = platform::trim_white_space(script);
  while (!rest.empty() && rest.back() == ';') rest = platform::trim_white_space(rest.substr(0, rest.size() - 1));
  if (contains(rest, ";") || contains(rest, "\n")) {
    if (blank(script)) return std::nullopt;
    return Action{Action::Script{script}};
  }
  // From here the script is a single statement, and the names are looked for anywhere in it. The
  // order decides when several match: a reset comes before printing, printing before saving,
  // saving before opening an address.
  if (contains(script, "resetData")) return Action{Action::ResetForm{}};
  if (contains(script, "host.print") || contains(script, "execMenuItem(\"Print\")")) return Action{Action::Print{}};
  if (contains(script, "SaveAs") || contains(script, "execMenuItem(\"Save\")")) return Action{Action::SaveAs{}};
  if (const std::size_t at = script.find("launchURL("); at != std::string::npos) {
    // The address runs from the first quote after the call to the next quote of the same kind. A
    // call on a variable, such as launchURL(target), has no quote and gives no action.
    const std::size_t open = script.find_first_of("\"'", at);
    if (open == std::string::npos) return std::nullopt;
    const std::size_t close = script.find(script[open], open + 1);
    if (close == std::string::npos) return std::nullopt;
    return Action{Action::OpenUrl{script.substr(open + 1, close - open - 1)}};
  }
  if (blank(script)) return std::nullopt;
  return Action{Action::Script{script}};
}

// Compares leading bytes only: two for JPEG, eight for PNG, six for GIF. Input shorter than a
// signature doesn't match it, as the size is tested before the bytes are read.
bool is_picture(const std::vector<std::uint8_t>& b) {
  static constexpr std::array<std::uint8_t, 8> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto starts = [&](std::string_view sig) {
    return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin(), [](char c, std::uint8_t v) {
             return static_cast<std::uint8_t>(c) == v;
           });
  };
  return (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8) ||
         (b.size() >= kPng.size() && std::equal(kPng.begin(), kPng.end(), b.begin())) || starts("GIF87a") ||
         starts("GIF89a");
}

// Blank text counts as no value at all, which lets draw_field fall back to the template's default
// and leaves a group with no button on.
std::optional<std::string> trimmed_value(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::string_view t = platform::trim_white_space(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// Taken before a node is drawn, this count is the index of the first item that node will add to
// the page; draw_node passes it to keep_whole afterwards.
std::size_t page_items(const std::vector<Page>& pages) { return pages.empty() ? 0 : pages.back().items.size(); }

}  // namespace

// Reduces the template's four edges to the single border a widget can have. Without a border the
// result stays as WidgetBorder sets it up, unless `default_frame` asks for a thin black frame on
// white, as check marks do.
WidgetBorder widget_border(const model::Border* border, bool default_frame) {
  WidgetBorder out;
  if (!border) {
    if (default_frame) {
      out.border_color = model::Color{0, 0, 0};
      out.background = model::Color{1, 1, 1};
      out.width = 0.5;
      out.style = 1;
    }
    return out;
  }
  const bool shown = border->presence == Presence::Visible;
  // The edges are in the order top, right, bottom, left, the same as in draw_border. A border that
  // isn't visible makes none of them count.
  std::array<bool, 4> counts{};
  for (std::size_t i = 0; i < 4; ++i) {
    const model::Edge& e = border->edges[i];
    counts[i] = shown && e.presence == Presence::Visible && e.thickness > 0;
  }
  const auto [top, right, bottom, left] = counts;
  // Top, right or left gives style 1, the bottom edge alone style 2, no edge style 0. A border
  // with left and bottom edges is therefore style 1.
  out.style = top || right ? 1 : left ? 1 : bottom ? 2 : 0;
  out.width = 0.5;
  // The first edge that counts sets width and color for the whole border: with a top edge of 1 and
  // a bottom edge of 3 the width is 1.
  for (std::size_t i = 0; i < 4; ++i)
    if (counts[i]) {
      out.width = border->edges[i].thickness;
      if (out.style != 0) out.border_color = border->edges[i].color;
      break;
    }
  out.width = std::clamp(out.width, 0.1, 12.0);
  if (shown && border->fill) out.background = border->fill;
  return out;
}

// Turns a field's picture into the lower-case pattern that the functions in dates.cpp read. Text
// between the first pair of braces is used when there is one, so "date{MM/DD/YYYY}" gives
// "mm/dd/yyyy"; otherwise the whole text is.
std::string date_pattern(std::optional<std::string_view> picture) {
  std::string_view text = picture.value_or("");
  if (const std::size_t open = text.find('{'); open != std::string_view::npos)
    if (const std::size_t close = text.find('}', open + 1); close != std::string_view::npos)
      text = text.substr(open + 1, close - open - 1);
  text = platform::trim_white_space(text);
  // The test accepts upper-case letters only. One character outside this set, a lower-case letter
  // included, drops the whole picture in favor of the ISO pattern.
  const bool usable = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c == 'Y' || c == 'M' || c == 'D' || c == 'E' || c == 'J' || c == '-' || c == '/' || c == '.' || c == ',' ||
           c == ' ' || c == ':';
  });
  if (!usable) return "yyyy-mm-dd";
  std::string pattern;
  for (char c : text) pattern += c == 'E' ? 'd' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return pattern;
}

// The fill is pushed before the edges so that they lie on top of it. A border that isn't visible
// draws neither and still counts as success.
XfaResult<void> Layouter::draw_border(const model::Border& border, const model::Rect& box) {
  if (border.presence != Presence::Visible) return {};
  if (border.fill)
    if (auto r = push(Item{Item::Rect{box.x, box.y, box.w, box.h, *border.fill}}); !r) return r;
  for (std::size_t i = 0; i < 4; ++i) {
    const model::Edge& e = border.edges[i];
    // Written as !(x > 0) so that a thickness that is not a number is skipped too.
    if (e.presence != Presence::Visible || !(e.thickness > 0)) continue;
    const double w = std::clamp(e.thickness, 0.1, 20.0);
    // Lines are centered on their path, so each is moved inward by half its width to stay in the
    // box. A top edge 2 wide on a box at y 10 runs along y 11 and covers 10 to 12.
    const double half = w / 2;
    const model::Color color = e.stroke == model::Stroke::Relief ? model::Color{0.55, 0.55, 0.55} : e.color;
    const bool dashed = e.stroke == model::Stroke::Dashed || e.stroke == model::Stroke::Dotted;
    const double left = box.x, top = box.y, right = box.x + box.w, bottom = box.y + box.h;
    Item::Line line;
    switch (i) {
      case 0: line = {left, top + half, right, top + half, w, color, dashed}; break;
      case 1: line = {right - half, top, right - half, bottom, w, color, dashed}; break;
      case 2: line = {left, bottom - half, right, bottom - half, w, color, dashed}; break;
      default: line = {left + half, top, left + half, bottom, w, color, dashed}; break;
    }
    if (auto r = push(Item{line}); !r) return r;
  }
  return {};
}

XfaResult<void> Layouter::draw_arc(const model::Value::Arc& arc, const model::Rect& box) {
  model::Rect r = box;
  // A circular arc gets the largest square that fits, centered in the box: in a box 100 by 40 it
  // is 40 by 40, moved 30 to the right.
  if (arc.circular) {
    const double side = std::min(box.w, box.h);
    r = {box.x + (box.w - side) / 2, box.y + (box.h - side) / 2, side, side};
  }
  const model::Edge& e = arc.edge;
  const bool stroked = e.presence == Presence::Visible && e.thickness > 0;
  const double w = stroked ? std::clamp(e.thickness, 0.1, 20.0) : 0;
  // The stroke stays inside the box, as a border's does.
  r = {r.x + w / 2, r.y + w / 2, r.w - w, r.h - w};
  // A stroke as wide as the box leaves no room for the arc, and without stroke or fill there is
  // nothing to see. Both cases draw nothing and are not errors.
  if (!(r.w > 0 && r.h > 0) || arc.sweep == 0 || (!stroked && !arc.fill)) return {};
  const model::Color color = e.stroke == model::Stroke::Relief ? model::Color{0.55, 0.55, 0.55} : e.color;
  const bool dashed = e.stroke == model::Stroke::Dashed || e.stroke == model::Stroke::Dotted;
  return push(Item{Item::Arc{r.x, r.y, r.w, r.h, arc.start, arc.sweep, arc.fill, w, color, dashed}});
}

// Each underline becomes a line item of its own, pushed before its text. The blank test comes
// after it, so underlined spaces still show their line, and the span is moved away last because
// the underline needs its text and font.
XfaResult<void> Layouter::push_block(std::vector<text::Span> spans) {
  for (text::Span& span : spans) {
    if (span.underline) {
      // Measured as the text layout measures, so the line ends where the
      // text does.
      const double w = text::width(span.text, span.family, span.bold, span.italic, span.size);
      const double y = span.y + 0.1 * span.size;
      Item::Line line{span.x, y, span.x + w, y, std::max(0.06 * span.size, 0.3), span.color, false};
      if (auto r = push(Item{line}); !r) return r;
    }
    if (blank(span.text)) continue;
    if (auto r = push(Item{Item::Text{std::move(span)}}); !r) return r;
  }
  return {};
}

// Shrinks text that is too tall for its box, down to 0.7 of its size. A value without paragraphs
// draws nothing.
XfaResult<void> Layouter::draw_value_text(const model::Value& value, const model::Rect& box, const Ctx& format) {
  const auto paragraphs = paragraphs_of(value);
  if (!paragraphs) return {};
  const text::Style style = format.style();
  const text::Resolve resolve = resolver();
  double s = 1;
  // The extra 1 keeps rounding from shrinking text that really fits. Boxes lower than 4 are not
  // measured and keep the full size.
  if (box.h >= 4 && text::measure_height(*paragraphs, box.w, format.para, style, resolve) > box.h + 1) {
    // 0.7 is the last resort and is used without measuring, so text that is still too tall at that
    // scale runs past the box.
    s = 0.7;
    for (double t : {0.95, 0.9, 0.85, 0.8, 0.75})
      if (text::measure_height(*paragraphs, box.w / t, format.para, style, resolve) <= box.h / t + 1) {
        s = t;
        break;
      }
  }
  text::Laid laid =
      text::layout(*paragraphs, {box.x, box.y, box.w / s, std::max(box.h / s, 0.0)}, format.para, style, resolve);
  // Scales positions about the box's top left corner and the font size by the same factor. This
  // must come before push_block, which measures underlines from the final size.
  if (s < 1)
    for (text::Span& span : laid.spans) {
      span.x = box.x + (span.x - box.x) * s;
      span.y = box.y + (span.y - box.y) * s;
      span.size *= s;
    }
  return push_block(std::move(laid.spans));
}

XfaResult<void> Layouter::draw_image(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::string content_type,
                                     const model::Rect& box) {
  model::Rect r = box;
  // The picture keeps its proportions and sits at the top left: 200 by 100 pixels in a box 50 by
  // 50 are scaled by 0.25 to 50 by 25. When the size can't be read or is over the limits, the
  // picture is given the whole box.
  if (const auto px = image::header_size(*bytes); px && px->first <= image::kMaxSide && px->second <= image::kMaxSide &&
                                                  image::within_limits(px->first, px->second) && box.w > 0 &&
                                                  box.h > 0) {
    const double s = std::min(box.w / px->first, box.h / px->second);
    r.w = s * px->first;
    r.h = s * px->second;
  }
  return push(Item{Item::Image{std::move(content_type), std::move(bytes), r.x, r.y, r.w, r.h}});
}

// Sends a node to the drawing code for its kind; subforms and areas come back here for their
// children, one or two levels deeper. A node that is hidden, takes no part or lies too deep adds
// nothing and reports success. `index` becomes part of the node's som path, by which fields find
// their data.
XfaResult<void> Layouter::draw_node(NodeRef node, const model::Rect& box, const Ctx& ctx, std::size_t depth,
                                    std::uint64_t index) {
  const model::Common& c = node.common();
  if (depth > kMaxDepth || !takes_part(c.presence) || c.presence == Presence::Invisible || invisible > 0) return {};

  if (const model::Subform* s = node.subform()) {
    const model::Rect content = inset(box, c.margin);
    // Rows leave before the border is drawn, because draw_row draws it; after this point the
    // border would appear twice.
    if (s->layout == Layout::Row) return draw_row(*s, columns(*s, content.w), box, ctx, depth, index);
    if (c.border)
      if (auto r = draw_border(*c.border, box); !r) return r;
    const Ctx in = Ctx::with_som(ctx, c, index);
    SomIndex som;
    switch (s->layout) {
      case Layout::Position: return draw_positioned(s->children, content, in, depth + 1, depth + 2);
      case Layout::Tb: {
        double y = content.y;
        for (const Node& child : s->children) {
          // The index is taken before the presence test, so a child that takes no part still uses
          // up its place and those after it keep their paths. The loops below and draw_positioned
          // do the same.
          const std::uint64_t i = som.next(child.common());
          if (!takes_part(child.common().presence)) continue;
          const Size size = size_of(child, content.w, in, depth + 1);
          const std::uint32_t n = instances(child, in.som);
          // Instances are stacked with one measured size, and instance k gets index i + k so that
          // each has its own data path. A count of zero leaves no gap.
          for (std::uint32_t k = 0; k < n; ++k) {
            if (auto r = draw_node(child, {content.x, y, size.w, size.h}, in, depth + 1, i + k); !r) return r;
            y += size.h;
          }
        }
        return {};
      }
      case Layout::Table: {
        const std::vector<double> cols = columns(*s, content.w);
        double y = content.y;
        for (const Node& child : s->children) {
          const std::uint64_t i = som.next(child.common());
          if (!takes_part(child.common().presence)) continue;
          const std::uint32_t n = instances(child, in.som);
          for (std::uint32_t k = 0; k < n; ++k) {
            // Rows share the table's column widths, which keeps cells lined up from row to row.
            // Any other child is measured and stacked as in the top-to-bottom layout.
            if (const model::Subform* row = child.subform(); row && row->layout == Layout::Row) {
              const double h = row_height(*row, cols, content.w, in, depth + 1);
              if (auto r = draw_row(*row, cols, {content.x, y, content.w, h}, in, depth + 1, i + k); !r) return r;
              y += h;
            } else {
              const Size size = size_of(child, content.w, in, depth + 1);
              if (auto r = draw_node(child, {content.x, y, size.w, size.h}, in, depth + 1, i + k); !r) return r;
              y += size.h;
            }
          }
        }
        return {};
      }
      default: {
        // Indices are worked out for all children in document order first. Placements name a child
        // by number, and several may name the same one, so calling next() while drawing would
        // count it more than once.
        std::vector<std::uint64_t> indices;
        indices.reserve(s->children.size());
        for (const Node& child : s->children) indices.push_back(som.next(child.common()));
        const Packed packed = pack_instances(s->children, content.w, in, depth, in.som);
        for (const Placed& p : packed.placements) {
          // Packing measures from the left; right-to-left layout mirrors the result. In content
          // 100 wide, a child 30 wide placed at 0 starts at 70.
          const double x = s->layout == Layout::RlTb ? content.x + content.w - p.x - p.w : content.x + p.x;
          if (auto r = draw_node(s->children[p.child], {x, content.y + p.y, p.w, p.h}, in, depth + 1,
                                 indices[p.child] + p.instance);
              !r)
            return r;
        }
        return {};
      }
    }
  }

  if (const model::Area* a = node.area())
    return draw_positioned(a->children, box, Ctx::with_som(ctx, c, index), depth + 1, depth + 2);

  if (const model::Field* f = node.field()) {
    const std::size_t first = page_items(pages);
    if (auto r = draw_field(*f, box, ctx, nullptr, index); !r) return r;
    keep_whole(first, box.y, box.h);
    return {};
  }

  if (const model::Draw* d = node.draw()) {
    const std::size_t first = page_items(pages);
    if (c.border)
      if (auto r = draw_border(*c.border, box); !r) return r;
    const Ctx in = Ctx::child(ctx, c);
    const model::Rect content = inset(box, c.margin);
    const auto& v = d->value.content;
    if (const auto* img = std::get_if<model::Value::Image>(&v)) {
      // Keyed by the address of the template's bytes, so a picture drawn many times is copied once
      // and shared by its items. The template must stay in place as long as this map is used.
      auto& shared = pictures[&img->data];
      if (!shared) shared = std::make_shared<const std::vector<std::uint8_t>>(img->data);
      if (auto r = draw_image(shared, img->content_type, content); !r) return r;
    } else if (const auto* line = std::get_if<model::Value::Line>(&v)) {
      const model::Edge& e = line->edge;
      if (e.presence == Presence::Visible && e.thickness > 0) {
        const double bottom = content.y + content.h;
        const double right = content.x + content.w;
        const double width = std::clamp(e.thickness, 0.1, 20.0);
        const bool dashed = e.stroke == model::Stroke::Dashed;
        // With y growing downward, a line that slopes up starts at the bottom left corner and ends
        // at the top right.
        const Item::Line l = line->slope_up ? Item::Line{content.x, bottom, right, content.y, width, e.color, dashed}
                                            : Item::Line{content.x, content.y, right, bottom, width, e.color, dashed};
        if (auto r = push(Item{l}); !r) return r;
      }
    } else if (const auto* rect = std::get_if<model::Value::Rectangle>(&v)) {
      if (auto r = draw_border(rect->border, content); !r) return r;
    } else if (const auto* arc = std::get_if<model::Value::Arc>(&v)) {
      if (auto r = draw_arc(*arc, content); !r) return r;
    } else if (auto r = draw_value_text(d->value, content, in); !r) {
      return r;
    }
    // Text and pictures are reported to keep_whole with the node's full box; lines, rectangles and
    // arcs are not.
    if (std::holds_alternative<model::Value::Text>(v) || std::holds_alternative<model::Value::Rich>(v) ||
        std::holds_alternative<model::Value::Image>(v))
      keep_whole(first, box.y, box.h);
    return {};
  }

  if (const model::ExclGroup* g = node.excl_group()) return draw_group(*g, box, ctx, depth, index);
  return {};
}

XfaResult<void> Layouter::draw_positioned(const std::vector<Node>& nodes, const model::Rect& box, const Ctx& ctx,
                                          std::size_t size_depth, std::size_t draw_depth) {
  SomIndex som;
  for (const Node& node : nodes) {
    const std::uint64_t i = som.next(node.common());
    if (!takes_part(node.common().presence)) continue;
    const double x = node.common().x.value_or(0);
    const double y = node.common().y.value_or(0);
    // A child may use the width to the right of its own x, at least 1, so one placed beyond the
    // box's edge is still measured with a positive width.
    const Size size = size_of(node, std::max(box.w - x, 1.0), ctx, size_depth);
    // Instances of a repeated node share its place, as in any positioned
    // container; each is still its own object with its own fields.
    const std::uint32_t n = instances(node, ctx.som);
    for (std::uint32_t k = 0; k < n; ++k)
      if (auto r = draw_node(node, {box.x + x, box.y + y, size.w, size.h}, ctx, draw_depth, i + k); !r) return r;
  }
  return {};
}

XfaResult<void> Layouter::draw_row(const model::Subform& row, std::span<const double> columns, const model::Rect& box,
                                   const Ctx& ctx, std::size_t depth, std::uint64_t index) {
  if (depth > kMaxDepth || invisible > 0 || row.common.presence == Presence::Invisible) return {};
  if (row.common.border)
    if (auto r = draw_border(*row.common.border, box); !r) return r;
  const Ctx in = Ctx::with_som(ctx, row.common, index);
  const model::Margin& m = row.common.margin;
  const Row laid = cells(row, columns, box.w - m.left - m.right, ctx, depth);
  std::vector<std::uint64_t> indices;
  indices.reserve(row.children.size());
  SomIndex som;
  for (const Node& child : row.children) indices.push_back(som.next(child.common()));
  // Cells take their width from the columns and the row's inner height in place of their own, so
  // borders in a row end level. A row 30 high with margins of 2 and 3 gives cells of 25.
  const double h = std::max(box.h - m.top - m.bottom, 0.0);
  for (const Cell& cell : laid.cells)
    if (auto r = draw_node(row.children[cell.child], {box.x + m.left + cell.x, box.y + m.top, cell.w, h}, in, depth + 1,
                           indices[cell.child]);
        !r)
      return r;
  return {};
}

// Draws an exclusion group as radio buttons. The chosen value is stored at the group's own data
// path, not at its fields', and is compared with each button's on value. The name is made unique
// once, here, since all the buttons must carry the same one to belong together.
XfaResult<void> Layouter::draw_group(const model::ExclGroup& group, const model::Rect& box, const Ctx& ctx,
                                     std::size_t depth, std::uint64_t index) {
  if (group.common.border)
    if (auto r = draw_border(*group.common.border, box); !r) return r;
  const Ctx in = Ctx::with_som(ctx, group.common, index);
  std::optional<std::string> value;
  if (data) value = trimmed_value(data->text_at(data::data_path(tmpl.root, in.som)));
  const std::string name = unique_name(group.common.name.value_or("group"));
  const model::Rect content = inset(box, group.common.margin);

  std::vector<Placed> placed;
  // Positioned and top-to-bottom groups are placed here, other layouts by pack. Either way
  // `placed` refers to fields by number, and fields that take no part are left out in this branch.
  if (group.layout == Layout::Position || group.layout == Layout::Tb) {
    double y = 0;
    for (std::size_t i = 0; i < group.fields.size(); ++i) {
      const model::Common& c = group.fields[i].common;
      if (!takes_part(c.presence)) continue;
      if (group.layout == Layout::Position) {
        const double x = c.x.value_or(0);
        const Size size = size_of(group.fields[i], std::max(content.w - x, 1.0), in, depth + 1);
        placed.push_back(Placed{i, 0, x, c.y.value_or(0), size.w, std::max(size.h, 0.0)});
      } else {
        const Size size = size_of(group.fields[i], content.w, in, depth + 1);
        placed.push_back(Placed{i, 0, 0, y, size.w, std::max(size.h, 0.0)});
        y += std::max(size.h, 0.0);
      }
    }
  } else {
    placed = pack(group.fields, content.w, in, depth).placements;
  }

  std::vector<std::uint64_t> indices;
  indices.reserve(group.fields.size());
  SomIndex som;
  for (const model::Field& f : group.fields) indices.push_back(som.next(f.common));
  for (const Placed& p : placed) {
    const model::Field& f = group.fields[p.child];
    // Skipped only now, after placing, so an invisible button still takes up its room in the
    // group.
    if (f.common.presence == Presence::Invisible) continue;
    RadioContext radio;
    // A button without a usable first item is known by its place counted from 1: the third field
    // gets "3".
    radio.on = !f.items.empty() && !blank(f.items[0]) ? f.items[0] : std::to_string(p.child + 1);
    if (f.tool_tip) {
      radio.tooltip = *f.tool_tip;
    } else if (group.tool_tip) {
      radio.tooltip = *group.tool_tip;
    }
    radio.group = name;
    radio.is_on = value && *value == radio.on;
    if (auto r = draw_field(f, {content.x + p.x, content.y + p.y, p.w, p.h}, in, &radio, indices[p.child]); !r)
      return r;
  }
  return {};
}

// Draws the border and caption, then either fixed content or one widget. Image, barcode, unknown
// and non-interactive fields, and text longer than a page, return early without a widget. `radio`
// is set only when draw_group calls; it then replaces the field's own value and tooltip.
XfaResult<void> Layouter::draw_field(const model::Field& field, const model::Rect& box, const Ctx& ctx,
                                     const RadioContext* radio, std::uint64_t index) {
  // A button's border belongs to its widget and is passed on further down, so it isn't drawn on
  // the page as well.
  if (field.kind != UiKind::Button && field.common.border)
    if (auto r = draw_border(*field.common.border, box); !r) return r;
  const Ctx fc = Ctx::child(ctx, field.common);

  // The caption's share of the content box.
  const model::Rect content = inset(box, field.common.margin);
  const auto [placement, reserve] = caption_reserve(field, content.w, fc);
  model::Rect area = content;
  if (placement) {
    // The caption takes `reserve` from its side and the field gets the rest: 30 on the left of a
    // box 100 wide leaves 70, starting at 30. With a reserve wider than the box the area's width
    // turns negative, and the size test before the last push then leaves the widget out.
    const double r = std::max(reserve, 0.0);
    const double x0 = content.x, y0 = content.y, w0 = content.w, h0 = content.h;
    model::Rect cap;
    switch (*placement) {
      case Placement::Right:
        cap = {x0 + w0 - std::min(r, w0), y0, std::min(r, w0), h0};
        area = {x0, y0, w0 - r, h0};
        break;
      case Placement::Top:
        cap = {x0, y0, w0, std::max(std::min(r, h0), 0.0)};
        area = {x0, y0 + r, w0, std::max(h0 - r, 0.0)};
        break;
      case Placement::Bottom:
        cap = {x0, y0 + h0 - std::min(r, h0), w0, std::max(std::min(r, h0), 0.0)};
        area = {x0, y0, w0, std::max(h0 - r, 0.0)};
        break;
      default:
        cap = {x0, y0, std::min(r, w0), h0};
        area = {x0 + r, y0, w0 - r, h0};
        break;
    }
    // The area has been reduced by now, so a caption that isn't visible leaves its reserved room
    // empty.
    if (field.caption && field.caption->presence == Presence::Visible)
      if (auto res = draw_value_text(field.caption->value, cap,
                                     fc.with_font(field.caption->font).with_para(field.caption->para));
          !res)
        return res;
  }
  const model::Rect ui_area = inset(area, field.ui_margin);
  const std::string template_name = field.common.name.value_or("field");
  const std::string som = child_som(fc.som, template_name, index);

  if (field.kind == UiKind::ImageEdit) {
    const std::string label = field.common.name.value_or("an image field");
    bool shown = false;
    if (data)
      if (const auto text = data->text_at(data::data_path(tmpl.root, som)); text && !blank(*text)) {
        // White space is dropped so that wrapped base64 can be decoded and the length test counts
        // data only.
        std::string compact;
        for (char ch : *text)
          if (ch != '\t' && ch != '\n' && ch != '\f' && ch != '\r' && ch != ' ') compact += ch;
        // Four characters carry three bytes, so 32 MB (33,554,432 bytes) take 44,739,244
        // characters with padding, and one more is too many. Testing the length first avoids
        // decoding something that large.
        if (compact.size() >= 44'739'245) {
          warn_once(fmt::format("{}: the picture in the data is larger than 32 MB and is left out", label));
        } else if (auto bytes = platform::base64_decode(compact); !bytes) {
          warn_once(fmt::format("{}: the data holds no readable picture (not base64) and is left out", label));
        } else if (!is_picture(*bytes)) {
          warn_once(fmt::format("{}: the picture in the data is not a JPEG, PNG or GIF and is left out", label));
        } else {
          if (auto r = draw_image(std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), "", ui_area);
              !r)
            return r;
          shown = true;
        }
      }
    // The template's picture stands in when the data has none, and also when the data's picture
    // was refused with a warning above.
    if (!shown)
      if (const auto* img = std::get_if<model::Value::Image>(&field.value.content)) {
        auto& shared = pictures[&img->data];
        if (!shared) shared = std::make_shared<const std::vector<std::uint8_t>>(img->data);
        if (auto r = draw_image(shared, img->content_type, ui_area); !r) return r;
      }
    warn_once("image fields show their picture; a new picture can't be chosen yet");
    return {};
  }

  if (field.kind == UiKind::Barcode) {
    warn_once("barcode fields show their value as text, not as bars");
    std::optional<std::string> text;
    if (data)
      if (const auto t = data->text_at(data::data_path(tmpl.root, som))) text = std::string(*t);
    if (!text) text = plain_text(field.value);
    if (blank(*text)) return {};
    Ctx centred = fc;
    centred.para.h_align = 1;
    model::Value value;
    value.content = model::Value::Text{std::move(*text)};
    return draw_value_text(value, ui_area, centred);
  }

  if (field.kind == UiKind::Other) {
    warn_once("a field of an unknown kind is left blank");
    return {};
  }

  if (field.access == model::Access::NonInteractive && field.kind != UiKind::Button)
    return draw_value_text(field.value, ui_area, fc);

  // The small excess keeps a box exactly as high as the page from counting as longer. A field with
  // a fixed height is left alone: only multi-line text that grew past the page is drawn as plain
  // text, which can continue on the next one.
  const double page_room = pages.empty() ? 792.01 : content_h + 0.01;
  if (field.kind == UiKind::TextEdit && field.multi_line && !field.common.h && box.h > page_room) {
    std::optional<std::string> text;
    if (data)
      if (auto v = data->value_at(data::data_path(tmpl.root, som)); v && !blank(*v)) text = std::move(v);
    if (!text) text = plain_text(field.value);
    // If both the data and the template are blank there is nothing to spread over pages, and the
    // field goes on to become an ordinary widget.
    if (!blank(*text)) {
      warn_once(fmt::format("{}: its text is longer than a page; it is shown across pages and can't be edited here",
                            field.common.name.value_or("a text field")));
      text::ParaFormat para = fc.para;
      para.v_align = 0;
      const model::Rect r{ui_area.x + 2, ui_area.y + 2, std::max(ui_area.w - 4, 0.0), std::max(ui_area.h - 4, 0.0)};
      return push_block(text::layout(text::plain(trimmed_end(*text)), r, para, fc.style(), {}).spans);
    }
  }

  Widget w;
  Ctx styled = fc;
  std::uint8_t align = fc.para.h_align;
  // A button shows its caption, so font and alignment come from there; the field's own alignment
  // stays when the caption sets none.
  if (field.kind == UiKind::Button && field.caption) {
    styled = fc.with_font(field.caption->font);
    if (field.caption->para.h_align)
      align = static_cast<std::uint8_t>(static_cast<model::HAlign::Value>(*field.caption->para.h_align));
  }
  w.style = styled.style();
  w.align = align > 2 ? 0 : align;
  w.name = unique_name(template_name);
  w.som = som;

  std::optional<std::string> from_data;
  if (data) from_data = trimmed_value(data->value_at(data::data_path(tmpl.root, som)));
  if (std::holds_alternative<model::Value::Text>(field.value.content) ||
      std::holds_alternative<model::Value::Rich>(field.value.content)) {
    // saved_value turns the template's text into the form that is stored, so that the default can
    // be compared with values from the data.
    std::string saved = field.saved_value(platform::trim_white_space(plain_text(field.value)));
    if (!saved.empty()) w.default_value = std::move(saved);
  }
  // Data wins over the template's default. `default_value` keeps the template's value even then.
  const std::optional<std::string> current = from_data ? from_data : w.default_value;
  w.read_only = field.access == model::Access::ReadOnly || field.access == model::Access::Protected;
  w.multiline = field.multi_line;
  w.max_chars = field.max_chars;
  if (field.tool_tip) w.tooltip = *field.tool_tip;
  w.border = widget_border(field.ui_border ? &*field.ui_border : nullptr, false);
  w.x = area.x;
  w.y = area.y;
  w.w = area.w;
  w.h = area.h;

  switch (field.kind) {
    case UiKind::PasswordEdit:
      w.kind.kind = WidgetKind::Password{};
      w.value = current;
      break;
    case UiKind::DateTimeEdit: {
      std::string pattern =
          date_pattern(field.picture ? std::optional<std::string_view>(*field.picture) : std::nullopt);
      // Must come before the next line, which moves `pattern` away. Only a value from the data is
      // converted to the display pattern; the default is used as it stands.
      w.value = from_data ? data::iso_to_pattern(*from_data, pattern) : current;
      w.kind.kind = WidgetKind::Date{std::move(pattern)};
      break;
    }
    case UiKind::ChoiceList:
      w.kind.kind = WidgetKind::Choice{choice_items(field.items, field.save_items), field.list_open, field.multi_select,
                                       field.text_entry};
      if (current)
        if (std::string saved = field.saved_value(*current); !saved.empty()) w.value = std::move(saved);
      break;
    case UiKind::Signature: w.kind.kind = WidgetKind::Signature{}; break;
    case UiKind::CheckButton: {
      // The mark is a square no larger than the area: with the default of 10, an area 20 by 8
      // gives a side of 8. The lower bound of 1 keeps the side positive in an empty or negative
      // area.
      const double side = std::min({field.mark_size.value_or(10), std::max(area.w, 1.0), std::max(area.h, 1.0)});
      w.x = area.x + field.ui_margin.left;
      switch (fc.para.v_align) {
        case 0: w.y = area.y + field.ui_margin.top; break;
        case 1: w.y = area.y + (area.h - side) / 2; break;
        default: w.y = area.y + area.h - side - field.ui_margin.bottom; break;
      }
      w.w = side;
      w.h = side;
      // Replaces the border set above, because a check mark without one of its own gets the
      // default frame.
      w.border = widget_border(field.ui_border ? &*field.ui_border : nullptr, true);
      if (radio) {
        w.kind.kind = WidgetKind::Radio{radio->group, radio->on, field.round};
        w.states = {radio->on};
        if (radio->is_on) w.value = radio->on;
        w.tooltip = radio->tooltip;
      } else {
        std::string on = !field.items.empty() && !blank(field.items[0]) ? field.items[0] : "1";
        // The on state comes first, the off state second. `on` is moved into the kind last, after
        // the states and the value have taken their copies.
        w.states = {on, field.items.size() > 1 ? field.items[1] : std::string()};
        if (current && data::is_on(*current, on)) w.value = on;
        w.kind.kind = WidgetKind::CheckBox{std::move(on), field.round};
      }
      break;
    }
    case UiKind::Button: {
      std::string caption;
      if (field.caption) caption = std::string(platform::trim_white_space(plain_text(field.caption->value)));
      w.kind.kind = WidgetKind::Button{std::move(caption)};
      w.border = widget_border(field.common.border ? &*field.common.border : nullptr, false);
      w.action = click_action(field);
      break;
    }
    default:
      w.kind.kind = WidgetKind::Text{};
      w.value = current;
      break;
  }
  // Too small an area, or one that is not a number, gets no widget. The border and caption drawn
  // earlier stay on the page.
  if (!(area.w >= 1) || !(area.h >= 1)) return {};
  ++widgets;
  return push(Item{Item::Widget{std::make_unique<Widget>(std::move(w))}});
}

}  // namespace tavrel::xfa::layout
