// The tools panel: the list of all tool groups, a group's pane with its
// sections and its own controls (form preview, redaction footer, stamp
// palette, measuring panel, editing extras), and what the editing extras
// turn into document edits. A row chosen in a pane runs after the pane was
// drawn, one a frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "edit/added.h"
#include "engine/catalog.h"
#include "engine/edit.h"
#include "panels/workspace/panel_choice.h"
#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop::panels {

struct PanelContext;

// The groups the short list shows.
inline constexpr std::size_t kShortToolList = 14;

// The body of the tools panel (the workspace draws it): the open group's
// header and pane, or "All tools" and the list; an unknown group falls back
// to the list from the next frame.
void tools_panel(const PanelContext& cx, ui::Ui& ui, const ui::Tokens& tokens);

// One row a catalogue group (14 or all 23), then "View more" or "View less".
// A click on a row opens that group.
void all_tools(ui::Ui& ui, LeftPanel& selected, bool& expanded, const ui::Tokens& tokens);

// A group's pane; the command chosen in it this frame.
std::optional<std::string> tool_detail(ui::Ui& ui, const PanelContext& cx, const engine::catalog::ToolGroup& group,
                                       const ui::Tokens& tokens);

// The standard stamps in their three sets, then the custom ones; a click
// arms the stamp tool with that stamp.
void stamp_palette(const PanelContext& cx, ui::Ui& ui, const ui::Tokens& tokens);

// The stamp kinds in the palette's order: Dynamic (17–21), Sign Here
// (12–16), Standard Business (0–11).
std::span<const std::uint8_t> stamp_order();

// What a room shows above a group's sections (the editing tools' extras
// for "edit"); a group no room filled shows its sections alone.
using PaneExtras = void (*)(const PanelContext& cx, ui::Ui& ui, const ui::Tokens& tokens);
void plug_pane_extras(std::string_view group, PaneExtras extras);

}  // namespace tavrel::desktop::panels
