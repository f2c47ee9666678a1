// The docking surface: draws a dock layout of an application's panels (type
// P, a small copyable value with == and std::hash) for one frame with tab
// strips, overflow and tab menus, collapsible stacks, draggable separators,
// floating windows with a grip and a corner resize, and tab drag-and-drop
// with a drop preview. It never changes the layout it draws: every gesture
// becomes an Action of the dock model, returned to the caller. Drag state
// lives in the context's per-widget memory under keys derived from the
// area's identifier.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_ui/docking/model.h"
#include "quarn_ui/docking/targets.h"
#include "quarn_ui/layout/geometry.h"
#include "ui/context.h"

namespace tavrel::ui::docking {

using quarn_ui::Permissions;
using quarn_ui::SizeLimits;

// Sizes, colours, the font and the texts of the surface.
struct DockStyle {
  FontId font{"proportional", 12};
  std::string float_label = "Float panel";
  std::string close_label = "Close panel";
  std::string move_label = "Move to group";
  std::string panels_label = "Panels";
  std::string resize_label = "Resize panels";
  std::string resize_window_label = "Resize panel window";
  // Group borders and the mark on a floating window's grip.
  Stroke stroke;
  float header_height = 26;
  float split_gap = 4;
  // Smallest width and height of a panel's area; the weight of a stack entry
  // without a height.
  float min_panel_size = 40;
  Color32 body_fill;
  Color32 header_fill;
  // The active or hovered tab.
  Color32 tab_fill;
  Color32 text_color;
  Color32 weak_text_color;
  // Drop previews, insertion bars, focus rings, the corner grip's mark and
  // resize highlights.
  Color32 accent_color;

  // The style from the region's current look.
  static DockStyle from_ui(Ui& ui);
  // Every size finite, not negative and at most 4096; the header height and
  // the font size above 0.
  bool valid() const;
  quarn_ui::DockMetrics metrics() const { return {header_height, split_gap, min_panel_size}; }
};

// What the surface asks the application for, panel by panel.
template <class P>
class DockContent {
 public:
  virtual ~DockContent() = default;
  // Draws the panel's content into the region (a child clipped to the body).
  virtual void body(Ui& ui, const P& panel) = 0;
  // The text of the panel's tab or stack header, drawn in `color`.
  virtual std::string label(Ui& ui, const P& panel, const std::string& title, const DockStyle& style,
                            Color32 color) = 0;
  // The wording of a tab menu entry; `text` is one of the style's labels.
  virtual std::string action_label(Ui& ui, std::string_view text, const DockStyle& style, Color32 color) = 0;
  // Adds the application's own entries to the panel's tab menu, first.
  virtual void panel_menu(Ui& ui, const P& panel) = 0;
  // The width to reserve at the right end of a group's tab strip (0 or less,
  // or not finite: none).
  virtual float group_header_width(std::span<const P> panels, const P& active, bool floating) = 0;
  // Draws into the reserved region.
  virtual void group_header(Ui& ui, std::span<const P> panels, const P& active, bool floating) = 0;
};

// A content that only draws bodies, through one callback; every other
// operation has its plain behaviour.
template <class P>
class BodyContent final : public DockContent<P> {
 public:
  explicit BodyContent(std::function<void(Ui&, const P&)> draw) : draw_(std::move(draw)) {}
  void body(Ui& ui, const P& panel) override {
    if (draw_) draw_(ui, panel);
  }
  std::string label(Ui&, const P&, const std::string& title, const DockStyle&, Color32) override { return title; }
  std::string action_label(Ui&, std::string_view text, const DockStyle&, Color32) override { return std::string(text); }
  void panel_menu(Ui&, const P&) override {}
  float group_header_width(std::span<const P>, const P&, bool) override { return 0; }
  void group_header(Ui&, std::span<const P>, const P&, bool) override {}

 private:
  std::function<void(Ui&, const P&)> draw_;
};

template <class P>
using TitleFn = std::function<std::string(const P&)>;
template <class P>
using PermissionsFn = std::function<Permissions(const P&)>;
template <class P>
using LimitsFn = std::function<SizeLimits(const P&)>;

// The tab drag in progress (memory key: the area's identifier with "drag").
template <class P>
struct Drag {
  Vec2 origin;  // where the drag started
  Rect source;  // the group whose tab is dragged
  Vec2 grab;    // origin less the source's top-left corner, within its size
  P panel;
};

// The window drag in progress ("group-drag"): the window's rectangle when it
// began and its first panel.
template <class P>
struct GroupDrag {
  quarn_ui::WindowRect rect;
  P panel;
};

// The area's interactive widgets ("owned-interactions").
struct OwnedInteractions {
  std::vector<Id> ids;
  std::unordered_set<std::uint64_t> seen;
  // Adds `id` unless it is there or the list is full.
  void add(Id id);
};

inline constexpr std::size_t kMaxOwnedInteractions = 32768;

inline Id drag_key(Id area) { return area.with("drag"); }
inline Id group_drag_key(Id area) { return area.with("group-drag"); }
inline Id owned_key(Id area) { return area.with("owned-interactions"); }

// Forgets every drag of the area; a toolkit drag of one of its widgets stops.
template <class P>
void cancel_drag(Context& ctx, Id area);

// What one frame of the surface produced. The actions are meant for
// Layout::apply_with_permissions with the same permissions (the desktop's
// workspace applies them through its checked apply): a window drag's and a
// corner grip's MoveFloating are not tried beforehand, and a window holding a
// panel that may not move must stay where it is.
template <class P>
struct DockOutput {
  std::vector<quarn_ui::Action<P>> actions;
  // A floating window released after a drag by its grip: its first panel and
  // the pointer.
  std::optional<std::pair<P, Vec2>> group_drop;
  // The panel that took focus in this frame.
  std::optional<P> focused;
  // The window being dragged by its grip over the area.
  std::optional<P> group_hover;
  std::optional<quarn_ui::DockError> error;
};

// The per-frame record that the drawing functions share.
template <class P>
struct Renderer {
  std::vector<Rect> drop_exclusions;
  std::vector<quarn_ui::DropTarget<P>> targets;
  OwnedInteractions owned;
  std::vector<quarn_ui::Action<P>> actions;
  std::optional<std::pair<P, Vec2>> group_drop;
  std::optional<P> focused;
  std::optional<P> group_hover;
  std::optional<quarn_ui::DockError> error;
  Id id;
  const DockStyle& style;
  const TitleFn<P>& title;
  const PermissionsFn<P>& permissions;
  const LimitsFn<P>& limits;
  DockContent<P>& content;
  const quarn_ui::Layout<P>& layout;
  std::optional<P> focus_request;

  void register_interaction(Context& ctx, Id widget);
  // Draws a node of the docked tree into `rect`; `path` leads to it.
  void node(Ui& ui, const quarn_ui::Node<P>& node, Rect rect, std::vector<bool>& path);
  SizeLimits node_limits(const quarn_ui::Node<P>& node) const;
  void group(Ui& ui, std::span<const P> panels, std::size_t active, Rect rect, bool floating);
  void contents(Ui& ui, const P& panel, Rect rect);
  void tab(Ui& ui, const P& panel, Rect rect, bool active, Rect group_rect);
  void tab_menu(Ui& ui, const P& panel, const Permissions& flags, Rect group_rect);
  Response menu_label(Ui& ui, const P& panel);
  void stack(Ui& ui, const std::vector<quarn_ui::StackEntry<P>>& entries, Rect rect);
  void floating(Ui& ui, Rect bounds);
  void finish_group_drag(Context& ctx);
  void tab_drag(Ui& ui, Rect bounds);

  // A panel's tab widget, in whichever group it sits.
  Id tab_id(const P& panel) const;
  // A floating window's area, named by its first panel.
  Id window_id(const P& first) const;
};

// The caller's request for one frame.
template <class P>
struct DockArea {
  // Inside these, a drag offers no drop and a release does nothing.
  std::vector<Rect> drop_exclusions;
  Id id;
  // A panel of a floating window: its window comes to the front and its tab
  // takes the keyboard focus.
  std::optional<P> focus_request;

  // Shows the layout over the region's whole available rectangle and returns
  // the frame's actions.
  DockOutput<P> show_customized(Ui& ui, const quarn_ui::Layout<P>& layout, const DockStyle& style,
                                const TitleFn<P>& title, const PermissionsFn<P>& permissions, const LimitsFn<P>& limits,
                                DockContent<P>& content) &&;
};

}  // namespace tavrel::ui::docking

#include "ui/dock_impl.h"
