// The page steps of text and links: the find hits and the text selection of
// a page with the pointer input that selects text (drag, double, triple and
// quadruple clicks, Shift+click, column boxes with Alt), the links under
// the pointer with their tooltip and, with the Select tool, the click that
// follows them, and the Link tool's drawing, selecting and outlines.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "canvas/area/canvas.h"
#include "canvas/area/page_steps.h"

namespace tavrel::desktop::canvas {
namespace {

// A press that moves less than this is a click.
constexpr float kDragSlop = 2;
constexpr ui::Color32 kHit{255, 215, 0, 90};
constexpr ui::Color32 kCurrentHit{255, 139, 0, 110};
constexpr ui::Color32 kSelection{58, 124, 240, 70};
constexpr ui::Color32 kBoxOutline{58, 123, 240, 255};
constexpr ui::Color32 kAccent{20, 115, 230, 255};
constexpr ui::Color32 kLinkOutline{20, 115, 230, 153};
constexpr ui::Color32 kLinkDrawFill{20, 115, 230, 20};
// A drawn link smaller than this on screen is no link.
constexpr float kMinLinkSide = 4;
// The Link tool's hit area reaches this far beyond a link.
constexpr float kLinkReach = 2;
// A second click on a link within this many seconds edits it.
constexpr double kLinkReclick = 0.5;

bool contains(const render::Rect& r, ui::Vec2 p) { return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1; }

// The primary releases of the frame with this click count.
bool primary_release(const ui::InputState& in, int count) {
  return std::ranges::any_of(in.clicks, [&](const ui::PointerClick& c) {
    return c.button == ui::PointerButton::Primary && !c.pressed && c.count == count;
  });
}

bool over_link(const PageStepCx& cx, ui::Vec2 pointer) {
  for (const inspect::Link& link : cx.pass.links) {
    if (link.page != cx.page) continue;
    const ui::Rect r =
        cx.xform.user_rect(cx.pass.pages, cx.page, {link.rect.x0, link.rect.y0, link.rect.x1, link.rect.y1});
    if (r.contains(pointer)) return true;
  }
  return false;
}

// Word, line or page around the glyph nearest to `at`, by the click level.
std::optional<Selection::Glyphs> unit_at(const render::PageText& text, ui::Vec2 at, std::uint32_t level) {
  const auto glyph = text.nearest(at.x, at.y);
  if (!glyph) return std::nullopt;
  if (level == 2) {
    const auto word = text.word_at(*glyph);
    if (!word) return std::nullopt;
    return Selection::Glyphs{word->first, word->last};
  }
  if (level == 3) {
    const auto& lines = text.lines();
    if (*glyph >= text.size() || *glyph >= lines.size()) return std::nullopt;
    std::size_t first = *glyph;
    std::size_t last = *glyph;
    while (first > 0 && lines[first - 1] == lines[*glyph]) --first;
    while (last + 1 < lines.size() && last + 1 < text.size() && lines[last + 1] == lines[*glyph]) ++last;
    return Selection::Glyphs{first, last};
  }
  if (text.empty()) return std::nullopt;
  return Selection::Glyphs{0, text.size() - 1};
}

void paint_highlights(ui::Ui& ui, const PageStepCx& cx, const render::PageText& text, bool dragging) {
  const DocView& view = *cx.pass.view;
  ui::Painter p = ui.painter();
  if (view.find) {
    for (std::size_t i = 0; i < view.find->matches.size(); ++i) {
      const FindMatch& m = view.find->matches[i];
      if (m.page != cx.page) continue;
      const ui::Color32 fill = view.find->current == i ? kCurrentHit : kHit;
      for (const render::Rect& r : text.line_rects(m.start, m.end)) {
        p.rect_filled(cx.xform.view_rect(r.x0, r.y0, r.x1, r.y1).expand2({1, 1}), ui::CornerRadius::same(2), fill);
      }
    }
  }
  if (!view.selection || view.selection->page != cx.page) return;
  for (const render::Rect& r : view.selection->rects(text)) {
    p.rect_filled(cx.xform.view_rect(r.x0, r.y0, r.x1, r.y1), ui::CornerRadius::same(1), kSelection);
  }
  if (const auto* box = std::get_if<Selection::Box>(&view.selection->kind); box && dragging) {
    p.rect_stroke_inside(cx.xform.view_rect(box->start.x, box->start.y, box->end.x, box->end.y), {}, 1, kBoxOutline);
  }
}

ui::Rect tool_link_rect(const PageStepCx& cx, const ToolLink& link) {
  return cx.xform.user_rect(cx.pass.pages, cx.page,
                            {static_cast<float>(link.rect[0]), static_cast<float>(link.rect[1]),
                             static_cast<float>(link.rect[2]), static_cast<float>(link.rect[3])});
}

// The largest count among the frame's primary releases; 0 without one.
int primary_release_count(const ui::InputState& in) {
  int count = 0;
  for (const ui::PointerClick& c : in.clicks) {
    if (c.button == ui::PointerButton::Primary && !c.pressed) count = std::max(count, c.count);
  }
  return count;
}

// A click of the Link tool: a double click (or a second click on the same
// link soon enough) edits the link, a click selects it, a click beside
// every link selects none.
void link_tool_click(DocView& view, std::size_t page, std::optional<std::size_t> hit, int count, double time) {
  if (count == 2) {
    if (hit) {
      view.selected_link = LinkRef{page, *hit};
      view.edit_link = LinkRef{page, *hit};
    } else {
      view.last_link_click.reset();
      view.selected_link.reset();
    }
    return;
  }
  if (!hit) {
    view.last_link_click = LinkClick{time, page, std::nullopt};
    view.selected_link.reset();
    return;
  }
  view.selected_link = LinkRef{page, *hit};
  const auto& last = view.last_link_click;
  if (last && last->page == page && last->index == hit && time - last->time < kLinkReclick) {
    view.edit_link = LinkRef{page, *hit};
    view.last_link_click.reset();
  } else {
    view.last_link_click = LinkClick{time, page, hit};
  }
}

}  // namespace

std::vector<ToolLink> tool_links(std::span<const engine::LinkItem> links) {
  std::vector<ToolLink> out;
  out.reserve(links.size());
  for (const engine::LinkItem& link : links) out.push_back({link.page, link.index, link.rect});
  return out;
}

bool link_tool_step(ui::Ui& ui, PageStepCx& cx) {
  if (cx.pass.tool.kind != CanvasTool::Kind::Link || !cx.pass.permissions.may_modify) return false;
  DocView& view = *cx.pass.view;
  ui::Context& ctx = ui.ctx();
  const ui::InputState& in = ctx.input();
  const auto pointer = in.pointer_pos;
  const ui::Response& r = cx.response;
  bool click = false;
  if (view.link_drag.active && view.link_drag.page == cx.page) {
    if (!r.drag_stopped && in.button_down(ui::PointerButton::Primary)) return true;
    view.link_drag.active = false;
    const ui::Vec2 start = view.link_drag.start;
    const ui::Vec2 end = pointer.value_or(start);
    // A press that hardly moved is a click, not a drawing.
    if (std::hypot(end.x - start.x, end.y - start.y) <= kDragSlop) {
      click = true;
    } else {
      const ui::Rect& page = cx.xform.rect;
      const ui::Vec2 lo{std::clamp(std::min(start.x, end.x), page.min.x, page.max.x),
                        std::clamp(std::min(start.y, end.y), page.min.y, page.max.y)};
      const ui::Vec2 hi{std::clamp(std::max(start.x, end.x), page.min.x, page.max.x),
                        std::clamp(std::max(start.y, end.y), page.min.y, page.max.y)};
      if (hi.x - lo.x >= kMinLinkSide && hi.y - lo.y >= kMinLinkSide) {
        const UserPoint a = crop::to_user(cx.xform, cx.pass.pages, cx.page, lo);
        const UserPoint b = crop::to_user(cx.xform, cx.pass.pages, cx.page, hi);
        view.new_link_rect = NewLinkRect{
            cx.page, {std::min(a[0], b[0]), std::min(a[1], b[1])}, {std::max(a[0], b[0]), std::max(a[1], b[1])}};
      }
      return true;
    }
  }
  if (!pointer || !cx.xform.rect.contains(*pointer)) return click;

  std::optional<std::size_t> hit;
  for (const ToolLink& link : cx.pass.tool_links) {
    if (link.page != cx.page) continue;
    if (tool_link_rect(cx, link).expand2({kLinkReach, kLinkReach}).contains(*pointer)) {
      hit = link.index;
      break;
    }
  }
  // Over a link the tool selects it; elsewhere its crosshair stands.
  if (hit) ctx.set_cursor_icon(ui::CursorIcon::PointingHand);
  if (click) {
    link_tool_click(view, cx.page, hit, std::max(primary_release_count(in), 1), in.time);
    return true;
  }
  if (r.drag_started) {
    view.link_drag = LinkDrag{true, cx.page, in.press_origin.value_or(*pointer)};
    return true;
  }
  return false;
}

bool link_outline_step(ui::Ui& ui, PageStepCx& cx) {
  if (cx.pass.tool.kind != CanvasTool::Kind::Link) return false;
  const DocView& view = *cx.pass.view;
  ui::Painter p = ui.painter();
  for (const ToolLink& link : cx.pass.tool_links) {
    if (link.page != cx.page) continue;
    const bool selected = view.selected_link == LinkRef{link.page, link.index};
    p.rect_stroke_inside(tool_link_rect(cx, link), {}, selected ? 2.0f : 1.0f, selected ? kAccent : kLinkOutline);
  }
  const auto pointer = ui.ctx().input().pointer_pos;
  if (view.link_drag.active && view.link_drag.page == cx.page && pointer) {
    const ui::Vec2 a = view.link_drag.start;
    const ui::Rect drawn{{std::min(a.x, pointer->x), std::min(a.y, pointer->y)},
                         {std::max(a.x, pointer->x), std::max(a.y, pointer->y)}};
    p.rect_filled(drawn, {}, kLinkDrawFill);
    p.rect_stroke_inside(drawn, {}, 1, kAccent);
  }
  return false;
}

bool text_selection_step(ui::Ui& ui, PageStepCx& cx) {
  DocView& view = *cx.pass.view;
  const auto found = view.text_layers.find(cx.page);
  if (found != view.text_layers.end() && found->second) {
    // The page's text stays alive for this page's work.
    const std::shared_ptr<const render::PageText> text = found->second;
    const ui::Response& r = cx.response;
    paint_highlights(ui, cx, *text, r.dragged);
    ui::Context& ctx = ui.ctx();
    const ui::InputState& in = ctx.input();
    const auto pointer = in.pointer_pos;
    if (!cx.taken && cx.pass.text_tool && pointer && cx.xform.rect.contains(*pointer)) {
      const ui::Vec2 at = cx.xform.screen_to_view(*pointer);
      const bool on_text = std::ranges::any_of(text->glyphs(), [&](const auto& g) { return contains(g.rect, at); });
      const bool on_link = over_link(cx, *pointer);
      const bool column = cx.pass.tool.kind == CanvasTool::Kind::ColumnSelect || in.modifiers.alt;
      if (!on_link && column) {
        ctx.set_cursor_icon(ui::CursorIcon::Crosshair);
      } else if (!on_link && on_text) {
        ctx.set_cursor_icon(ui::CursorIcon::Text);
      }

      // A press becomes a selection once the pointer moves: a click is no
      // drag.
      if (r.drag_started && in.press_origin && cx.xform.rect.contains(*in.press_origin) &&
          !over_link(cx, *in.press_origin)) {
        view.text_press = TextPress{cx.page, *in.press_origin, false};
      }
      TextPress* press = view.text_press && view.text_press->page == cx.page ? &*view.text_press : nullptr;
      if (press != nullptr && r.dragged && !press->moved &&
          std::hypot(pointer->x - press->start.x, pointer->y - press->start.y) > kDragSlop) {
        press->moved = true;
        const ui::Vec2 start = cx.xform.screen_to_view(press->start);
        if (column) {
          view.selection = Selection{Selection::Box{start, at}, cx.page};
        } else if (const auto g = text->nearest(start.x, start.y)) {
          view.selection = Selection{Selection::Glyphs{*g, *g}, cx.page};
        } else {
          view.selection.reset();
        }
      }
      const bool moved = press != nullptr && press->moved;
      if (moved && r.dragged && view.selection && view.selection->page == cx.page) {
        if (auto* box = std::get_if<Selection::Box>(&view.selection->kind)) {
          box->end = at;
        } else if (const auto g = text->nearest(at.x, at.y)) {
          std::get<Selection::Glyphs>(view.selection->kind).focus = *g;
        }
      }
      if (moved && r.drag_stopped && view.selection && view.selection->page == cx.page &&
          std::holds_alternative<Selection::Box>(view.selection->kind) && view.selection->text(*text).empty()) {
        view.selection.reset();
      }
      if (r.drag_stopped) view.text_press.reset();

      bool units = false;
      bool plain = false;
      // The pages sense drags too, so their clicks are read from the
      // releases and their counts.
      const bool released = r.hovered && !moved;
      if (released && std::ranges::any_of(in.clicks, [](const ui::PointerClick& c) {
            return c.button == ui::PointerButton::Primary && !c.pressed && c.count >= 3;
          })) {
        view.click_count = view.click_count >= 3
                               ? (view.click_count == std::numeric_limits<std::uint32_t>::max() ? view.click_count
                                                                                                : view.click_count + 1)
                               : 3;
        (cx.pass.tool.kind == CanvasTool::Kind::Select ? units : plain) = true;
      } else if (released && primary_release(in, 2)) {
        view.click_count = 2;
        units = true;
      } else if (released && primary_release(in, 1)) {
        view.click_count = 1;
        plain = true;
      }
      bool done = false;
      if (units && view.click_count >= 2 && on_text) {
        done = true;
        if (const auto unit = unit_at(*text, at, std::min<std::uint32_t>(view.click_count, 4))) {
          view.selection = Selection{*unit, cx.page};
        }
      } else if (units) {
        plain = true;
      }
      if (!done && plain && !on_link) {
        auto* range = view.selection && view.selection->page == cx.page
                          ? std::get_if<Selection::Glyphs>(&view.selection->kind)
                          : nullptr;
        const auto g = text->nearest(at.x, at.y);
        const bool shift = in.modifiers.shift || std::ranges::any_of(in.clicks, [](const ui::PointerClick& c) {
                             return c.button == ui::PointerButton::Primary && c.modifiers.shift;
                           });
        if (shift && range != nullptr && g) {
          range->focus = *g;
        } else {
          view.selection.reset();
        }
      }
    }
  }

  // A markup tool turns the finished selection into its comment, the
  // Replace tool into a replacement's draft, the Redact tool into a mark.
  const bool finished = cx.response.drag_stopped || primary_release(ui.ctx().input(), 2);
  const CanvasTool& tool = cx.pass.tool;
  const bool comment_tool = tool.kind == CanvasTool::Kind::Comment && cx.pass.permissions.may_annotate;
  // The tool says whether it marks text and whether it replaces it.
  const PageTool& plugged = page_tool(tool.kind);
  const bool marks = comment_tool && plugged.marks_text != nullptr && plugged.marks_text(tool.choice);
  const bool replace = marks && plugged.replaces_text != nullptr && plugged.replaces_text(tool.choice);
  const bool markup = marks && !replace;
  // An area mark being dragged owns the drag's end.
  const bool redact =
      tool.kind == CanvasTool::Kind::Redact && cx.pass.permissions.may_modify && !cx.pass.area_mark_drag;
  if (!finished || !(markup || replace || redact)) return false;
  auto quads = view.selection_quads(cx.pass.pages);
  if (!quads || quads->page != cx.page || quads->quads.empty()) return false;
  view.selection.reset();
  if (replace) {
    const auto& last = quads->quads.back();
    // The top-right corner: the larger x of the right corners, the larger y
    // of the top ones.
    const std::array<double, 2> anchor{std::max(last[2], last[6]), std::max(last[1], last[3])};
    view.composer = ComposerDraft{ComposerDraft::Kind::ReplacementText, cx.page, anchor, "", true};
    view.replace_target = std::move(*quads);
  } else {
    view.text_mark = std::move(*quads);
  }
  return false;
}

bool link_hover_step(ui::Ui& ui, PageStepCx& cx) {
  if (cx.pass.tool.kind == CanvasTool::Kind::FillSign) return false;
  ui::Context& ctx = ui.ctx();
  const auto pointer = ctx.input().pointer_pos;
  if (!pointer) return false;
  bool took = false;
  // The last link under the pointer decides.
  for (const inspect::Link& link : cx.pass.links) {
    if (link.page != cx.page) continue;
    const ui::Rect r =
        cx.xform.user_rect(cx.pass.pages, cx.page, {link.rect.x0, link.rect.y0, link.rect.x1, link.rect.y1});
    if (!r.contains(*pointer)) continue;
    ctx.set_cursor_icon(ui::CursorIcon::PointingHand);
    cx.pass.requests.hover_tip = std::pair{*pointer, link_tip(link.target, cx.pass.pages)};
    if (cx.response.clicked && cx.pass.tool.kind == CanvasTool::Kind::Select && !cx.taken) {
      cx.pass.requests.link_action = link.target;
      took = true;
    }
  }
  return took;
}

}  // namespace tavrel::desktop::canvas
