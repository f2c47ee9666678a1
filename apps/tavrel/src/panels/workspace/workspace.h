// The panel workspace of the main window: the dock layout of its three
// panels and the hidden panels with the places they had, in the JSON form
// the settings keep. Every change is tried on a copy and kept only when the
// copy passes validate(); a refused change leaves the workspace as it was
// and says why.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value.h"
#include "quarn_ui/docking/json_form.h"
#include "quarn_ui/docking/model.h"
#include "quarn_ui/layout/geometry.h"

namespace tavrel::desktop {

// The dockable panels: the document view, the tools panel, the inspector.
enum class Panel : std::uint8_t { canvas, tools, inspector };

// "canvas", "tools" or "inspector".
std::string_view panel_id(Panel panel);
// The panel whose id is exactly `text`; else "Unknown panel: {text}".
std::expected<Panel, std::string> parse_panel(std::string_view text);

using WorkspaceResult = std::expected<void, std::string>;

struct Workspace {
  quarn_ui::Layout<Panel> layout;
  // Panels not in the layout, each with where it is to reopen; at most
  // three, each panel once.
  std::vector<std::pair<Panel, quarn_ui::Location<Panel>>> hidden;

  // The tools panel 272 points wide at the left, the inspector 330 points
  // wide at the right, the document view between them; nothing hidden.
  static Workspace make_default();

  // The docking library's limits, then the workspace's own rules: the
  // document view docked, alone in its tab group and never in a stack; the
  // hidden entries distinct, not shown, and restorable somewhere other than
  // the document view's group.
  WorkspaceResult validate() const;
  // One docking action, with the panels' permissions; a closed panel is
  // remembered in `hidden` with its place.
  WorkspaceResult apply(quarn_ui::Action<Panel> action);
  // Hides a panel (as a close) or shows it at its remembered place, else
  // beside the document view (tools on the left, others on the right).
  WorkspaceResult set_visible(Panel panel, bool visible);
  // Reads one request of the control channel's form ({"action": …} or
  // {"operation": …, "panel": …, …}) and applies it.
  WorkspaceResult command(const json::Value& params);

  bool operator==(const Workspace&) const = default;
};

namespace docking {

// The document view may not move, float, close or take other tabs; the
// tools panel and the inspector may do everything.
quarn_ui::Permissions permissions(Panel panel);
// Minimum and maximum body sizes in points.
quarn_ui::SizeLimits panel_limits(Panel panel);
// A side-by-side split of the two nodes.
quarn_ui::Node<Panel> split(quarn_ui::SplitSize size, quarn_ui::Node<Panel> first, quarn_ui::Node<Panel> second);

}  // namespace docking

}  // namespace tavrel::desktop

namespace tavrel::quarn_ui {

// "canvas", "tools" or "inspector".
template <>
struct JsonForm<desktop::Panel> {
  static json::Value write(desktop::Panel panel);
  static DockJsonResult<desktop::Panel> read(const json::Value& value);
};

// {"hidden": [[panel, location], …], "layout": layout}; reading also takes
// [layout, hidden], and a missing member takes the default workspace's.
template <>
struct JsonForm<desktop::Workspace> {
  static json::Value write(const desktop::Workspace& workspace);
  static DockJsonResult<desktop::Workspace> read(const json::Value& value);
};

}  // namespace tavrel::quarn_ui
