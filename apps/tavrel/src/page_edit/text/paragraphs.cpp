/*
 * Turns pointer input over a page's paragraphs into either one queued rewrite edit or an open
 * inline editor. page_input works in screen space: it draws the outlines, carries on a drag kept
 * in the view's ParagraphView, and otherwise looks for a new press, hover or click through
 * grab_at. When a drag ends, user_box takes the rectangles back to user space and geometry_edit
 * turns their difference into the edit. A click goes to open_editor, which starts from look_of and
 * fits the field to the zoom. Box indices and block indices are the same numbers throughout, so
 * the two lists must come from the same read.
 */
#include "page_edit/text/paragraphs.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "canvas/view/doc_view.h"
#include "edit/text/rewrite.h"
#include "engine/session.h"
#include "page_edit/objects/object_selection.h"

namespace tavrel::desktop::edit_text_ui {

namespace {

namespace added = edit::added;

constexpr ui::Color32 kAccent{20, 115, 230, 255};
// Edges are grabbed this far outside a box, and above and below it.
constexpr float kEdgeReach = 6;
// A press that moves no farther than this is a click.
constexpr float kClickTravel = 3;
// The right edge of a one-line paragraph's field stays this far inside.
constexpr float kFieldMargin = 6;
// Pages read per tab at most (more than any layout shows at once); a
// further one starts afresh.
constexpr std::size_t kReadPages = 256;

ui::Color32 accent(std::uint8_t alpha) { return {kAccent.r, kAccent.g, kAccent.b, alpha}; }

// The match is case-sensitive, so look_of lowers the name first.
bool contains_any(std::string_view name, std::initializer_list<std::string_view> words) {
  return std::ranges::any_of(words, [&](std::string_view w) { return name.find(w) != std::string_view::npos; });
}

// One rectangle per block in block order, so the index grab_at finds in this list also picks the
// block.
std::vector<ui::Rect> outlines(const PageInput& in) {
  std::vector<ui::Rect> out;
  out.reserve(in.blocks.size());
  for (const TextBlock& b : in.blocks) {
    const ui::Rect r = object_ui::screen_of(in.xform, in.pages, in.page, {b.bbox.x0, b.bbox.y0, b.bbox.x1, b.bbox.y1});
    out.push_back(r.expand2({kOutline, kOutline}));
  }
  return out;
}

void grips(ui::Painter& p, const ui::Rect& box) {
  // Half the box's height within limits: a box 40 high gets grips of 20, one 10 high gets 14 and
  // so stands out above and below it, one 100 high gets 28.
  const float h = std::clamp(box.height() / 2, 14.0f, 28.0f);
  for (const float x : {box.min.x, box.max.x}) {
    const ui::Rect grip = ui::Rect::from_center_size({x, box.center().y}, {7, h});
    p.rect_filled(grip, ui::CornerRadius::same(2), ui::Color32::white());
    // A 1-point stroke centred on the grip's edge.
    p.rect_stroke_inside(grip.expand2({0.5f, 0.5f}), ui::CornerRadius::same(2), 1, kAccent);
  }
}

bool over_picture(const PageInput& in, ui::Vec2 at) {
  return std::ranges::any_of(
      in.pictures, [&](const UserBox& b) { return object_ui::screen_of(in.xform, in.pages, in.page, b).contains(at); });
}

// A primary release this frame near where its press began.
bool released_click(const ui::InputState& in) {
  // The distance is measured diagonally: a release 2 right and 2 down of the press (2.8) is a
  // click, 3 right and 1 down (3.2) is not.
  return in.press_origin && std::ranges::any_of(in.clicks, [&](const ui::PointerClick& c) {
           const ui::Vec2 d = c.pos - *in.press_origin;
           return c.button == ui::PointerButton::Primary && !c.pressed && std::hypot(d.x, d.y) <= kClickTravel;
         });
}

// The returned reference points into the cache. Adding other pages does not move it, since the map
// keeps its nodes in place, but a clear ends it and a new revision replaces the value behind it.
template <class T, class Read>
const T& read_once(std::unordered_map<std::size_t, Read>& cache, std::uint64_t revision, std::size_t page,
                   const auto& read) {
  // A page already held never triggers the clear, so rereading one in a full cache keeps the
  // others.
  if (cache.size() >= kReadPages && !cache.contains(page)) cache.clear();
  auto [it, fresh] = cache.try_emplace(page);
  // A new entry starts with revision 0, which a document could have too, so `fresh` is what makes
  // the first read happen.
  if (fresh || it->second.revision != revision) {
    it->second.value = read();
    it->second.revision = revision;
  }
  return it->second.value;
}

}  // namespace

std::optional<Grab> grab_at(std::span<const ui::Rect> boxes, ui::Vec2 at, bool edges) {
  // Backwards, so the topmost box wins, even where the pointer is just in its edge zone and inside
  // a box beneath.
  for (std::size_t i = boxes.size(); i-- > 0;) {
    const ui::Rect& b = boxes[i];
    if (edges && at.y >= b.min.y - kEdgeReach && at.y <= b.max.y + kEdgeReach) {
      // At most a quarter of the width on the inner side leaves the middle half for the body: a
      // box 12 wide has inner zones of 3, one 24 or wider has the full 6.
      const float d = std::min(b.width() / 4, kEdgeReach);
      const float from_left = at.x - b.min.x;
      const float from_right = b.max.x - at.x;
      const bool left = from_left >= -kEdgeReach && from_left <= d;
      const bool right = from_right >= -kEdgeReach && from_right <= d;
      if (left && right) return Grab{from_right < from_left ? Part::RightEdge : Part::LeftEdge, i};
      if (left) return Grab{Part::LeftEdge, i};
      if (right) return Grab{Part::RightEdge, i};
    }
    if (b.contains(at)) return Grab{Part::Body, i};
  }
  return std::nullopt;
}

UserBox user_box(const PageXform& xform, std::span<const engine::PageInfo> pages, std::size_t page,
                 const ui::Rect& screen) {
  // Converting can swap the corners, as user space may run the other way or be turned, so the
  // smaller and larger values are sorted out again.
  const UserPoint a = crop::to_user(xform, pages, page, screen.min);
  const UserPoint b = crop::to_user(xform, pages, page, screen.max);
  return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
}

added::TextBox look_of(const TextBlock& paragraph) {
  std::string name = paragraph.font;
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  added::TextBox look;
  // The family a rewrite without a chosen font falls back to.
  look.family = edit::text::source_family(paragraph.font);
  // Words are found anywhere in the name: "Helvetica-BoldOblique" gives bold here and italic below
  // even when the paragraph's own flags are unset.
  look.bold = paragraph.bold || contains_any(name, {"bold", "black", "heavy", "semibold", "demi"});
  look.italic = paragraph.italic || contains_any(name, {"italic", "oblique", "slanted"});
  // 11.96 becomes 12 and 10.44 becomes 10.4; a size that is not finite becomes 12.
  look.size = std::isfinite(paragraph.size) ? std::round(paragraph.size * 10) / 10 : 12;
  look.color = {paragraph.color.r, paragraph.color.g, paragraph.color.b};
  return look;
}

void take_look(ParagraphLook& look, const added::TextBox& box) {
  look.family = box.family;
  look.bold = box.bold;
  look.italic = box.italic;
  look.align = box.align;
  look.size = box.size;
  look.color = box.color;
}

// Compares with what open_editor stored as the starting point, so an editor just opened reports
// nothing to apply.
bool unapplied(const LineEditor& editor) {
  return editor.text != editor.applied_text || editor.look != editor.baseline;
}

ui::Rect dragged(const ui::Rect& box, Part part, ui::Vec2 by) {
  switch (part) {
    case Part::Body: return {box.min + by, box.max + by};
    // For a box from 100 to 200, pulling the left edge 95 to the right stops at 188, which is 200
    // less kNarrowest. The vertical movement is dropped for an edge.
    case Part::LeftEdge: return {{std::min(box.min.x + by.x, box.max.x - kNarrowest), box.min.y}, box.max};
    case Part::RightEdge: return {box.min, {std::max(box.max.x + by.x, box.min.x + kNarrowest), box.max.y}};
  }
  return box;
}

std::optional<engine::Edit> geometry_edit(const TextBlock& paragraph, std::size_t page, std::size_t index,
                                          const UserBox& before, const UserBox& after, Part part) {
  if (before == after) return std::nullopt;
  edit::text::BlockStyle style;
  const double dx = after[0] - before[0];
  if (part == Part::Body) {
    style.offset = content::Point{dx, after[1] - before[1]};
  } else {
    const double grown = (after[2] - after[0]) - (before[2] - before[0]);
    // The outlines include the kOutline margin, so the growth is added to the paragraph's own
    // width instead of taking the outline's. With a left edge going from 100 to 80 and the right
    // one staying at 300, `grown` is 20 and dx is -20: a paragraph 196 wide becomes 216 and shifts
    // left by 20.
    style.width = (paragraph.bbox.x1 - paragraph.bbox.x0) + grown;
    if (dx != 0) style.offset = content::Point{dx, 0};
  }
  return engine::Edit(engine::Edit::RewriteBlock{style, paragraph.text, page, index});
}

LineEditor open_editor(const TextBlock& paragraph, std::size_t page, std::size_t index, const ui::Rect& outline,
                       float room_right) {
  LineEditor e;
  e.text = paragraph.text;
  e.applied_text = paragraph.text;
  e.page = page;
  e.block = index;
  take_look(e.look, look_of(paragraph));
  // Not set until the user chooses one.
  e.look.line_spacing = 0;
  // Taken after the line spacing is cleared; otherwise the editor would count as changed from the
  // start.
  e.baseline = e.look;
  e.rect = paragraph.bbox;
  e.multi_line = paragraph.lines.size() >= 2;
  e.width = outline.width();
  // A single line may grow towards the right: with the outline starting at 100 and room up to 700
  // the field is 594 wide. Paragraphs of several lines keep the outline's width.
  if (paragraph.lines.size() == 1) e.width = std::max(e.width, room_right - outline.min.x - kFieldMargin);
  const double wide = std::max(paragraph.bbox.x1 - paragraph.bbox.x0, 1.0);
  // The outline without its two margins over the paragraph's width is the zoom. A 12-point
  // paragraph 200 wide shown in an outline of 304 gives 12 * 300 / 200 = 18 points. `wide` is at
  // least 1 to keep the division sound.
  const double shown = paragraph.size * (outline.width() - 2 * kOutline) / wide;
  e.font_points = std::isfinite(shown) ? static_cast<float>(std::clamp(shown, 8.0, 72.0)) : 12.0f;
  e.want_focus = true;
  return e;
}

const std::vector<TextBlock>& ParagraphView::blocks(const engine::Document& doc, std::size_t page) {
  return read_once<std::vector<TextBlock>>(blocks_, doc.revision, page, [&] { return doc.text_blocks(page); });
}

const std::vector<UserBox>& ParagraphView::pictures(const engine::Document& doc, std::size_t page) {
  return read_once<std::vector<UserBox>>(pictures_, doc.revision, page, [&] {
    std::vector<UserBox> out;
    for (const edit::images::PageImage& image : doc.page_images(page)) out.push_back(image.bounds);
    return out;
  });
}

// True tells the caller that the pointer is used up. The outlines come first, so they show even
// when `taken` ends the work early; a running drag is handled before hover and clicks.
bool page_input(ui::Ui& ui, const PageInput& in) {
  ui::Context& ctx = ui.ctx();
  const ui::InputState& input = ctx.input();
  ui::Painter p = ui.painter();
  const std::vector<ui::Rect> boxes = outlines(in);
  const LineEditor* editor =
      in.view.line_editor && in.view.line_editor->page == in.page ? &*in.view.line_editor : nullptr;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (editor != nullptr && editor->block == i) {
      p.rect_filled(boxes[i].expand2({1, 1}), ui::CornerRadius::same(2), accent(20));
      p.rect_stroke_outside(boxes[i], ui::CornerRadius::same(2), 1.5f, kAccent);
    } else {
      p.rect_stroke_outside(boxes[i], ui::CornerRadius::same(2), 0.75f, accent(89));
    }
  }
  std::optional<ParagraphDrag>& drag = in.view.paragraphs->drag;
  if (in.taken) return false;
  const engine::PageInfo& info = in.pages[in.page];
  // Side edges can be dragged only while the page stands upright or upside down on screen. Upside
  // down, the screen's left edge is the right one in user space; geometry_edit copes because it
  // looks at which x changed, not at which edge was held.
  const bool edges = (info.rotation + in.xform.rotation) % 180 == 0;

  if (drag && drag->page == in.page) {
    // The page may have fewer paragraphs than when the drag began, so the index is checked before
    // it is used.
    if (drag->index >= boxes.size()) {
      drag.reset();
      return false;
    }
    const ui::Vec2 by = input.pointer_pos.value_or(drag->press) - drag->press;
    // The maximum is kept, so a drag that comes back to its start does not turn into a click.
    drag->travel = std::max(drag->travel, std::hypot(by.x, by.y));
    // A copy, because the drag is reset below while its values are still needed.
    const ParagraphDrag held = *drag;
    const ui::Rect before = boxes[held.index];
    const ui::Rect after = dragged(before, held.part, by);
    const bool down = input.button_down(ui::PointerButton::Primary) ||
                      input.button_down(ui::PointerButton::Secondary) || input.button_down(ui::PointerButton::Middle);
    const bool click = held.travel <= kClickTravel;
    if (!click || down) {
      p.rect_stroke_outside(after, ui::CornerRadius::same(2), 1.5f, kAccent);
      if (held.part != Part::Body) grips(p, after);
      ctx.set_cursor_icon(held.part == Part::Body ? ui::CursorIcon::Grabbing : ui::CursorIcon::ResizeHorizontal);
    }
    // A drag also ends when no button is down any more, even if this response did not report the
    // stop.
    if (!in.response.drag_stopped && down) return true;
    drag.reset();
    // A press that hardly moved is a click: it opens the editor below.
    if (!click) {
      if (auto edit =
              geometry_edit(in.blocks[held.index], in.page, held.index, user_box(in.xform, in.pages, in.page, before),
                            user_box(in.xform, in.pages, in.page, after), held.part)) {
        in.view.queued_edits.push_back(std::move(*edit));
      }
      return true;
    }
  }

  // A picture under the pointer is the image tools' business, and unfinished
  // text keeps paragraphs from opening: the click goes to the selection.
  const std::optional<ui::Vec2> pointer = input.pointer_pos;
  const std::optional<ui::Vec2> press = input.press_origin;
  if ((pointer && over_picture(in, *pointer)) || (press && over_picture(in, *press))) return false;
  if (object_ui::text_unfinished(in.view)) return false;

  // The press position decides what is held, since the pointer has already moved on by the time a
  // drag is recognised. With an editor open on this page no drag starts.
  if (editor == nullptr && in.response.drag_started && press && in.xform.rect.contains(*press)) {
    if (const auto g = grab_at(boxes, *press, edges)) {
      drag = ParagraphDrag{in.page, g->index, *press, g->part};
      return true;
    }
  }
  if (!pointer || !in.xform.rect.contains(*pointer)) return false;
  const std::optional<Grab> g = grab_at(boxes, *pointer, edges);
  if (!g) return false;
  if (editor == nullptr || editor->block != g->index) {
    p.rect_stroke_outside(boxes[g->index], ui::CornerRadius::same(2), 1.5f, kAccent);
  }
  if (editor == nullptr && edges) grips(p, boxes[g->index]);
  ctx.set_cursor_icon(editor == nullptr && g->part != Part::Body ? ui::CursorIcon::ResizeHorizontal
                                                                 : ui::CursorIcon::Text);
  if (!released_click(input)) return false;
  // Looked up again without edge zones: a click just outside a box, where the pointer still
  // highlights it, opens nothing, and one on an edge zone lying over another box goes to the box
  // that contains it.
  const std::optional<Grab> body = grab_at(boxes, *pointer, false);
  if (!body || (editor != nullptr && editor->block == body->index)) return false;
  in.view.line_editor = open_editor(in.blocks[body->index], in.page, body->index, boxes[body->index],
                                    std::min(in.xform.rect.max.x, in.visible.max.x));
  return true;
}

}  // namespace tavrel::desktop::edit_text_ui
