// The panel workspace in the window: the one path by which it changes on
// request (the control channel's "ui.dock" and every gesture on the docking
// surface), and how the application's own panel state (tools panel shown,
// inspector page) follows it. docking::show, which draws it, is in
// regions.h.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "json/value.h"
#include "panels/workspace/workspace.h"

namespace tavrel::desktop {

namespace panels {
struct PanelContext;
}

namespace docking {

// Applies one request to the application's workspace and answers
// {"docking": workspace}. With `reset` the workspace first becomes the
// default, the inspector shown only while an inspector page is chosen;
// without it the tools panel and the inspector first follow the
// application's state. Either everything takes effect (the application's
// panel state updated to match) or nothing, with the reason.
std::expected<json::Value, std::string> command(const panels::PanelContext& cx, bool reset, const json::Value& params);

// The workspace's panel visibility into the application: whether the tools
// panel shows, and the inspector page (Comments when it shows without one,
// none when it is hidden), remembering a closed Comments page.
void publish_visibility(const panels::PanelContext& cx, const Workspace& workspace);

// Brings each panel queued in the application's reveals to the front of its
// tab group; panels the layout does not hold are skipped.
void drain_reveals(Workspace& workspace, const panels::PanelContext& cx);

// The path in `saved` of the split that the split at `path` in `displayed`
// (the saved layout less the inspector) stands for; none when there is none.
std::optional<std::vector<bool>> saved_split_path(const quarn_ui::Layout<Panel>& displayed,
                                                  const quarn_ui::Layout<Panel>& saved, const std::vector<bool>& path);

}  // namespace docking
}  // namespace tavrel::desktop
