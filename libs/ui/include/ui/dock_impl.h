// The docking surface's templates; included by ui/dock.h only.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>

#include "quarn_ui/tabs.h"
#include "ui/resize.h"

namespace tavrel::ui::docking {

namespace detail {

inline quarn_ui::Rect to_model(Rect r) { return {{r.min.x, r.min.y}, {r.max.x, r.max.y}}; }
inline Rect from_model(const quarn_ui::Rect& r) { return {{r.min.x, r.min.y}, {r.max.x, r.max.y}}; }
// Finite, with a width and height above 0 and at most 1,000,000.
inline bool usable(Rect r) { return to_model(r).valid(); }
// Disjoint inputs are not collapsed: the x ranges 0 to 10 and 20 to 30 give min 20 and max 10, an
// inverted rectangle, so test the result before using it as an area.
inline Rect intersect(Rect a, Rect b) {
  return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
          {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
}
// The rectangle that contains no point.
inline quarn_ui::Rect empty_rect() {
  // No coordinate can be at or above plus infinity and at or below minus infinity at once, so a
  // pointer test against this rectangle fails wherever the pointer is.
  const float inf = std::numeric_limits<float>::infinity();
  return {{inf, inf}, {-inf, -inf}};
}
// An empty list gives false, so an area without exclusions accepts drops everywhere.
inline bool in_any(const std::vector<Rect>& rects, Vec2 p) {
  return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.contains(p); });
}

// Widget identifiers are derived from this hash, so panels of one layout need different hashes:
// two panels with equal ones would share their tab, body and toggle identifiers.
template <class P>
std::uint64_t panel_key(const P& panel) {
  return static_cast<std::uint64_t>(std::hash<P>{}(panel));
}

// Every channel, alpha included, multiplied by `factor` and rounded.
Color32 multiplied(Color32 c, float factor);

// The handle of a split or stack, with the surface's label, colours, margin
// and step.
resize::ResizeHandle handle(const DockStyle& style, Id id, Rect rect, float value, quarn_ui::ExtentRange range,
                            SplitAxis axis);

// Paints `text` centred on `rect`, clipped to it.
void centred_text(Ui& ui, Rect rect, const FontId& font, std::string_view text, Color32 color);

}  // namespace detail

template <class P>
void cancel_drag(Context& ctx, Id area) {
  // The dragged widget and the owned list are read before the removals below, because the last
  // line compares them. A toolkit drag of a widget outside the list, such as one in another area,
  // goes on.
  const std::optional<Id> dragged = ctx.dragged();
  const std::optional<OwnedInteractions> owned = ctx.data_get<OwnedInteractions>(owned_key(area));
  ctx.data_remove<Drag<P>>(drag_key(area));
  ctx.data_remove<GroupDrag<P>>(group_drag_key(area));
  ctx.data_remove<OwnedInteractions>(owned_key(area));
  if (owned && dragged && owned->seen.contains(dragged->value)) ctx.stop_drag();
}

// Built from the area and the panel alone, so `floating` can request the focus for a tab before
// that tab is drawn, and the identifier survives a move to another group.
template <class P>
Id Renderer<P>::tab_id(const P& panel) const {
  return id.with("tab").with(detail::panel_key(panel));
}

// When another panel becomes the first of a window, the window gets a new identifier, and with it
// another layer and another corner grip.
template <class P>
Id Renderer<P>::window_id(const P& first) const {
  return id.with("floating").with(detail::panel_key(first));
}

// Records the widget twice. The renderer's own list replaces the stored one at the end of the
// frame; the stored one is extended at once, so that a `cancel_drag` later in the same frame
// already recognises the widget.
template <class P>
void Renderer<P>::register_interaction(Context& ctx, Id widget) {
  owned.add(widget);
  if (OwnedInteractions* list = ctx.data_mut<OwnedInteractions>(owned_key(id))) {
    list->add(widget);
  } else {
    OwnedInteractions fresh;
    fresh.add(widget);
    ctx.data_insert(owned_key(id), std::move(fresh));
  }
}

template <class P>
SizeLimits Renderer<P>::node_limits(const quarn_ui::Node<P>& node) const {
  return quarn_ui::node_limits(node, style.metrics(), limits, permissions);
}

// Splits ------------------------------------------------------------------------

template <class P>
void Renderer<P>::node(Ui& ui, const quarn_ui::Node<P>& node, Rect rect, std::vector<bool>& path) {
  // A rectangle that is too small or not finite ends the whole subtree: nothing below it is drawn,
  // sensed or offered as a drop target.
  if (!detail::usable(rect)) return;
  if (const auto* tabs = node.as_tabs()) {
    group(ui, tabs->panels, tabs->active, rect, false);
    return;
  }
  if (const auto* st = node.as_stack()) {
    stack(ui, st->entries, rect);
    return;
  }
  const auto& split = *node.as_split();
  const bool horizontal = split.axis == SplitAxis::Horizontal;
  // The split is laid out twice. This first pass turns the stored size into an extent and yields
  // the space available, which the range below needs; the second pass uses the extent after
  // clamping.
  const auto first = quarn_ui::split_rect(detail::to_model(rect), split.axis, split.size, style.split_gap, 0);
  if (!first) return;
  const SizeLimits a = node_limits(*split.first);
  const SizeLimits b = node_limits(*split.second);
  const quarn_ui::ExtentRange range =
      horizontal ? quarn_ui::split_range(a.min_width, a.max_width, b.min_width, b.max_width, first->available)
                 : quarn_ui::split_range(a.min_height, a.max_height, b.min_height, b.max_height, first->available);
  // Clamping affects the drawing, not the layout. If the stored size gives 60 and the range is 100
  // to 300, the first child is drawn at 100 while the layout keeps its size until a drag sends an
  // action.
  const float clamped = range.clamp(first->first_extent);
  const auto drawn = quarn_ui::split_rect(detail::to_model(rect), split.axis, quarn_ui::SplitSize::fixed_first(clamped),
                                          style.split_gap, 0);
  if (!drawn) return;
  // In a path, false leads to the first child and true to the second. One vector serves the whole
  // walk, so the step must be popped again before the key and the action below use `path` as the
  // way to this split.
  path.push_back(false);
  this->node(ui, *split.first, detail::from_model(drawn->first), path);
  path.back() = true;
  this->node(ui, *split.second, detail::from_model(drawn->second), path);
  path.pop_back();

  // The path as one number: its steps as bits under a leading 1.
  std::uint64_t key = 1;
  // The root has key 1, and the path false, true gives binary 101, which is 5. Without the leading
  // 1, the paths false and false, false would both be 0 and their handles would share an
  // identifier.
  for (bool step : path) key = (key << 1) | (step ? 1 : 0);
  const resize::ResizeHandle h =
      detail::handle(style, id.with("split").with(key), detail::from_model(drawn->handle), clamped, range, split.axis);
  const auto shown = h.show(ui);
  register_interaction(ui.ctx(), h.id);
  if (shown.delta != 0) {
    // The new extent is clamped again and the part of the move that remains is converted back to
    // the split's own kind of size. At 290 with an upper end of 300, a delta of 25 passes on 10.
    const float wanted = range.clamp(clamped + shown.delta);
    if (const auto size = drawn->resized(split.size.kind, wanted - clamped, 0)) {
      actions.push_back(typename quarn_ui::Action<P>::ResizeSplit{path, *size});
    }
  }
}

// Groups ------------------------------------------------------------------------

template <class P>
void Renderer<P>::group(Ui& ui, std::span<const P> panels, std::size_t active, Rect rect, bool floating) {
  using A = quarn_ui::Action<P>;
  // Also covers a group without panels, since any index is then out of range. The calls of
  // `panels.front()` below rely on it.
  if (active >= panels.size()) return;
  Context& ctx = ui.ctx();
  const P& act = panels[active];
  const Permissions flags = permissions(act);
  // A lone panel that permits nothing is drawn as a bare body, without tab strip or grip. It still
  // becomes a target, with no tab rectangles, no strip and no acceptance of tabs, so the space it
  // covers is known to drop resolution.
  if (panels.size() == 1 && flags == Permissions::none()) {
    contents(ui, act, rect);
    targets.push_back({{}, detail::to_model(rect), std::nullopt, !floating, false, act});
    return;
  }
  const float x0 = rect.min.x, y0 = rect.min.y, x1 = rect.max.x, y1 = rect.max.y;
  // In a group lower than the header, the header takes the whole height: 20 high with a header of
  // 26 puts this edge at the bottom, and `contents` then skips the body for want of height.
  const float hb = std::min(y0 + style.header_height, y1);
  Painter painter = ui.painter();
  painter.rect_filled({{x0, y0}, {x1, hb}}, {}, style.header_fill);

  float sx = x0;
  if (floating) {
    // The grip takes the leftmost 12 units of a window's header, or less in a narrower one. Tabs,
    // drop strip and reserved header width are measured from `sx`, to the right of it.
    const float gx = std::min(x0 + 12, x1);
    sx = gx;
    const Rect grip{{x0, y0}, {gx, hb}};
    const Id gid = id.with("grip").with(detail::panel_key(panels.front()));
    const Response r = ui.interact(grip, gid, Sense{false, true, false});
    if (r.hovered) ctx.set_cursor_icon(CursorIcon::Grab);
    AccessNode& n = ctx.access_node(gid, Role::Button);
    n.label = style.move_label;
    n.bounds = grip;
    n.disabled = !r.enabled;
    register_interaction(ctx, gid);
    // Dragging the grip moves the panels together, so a single fixed one pins the window.
    // `finish_group_drag` tests the same condition again, since permissions may change during the
    // drag.
    const bool all_movable =
        std::all_of(panels.begin(), panels.end(), [&](const P& p) { return permissions(p).movable; });
    const InputState& in = ctx.input();
    if (r.drag_started && all_movable) {
      // Keeps the rectangle as drawn when the drag begins; `finish_group_drag` puts the window
      // back there on Escape or when the application loses focus.
      ctx.data_insert(group_drag_key(id), GroupDrag<P>{{x0, y0, x1 - x0, y1 - y0}, panels.front()});
    }
    // The stored record must still exist: once a drag is cancelled, the button may stay down, but
    // the window no longer follows the pointer. Escape and lost focus are excluded here so that no
    // move is sent ahead of the one that restores the window.
    if (r.dragged && all_movable && ctx.data_get<GroupDrag<P>>(group_drag_key(id)) && !in.key_pressed(Key::Escape) &&
        in.focused) {
      // The move is this frame's pointer delta added to the rectangle just drawn, so a window at x
      // 100 with a delta of 7 asks for 107. It therefore depends on the caller applying the action
      // before the next frame.
      const Vec2 d = in.pointer_delta;
      const Rect moved{rect.min + d, rect.max + d};
      const quarn_ui::Rect clamped =
          quarn_ui::clamp_float(detail::to_model(moved), detail::to_model(ctx.content_rect()));
      actions.push_back(typename A::MoveFloating{panels.front(), quarn_ui::to_window_rect(clamped)});
    }
    const Vec2 c = grip.center();
    painter.line({c.x, c.y - 5}, {c.x, c.y + 5}, style.stroke.width, style.stroke.color);
  }

  float w = content.group_header_width(panels, act, floating);
  // The finite test comes first because a NaN would pass through `std::clamp`. The inner
  // `std::max` keeps the upper bound from falling below 0, which `std::clamp` requires. In a
  // window 300 wide, a request for 500 is cut to 288, what the grip leaves.
  w = std::isfinite(w) ? std::clamp(w, 0.0f, std::max(0.0f, x1 - sx)) : 0.0f;
  if (w > 0) {
    ui.child(id.with("header").with(detail::panel_key(act)), {{x1 - w, y0}, {x1, hb}},
             [&](Ui& region) { content.group_header(region, panels, act, floating); });
  }

  std::vector<float> widths;
  widths.reserve(panels.size());
  // The widths of all panels are measured, hidden ones included, because the fit decides from them
  // which tabs are shown. The normal text colour is used here whichever tab is active.
  for (const P& p : panels) {
    const std::string label = content.label(ui, p, title(p), style, style.text_color);
    widths.push_back(ctx.text_width(style.font, label) + quarn_ui::tabs::kLabelPadding);
  }
  const quarn_ui::tabs::TabFit fit = quarn_ui::tabs::fit(widths, active, std::max(0.0f, x1 - sx - w),
                                                         quarn_ui::tabs::kMinTabWidth, quarn_ui::tabs::kOverflowWidth);

  std::vector<std::pair<P, quarn_ui::Rect>> tab_rects;
  tab_rects.reserve(panels.size());
  // Marks the panels that received a visible tab; the rest are added to the drop target further
  // down.
  std::vector<bool> listed(panels.size(), false);
  float x = sx;
  for (const auto& [index, width] : fit.visible) {
    if (index >= panels.size()) continue;
    const Rect tr{{x, y0}, {x + width, hb}};
    // The group's whole rectangle goes along with the tab's own, because a drag or a float started
    // from the tab takes its size from the group.
    tab(ui, panels[index], tr, index == active, rect);
    tab_rects.emplace_back(panels[index], detail::to_model(tr));
    listed[index] = true;
    x += width;
  }

  // The overflow button follows directly after the last visible tab, where `x` now stands, and its
  // menu lists the hidden panels. Choosing one activates it and reports it as focused, as a click
  // on a tab does.
  if (!fit.hidden.empty() && fit.overflow_width > 0) {
    const Rect ob{{x, y0}, {x + fit.overflow_width, hb}};
    const Id oid = id.with("overflow").with(detail::panel_key(act));
    const Response r = ui.interact(ob, oid, Sense::clickable());
    AccessNode& n = ctx.access_node(oid, Role::Button);
    n.label = style.panels_label;
    n.bounds = ob;
    n.disabled = !r.enabled;
    if (r.enabled) n.actions = {AccessAction::Click, AccessAction::Focus};
    detail::centred_text(ui, ob, style.font, "\u2026", style.text_color);
    ui.menu_below(r, [&](Ui& menu) {
      menu.scroll_area(oid.with("list"), 360, [&](Ui& list) {
        for (std::size_t index : fit.hidden) {
          if (index >= panels.size()) continue;
          if (menu_label(list, panels[index]).clicked) {
            actions.push_back(typename A::Activate{panels[index]});
            focused = panels[index];
            list.close_menu();
          }
        }
      });
    });
  }

  // Hidden panels stay in the target so that it still names the group's full membership, with
  // rectangles no pointer can hit. They come last: if B is hidden among A, B and C, the list reads
  // A, C, B.
  for (std::size_t i = 0; i < panels.size(); ++i) {
    if (!listed[i]) tab_rects.emplace_back(panels[i], detail::empty_rect());
  }
  // The strip runs from the end of the grip to the right edge, so it includes the width reserved
  // for the group's header.
  targets.push_back({std::move(tab_rects), detail::to_model(rect), detail::to_model(Rect{{sx, y0}, {x1, hb}}),
                     !floating, flags.accepts_tabs, act});
  contents(ui, act, {{x0, hb}, {x1, y1}});
  // The border comes after the body, whose fill would otherwise cover its inner edge.
  painter.rect_stroke_inside(rect, {}, style.stroke.width, style.stroke.color);
}

template <class P>
void Renderer<P>::contents(Ui& ui, const P& panel, Rect rect) {
  if (!detail::usable(rect)) return;
  ui.painter().rect_filled(rect, {}, style.body_fill);
  // The region's identifier names the panel and not the group, so it stays the same when the panel
  // is moved or floated.
  ui.child(id.with("body").with(detail::panel_key(panel)), rect, [&](Ui& region) {
    content.body(region, panel);
    const InputState& in = region.ctx().input();
    // Reads the raw press, so a press on a widget inside the body also counts as taking focus. It
    // must fall on the part of the body left by the clip, and on this layer rather than on a
    // window above it.
    if (in.button_pressed(PointerButton::Primary) && in.pointer_pos &&
        detail::intersect(rect, region.clip_rect()).contains(*in.pointer_pos) && region.pointer_on_layer()) {
      // `focused` holds one panel, so a later writer in the frame replaces an earlier one: docked
      // groups come first, then windows, then a finished tab drag.
      focused = panel;
    }
  });
}

// Tabs --------------------------------------------------------------------------

template <class P>
void Renderer<P>::tab(Ui& ui, const P& panel, Rect rect, bool active, Rect group_rect) {
  // Serves tabs of a group and headers of a stack alike. For a stack, `group_rect` is the
  // rectangle of the entry, header and body together.
  Context& ctx = ui.ctx();
  const Permissions flags = permissions(panel);
  const std::string shown_title = title(panel);
  const Color32 color = active ? style.text_color : style.weak_text_color;
  const std::string label = content.label(ui, panel, shown_title, style, color);
  const bool ok = detail::usable(rect);
  const Id tid = tab_id(panel);
  // A tab without usable space is still sensed and keeps its accessibility node, but with an empty
  // rectangle and for hover only, so it offers no click, drag or focus.
  const Response r =
      ok ? ui.interact(rect, tid, Sense{true, flags.movable, true}) : ui.interact(Rect{}, tid, Sense::hover());
  AccessNode& n = ctx.access_node(tid, Role::Tab);
  n.label = shown_title;
  n.selected = active;
  n.disabled = !r.enabled;
  n.bounds = ok ? rect : Rect{};
  if (ok && r.enabled) n.actions = {AccessAction::Click, AccessAction::Focus};

  if (ok) {
    Painter painter = ui.painter();
    // The label is centred, so one wider than the tab would stick out at both ends; the clip cuts
    // it there and keeps it off the neighbouring tabs.
    painter.clipped(detail::intersect(rect, ui.clip_rect()), [&] {
      painter.rect_filled(rect, {}, active || r.hovered ? style.tab_fill : style.header_fill);
      if (!label.empty()) {
        const Vec2 size = ctx.text_size(style.font, label);
        const Vec2 c = rect.center();
        painter.text({c.x - size.x / 2, c.y - size.y / 2}, style.font, label, color);
      }
    });
    if (r.has_focus && rect.width() > 4 && rect.height() > 4) {
      const Rect ring = rect.shrink(2);
      const float width = std::min(std::min(ring.width(), ring.height()) * 0.5f, 1.0f);
      painter.rect_stroke_inside(ring, {}, width, style.accent_color);
    }
  }
  register_interaction(ctx, tid);
  if (r.clicked) {
    actions.push_back(typename quarn_ui::Action<P>::Activate{panel});
    focused = panel;
  }
  if (flags.movable && r.drag_started) {
    const auto& p = ctx.input().pointer_pos;
    if (p && p->is_finite() && detail::usable(group_rect)) {
      // The pointer's offset from the group's corner, held within the group because the pointer
      // may already have left it. For a group starting at x 100, a pointer at 130 gives 30 and one
      // at 95 gives 0.
      const Vec2 grab{std::min(std::max(p->x - group_rect.min.x, 0.0f), group_rect.width()),
                      std::min(std::max(p->y - group_rect.min.y, 0.0f), group_rect.height())};
      ctx.data_insert(drag_key(id), Drag<P>{*p, group_rect, grab, panel});
    }
  }
  ui.context_menu(r, [&](Ui& menu) { tab_menu(menu, panel, flags, group_rect); });
}

template <class P>
Response Renderer<P>::menu_label(Ui& ui, const P& panel) {
  const std::string shown_title = title(panel);
  const std::string text = content.label(ui, panel, shown_title, style, style.text_color);
  return ui.menu_button(text, shown_title);
}

template <class P>
void Renderer<P>::tab_menu(Ui& menu, const P& panel, const Permissions& flags, Rect group_rect) {
  using A = quarn_ui::Action<P>;
  content.panel_menu(menu, panel);
  // Draws the entry as well as testing it. The permission therefore stands before the call in each
  // condition below: when it is false, `&&` skips the call and the entry does not appear.
  auto entry = [&](const std::string& label) {
    return menu.menu_button(content.action_label(menu, label, style, style.text_color), label);
  };
  if (flags.movable) {
    if (flags.floatable && entry(style.float_label).clicked) {
      // The new window keeps the group's size and is shifted by 24 both ways, so that it does not
      // cover the group exactly: a corner at 100, 50 becomes 124, 74 before it is clamped to the
      // content area.
      const Rect b{group_rect.min + Vec2{24, 24}, group_rect.max + Vec2{24, 24}};
      const quarn_ui::Rect placed =
          quarn_ui::clamp_float(detail::to_model(b), detail::to_model(menu.ctx().content_rect()));
      actions.push_back(typename A::Float{panel, quarn_ui::to_window_rect(placed)});
      menu.close_menu();
    }
    menu.submenu(content.action_label(menu, style.move_label, style, style.text_color), style.move_label, [&](Ui& sub) {
      sub.scroll_area(tab_id(panel).with("move-to"), 360, [&](Ui& list) {
        // A destination group is chosen through one of its panels, which becomes the anchor of the
        // move. Panels that refuse tabs are left out, as is the panel itself.
        for (const P& q : layout.panels()) {
          if (q == panel || !permissions(q).accepts_tabs) continue;
          if (menu_label(list, q).clicked) {
            actions.push_back(typename A::Move{panel, q, quarn_ui::Placement<P>::tab()});
            list.close_menu();
          }
        }
      });
    });
  }
  // Closing depends on its own permission alone, so a panel that may not move can still offer it.
  if (flags.closable && entry(style.close_label).clicked) {
    actions.push_back(typename A::Close{panel});
    menu.close_menu();
  }
}

// Stacks ------------------------------------------------------------------------

template <class P>
void Renderer<P>::stack(Ui& ui, const std::vector<quarn_ui::StackEntry<P>>& entries, Rect rect) {
  using A = quarn_ui::Action<P>;
  // Must come before the division by the number of entries below.
  if (entries.empty()) return;
  Context& ctx = ui.ctx();
  const float x0 = rect.min.x, y0 = rect.min.y, x1 = rect.max.x, y1 = rect.max.y;
  const float h = y1 - y0;
  const auto n = static_cast<float>(entries.size());
  // Stored heights act as weights, not as pixels. The floor of 1 keeps the total above 0 whenever
  // an entry is open, so the divisions by it and by the scale stay defined.
  auto weight = [&](const quarn_ui::StackEntry<P>& e) {
    return std::max(e.height.value_or(style.min_panel_size), 1.0f);
  };
  double total = 0;
  for (const auto& e : entries) {
    if (e.open) total += weight(e);
  }
  // When the headers alone do not fit, they share the height and no body gets any: five entries in
  // a height of 100 have headers of 20 instead of 26, and `rest` is 0.
  const float headers = std::min(n * style.header_height, h);
  const float rest = std::max(h - headers, 0.0f);
  const float hh = std::min(style.header_height, h / n);
  const float cx0 = std::max(x1 - 18, x0);

  struct Band {
    std::size_t index;
    Rect rect;
  };
  // Separators wait until the entries are laid out, because each one also needs the next open
  // entry below it.
  std::vector<Band> bands;
  float y = y0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    // Open bodies share what the headers leave by weight: with 200 left, the weights 100 and 300
    // give 50 and 150. If no entry is open, the total is 0 and the space below the headers stays
    // empty.
    const float body = total > 0 && e.open ? static_cast<float>(static_cast<double>(weight(e)) * rest / total) : 0.0f;
    // Holds the running edge inside the stack even if rounded shares add up to slightly more than
    // the height.
    const float eb = std::min(y + hh + body, y1);
    const float hb = std::min(y + hh, eb);
    const Rect header{{x0, y}, {x1, hb}};
    const Rect entry{{x0, y}, {x1, eb}};
    // The toggle senses first, so that it takes the pointer within its area
    // from the header under it.
    const Rect toggle{{cx0, y}, {x1, hb}};
    const Id cid = id.with("collapse").with(detail::panel_key(e.panel));
    const bool toggle_ok = detail::usable(toggle);
    const Response tr =
        toggle_ok ? ui.interact(toggle, cid, Sense::clickable()) : ui.interact(Rect{}, cid, Sense::hover());
    // Drawn before the toggle's sign, whose place the tab's fill also covers. For a closed entry
    // the rectangle passed on is just the header, and a drag started from it has that size.
    tab(ui, e.panel, header, e.open, entry);
    AccessNode& node = ctx.access_node(cid, Role::CheckBox);
    node.label = title(e.panel);
    node.toggled = e.open ? Toggled::True : Toggled::False;
    node.selected = e.open;
    node.bounds = toggle;
    node.disabled = !tr.enabled;
    if (tr.enabled && toggle_ok) node.actions = {AccessAction::Click, AccessAction::Focus};
    if (toggle_ok) detail::centred_text(ui, toggle, style.font, e.open ? "\u2212" : "+", style.text_color);
    if (tr.clicked) actions.push_back(typename A::SetStackOpen{e.panel, !e.open});
    if (e.open) contents(ui, e.panel, {{x0, hb}, {x1, eb}});
    // Each entry is a target of its own, with its header as both its single tab and its strip,
    // whether it is open or closed.
    targets.push_back({{{e.panel, detail::to_model(header)}},
                       detail::to_model(entry),
                       detail::to_model(header),
                       true,
                       permissions(e.panel).accepts_tabs,
                       e.panel});
    // The separator is a band 2 high across the bottom edge of an open body, cut at the stack's
    // edges. Requiring some `rest` ensures that the scale computed for it below is above 0.
    if (rest > 0 && e.open) bands.push_back({i, {{x0, std::max(eb - 1, y0)}, {x1, std::min(eb + 1, y1)}}});
    y = eb;
  }

  for (const Band& band : bands) {
    // The partner is the next open entry, past any closed ones: with A open, B closed and C open,
    // the band under A trades height between A and C. The last open entry has no partner and gets
    // no handle.
    std::size_t j = band.index + 1;
    while (j < entries.size() && !entries[j].open) ++j;
    if (j >= entries.size()) continue;
    const auto& ei = entries[band.index];
    const auto& ej = entries[j];
    const float wi = weight(ei), wj = weight(ej);
    // Pixels per unit of weight. With 200 left for a total of 400 it is 0.5, so the weights 100
    // and 300 stand for 50 and 150 on screen.
    const float s = static_cast<float>(rest / total);
    const float pair = (wi + wj) * s;
    const float current = wi * s;
    const SizeLimits li = limits(ei.panel), lj = limits(ej.panel);
    const float mi = std::max(li.min_height, style.min_panel_size);
    const float mj = std::max(lj.min_height, style.min_panel_size);
    // An upper limit below the lower one is raised to it, so the smallest size wins when a panel's
    // limits conflict.
    const float big_i = std::max(li.max_height, mi);
    const float big_j = std::max(lj.max_height, mj);
    const quarn_ui::ExtentRange range = quarn_ui::split_range(mi, big_i, mj, big_j, pair);
    const resize::ResizeHandle handle = detail::handle(style, id.with("stack-resize").with(detail::panel_key(ei.panel)),
                                                       band.rect, current, range, SplitAxis::Vertical);
    const auto shown = handle.show(ui);
    register_interaction(ctx, handle.id);
    if (shown.delta != 0 && s > 0) {
      const float moved = range.clamp(current + shown.delta) - current;
      const double sum = static_cast<double>(wi) + wj;
      // The pixel move is turned back into weight while the pair's sum stays fixed, so other
      // entries keep their share. At 0.5 pixels per unit, 10 pixels turn 100 and 300 into 120 and
      // 280. The bounds leave at least 1 to both sides and hold the partner within `kMaxExtent`.
      const double hi = std::clamp(static_cast<double>(wi) + moved / static_cast<double>(s),
                                   std::max(sum - quarn_ui::kMaxExtent, 1.0), std::min(sum - 1, 1'000'000.0));
      // The two actions belong together: applying one alone would change the sum of the weights
      // and resize the other open entries too.
      actions.push_back(typename A::ResizeStack{ei.panel, static_cast<float>(hi)});
      actions.push_back(typename A::ResizeStack{ej.panel, static_cast<float>(sum - hi)});
    }
  }
}

// Floating windows --------------------------------------------------------------

template <class P>
void Renderer<P>::floating(Ui& ui, Rect bounds) {
  using A = quarn_ui::Action<P>;
  Context& ctx = ui.ctx();
  const std::vector<Id> order = ctx.layer_order();
  std::unordered_map<std::uint64_t, std::size_t> position;
  for (std::size_t i = 0; i < order.size(); ++i) position.emplace(order[i].value, i);
  std::vector<std::pair<std::size_t, std::size_t>> sorted;  // (key, window index)
  sorted.reserve(layout.floating.size());
  for (std::size_t i = 0; i < layout.floating.size(); ++i) {
    const auto& fw = layout.floating[i];
    // A window whose layer is not in the order yet gets the largest key and is drawn after the
    // known ones.
    std::size_t key = std::numeric_limits<std::size_t>::max();
    if (!fw.panels.empty()) {
      if (const auto it = position.find(window_id(fw.panels.front()).value); it != position.end()) key = it->second;
    }
    sorted.emplace_back(key, i);
  }
  // The stable sort keeps windows with equal keys, such as several new ones, in the layout's
  // order. Their drop targets are added in the same sequence, after those of the docked tree.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  for (const auto& [key, index] : sorted) {
    const auto& fw = layout.floating[index];
    if (fw.panels.empty()) continue;
    const SizeLimits lim = node_limits(quarn_ui::Node<P>::tabs(fw.panels, fw.active));
    // A NaN limit counts as absent. The upper limit is applied last and wins a conflict: 250 with
    // a minimum of 300 and a maximum of 200 gives 200.
    auto fit = [](float v, float lo, float hi) {
      if (!std::isnan(lo)) v = std::max(v, lo);
      if (!std::isnan(hi)) v = std::min(v, hi);
      return v;
    };
    const float width = fit(fw.rect.width, lim.min_width, lim.max_width);
    const float height = fit(fw.rect.height, lim.min_height, lim.max_height);
    const Rect placed = detail::from_model(quarn_ui::clamp_float(
        {{fw.rect.x, fw.rect.y}, {fw.rect.x + width, fw.rect.y + height}}, detail::to_model(bounds)));
    const Id wid = window_id(fw.panels.front());
    // Matches the request against any panel of the window, not just the active one. The layer is
    // raised and the focus requested before the window is drawn.
    if (focus_request && std::find(fw.panels.begin(), fw.panels.end(), *focus_request) != fw.panels.end()) {
      ctx.raise_layer(wid);
      ctx.request_focus(tab_id(*focus_request));
      focused = *focus_request;
    }
    ctx.floating_area(wid, placed, bounds, [&](Ui& area) {
      const Rect r = area.allocate_exact_size(placed.size());
      group(area, fw.panels, fw.active, r, true);

      // The corner grip resizes the window from its bottom-right corner.
      const Rect g{{std::max(r.max.x - 12, r.min.x), std::max(r.max.y - 12, r.min.y)}, r.max};
      const Id gid = wid.with("resize");
      const Response gr = area.interact(g, gid, Sense::draggable());
      register_interaction(ctx, gid);
      if (gr.hovered) ctx.set_cursor_icon(CursorIcon::ResizeNwSe);
      AccessNode& n = ctx.access_node(gid, Role::Button);
      n.label = style.resize_window_label;
      n.bounds = g;
      n.disabled = !gr.enabled;
      if (gr.enabled) n.actions = {AccessAction::Focus};
      // Taking the focus lets the arrow keys below adjust the size after the pointer has let go.
      if (gr.drag_started) ctx.request_focus(gid);
      InputState& in = ctx.input_mut();
      Vec2 d = gr.dragged ? in.pointer_delta : Vec2{};
      const bool focus = ctx.has_focus(gid);
      if (focus && gr.enabled) {
        // The keys are consumed so that no later reader in the frame acts on them too. A key adds
        // one step of 8 per frame however many presses are counted, and the steps add to a pointer
        // drag.
        if (in.consume_key_without_ctrl(Key::ArrowLeft) > 0) d.x -= 8;
        if (in.consume_key_without_ctrl(Key::ArrowRight) > 0) d.x += 8;
        if (in.consume_key_without_ctrl(Key::ArrowUp) > 0) d.y -= 8;
        if (in.consume_key_without_ctrl(Key::ArrowDown) > 0) d.y += 8;
      }
      if (gr.enabled && (d.x != 0 || d.y != 0)) {
        // The lower bound is applied first, then the panel's maximum, then the bounds, so the
        // later ones win. A width of 50 dragged by -20 gives 30 and is raised to 40 if the panels
        // ask for no more. The height's floor leaves 20 below the header.
        const float nw = std::min(bounds.width(),
                                  std::min(lim.max_width, std::max(r.width() + d.x, std::max(lim.min_width, 40.0f))));
        const float nh = std::min(
            bounds.height(),
            std::min(lim.max_height, std::max(r.height() + d.y, std::max(lim.min_height, style.header_height + 20))));
        // The top-left corner stays as drawn, so the window grows and shrinks at its right and
        // bottom edges.
        actions.push_back(typename A::MoveFloating{fw.panels.front(), {r.min.x, r.min.y, nw, nh}});
      }
      if (gr.hovered || gr.dragged || focus) {
        area.painter().line({g.min.x, g.max.y}, {g.max.x, g.min.y}, 2, style.accent_color);
      }
    });
  }
}

template <class P>
void Renderer<P>::finish_group_drag(Context& ctx) {
  using A = quarn_ui::Action<P>;
  const std::optional<GroupDrag<P>> g = ctx.data_get<GroupDrag<P>>(group_drag_key(id));
  if (!g) return;
  // The window is found by the recorded panel wherever it now sits in it, so a change in the order
  // of the panels does not end the drag. If the panel has left the windows, or one of the window's
  // panels has become fixed, the drag ends without an action.
  const quarn_ui::Floating<P>* window = nullptr;
  for (const auto& fw : layout.floating) {
    if (std::find(fw.panels.begin(), fw.panels.end(), g->panel) != fw.panels.end()) {
      window = &fw;
      break;
    }
  }
  if (window == nullptr ||
      !std::all_of(window->panels.begin(), window->panels.end(), [&](const P& p) { return permissions(p).movable; })) {
    ctx.data_remove<GroupDrag<P>>(group_drag_key(id));
    return;
  }
  const InputState& in = ctx.input();
  // Undoes the moves already applied during the drag by asking for the rectangle recorded at its
  // start.
  if (in.key_pressed(Key::Escape)) {
    ctx.data_remove<GroupDrag<P>>(group_drag_key(id));
    actions.push_back(typename A::MoveFloating{g->panel, g->rect});
    return;
  }
  const bool down = in.button_down(PointerButton::Primary);
  if (down && in.focused) {
    // While the button is down the record stays, and the hover is reported just outside the
    // exclusions; the caller can use it to show where a release would land.
    if (in.pointer_pos && !detail::in_any(drop_exclusions, *in.pointer_pos)) group_hover = g->panel;
    return;
  }
  // The drag is over from here on. Lost focus puts the window back; a release outside the
  // exclusions is reported as a drop; a release inside them leaves the window where the last move
  // put it.
  ctx.data_remove<GroupDrag<P>>(group_drag_key(id));
  if (!in.focused) {
    actions.push_back(typename A::MoveFloating{g->panel, g->rect});
  } else if (in.button_released(PointerButton::Primary) && in.pointer_pos && in.pointer_pos->is_finite() &&
             !detail::in_any(drop_exclusions, *in.pointer_pos)) {
    group_drop = std::pair{g->panel, *in.pointer_pos};
  }
}

// Tab drags ---------------------------------------------------------------------

template <class P>
void Renderer<P>::tab_drag(Ui& ui, Rect bounds) {
  using A = quarn_ui::Action<P>;
  Context& ctx = ui.ctx();
  // A copy, which the code below still reads after `cancel_drag` has removed the stored record.
  const std::optional<Drag<P>> d = ctx.data_get<Drag<P>>(drag_key(id));
  if (!d) return;
  InputState& in = ctx.input_mut();
  if (in.consume_key_without_ctrl(Key::Escape) > 0 || !in.focused) {
    cancel_drag<P>(ctx, id);
    return;
  }
  const bool released = in.button_released(PointerButton::Primary);
  // In the frame of the release the button is no longer down, so the release has to be accepted
  // separately or the drop would be lost. With neither, the release was missed, and the drag is
  // dropped rather than left hanging.
  if (!layout.contains(d->panel) || !(in.button_down(PointerButton::Primary) || released)) {
    cancel_drag<P>(ctx, id);
    return;
  }
  // Over an exclusion the drag pauses without a preview and resumes when the pointer leaves; a
  // release there ends it without an action.
  if (!in.pointer_pos || !in.pointer_pos->is_finite() || detail::in_any(drop_exclusions, *in.pointer_pos)) {
    if (released) cancel_drag<P>(ctx, id);
    return;
  }
  const Vec2 p = *in.pointer_pos;
  // Uses the targets that groups and stacks added earlier in this frame, which is why tab drags
  // are handled after the docked tree and the windows.
  const auto target = quarn_ui::resolve_drop(targets, d->panel, quarn_ui::Vec2{p.x, p.y});
  const bool floatable = permissions(d->panel).floatable;
  auto float_rect = [&] {
    // Subtracting the grab offset keeps the pointer over the same spot of the panel: at 500, 300
    // with an offset of 30, 10 the corner goes to 470, 290.
    const Vec2 corner = p - d->grab;
    return quarn_ui::clamp_float(detail::to_model(Rect::from_min_size(corner, d->source.size())),
                                 detail::to_model(bounds));
  };

  if (!released) {
    // Painted on a foreground layer so that windows do not hide it. A resolved target takes
    // precedence over floating; with neither, nothing is painted and a release has no effect.
    ctx.foreground_layer(id.with("drop-preview"), [&](Ui& layer) {
      Painter painter = layer.painter();
      if (target) {
        const Rect preview = detail::from_model(target->preview).shrink(1);
        // The accent at 0.15 of its opacity (colours here are not
        // premultiplied: scaling the alpha is scaling all four channels of
        // the premultiplied colour).
        painter.rect_filled(preview, {}, scaled(style.accent_color, 0.15f));
        painter.rect_stroke_inside(preview, {}, 2, style.accent_color);
        if (target->bar) painter.rect_filled(detail::from_model(*target->bar), {}, style.accent_color);
      } else if (floatable) {
        painter.rect_stroke_inside(detail::from_model(float_rect()), {}, 2, style.accent_color);
      }
    });
    return;
  }

  // Comes before the early returns below, so a release ends the drag whatever becomes of the drop.
  cancel_drag<P>(ctx, id);
  const Vec2 moved = p - d->origin;
  // A release less than 2 units from the start is no move: an offset of 1, 1 is about 1.4 and is
  // ignored.
  if (std::hypot(moved.x, moved.y) < 2) return;
  std::optional<A> candidate;
  if (target) {
    candidate = typename A::Move{d->panel, target->anchor, target->placement};
  } else if (floatable) {
    const bool in_window = std::any_of(layout.floating.begin(), layout.floating.end(), [&](const auto& fw) {
      return std::find(fw.panels.begin(), fw.panels.end(), d->panel) != fw.panels.end();
    });
    // A docked panel released over its own group without a target stays put instead of floating by
    // accident. A panel already in a window may still be floated out from over that window.
    if (!(d->source.contains(p) && !in_window)) {
      candidate = typename A::Float{d->panel, quarn_ui::to_window_rect(float_rect())};
    }
  }
  if (!candidate) return;
  // The action is tried on a copy, so the caller's layout is untouched. If the model refuses it,
  // neither the action nor the focus change is reported.
  quarn_ui::Layout<P> trial = layout;
  if (trial.apply_with_permissions(*candidate, permissions)) {
    actions.push_back(std::move(*candidate));
    focused = d->panel;
  }
}

// The frame -------------------------------------------------------------------------

template <class P>
DockOutput<P> DockArea<P>::show_customized(Ui& ui, const quarn_ui::Layout<P>& layout, const DockStyle& style,
                                           const TitleFn<P>& title, const PermissionsFn<P>& permissions,
                                           const LimitsFn<P>& limits, DockContent<P>& content) && {
  Context& ctx = ui.ctx();
  const Rect a = ui.available_rect();
  // Checked before anything is drawn, since the drawing code takes the layout's structure as
  // given. A refused frame also drops running drags, whose panels and rectangles may no longer
  // fit.
  if (auto valid = layout.validate(); !valid) {
    cancel_drag<P>(ctx, id);
    DockOutput<P> out;
    out.error = valid.error();
    return out;
  }
  if (!style.valid() || !detail::usable(a)) {
    cancel_drag<P>(ctx, id);
    DockOutput<P> out;
    out.error = quarn_ui::DockError(quarn_ui::DockError::Kind::InvalidGeometry);
    return out;
  }
  // Positional initialisation: the order must match the fields of `Renderer`, with the empty
  // braces standing for the results the frame fills in. The renderer keeps references to the
  // arguments, so it must not outlive this call.
  Renderer<P> r{std::move(drop_exclusions),
                {},
                {},
                {},
                {},
                {},
                {},
                {},
                id,
                style,
                title,
                permissions,
                limits,
                content,
                layout,
                focus_request};
  // A layout may consist of windows alone; then no space is taken from the region and the steps
  // below still run.
  if (layout.root) {
    std::vector<bool> path;
    r.node(ui, *layout.root, a, path);
    ui.allocate_exact_size(a.size());
    ui.interact(a, id, Sense::hover());
  }
  // Windows are bounded by the context's content area rather than by this region, so they can be
  // moved outside the docked area.
  const Rect v = ctx.content_rect();
  if (detail::usable(v)) r.floating(ui, v);
  r.finish_group_drag(ctx);
  r.tab_drag(ui, v);
  // Must come last: it replaces the list merged during the frame, which still names widgets that
  // are gone, and restores it after a `cancel_drag` has removed it.
  ctx.data_insert(owned_key(id), std::move(r.owned));
  return {std::move(r.actions), std::move(r.group_drop), std::move(r.focused), std::move(r.group_hover),
          std::move(r.error)};
}

}  // namespace tavrel::ui::docking
