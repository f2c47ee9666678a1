/*
 * Outlines a page's pictures, selects one, and turns a move or a corner resize into one queued
 * image edit. image_step fetches the page's list from ImageView and passes it to page_input, which
 * paints first and then handles a drag under way, a drag start or a click, in that order. A drag
 * lives across frames in ImageSelection: its start stores the press and, for a resize, the anchor,
 * and each later frame works out the rectangle afresh from the picture's own box. Pictures are
 * known by page and index, so the index is checked against the current list before use. image_keys
 * queues a deletion from the same selection.
 */
#include "page_edit/objects/page_images.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "canvas/area/canvas.h"
#include "canvas/area/page_steps.h"
#include "canvas/view/doc_view.h"
#include "engine/session.h"
#include "page_edit/objects/object_selection.h"
#include "page_edit/text/paragraphs.h"

namespace tavrel::desktop::image_ui {

namespace {

using State = ImageSelection::State;

constexpr ui::Color32 kAccent{20, 115, 230, 255};
// Pages read per tab at most (more than any layout shows at once); a
// further one starts afresh.
constexpr std::size_t kReadPages = 256;
constexpr float kHandle = 8;

ui::Color32 accent(std::uint8_t alpha) { return {kAccent.r, kAccent.g, kAccent.b, alpha}; }

ui::Vec2 corner_point(const ui::Rect& box, Corner corner) {
  switch (corner) {
    case Corner::TopLeft: return box.min;
    case Corner::TopRight: return {box.max.x, box.min.y};
    case Corner::BottomLeft: return {box.min.x, box.max.y};
    case Corner::BottomRight: return box.max;
  }
  return box.min;
}

// The same three conditions gate every change made by pointer here: an open document, the Edit
// text tool and permission to modify.
bool editing(const canvas::PagePass& pass) {
  return pass.doc != nullptr && pass.tool.kind == CanvasTool::Kind::EditText && pass.permissions.may_modify;
}

engine::Edit image_edit(engine::Edit::ImageEdit change, std::size_t page, std::size_t index) {
  return engine::Edit::EditImage{std::move(change), page, index};
}

// A click of any kind this frame: the primary one the area reports, or a
// secondary release.
bool clicked(const ui::InputState& input, const ui::Response& response, bool& secondary) {
  // Set before the primary click is looked at, so the caller learns of a secondary release even
  // when both happen in one frame.
  secondary = std::ranges::any_of(
      input.clicks, [](const ui::PointerClick& c) { return c.button == ui::PointerButton::Secondary && !c.pressed; });
  return response.clicked || secondary;
}

// The rectangle of the drag in progress, from the picture's own.
ui::Rect dragged(const ImageSelection& s, const ui::Rect& box, ui::Vec2 pointer) {
  // A move shifts by the distance from the press, so the picture keeps its place under the
  // pointer. A resize ignores the press and works from the anchor alone.
  if (s.state == State::Moving) return {box.min + (pointer - s.press), box.max + (pointer - s.press)};
  return resized(box, s.anchor, pointer);
}

void handles(ui::Painter& p, const ui::Rect& box) {
  for (const Corner c : {Corner::TopLeft, Corner::TopRight, Corner::BottomLeft, Corner::BottomRight}) {
    const ui::Rect h = ui::Rect::from_center_size(corner_point(box, c), {kHandle, kHandle});
    p.rect_filled(h, {}, ui::Color32::white());
    // A 1-point stroke centred on the handle's edge.
    p.rect_stroke_inside(h.expand2({0.5f, 0.5f}), {}, 1, kAccent);
  }
}

}  // namespace

std::optional<Corner> corner_at(const ui::Rect& box, ui::Vec2 at) {
  // The first match wins, not the nearest. On a 10 by 10 box the centre is about 7.1 points from
  // each corner, within the reach of 8, and yields TopLeft.
  for (const Corner c : {Corner::TopLeft, Corner::TopRight, Corner::BottomLeft, Corner::BottomRight}) {
    const ui::Vec2 d = corner_point(box, c) - at;
    if (std::hypot(d.x, d.y) < kCornerReach) return c;
  }
  return std::nullopt;
}

ui::Vec2 opposite(const ui::Rect& box, Corner corner) {
  // The corners are numbered so that opposite ones add up to three.
  return corner_point(box, static_cast<Corner>(3 - static_cast<int>(corner)));
}

ui::Rect resized(const ui::Rect& start, ui::Vec2 anchor, ui::Vec2 pointer) {
  // Sides are raised to at least 1 so that a flat picture does not cause a division by zero.
  const float w = std::max(start.width(), 1.0f);
  const float h = std::max(start.height(), 1.0f);
  const float across = std::abs(pointer.x - anchor.x) / w;
  const float down = std::abs(pointer.y - anchor.y) / h;
  // Take a 100 by 50 box anchored at its top left (0, 0) with the pointer at (150, 60). The scales
  // are 1.5 and 1.2, the larger wins, and the result is 150 by 75.
  float scale = std::isnan(down) ? across : std::max(across, down);
  // A scale that is not a finite number falls back to 1, the starting size.
  if (!std::isfinite(scale)) scale = 1;
  scale = std::max(scale, kSmallest);
  const float nw = w * scale;
  const float nh = h * scale;
  // When the pointer crosses the anchor, the box flips to the other side of it: with the anchor at
  // x 100, the pointer at 40 and a new width of 60, x0 is 40.
  const float x0 = pointer.x >= anchor.x ? anchor.x : anchor.x - nw;
  const float y0 = pointer.y >= anchor.y ? anchor.y : anchor.y - nh;
  return ui::Rect::from_min_size({x0, y0}, {nw, nh});
}

const std::vector<PageImage>& ImageView::images(const engine::Document& doc, std::size_t page) {
  // Clearing ends every reference handed out earlier, so a returned list should not be held while
  // other pages are read.
  if (pages_.size() >= kReadPages && !pages_.contains(page)) pages_.clear();
  auto [it, fresh] = pages_.try_emplace(page);
  // A new page and a changed document take the same path. The revision is stored beside the list,
  // so each page is reread only when it is next asked for.
  if (fresh || it->second.revision != doc.revision) {
    it->second.images = read ? read(doc, page) : doc.page_images(page);
    it->second.revision = doc.revision;
  }
  return it->second.images;
}

const PageImage* ImageView::selected(const engine::Document& doc) {
  if (selection.state == State::None) return nullptr;
  const std::vector<PageImage>& list = images(doc, selection.page);
  // The pointer leads into the cached list and lasts no longer than it. An index past the end, as
  // after the list has shrunk, gives null.
  return selection.index < list.size() ? &list[selection.index] : nullptr;
}

bool page_input(ui::Ui& ui, const PageInput& in) {
  ui::Context& ctx = ui.ctx();
  const ui::InputState& input = ctx.input();
  ui::Painter p = ui.painter();
  ImageView& state = in.view.page_images;
  ImageSelection& s = state.selection;

  std::vector<ui::Rect> boxes;
  boxes.reserve(in.images.size());
  for (const PageImage& image : in.images)
    boxes.push_back(object_ui::screen_of(in.xform, in.pages, in.page, image.bounds));
  // Guards each use of boxes[s.index] below, since the stored index may exceed the current list.
  const bool here = s.state != State::None && s.page == in.page && s.index < boxes.size();
  const std::optional<ui::Vec2> pointer = input.pointer_pos;
  std::optional<std::size_t> under;
  if (pointer && in.xform.rect.contains(*pointer)) {
    // Searched from the end, so where pictures overlap the one listed later is chosen.
    for (std::size_t i = boxes.size(); i-- > 0;) {
      if (boxes[i].contains(*pointer)) {
        under = i;
        break;
      }
    }
  }

  for (const ui::Rect& box : boxes) p.rect_stroke_outside(box, {}, 0.75f, accent(89));
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (here && i == s.index) {
      p.rect_filled(boxes[i], {}, accent(10));
      p.rect_stroke_outside(boxes[i], {}, 1.5f, kAccent);
    } else if (under == i) {
      p.rect_stroke_outside(boxes[i], {}, 1.5f, accent(179));
    } else {
      p.rect_stroke_outside(boxes[i], {}, 0.75f, accent(89));
    }
  }
  if (here) {
    p.rect_stroke_outside(boxes[s.index], {}, 1.5f, kAccent);
    handles(p, boxes[s.index]);
  }

  if (in.taken) {
    // Losing the pointer to another step cancels the drag without queueing an edit, and the
    // picture stays selected.
    if (here && s.dragging()) s.state = State::Selected;
    return false;
  }

  // A drag in progress follows the pointer and ends as one move.
  if (here && s.dragging()) {
    const ui::Rect before = boxes[s.index];
    // With no pointer, the press point stands in, which for a move means no shift at all.
    const ui::Rect after = dragged(s, before, pointer.value_or(s.press));
    p.rect_stroke_inside(after.expand2({0.5f, 0.5f}), {}, 1, kAccent);
    ctx.set_cursor_icon(s.state == State::Moving ? ui::CursorIcon::Move : ui::CursorIcon::Grabbing);
    // Either sign of release ends the drag, the response's or the button no longer being down, so
    // a missed one cannot leave it running.
    if (!in.response.drag_stopped && input.button_down(ui::PointerButton::Primary)) return true;
    s.state = State::Selected;
    // A drag that returns to where it began queues nothing. The rectangle is converted from screen
    // to user space only here, at the end.
    if (after != before) {
      const edit_text_ui::UserBox box = edit_text_ui::user_box(in.xform, in.pages, in.page, after);
      in.view.queued_edits.push_back(image_edit({engine::Edit::ImageEdit::Move{box}}, in.page, s.index));
    }
    return true;
  }
  // Reached only when the index no longer fits this page's list, as a valid drag has returned
  // above.
  if (s.dragging() && s.page == in.page) s.state = State::Selected;

  // A drag starts on the selected picture: by a corner a resize, inside it a
  // move.
  const std::optional<ui::Vec2> press = input.press_origin;
  // Uses the point where the button went down, because the pointer may have left the corner by the
  // time the drag is recognised.
  if (here && in.response.drag_started && press) {
    const ui::Rect box = boxes[s.index];
    // Corners are tried before the inside because their reach overlaps it. A press slightly
    // outside the box can therefore still resize.
    if (const auto corner = corner_at(box, *press)) {
      s.state = State::Resizing;
      s.anchor = opposite(box, *corner);
      s.press = *press;
      return true;
    }
    if (box.contains(*press)) {
      s.state = State::Moving;
      s.press = *press;
      return true;
    }
  }

  bool secondary = false;
  if (clicked(input, in.response, secondary) && pointer && in.xform.rect.contains(*pointer)) {
    if (under) {
      s = ImageSelection{in.page, *under, *pointer, State::Selected, {}};
    }
    if (secondary) {
      // Reset first, so that a secondary click on the page beside every picture does not leave an
      // older menu target behind.
      state.menu_target.reset();
      if (under) state.menu_target = std::pair{in.page, *under};
    }
  }
  if (!under) return false;
  ctx.set_cursor_icon(here && *under == s.index ? ui::CursorIcon::Move : ui::CursorIcon::PointingHand);
  return true;
}

bool image_step(ui::Ui& ui, canvas::PageStepCx& cx) {
  canvas::PagePass& pass = cx.pass;
  DocView& view = *pass.view;
  ImageView& state = view.page_images;
  if (!editing(pass)) {
    // Changing tool or losing permission in the middle of a drag drops the drag but keeps the
    // selection.
    if (state.selection.dragging()) state.selection.state = State::Selected;
    return false;
  }
  const std::vector<PageImage>& images = state.images(*pass.doc, cx.page);
  // An idle page still goes through page_input, which paints the outlines before it looks at this
  // flag.
  const bool idle = cx.taken || pass.input_blocked || view.input_suspended;
  return page_input(ui, {view, images, cx.page, cx.xform, pass.pages, cx.response, idle});
}

void image_keys(canvas::KeyCx& cx) {
  if (!cx.del || cx.doc == nullptr || cx.tool.kind != CanvasTool::Kind::EditText) return;
  if (!cx.flags.permissions.may_modify) return;
  ImageView& state = cx.view.page_images;
  if (state.selected(*cx.doc) == nullptr) return;
  // The selection is emptied along with the request, as its index would outlive the picture it
  // names. The copy supplies the page and index for the edit.
  const ImageSelection gone = std::exchange(state.selection, ImageSelection{});
  cx.view.queued_edits.push_back(image_edit({engine::Edit::ImageEdit::Delete{}}, gone.page, gone.index));
  // The key is used up only when a picture was really deleted; each early return above leaves it
  // for other handlers.
  cx.del = false;
}

}  // namespace tavrel::desktop::image_ui
