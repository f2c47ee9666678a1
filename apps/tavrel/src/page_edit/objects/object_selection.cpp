/*
 * Gathers several objects of one page into a group and turns a drag of that group into a single
 * queued move edit. page_input works on one page at a time: it refuses while text is unfinished,
 * hands a new press to press, and on release passes the drag to end_marquee or end_move. They
 * share one ObjectSelection, whose active_page tells which page owns the group and the drag.
 * Targets are kinds and indexes taken from a cached listing, so follow has to run with the current
 * document revision before the other calls. paint_selection only reads this state.
 */
#include "page_edit/objects/object_selection.h"

#include <algorithm>
#include <cmath>

#include "canvas/view/doc_view.h"
#include "engine/session.h"
#include "page_edit/text/paragraphs.h"
#include "ui/i18n.h"

namespace tavrel::desktop::object_ui {

namespace {

namespace i18n = ui::i18n;
using edit::objects::ObjectKind;
using edit::objects::ObjectTarget;

constexpr ui::Color32 kAccent{20, 115, 230, 255};
constexpr std::size_t kCachedPages = 8;

ui::Color32 accent(std::uint8_t alpha) { return {kAccent.r, kAccent.g, kAccent.b, alpha}; }

// A drag may run up or to the left, so the corners are sorted: (90, 40) and (30, 70) give (30, 40)
// to (90, 70). clamped and meets rely on min not exceeding max.
ui::Rect spanned(ui::Vec2 a, ui::Vec2 b) {
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// A rectangle wholly outside `to` collapses onto its edge with no width or height, which
// end_marquee then treats as too small to select. `to` must itself be ordered, as std::clamp
// requires.
ui::Rect clamped(const ui::Rect& r, const ui::Rect& to) {
  const auto x = [&](float v) { return std::clamp(v, to.min.x, to.max.x); };
  const auto y = [&](float v) { return std::clamp(v, to.min.y, to.max.y); };
  return {{x(r.min.x), y(r.min.y)}, {x(r.max.x), y(r.max.y)}};
}

// Shared edges count as meeting, so a band that just touches an object picks it, and so does one
// drawn over an object with no width or height.
bool meets(const ui::Rect& a, const ui::Rect& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

// Empty input has no union, so callers that dereference the result check first that there is at
// least one rectangle.
std::optional<ui::Rect> union_of(std::span<const ui::Rect> rects) {
  if (rects.empty()) return std::nullopt;
  ui::Rect u = rects.front();
  for (const ui::Rect& r : rects) {
    u.min = {std::min(u.min.x, r.min.x), std::min(u.min.y, r.min.y)};
    u.max = {std::max(u.max.x, r.max.x), std::max(u.max.y, r.max.y)};
  }
  return u;
}

bool shift_ctrl_or_command(const ui::Modifiers& m) { return m.shift || m.ctrl || m.command || m.mac_cmd; }

// The frame's first primary press: where it was.
std::optional<ui::Vec2> primary_press(const ui::InputState& in) {
  for (const ui::Event& e : in.events()) {
    const auto* b = std::get_if<ui::event::PointerButton>(&e);
    if (b != nullptr && b->button == ui::PointerButton::Primary && b->pressed) return b->pos;
  }
  return std::nullopt;
}

// A primary press or release of this frame that is the second of a double
// click.
bool double_click(const ui::InputState& in, bool pressed) {
  return std::ranges::any_of(in.clicks, [&](const ui::PointerClick& c) {
    return c.button == ui::PointerButton::Primary && c.pressed == pressed && c.count == 2;
  });
}

// The result runs parallel to `objects`: entry i is the rectangle of object i, and hit and
// end_marquee index both with the same i.
std::vector<ui::Rect> screens_of(const PageInput& in, std::span<const EditableObject> objects) {
  std::vector<ui::Rect> out;
  out.reserve(objects.size());
  for (const EditableObject& o : objects) out.push_back(screen_of(in.xform, in.pages, in.page, o.bounds));
  return out;
}

// Compares the target alone, not the bounds, so an object is recognised even when its stored
// bounds differ from the listed ones.
auto find_target(std::vector<EditableObject>& list, const ObjectTarget& t) {
  return std::ranges::find_if(list, [&](const EditableObject& o) { return o.target == t; });
}

// A new group starts with what is being edited singly on the page: the
// added item, else the paragraph in the inline editor.
void seed(const PageInput& in, const std::vector<EditableObject>& objects) {
  // The added item wins when both it and the inline editor are on this page.
  std::optional<ObjectTarget> single;
  if (in.view.selected_item && in.view.selected_item->page == in.page) {
    single = ObjectTarget{ObjectKind::Added, in.view.selected_item->index};
  } else if (in.view.line_editor && in.view.line_editor->page == in.page) {
    single = ObjectTarget{ObjectKind::Text, in.view.line_editor->block};
  }
  if (!single) return;
  // The entry is copied from the listing because the view knows only the index, not the bounds. If
  // the listing has no such object, the group starts empty.
  const auto it = std::ranges::find_if(objects, [&](const EditableObject& o) { return o.target == *single; });
  if (it != objects.end()) in.selection.selected.push_back(*it);
}

// Both points start equal, so a release without movement measures zero and stays within kSlop.
void start_drag(ObjectSelection& s, DragKind kind, bool additive, ui::Vec2 at) {
  s.drag = kind;
  s.additive = additive;
  s.drag_origin = at;
  s.drag_current = at;
}

const char* const kLimit = "Select at most 1000 objects at a time.";

void end_marquee(const PageInput& in) {
  ObjectSelection& s = in.selection;
  s.drag.reset();
  // The new group is built aside, so that going over the limit leaves the previous selection as it
  // was. A plain band starts from nothing, an additive one from the current group.
  std::vector<EditableObject> result = s.additive ? s.selected : std::vector<EditableObject>{};
  const ui::Rect band = clamped(spanned(s.drag_origin, s.drag_current), in.xform.rect);
  // Both sides have to exceed kSlop: a band of 40 by 2 points picks nothing. With a modifier the
  // old group then survives, since `result` began as its copy.
  if (band.width() > kSlop && band.height() > kSlop) {
    if (const Listing listing = s.inventory(in.doc, in.page)) {
      const std::vector<ui::Rect> screens = screens_of(in, *listing);
      for (std::size_t i = 0; i < listing->size(); ++i) {
        // Objects already in the group are skipped, so an additive band only adds, whereas a
        // modifier click toggles.
        if (meets(screens[i], band) && find_target(result, (*listing)[i].target) == result.end()) {
          result.push_back((*listing)[i]);
        }
      }
    }
  }
  if (result.size() > kMaxSelected) {
    s.object_error = i18n::t(kLimit);
  } else {
    s.selected = std::move(result);
  }
  // An empty group must not keep its page marked as active. clear leaves object_error alone, so a
  // limit message set above still reaches the user.
  if (s.selected.empty()) s.clear();
}

void end_move(const PageInput& in, ui::Context& ctx) {
  ObjectSelection& s = in.selection;
  s.drag.reset();
  const ui::Vec2 d = s.drag_current - s.drag_origin;
  // Small drags keep the selection and ask for nothing. A move is also dropped while another edit
  // waits in the queue, since that edit may change the document these targets were listed from.
  if (std::hypot(d.x, d.y) <= kSlop || !in.view.queued_edits.empty()) return;
  // Both points are converted before subtracting, so the page's position on screen cancels out and
  // only the distance in displayed-page points remains.
  const ui::Vec2 shown = in.xform.screen_to_view(s.drag_current) - in.xform.screen_to_view(s.drag_origin);
  const auto offset = in.doc.move_offset(in.page, {shown.x, shown.y});
  if (!offset) {
    s.object_error = i18n::t("These objects could not be moved. Select them again and try a smaller move.");
    return;
  }
  // The returned offset, not the raw drag, feeds both the preview and the edit, so the two agree.
  const auto [dx, dy] = *offset;
  std::vector<EditableObject> moved = s.selected;
  engine::Edit::MoveObjects edit{{}, in.page, dx, dy};
  for (EditableObject& o : moved) {
    // Bounds are x0, y0, x1, y1. An offset of (5, -3) takes {10, 20, 40, 60} to {15, 17, 45, 57}.
    o.bounds = {o.bounds[0] + dx, o.bounds[1] + dy, o.bounds[2] + dx, o.bounds[3] + dy};
    edit.objects.emplace_back(static_cast<std::size_t>(o.target.kind), o.target.index);
  }
  // `selected` keeps its old bounds, and paint_selection prefers `moved` until follow sees a new
  // revision and clears both. Without it the outlines would jump back while the edit waits.
  s.moved = std::move(moved);
  in.view.queued_edits.emplace_back(std::move(edit));
  ctx.set_cursor_icon(ui::CursorIcon::Grabbing);
}

// A press with nothing dragged on this page; true when it took the pointer.
bool press(const PageInput& in, ui::Context& ctx, ui::Vec2 at) {
  ObjectSelection& s = in.selection;
  const bool mod = modified(ctx);
  const Listing listing = s.inventory(in.doc, in.page);
  // On a page whose objects cannot be listed, a plain press is left to the later steps. Only a
  // modifier press, which asks for a group, is taken and answered with a message.
  if (!listing) {
    if (!mod) return false;
    s.object_error = i18n::t("This page contains objects that cannot be selected together.");
    return true;
  }
  const std::vector<ui::Rect> screens = screens_of(in, *listing);
  const std::optional<std::size_t> at_object = hit(*listing, screens, at);
  if (mod) {
    // A group never spans pages, so a modifier press on another page starts over. seed has to run
    // before leave_single below, which resets the very item and editor that seed reads.
    if (s.active_page != in.page) {
      s.clear();
      s.active_page = in.page;
      seed(in, *listing);
    }
    if (at_object) {
      const EditableObject& o = (*listing)[*at_object];
      if (const auto it = find_target(s.selected, o.target); it != s.selected.end()) {
        s.selected.erase(it);
      } else if (s.selected.size() >= kMaxSelected) {
        s.object_error = i18n::t(kLimit);
      } else {
        s.selected.push_back(o);
      }
    } else {
      start_drag(s, DragKind::Marquee, true, at);
    }
    leave_single(in.view);
    in.view.page = in.page;
    return true;
  }
  // The test uses the union box, so a press in the gap between two chosen objects still drags the
  // group. A double click is let past, to drop the group and reach the single object.
  if (s.active_page == in.page && !s.selected.empty() && !double_click(ctx.input(), true)) {
    const std::vector<ui::Rect> chosen = screens_of(in, s.selected);
    if (union_of(chosen)->contains(at)) {
      start_drag(s, DragKind::Move, false, at);
      return true;
    }
  }
  s.clear();
  // The group is already cleared here. Returning false lets the later steps treat the press as one
  // on a single object.
  if (at_object) return false;
  leave_single(in.view);
  s.active_page = in.page;
  start_drag(s, DragKind::Marquee, false, at);
  in.view.page = in.page;
  return true;
}

}  // namespace

ui::Rect screen_of(const PageXform& xform, std::span<const engine::PageInfo> pages, std::size_t page,
                   const std::array<double, 4>& b) {
  // Bounds read from a file may be anything: the screen takes floats.
  const auto f = [](double v) { return std::isfinite(v) ? static_cast<float>(std::clamp(v, -1e9, 1e9)) : 0.0f; };
  // Clamping before the cast matters because a double outside the range of float has no defined
  // conversion. A bound of 3e12 arrives as 1e9, and an infinite or NaN one as 0.
  return xform.user_rect(pages, page, {f(b[0]), f(b[1]), f(b[2]), f(b[3])});
}

Listing EngineObjects::list(std::size_t page) const { return doc_.editable_objects(page); }

std::expected<std::array<double, 2>, std::string> EngineObjects::move_offset(std::size_t page,
                                                                             std::array<double, 2> by) const {
  return doc_.object_move_offset(page, by);
}

// Leaves the error message, the refused-press fields and the revision untouched. The drag points
// also stay, as start_drag overwrites them.
void ObjectSelection::clear() {
  active_page.reset();
  selected.clear();
  moved.reset();
  drag.reset();
  additive = false;
}

Listing ObjectSelection::inventory(const PageObjects& doc, std::size_t page) {
  // A page already cached never triggers the reset, even when the cache is full.
  if (cache_.size() >= kCachedPages && !cache_.contains(page)) cache_.clear();
  auto it = cache_.find(page);
  // `doc` is asked only on a miss, failures included, so a page that could not be listed is not
  // tried again until the cache is emptied.
  if (it == cache_.end()) it = cache_.emplace(page, doc.list(page)).first;
  return it->second;
}

void ObjectSelection::follow(std::uint64_t document_revision) {
  // Any different revision counts, not just a higher one. An equal one returns early, which lets a
  // drag last over many frames.
  if (document_revision == revision) return;
  revision = document_revision;
  clear();
  cache_.clear();
}

bool modified(const ui::Context& ctx) {
  const ui::InputState& in = ctx.input();
  for (const ui::Event& e : in.events()) {
    const auto* b = std::get_if<ui::event::PointerButton>(&e);
    if (b != nullptr && b->button == ui::PointerButton::Primary && b->pressed) {
      // The modifiers stored with the press are used, so a key let go later in the same frame
      // still counts for that click.
      return shift_ctrl_or_command(b->modifiers);
    }
  }
  return shift_ctrl_or_command(in.modifiers);
}

void leave_single(DocView& view) {
  view.selected_item.reset();
  view.paragraphs->drag.reset();
  view.line_editor.reset();
}

bool text_unfinished(const DocView& view) {
  if (view.pending_edit && view.pending_edit->kind == PendingEdit::Kind::AddedText) return true;
  return view.line_editor && edit_text_ui::unapplied(*view.line_editor);
}

std::optional<std::size_t> hit(std::span<const EditableObject> objects, std::span<const ui::Rect> screen, ui::Vec2 at) {
  for (const ObjectKind kind : {ObjectKind::Added, ObjectKind::Text, ObjectKind::Image}) {
    // Kind outranks position: a paragraph at index 0 beats a picture at index 9. The shorter
    // length bounds the loop, and `i-- > 0` tests before it decrements, so the unsigned index ends
    // cleanly at 0.
    for (std::size_t i = std::min(objects.size(), screen.size()); i-- > 0;) {
      if (objects[i].target.kind != kind) continue;
      if (screen[i].expand2({kHitReach, kHitReach}).contains(at)) return i;
    }
  }
  return std::nullopt;
}

bool page_input(ui::Ui& ui, const PageInput& in) {
  ui::Context& ctx = ui.ctx();
  const ui::InputState& input = ctx.input();
  ObjectSelection& s = in.selection;
  const bool down = input.button_down(ui::PointerButton::Primary);
  const std::optional<ui::Vec2> pressed = primary_press(input);
  // The point has to lie on the page and in the visible canvas, as a page rectangle may reach
  // beyond what is shown.
  const auto inside = [&](ui::Vec2 p) { return in.xform.rect.contains(p) && in.visible.contains(p); };

  if (text_unfinished(in.view)) {
    if (pressed && inside(*pressed) && modified(ctx)) {
      s.refused = true;
      s.blocked_page = in.page;
      // Remembers that the refused press is still held. The following frames, the release
      // included, are then taken as well, so no later step sees the tail of that press as its own
      // drag.
      s.blocked_press = down;
      s.object_error = i18n::t("Finish or discard the text being edited before selecting several objects.");
      return true;
    }
    if (s.blocked_page == in.page && s.blocked_press) {
      s.blocked_press = down;
      return true;
    }
    return false;
  }
  s.refused = false;
  s.blocked_press = false;

  if (!s.drag || s.active_page != in.page) {
    // While this page holds a group, the pointer is reported as taken even when it is idle or off
    // the page, which keeps the later steps quiet.
    const bool holding = s.active_page == in.page && !s.selected.empty();
    const std::optional<ui::Vec2> at = pressed ? pressed : input.pointer_pos;
    if (!at || !inside(*at)) return holding;
    if (!pressed) {
      if (holding && union_of(screens_of(in, s.selected))->contains(*at)) ctx.set_cursor_icon(ui::CursorIcon::Grab);
      return holding;
    }
    return press(in, ctx, *at);
  }

  // With no pointer position this frame, the last known one stands, so a drag can still end.
  s.drag_current = input.pointer_pos.value_or(s.drag_current);
  const bool marquee = *s.drag == DragKind::Marquee;
  if (down) {
    ctx.set_cursor_icon(marquee ? ui::CursorIcon::Crosshair : ui::CursorIcon::Grabbing);
    return true;
  }
  if (marquee) {
    end_marquee(in);
    ctx.set_cursor_icon(ui::CursorIcon::Crosshair);
    return true;
  }
  const ui::Vec2 d = s.drag_current - s.drag_origin;
  // Only a group move gets here. A second click released without movement drops the group and
  // returns false, which leaves that click to the single-object steps.
  if (std::hypot(d.x, d.y) <= kSlop && double_click(input, false)) {
    s.clear();
    return false;
  }
  end_move(in, ctx);
  ctx.set_cursor_icon(ui::CursorIcon::Grabbing);
  return true;
}

void paint_selection(ui::Ui& ui, const ObjectSelection& s, std::size_t page, const PageXform& xform,
                     std::span<const engine::PageInfo> pages) {
  if (s.active_page != page) return;
  ui::Painter p = ui.painter();
  // Only a live move is shifted on screen. After release the drag is gone and `moved` already
  // includes the offset, so it is not applied twice.
  const ui::Vec2 shift = s.drag == DragKind::Move ? s.drag_current - s.drag_origin : ui::Vec2{};
  std::vector<ui::Rect> drawn;
  for (const EditableObject& o : s.moved ? *s.moved : s.selected) {
    ui::Rect r = screen_of(xform, pages, page, o.bounds);
    r = {r.min + shift, r.max + shift};
    p.rect_filled(r, {}, accent(13));
    p.rect_stroke_outside(r, {}, 1.5f, kAccent);
    drawn.push_back(r);
  }
  if (drawn.size() > 1) p.rect_stroke_outside(union_of(drawn)->expand2({4, 4}), {}, 1, accent(179));
  if (s.drag == DragKind::Marquee) {
    // Clipped just as in end_marquee, so the band drawn is the band that selects.
    const ui::Rect band = clamped(spanned(s.drag_origin, s.drag_current), xform.rect);
    p.rect_filled(band, {}, accent(20));
    p.rect_stroke_outside(band, {}, 1, kAccent);
  }
}

}  // namespace tavrel::desktop::object_ui
