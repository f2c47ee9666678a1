/*
 * Runs the comment tools and the Select tool on a page, then paints their state over it.
 * comment_gesture_step chooses a handler by the active tool, and the handlers share one slot,
 * view.comment_gesture, for a drawing, move or resize in progress. The gesture carries its page,
 * so the handlers of other pages leave it alone. When it ends it is taken out of the slot and
 * becomes a queued edit or a composer draft. Drawn points are kept in user space and turned back
 * to the screen for distances and painting. comment_overlay_step reads the same state and leaves
 * the gesture as it is.
 */
#include "comments/tools/comment_steps.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "comments/comment_prefs.h"
#include "comments/panel/comment_view.h"
#include "comments/tools/comment_tools.h"
#include "comments/tools/drawing.h"
#include "ui/i18n.h"

namespace tavrel::desktop::canvas {

// The view names the Ink tool by its value alone.
static_assert(static_cast<std::uint8_t>(comments::CommentTool::Ink) == comments::kInkTool);

namespace {

using comments::CommentTool;
using Kind = CommentGesture::Kind;

// Pencil and eraser points closer than this on screen are not kept.
constexpr float kMinStrokeStep = 1.5f;
// A click this close to a polygon's first vertex closes it.
constexpr float kCloseReach = 6;
// A click this close to the last vertex adds none.
constexpr float kMinVertexStep = 2;
// A callout shorter than this (user units) is no callout.
constexpr double kMinCallout = 8;

constexpr ui::Color32 kAccent{20, 115, 230, 255};
// The accent at alpha 179 of 255, about 70 percent.
constexpr ui::Color32 kHoverOutline{20, 115, 230, 179};
constexpr ui::Color32 kEraserTrail{129, 129, 129, 89};
constexpr ui::Color32 kAreaFill{222, 33, 33, 31};
constexpr ui::Color32 kAreaOutline{227, 34, 34, 255};
// This width and the two radii below are used without the page's scale, so they look the same at
// every zoom.
constexpr float kEraserWidth = 12;
constexpr float kHandleRadius = 4.5f;
constexpr float kRingRadius = 5;
// Arrow heads turn by this from the shaft.
constexpr float kHeadTurn = 0.52f;
// Unlike the widths above, this size is multiplied by the page's scale when the callout's box is
// previewed.
constexpr ui::Vec2 kCalloutBox{160, 40};

float distance(ui::Vec2 a, ui::Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The largest click count among the frame's primary releases; 0 without.
int release_count(const ui::InputState& in) {
  // A frame can hold several releases, so the largest count wins; 2 means that a double click has
  // just ended.
  int count = 0;
  for (const ui::PointerClick& c : in.clicks) {
    if (c.button == ui::PointerButton::Primary && !c.pressed) count = std::max(count, c.count);
  }
  return count;
}

bool draws_by_drag(CommentTool t) {
  return t == CommentTool::Ink || t == CommentTool::Line || t == CommentTool::Arrow || t == CommentTool::Square ||
         t == CommentTool::Circle || t == CommentTool::Eraser;
}
bool draws_by_clicks(CommentTool t) {
  return t == CommentTool::Polygon || t == CommentTool::PolyLine || t == CommentTool::Cloud;
}

// Null when the selection is on another page or comments are hidden, so a caller can treat every
// such case as no selection.
const inspect::Annotation* selected_here(const DocView& view, const comments::PageCx& pc) {
  if (!view.comments->selected || view.comments->selected->page != pc.page || pc.hide_comments) return nullptr;
  return pc.comment_at(view.comments->selected->index);
}

// The cursor of a resize handle.
ui::CursorIcon handle_cursor(comments::Handle h) {
  // A zero in one direction is the middle of a side. At a corner, equal signs lie on the diagonal
  // from top left to bottom right: -1, -1 and 1, 1 share one cursor, -1, 1 and 1, -1 the other.
  if (h.hx == 0) return ui::CursorIcon::ResizeVertical;
  if (h.hy == 0) return ui::CursorIcon::ResizeHorizontal;
  return h.hx == h.hy ? ui::CursorIcon::ResizeNwSe : ui::CursorIcon::ResizeNeSw;
}

// A finished drawing becomes its comment or its erasing.
void finish_drawing(DocView& view, const comments::PageCx& pc, CommentGesture g) {
  if (g.tool == CommentTool::Eraser) {
    if (auto edit = comments::erase(pc, g.points)) view.queued_edits.push_back(std::move(*edit));
    return;
  }
  // A drawing from which drawn_shape makes no shape disappears without an edit.
  if (auto shape = comments::drawn_shape(g.tool, g.points)) {
    view.queued_edits.push_back(comments::new_comment(pc.page, *pc.prefs, g.tool, std::move(*shape), ""));
  }
}

// Replaces any earlier draft as a whole, so a caller sets the extra fields, such as the turn or
// the callout's tip, after this call.
void open_composer(DocView& view, ComposerDraft::Kind kind, std::size_t page, UserPoint at) {
  view.composer = ComposerDraft{kind, page, at, "", true};
  view.comments->selected.reset();
}

// The drag tools: a drag draws, its end adds the comment (or erases).
bool drag_tool(PageStepCx& cx, const comments::PageCx& pc, CommentTool tool, const ui::InputState& in) {
  DocView& view = *cx.pass.view;
  const ui::Rect& page = cx.xform.rect;
  const ui::Response& r = cx.response;
  bool held = false;
  // Starts from where the button went down, not from where the pointer is now, since a drag is
  // noticed only after some movement. The press must have been on this page.
  if (r.drag_started && in.press_origin && page.contains(*in.press_origin)) {
    view.comment_gesture = CommentGesture{cx.page, {pc.to_user(*in.press_origin)}, Kind::Draw, tool};
    view.comments->selected.reset();
  }
  CommentGesture* g = view.comment_gesture ? &*view.comment_gesture : nullptr;
  // The slot may hold a gesture of another page, another tool or the Select tool; none of these is
  // continued here.
  if (g == nullptr || g->kind != Kind::Draw || g->page != cx.page || g->tool != tool) return false;
  held = true;
  if (in.pointer_pos && !g->points.empty()) {
    // The point is held to the page's edge, so a drawing stays on the page when the pointer leaves
    // it.
    const ui::Vec2 at = comments::clamp_to(*in.pointer_pos, page);
    if (tool == CommentTool::Ink || tool == CommentTool::Eraser) {
      // Measured on the screen against the last kept point, so zooming in keeps finer detail: at a
      // scale of 2, the step of 1.5 is 0.75 user units.
      if (distance(pc.to_screen(g->points.back()), at) >= kMinStrokeStep) g->points.push_back(pc.to_user(at));
    } else {
      // Keeps the start and replaces the end, so these tools have two points however long the drag
      // lasts.
      g->points.resize(1);
      g->points.push_back(pc.to_user(at));
    }
  }
  // A button found up also ends the drawing, so the gesture does not stay in the slot if the end
  // of the drag was not reported.
  if (r.drag_stopped || !in.button_down(ui::PointerButton::Primary)) {
    finish_drawing(view, pc, *std::exchange(view.comment_gesture, std::nullopt));
  }
  return held;
}

// Polygons, connected lines and clouds: a vertex a click, closed near the
// first vertex (not connected lines), finished by a double click or Enter.
bool click_tool(ui::Ui& ui, PageStepCx& cx, const comments::PageCx& pc, CommentTool tool, bool click) {
  DocView& view = *cx.pass.view;
  ui::InputState& in = ui.ctx().input_mut();
  // The second click of a double click normally falls within kMinVertexStep of the vertex the
  // first one set, so it ends the shape without adding another.
  bool finish = release_count(in) == 2;
  if (click && in.pointer_pos) {
    const ui::Vec2 at = *in.pointer_pos;
    CommentGesture* g = view.comment_gesture ? &*view.comment_gesture : nullptr;
    // The first click starts a drawing, and so does a click while the slot holds something else,
    // which is dropped.
    if (g == nullptr || g->kind != Kind::Draw || g->page != cx.page || g->tool != tool || g->points.empty()) {
      view.comment_gesture = CommentGesture{cx.page, {pc.to_user(at)}, Kind::Draw, tool};
      view.comments->selected.reset();
    } else if (g->points.size() >= 3 && tool != CommentTool::PolyLine &&
               distance(pc.to_screen(g->points.front()), at) <= kCloseReach) {
      // The closing click is not stored, since the first vertex already stands there. It takes
      // three vertices before a shape can close this way.
      finish = true;
    } else if (distance(pc.to_screen(g->points.back()), at) >= kMinVertexStep) {
      g->points.push_back(pc.to_user(at));
    }
  } else if (!click && in.key_pressed(ui::Key::Enter)) {
    finish = true;
  }
  // Looked up again, because the click above may have put a new gesture into the slot.
  const CommentGesture* g = view.comment_gesture ? &*view.comment_gesture : nullptr;
  const bool mine = g != nullptr && g->kind == Kind::Draw && g->page == cx.page && g->tool == tool;
  if (finish && mine) {
    // Enter is consumed only by the page that owns the drawing; otherwise it stays for other users
    // of the key.
    in.consume_key_any(ui::Key::Enter);
    finish_drawing(view, pc, *std::exchange(view.comment_gesture, std::nullopt));
  }
  // Worked out before the drawing was finished, so the frame that ends it still takes the page.
  return mine || click;
}

// A callout: a drag from where its line points to where its box goes.
bool callout_tool(PageStepCx& cx, const comments::PageCx& pc, const ui::InputState& in) {
  DocView& view = *cx.pass.view;
  const ui::Rect& page = cx.xform.rect;
  const ui::Response& r = cx.response;
  if (r.drag_started && in.press_origin && page.contains(*in.press_origin)) {
    view.comment_gesture = CommentGesture{cx.page, {pc.to_user(*in.press_origin)}, Kind::Draw, CommentTool::Callout};
    view.comments->selected.reset();
  }
  CommentGesture* g = view.comment_gesture ? &*view.comment_gesture : nullptr;
  if (g == nullptr || g->kind != Kind::Draw || g->page != cx.page || g->tool != CommentTool::Callout) return false;
  if (in.pointer_pos && !g->points.empty()) {
    g->points.resize(1);
    g->points.push_back(pc.to_user(comments::clamp_to(*in.pointer_pos, page)));
  }
  if (r.drag_stopped || !in.button_down(ui::PointerButton::Primary)) {
    const CommentGesture done = *std::exchange(view.comment_gesture, std::nullopt);
    if (done.points.size() == 2) {
      const UserPoint tip = done.points[0];
      const UserPoint box = done.points[1];
      // A drag from 0, 0 to 6, 4 is about 7.2 long and opens nothing; one to 6, 6 is about 8.5 and
      // does.
      if (std::hypot(box[0] - tip[0], box[1] - tip[1]) >= kMinCallout) {
        open_composer(view, ComposerDraft::Kind::Callout, cx.page, box);
        view.composer->callout_tip = tip;
        // The page's own rotation and the view's add up and wrap round: 270 and 180 give 90.
        view.composer->turn = static_cast<std::uint16_t>((pc.info().rotation + cx.xform.rotation) % 360);
      }
    }
  }
  return true;
}

bool comment_tool(ui::Ui& ui, PageStepCx& cx, const comments::PageCx& pc) {
  if (!pc.can_comment) return false;
  const auto tool = static_cast<CommentTool>(cx.pass.tool.choice);
  // Checked on the raw number, so a choice above the last tool handled here does nothing.
  if (cx.pass.tool.choice > static_cast<std::uint32_t>(CommentTool::Eraser)) return false;
  ui::Context& ctx = ui.ctx();
  const ui::InputState& in = ctx.input();
  const bool inside = in.pointer_pos && cx.xform.rect.contains(*in.pointer_pos);
  const bool click = cx.response.clicked && inside;
  switch (tool) {
    case CommentTool::Highlight:
    case CommentTool::Underline:
    case CommentTool::StrikeOut:
    case CommentTool::Squiggly:
    // The text-marking tools leave the pointer to other steps.
    case CommentTool::Replace: return false;
    case CommentTool::Note:
    case CommentTool::FreeText:
    case CommentTool::Caret:
    case CommentTool::Attach: {
      if (inside) ctx.set_cursor_icon(tool == CommentTool::Caret ? ui::CursorIcon::Text : ui::CursorIcon::Crosshair);
      // Hovering alone already takes the page for these tools.
      if (!click) return inside;
      const UserPoint at = pc.to_user(*in.pointer_pos);
      DocView& view = *cx.pass.view;
      if (tool == CommentTool::Attach) {
        // Only the place is kept for the attachment; neither a draft nor an edit is made here.
        view.attach_file_at = PagePoint{cx.page, at};
        view.comments->selected.reset();
      } else {
        const auto kind = tool == CommentTool::Note       ? ComposerDraft::Kind::Note
                          : tool == CommentTool::FreeText ? ComposerDraft::Kind::TextBox
                                                          : ComposerDraft::Kind::InsertedText;
        open_composer(view, kind, cx.page, at);
        view.composer->turn = static_cast<std::uint16_t>((pc.info().rotation + cx.xform.rotation) % 360);
      }
      return true;
    }
    default: break;
  }
  if (inside) ctx.set_cursor_icon(ui::CursorIcon::Crosshair);
  // The handler stands before the test of the pointer so that it runs in every frame. The other
  // way round, a drag would not be followed while the pointer is inside the page.
  if (draws_by_drag(tool)) return drag_tool(cx, pc, tool, in) || inside;
  if (draws_by_clicks(tool)) return click_tool(ui, cx, pc, tool, click) || inside;
  // Callout is the one tool left at this point.
  return callout_tool(cx, pc, in) || inside;
}

// A secondary click on the page, whatever the tool: the page context menu
// acts where it fell, on the comment under it if any.
void secondary_click(const ui::InputState& in, PageStepCx& cx, const comments::PageCx& pc) {
  const bool released = std::ranges::any_of(
      in.clicks, [](const ui::PointerClick& c) { return c.button == ui::PointerButton::Secondary && !c.pressed; });
  // Hovering is asked for as well, since the pointer can be within the page's rectangle while
  // something else lies over it.
  if (!released || !in.pointer_pos || !cx.xform.rect.contains(*in.pointer_pos) || !cx.response.hovered) return;
  DocView& view = *cx.pass.view;
  view.context_anchor = PagePoint{cx.page, pc.to_user(*in.pointer_pos)};
  if (const inspect::Annotation* under = pc.hit(*in.pointer_pos)) {
    // The comment under the pointer becomes the selection; on an empty place the old selection is
    // dropped, so that the menu does not act on a comment elsewhere.
    view.comments->selected = CommentRef{cx.page, static_cast<std::size_t>(under->index)};
  } else {
    view.comments->selected.reset();
  }
}

// A double click on a comment opens the composer on its text. It is the
// release of the second press (the canvas's click comes with the press).
void edit_on_double_click(DocView& view, const comments::PageCx& pc, const ui::InputState& in, bool inside) {
  // Exactly two, so a triple click does not open the composer again. The caller's inside also
  // promises that there is a pointer position, which is read without a check below.
  if (release_count(in) != 2 || !inside || !pc.can_comment) return;
  const inspect::Annotation* under = pc.hit(*in.pointer_pos);
  if (under == nullptr) return;
  const auto index = static_cast<std::size_t>(under->index);
  view.comments->selected = CommentRef{pc.page, index};
  // The composer is anchored at the largest x and y of the comment, its upper right in user space.
  // The maxima are taken because a rectangle's corners may come in either order.
  view.composer = ComposerDraft{ComposerDraft::Kind::EditComment,
                                pc.page,
                                {std::max(under->rect.x0, under->rect.x1), std::max(under->rect.y0, under->rect.y1)},
                                under->contents.value_or(""),
                                true};
  view.composer->comment = index;
}

// The Select tool: hover cursors, selecting, moving and resizing.
bool select_tool(ui::Ui& ui, PageStepCx& cx, const comments::PageCx& pc) {
  DocView& view = *cx.pass.view;
  ui::Context& ctx = ui.ctx();
  const ui::InputState& in = ctx.input();
  const ui::Response& r = cx.response;
  const ui::Rect& page = cx.xform.rect;
  const auto pointer = in.pointer_pos;
  const bool inside = pointer && page.contains(*pointer);
  const inspect::Annotation* selected = selected_here(view, pc);
  // A locked comment can be selected, never moved or resized.
  const auto handle = [&](ui::Vec2 at) -> std::optional<comments::Handle> {
    if (selected == nullptr || !pc.can_comment || selected->locked) return std::nullopt;
    return comments::handle_at(pc, *selected, at);
  };
  bool held = false;

  // A move or resize running on this page ends with the drag.
  CommentGesture* g = view.comment_gesture ? &*view.comment_gesture : nullptr;
  if (g != nullptr && g->kind != Kind::Draw && g->page == cx.page) {
    held = true;
    if (r.drag_stopped || !in.button_down(ui::PointerButton::Primary)) {
      const CommentGesture done = *std::exchange(view.comment_gesture, std::nullopt);
      // Looked up again at the end of the drag by its index; if the comment is gone, no edit is
      // queued.
      const inspect::Annotation* a = pc.comment_at(done.index);
      // Without a pointer the start stands in, which counts as no movement.
      const ui::Vec2 at = pointer.value_or(done.from);
      if (a != nullptr && done.kind == Kind::Resize) {
        const ui::Rect shown =
            comments::resized(pc.rect_to_screen({a->rect.x0, a->rect.y0, a->rect.x1, a->rect.y1}), done, at);
        // A result smaller than the minimum in either direction is dropped, and the comment keeps
        // its size.
        if (shown.width() >= comments::kMinResize && shown.height() >= comments::kMinResize) {
          view.queued_edits.push_back(engine::Edit::ResizeAnnotation{pc.rect_to_user(shown), {cx.page, done.index}});
        }
      } else if (a != nullptr && distance(at, done.from) >= comments::kMinMove) {
        // Both ends are converted before subtracting, so scale and rotation are taken into
        // account. At a scale of 2 on an unturned page, 20 right and 10 down on the screen become
        // 10 and -5.
        const UserPoint to = pc.to_user(at);
        const UserPoint from = pc.to_user(done.from);
        view.queued_edits.push_back(
            engine::Edit::MoveAnnotation{{cx.page, done.index}, to[0] - from[0], to[1] - from[1]});
      }
      // The second press of a double click grabbed the comment.
      edit_on_double_click(view, pc, in, inside);
    }
    return held;
  }

  const inspect::Annotation* under = inside ? pc.hit(*pointer) : nullptr;
  if (inside) {
    // Handles are tried before comments, because they lie over the selected comment and whatever
    // is next to it.
    if (const auto h = handle(*pointer)) {
      ctx.set_cursor_icon(handle_cursor(*h));
      held = true;
    } else if (under != nullptr) {
      // The same conditions as for starting a move below, so the move cursor shows only where a
      // drag would move something.
      const bool movable = pc.can_comment && !comments::is_text_markup(*under) && !under->locked;
      ctx.set_cursor_icon(movable ? ui::CursorIcon::Move : ui::CursorIcon::PointingHand);
      held = true;
    }
  }

  if (r.drag_started && in.press_origin && page.contains(*in.press_origin)) {
    const ui::Vec2 origin = *in.press_origin;
    // Tested at the press, since by now the pointer may have left the small handle.
    if (const auto h = handle(origin)) {
      CommentGesture resize{cx.page, {}, Kind::Resize};
      resize.index = static_cast<std::size_t>(selected->index);
      resize.from = origin;
      resize.hx = h->hx;
      resize.hy = h->hy;
      const SignatureDrag& sig = view.signature_drag;
      // The stored proportions belong to one picture, so its key must name this page and this
      // comment before they are used.
      const bool picture = sig.signature_layers && sig.signature_key && sig.signature_aspect &&
                           std::get<1>(*sig.signature_key) == cx.page &&
                           std::get<2>(*sig.signature_key) == static_cast<std::size_t>(selected->index);
      if (picture) {
        // The picture's proportions as the page shows it, turned with the view.
        const float aspect = *sig.signature_aspect;
        resize.keep_aspect = true;
        // The ratio is width over height: 2 becomes 0.5 in a view turned by 90 or 270 degrees and
        // stays 2 at 180.
        resize.ratio = cx.xform.rotation % 180 != 0 ? 1 / aspect : aspect;
      } else if (selected->fill_sign_mark && selected->subtype == "Ink") {
        const ui::Rect shown =
            pc.rect_to_screen({selected->rect.x0, selected->rect.y0, selected->rect.x1, selected->rect.y1});
        // A flat mark has no ratio to divide out, so it is resized freely. The ratio of the shown
        // rectangle already includes any turn.
        if (shown.height() > 0) {
          resize.keep_aspect = true;
          resize.ratio = shown.width() / shown.height();
        }
      }
      view.comment_gesture = std::move(resize);
      return true;
    }
    const inspect::Annotation* grabbed = pc.hit(origin);
    if (grabbed != nullptr && !comments::is_text_markup(*grabbed)) {
      // Selecting needs no permission and works on a locked comment; only the move below depends
      // on both.
      view.comments->selected = CommentRef{cx.page, static_cast<std::size_t>(grabbed->index)};
      if (pc.can_comment && grabbed->locked) {
        cx.pass.requests.error_message = std::string(ui::i18n::t("the comment is locked"));
      } else if (pc.can_comment) {
        // The gesture records where the drag began and nothing else changes yet; the edit is made
        // when the button is released.
        CommentGesture move{cx.page, {}, Kind::Move};
        move.index = static_cast<std::size_t>(grabbed->index);
        move.from = origin;
        view.comment_gesture = std::move(move);
      }
      return true;
    }
  }

  if (r.clicked && inside) {
    if (under != nullptr) {
      view.comments->selected = CommentRef{cx.page, static_cast<std::size_t>(under->index)};
    } else {
      view.comments->selected.reset();
    }
  }
  // Runs after the click's selection, for double clicks that grabbed no comment.
  edit_on_double_click(view, pc, in, inside);
  return held;
}

// A path through screen points.
void path(ui::Painter& p, std::span<const ui::Vec2> points, float width, ui::Color32 color) {
  // Starts at the second point, so an empty path or a single point draws nothing.
  for (std::size_t i = 1; i < points.size(); ++i) p.line(points[i - 1], points[i], width, color);
}

// An ellipse's outline as a closed path of short segments.
void ellipse(ui::Painter& p, ui::Vec2 centre, ui::Vec2 radii, float width, ui::Color32 color) {
  constexpr int kSegments = 48;
  std::vector<ui::Vec2> ring;
  ring.reserve(kSegments + 1);
  // Runs to 48 inclusive, in steps of 7.5 degrees: the 49th point repeats the first and closes the
  // ring.
  for (int i = 0; i <= kSegments; ++i) {
    const double t = 2 * std::numbers::pi * i / kSegments;
    ring.push_back(
        {centre.x + radii.x * static_cast<float>(std::cos(t)), centre.y + radii.y * static_cast<float>(std::sin(t))});
  }
  path(p, ring, width, color);
}

// Turns a vector by an angle in radians and keeps its length; kHeadTurn is close to 30 degrees.
ui::Vec2 turned(ui::Vec2 v, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

ui::Color32 opaque(const comments::Rgb& c) {
  // Clamped before rounding, so that a value out of range cannot wrap round in a byte: 0.5 gives
  // 128, and 1.2 gives 255.
  const auto channel = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return {channel(c[0]), channel(c[1]), channel(c[2]), 255};
}

// The comment being drawn, in the tool's colour.
void paint_drawing(ui::Painter& p, const comments::PageCx& pc, const CommentGesture& g,
                   std::optional<ui::Vec2> pointer) {
  std::vector<ui::Vec2> points;
  points.reserve(g.points.size() + 1);
  for (const UserPoint& u : g.points) points.push_back(pc.to_screen(u));
  if (points.empty()) return;
  const comments::CommentStyle style =
      pc.prefs != nullptr ? comments::style_of(*pc.prefs, g.tool) : comments::CommentStyle{g.tool};
  const ui::Color32 colour = opaque(style.color);
  const float scale = pc.scale();
  // Grows with the zoom but stays at least 1, so a thin line does not fade when the page is shown
  // small.
  const float width = std::max(static_cast<float>(style.width) * scale, 1.0f);
  // A dragged shape has only its start until the pointer position is known, and is not painted
  // until then.
  const bool two = points.size() == 2;
  switch (g.tool) {
    case CommentTool::Ink: path(p, points, width, colour); break;
    case CommentTool::Line:
    case CommentTool::Arrow: {
      if (!two) break;
      p.line(points[0], points[1], width, colour);
      if (g.tool != CommentTool::Arrow) break;
      ui::Vec2 back = points[0] - points[1];
      // Made into a unit vector for the head's length. A line without length is left as it is,
      // since dividing by zero would spoil the head.
      if (const float n = std::hypot(back.x, back.y); n > 0) back = back * (1 / n);
      // At a width of 1 and a scale of 2, each side of the head is 2 times 9, so 18 long.
      const float head = scale * (static_cast<float>(style.width) * 3 + 6);
      p.line(points[1], points[1] + turned(back, kHeadTurn) * head, width, colour);
      p.line(points[1], points[1] + turned(back, -kHeadTurn) * head, width, colour);
      break;
    }
    case CommentTool::Square:
      if (two) {
        // A drag can go in any direction, so the corners are sorted into a smallest and a largest
        // one.
        p.rect_stroke_inside({{std::min(points[0].x, points[1].x), std::min(points[0].y, points[1].y)},
                              {std::max(points[0].x, points[1].x), std::max(points[0].y, points[1].y)}},
                             {}, width, colour);
      }
      break;
    case CommentTool::Circle:
      if (two) {
        const ui::Vec2 centre = (points[0] + points[1]) * 0.5f;
        ellipse(p, centre, {std::abs(points[1].x - points[0].x) / 2, std::abs(points[1].y - points[0].y) / 2}, width,
                colour);
      }
      break;
    case CommentTool::Polygon:
    case CommentTool::PolyLine:
    case CommentTool::Cloud: {
      // Counted before the pointer is added as a trial vertex, so that the ring appears only once
      // click_tool would close the shape there.
      const std::size_t vertices = points.size();
      if (pointer) points.push_back(*pointer);
      path(p, points, width, colour);
      if (g.tool != CommentTool::PolyLine && vertices >= 3)
        ellipse(p, points[0], {kRingRadius, kRingRadius}, 1, kAccent);
      break;
    }
    case CommentTool::Callout:
      if (two) {
        p.line(points[0], points[1], width, colour);
        p.rect_stroke_inside(ui::Rect::from_min_size(points[1], kCalloutBox * scale), {}, width, colour);
      }
      break;
    case CommentTool::Eraser: path(p, points, kEraserWidth, kEraserTrail); break;
    default: break;
  }
}

}  // namespace

// Searches from the newest edit back, so the last move or resize of a comment counts; null when
// none waits. The pointer leads into the queue and is good only until that changes.
const engine::Edit* pending_for(const DocView& view, std::size_t page, std::size_t index) {
  for (auto it = view.queued_edits.rbegin(); it != view.queued_edits.rend(); ++it) {
    const engine::AnnotRef* ref = moved_comment(*it);
    if (ref != nullptr && ref->page == page && ref->index == index) return &*it;
  }
  return nullptr;
}

// Both steps build their context here, so what is painted and what can be grabbed follow the same
// settings.
comments::PageCx comment_page_cx(const PageStepCx& cx) {
  comments::PageCx pc;
  pc.tool = cx.pass.tool;
  pc.page = cx.page;
  pc.xform = cx.xform;
  pc.pages = cx.pass.pages;
  pc.annotations = cx.pass.annotations;
  pc.prefs = cx.pass.comment_prefs;
  pc.can_comment = cx.pass.permissions.may_annotate;
  pc.hide_comments = cx.pass.hide_comments;
  return pc;
}

bool comment_gesture_step(ui::Ui& ui, PageStepCx& cx) {
  // Does nothing when an earlier step took the page or the pass has no comment preferences.
  if (cx.taken || cx.pass.comment_prefs == nullptr) return false;
  DocView& view = *cx.pass.view;
  ui::InputState& in = ui.ctx().input_mut();
  // Escape is consumed only while a gesture runs, and then the same press is not read a second
  // time for something else.
  if (view.comment_gesture && in.count_and_consume_key(ui::Modifiers{}, ui::Key::Escape) > 0) {
    view.comment_gesture.reset();
    // The button may still be down after Escape; while this is set, the rest of that drag starts
    // nothing new.
    view.comment_input_suspended = true;
    return false;
  }
  if (view.comment_input_suspended) return false;
  const comments::PageCx pc = comment_page_cx(cx);
  secondary_click(ui.ctx().input(), cx, pc);
  switch (cx.pass.tool.kind) {
    case CanvasTool::Kind::Select: return select_tool(ui, cx, pc);
    case CanvasTool::Kind::Comment: return comment_tool(ui, cx, pc);
    case CanvasTool::Kind::FillSign: {
      const CommentGesture* g = view.comment_gesture ? &*view.comment_gesture : nullptr;
      // Fill and sign borrows the Select tool's handling only when fill_grabs claims the pointer;
      // otherwise the page is left to other steps.
      if (!comments::fill_grabs(pc, g, selected_here(view, pc), ui.ctx().input().pointer_pos)) return false;
      return select_tool(ui, cx, pc);
    }
    default: return false;
  }
}

// Paints in layers: the area band, the hover outline, the selection and the drawing in progress,
// and then leaves a tooltip request. It returns false throughout, so it never takes the page.
bool comment_overlay_step(ui::Ui& ui, PageStepCx& cx) {
  if (cx.pass.comment_prefs == nullptr) return false;
  const DocView& view = *cx.pass.view;
  const comments::PageCx pc = comment_page_cx(cx);
  const auto pointer = ui.ctx().input().pointer_pos;
  const CommentGesture* g = view.comment_gesture ? &*view.comment_gesture : nullptr;
  const CanvasTool tool = cx.pass.tool;
  ui::Painter p = ui.painter();
  const inspect::Annotation* selected = selected_here(view, pc);

  // An area mark being dragged: the same red band for highlighting and
  // redacting.
  const bool area_tool = (tool.kind == CanvasTool::Kind::Comment &&
                          tool.choice == static_cast<std::uint32_t>(CommentTool::Highlight) && pc.can_comment) ||
                         (tool.kind == CanvasTool::Kind::Redact && cx.pass.permissions.may_modify);
  if (area_tool && view.area_drag && view.area_drag->first == cx.page && pointer) {
    const ui::Vec2 a = view.area_drag->second;
    const ui::Rect band{{std::min(a.x, pointer->x), std::min(a.y, pointer->y)},
                        {std::max(a.x, pointer->x), std::max(a.y, pointer->y)}};
    p.rect_filled(band, {}, kAreaFill);
    p.rect_stroke_inside(band, {}, 1.5f, kAreaOutline);
  }

  // Only a pointer over this page (or within reach of its edge) can be over
  // one of its comments: a page of many marks is not walked for a pointer
  // elsewhere, such as over a panel being scrolled.
  const bool pointer_here =
      pointer && cx.xform.rect.expand2({comments::kHitReach, comments::kHitReach}).contains(*pointer);

  // The comment under the pointer.
  if (g == nullptr && pointer_here &&
      (tool.kind == CanvasTool::Kind::Select || tool.kind == CanvasTool::Kind::FillSign)) {
    const inspect::Annotation* under = pc.hit(*pointer);
    // With the fill and sign tool, only its own marks are outlined; the Select tool outlines any
    // comment.
    const bool outlined = under != nullptr && (tool.kind == CanvasTool::Kind::Select || under->fill_sign_mark);
    if (outlined && under != selected) {
      for (const ui::Rect& r : pc.screen_rects(*under)) {
        p.rect_stroke_outside(r.expand2({2, 2}), ui::CornerRadius::same(2), 1, kHoverOutline);
      }
    }
  }

  // The selected comment, with its handles.
  if (selected != nullptr) {
    // A markup is framed piece by piece along its text and gets no handles.
    if (comments::is_text_markup(*selected) && !selected->quads.empty()) {
      for (const ui::Rect& r : pc.screen_rects(*selected))
        p.rect_stroke_inside(r.expand2({2.5f, 2.5f}), {}, 1, kAccent);
    } else {
      // Given both the running gesture and the newest waiting edit, so the frame can follow a
      // comment whose change is not yet in the document.
      const ui::Rect r = pc.adjusted_rect(*selected, g, pointer,
                                          pending_for(view, cx.page, static_cast<std::size_t>(selected->index)));
      // A 1-point stroke centred on the grown rectangle.
      p.rect_stroke_inside(r.expand2({2.5f, 2.5f}), {}, 1, kAccent);
      if (pc.can_comment && comments::resizable(*selected) && !selected->locked) {
        for (const comments::Handle h : comments::kHandles) {
          const ui::Vec2 c = comments::handle_point(r, h);
          // A disc of radius 5 with a white one of radius 4 on top leaves a ring 1 wide.
          p.circle_filled(c, kHandleRadius + 0.5f, kAccent);
          p.circle_filled(c, kHandleRadius - 0.5f, ui::Color32::white());
        }
      }
    }
  }

  // The comment being drawn.
  if (g != nullptr && g->kind == Kind::Draw && g->page == cx.page) paint_drawing(p, pc, *g, pointer);

  // A comment's author and text as its tooltip.
  const bool tool_tips =
      tool.kind != CanvasTool::Kind::FillSign &&
      !(tool.kind == CanvasTool::Kind::Comment && (tool.choice == static_cast<std::uint32_t>(CommentTool::Ink) ||
                                                   tool.choice == static_cast<std::uint32_t>(CommentTool::Eraser)));
  if (tool_tips && g == nullptr && pointer_here && !cx.pass.requests.hover_tip && !pc.hide_comments) {
    // The first comment in the list whose rectangle holds the pointer gives the tip, and a tip
    // that was already asked for is kept.
    for (const inspect::Annotation& a : pc.annotations) {
      if (!pc.is_comment(a) || !pc.rect_to_screen({a.rect.x0, a.rect.y0, a.rect.x1, a.rect.y1}).contains(*pointer)) {
        continue;
      }
      // Without an author the comment's subtype heads the tip; the text follows on a new line only
      // if there is some.
      std::string text = a.author.value_or(a.subtype);
      if (a.contents && !a.contents->empty()) text += "\n" + *a.contents;
      cx.pass.requests.hover_tip = std::pair{*pointer, std::move(text)};
      break;
    }
  }
  return false;
}

}  // namespace tavrel::desktop::canvas
