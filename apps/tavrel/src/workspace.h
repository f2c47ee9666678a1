// The panel workspace of the main window: the dock layout of its three
// panels and the hidden panels with the places they had, in the JSON form
// the settings keep.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "quarn_ui/docking/json_form.h"
#include "quarn_ui/docking/model.h"

namespace tavrel::desktop {

// The dockable panels: the document view, the tools panel, the inspector.
enum class Panel : std::uint8_t { canvas, tools, inspector };

struct Workspace {
  quarn_ui::Layout<Panel> layout;
  // Panels not in the layout, each with where it is to reopen.
  std::vector<std::pair<Panel, quarn_ui::Location<Panel>>> hidden;

  // The tools panel 272 points wide at the left, the inspector 330 points
  // wide at the right, the document view between them; nothing hidden.
  static Workspace make_default();
  // Whether the workspace may be used: the docking library's limits.
  std::expected<void, std::string> validate() const;

  bool operator==(const Workspace&) const = default;
};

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
