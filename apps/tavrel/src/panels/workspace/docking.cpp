// The panel workspace in the window: requests, the application's panel
// state, and the docking surface drawn once a frame with the three panels'
// bodies. The surface never changes the workspace: each gesture it reports
// goes through docking::command like a control request, so permissions,
// validation and the application's state are handled in one place.
#include "panels/workspace/docking.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "combine/plug_in.h"
#include "home/home.h"
#include "panels/tools/tools_panel.h"
#include "panels/workspace/panel_context.h"
#include "panels/workspace/regions.h"
#include "quarn_ui/docking/json_form.h"
#include "ui/dock.h"
#include "ui/i18n.h"
#include "ui/theme.h"

namespace tavrel::desktop::docking {
namespace {

namespace i18n = ui::i18n;
using Action = quarn_ui::Action<Panel>;
using Layout = quarn_ui::Layout<Panel>;
using Node = quarn_ui::Node<Panel>;

const ui::Id kDockArea = ui::Id::from("tavrel-docking");
// Where the inspector's body was drawn in the last frame.
const ui::Id kInspectorRect = ui::Id::from("tavrel-inspector-rect");

// The tools panel follows `docking_left_open`, the inspector whether a page
// is chosen.
WorkspaceResult follow_app(Workspace& workspace, const panels::PanelContext& cx) {
  // set_visible returns at once for a panel that already is as asked, so a workspace that agrees
  // with the application passes through unchecked; callers validate it themselves. A refusal here
  // leaves the inspector unsynchronised.
  if (auto tools = workspace.set_visible(Panel::tools, cx.tools_open); !tools) return tools;
  return workspace.set_visible(Panel::inspector, cx.right_panel.has_value());
}

// Whether the subtree holds a panel other than the inspector.
bool holds_other_than_inspector(const Node& subtree) {
  std::vector<Panel> members;
  quarn_ui::node_members(subtree, members);
  // A child for which this is false disappears together with the inspector, and its parent split
  // with it.
  return std::any_of(members.begin(), members.end(), [](Panel p) { return p != Panel::inspector; });
}

void draw_tools(const panels::PanelContext& cx, ui::Ui& ui, const ui::Tokens& t) {
  const ui::Rect rect = ui.available_rect();
  ui::Painter painter = ui.painter();
  painter.rect_filled(rect, ui::CornerRadius{}, t.card);
  painter.rect_stroke_inside(rect, ui::CornerRadius{}, 1, t.divider);
  const ui::Rect inner{{rect.min.x + 14, rect.min.y + 12}, {rect.max.x - 10, rect.max.y - 10}};
  // A region at most 24 wide or 22 high leaves no room inside the margins, so only the card and
  // its border are drawn.
  if (!(inner.width() > 0) || !(inner.height() > 0)) return;
  ui.child(ui.make_id("tavrel-tools-body"), inner, [&](ui::Ui& body) { panels::tools_panel(cx, body, t); });
}

void draw_canvas(const panels::PanelContext& cx, ui::Ui& ui, const ui::Tokens& t) {
  ui.painter().rect_filled(ui.available_rect(), ui::CornerRadius{}, t.sunken);
  // The order is the precedence: an active document tab covers the combine page, and home shows
  // only when neither is in front.
  if (cx.room.active) {
    cx.host.document_area(*cx.room.active, ui);
  } else if (combine_ui::in_front(cx.room)) {
    combine_ui::page(cx.room, ui);
  } else {
    home::page(cx.room, cx.recent, ui);
  }
}

}  // namespace

std::expected<json::Value, std::string> command(const panels::PanelContext& cx, bool reset, const json::Value& params) {
  // Each step works on a copy and returns early on failure, so a refused request leaves both
  // cx.workspace and the application's panel state as they were.
  Workspace copy = cx.workspace;
  if (reset) {
    copy = Workspace::make_default();
    // Only the inspector follows the application here. The default layout holds the tools panel,
    // so publishing it below also opens that panel in the application; `params` is not read.
    if (auto shown = copy.set_visible(Panel::inspector, cx.right_panel.has_value()); !shown)
      return std::unexpected(shown.error());
  } else {
    // Synchronising first matters because publish_visibility writes the result back. If the
    // application had just closed the tools panel and the copy still held it, a mere resize would
    // open it again.
    if (auto synced = follow_app(copy, cx); !synced) return std::unexpected(synced.error());
    // follow_app checks nothing when the visibility already agrees, so the workspace is validated
    // explicitly before the request touches it.
    if (auto valid = copy.validate(); !valid) return std::unexpected(valid.error());
    if (auto done = copy.command(params); !done) return std::unexpected(done.error());
  }
  // Publishing reads the copy, so it has to come before the move below empties it.
  publish_visibility(cx, copy);
  cx.workspace = std::move(copy);
  return json::Value(json::Object{{"docking", quarn_ui::to_json(cx.workspace)}});
}

void publish_visibility(const panels::PanelContext& cx, const Workspace& workspace) {
  cx.tools_open = workspace.layout.contains(Panel::tools);
  const bool inspector = workspace.layout.contains(Panel::inspector);
  // When layout and application agree, neither branch runs, so a chosen page such as Bookmarks is
  // kept and not replaced by Comments.
  if (!inspector && cx.right_panel) {
    if (cx.mode == Mode::Read) cx.mode_right_panel.reset();
    // The page is tested before it is reset below. Hiding the inspector on another page leaves the
    // flag as it was.
    if (cx.right_panel == RightPanel::Comments) cx.comments_panel_closed = true;
    cx.right_panel.reset();
  } else if (inspector && !cx.right_panel) {
    if (cx.mode == Mode::Read) cx.mode_right_panel.reset();
    cx.comments_panel_closed = false;
    cx.right_panel = RightPanel::Comments;
    // The new panel may sit behind another tab; the queue makes the next drain_reveals bring it to
    // the front.
    cx.reveals.push_back(Panel::inspector);
  }
}

void drain_reveals(Workspace& workspace, const panels::PanelContext& cx) {
  // The queue is emptied before it is worked through, so a panel the layout does not hold is
  // dropped, not tried again in the next frame.
  const std::vector<Panel> queued = std::exchange(cx.reveals, {});
  for (const Panel panel : queued) {
    if (workspace.layout.contains(panel)) (void)workspace.apply(Action::Activate{panel});
  }
}

std::optional<std::vector<bool>> saved_split_path(const Layout& displayed, const Layout& saved,
                                                  const std::vector<bool>& path) {
  // Example: saved is split(inspector, split(tools, canvas)), so displayed is split(tools,
  // canvas). The empty path names the displayed root. The saved root is passed over because its
  // first child holds only the inspector; its second child matches, and the answer is {true}.
  if (!displayed.root || !saved.root || path.size() > quarn_ui::kMaxPathSteps) return std::nullopt;
  const Node* target = &*displayed.root;
  for (const bool second : path) {
    const auto* split = target->as_split();
    if (split == nullptr) return std::nullopt;
    target = second ? &*split->second : &*split->first;
  }
  // The path has to end at a split; one that ends at a tab group or a stack stands for nothing.
  const auto* wanted = target->as_split();
  if (wanted == nullptr) return std::nullopt;
  // Pre-order, first child before second, each node with its path.
  std::vector<std::pair<const Node*, std::vector<bool>>> pending;
  pending.emplace_back(&*saved.root, std::vector<bool>{});
  while (!pending.empty()) {
    auto [node, at] = std::move(pending.back());
    pending.pop_back();
    const auto* split = node->as_split();
    if (split == nullptr) continue;
    // Closing the inspector keeps a split whose children both hold other
    // panels, with its axis and size.
    if (split->axis == wanted->axis && split->size == wanted->size && holds_other_than_inspector(*split->first) &&
        holds_other_than_inspector(*split->second)) {
      // Axis and size may be equal in several splits, so the candidate is copied, the inspector
      // taken out, and the whole subtree compared with the wanted one.
      Layout less;
      less.root = *node;
      (void)less.take(Panel::inspector);
      if (less.root && *less.root == *target) return at;
    }
    // Children of this node would have paths longer than the limit, so the search does not go
    // below it.
    if (at.size() >= quarn_ui::kMaxPathSteps) continue;
    // The second child's path is copied before `at` is extended in place for the first child. The
    // second is pushed first so that the first is popped next.
    std::vector<bool> second = at;
    second.push_back(true);
    at.push_back(false);
    pending.emplace_back(&*split->second, std::move(second));
    pending.emplace_back(&*split->first, std::move(at));
  }
  return std::nullopt;
}

void show(const panels::PanelContext& cx, ui::Ui& ui) {
  const ui::Tokens t = ui::Tokens::get(ui.ctx());
  // Until the workspace is put back after drawing, cx.workspace holds a default. Anything a
  // panel's body wrote there would be overwritten; bodies ask for changes through tools_open,
  // right_panel and reveals.
  Workspace workspace = std::exchange(cx.workspace, Workspace::make_default());
  // Validation comes before follow_app, which may return without checking anything.
  WorkspaceResult usable = workspace.validate();
  if (usable) usable = follow_app(workspace, cx);
  if (!usable) {
    cx.room.notify(fmt::format("Panel layout could not be restored: {}", usable.error()));
    workspace = Workspace::make_default();
    (void)follow_app(workspace, cx);
  }

  ui::docking::DockStyle style = ui::docking::DockStyle::from_ui(ui);
  style.font = ui::theme::medium(12);
  style.min_panel_size = 96;
  style.stroke = {1, t.divider};
  style.body_fill = t.panel;
  style.header_fill = t.bg;
  style.tab_fill = t.panel;
  style.text_color = t.text;
  style.weak_text_color = t.text_muted;
  style.accent_color = t.accent;
  style.float_label = i18n::t("Float panel");
  style.close_label = i18n::t("Close panel");
  style.move_label = i18n::t("Move to group");
  style.panels_label = i18n::t("Panels");
  style.resize_label = i18n::t("Resize panels");
  style.resize_window_label = i18n::t("Resize panel window");

  // Draining before the surface is drawn lets panels queued since the last frame come to the front
  // in this one.
  drain_reveals(workspace, cx);

  // With no document open the inspector is not drawn, but kept.
  Layout displayed = workspace.layout;
  // The close is applied to the copied layout, not through Workspace::apply, so no hidden entry is
  // recorded and publish_visibility does not take the inspector for closed.
  if (!cx.room.active && displayed.contains(Panel::inspector)) (void)displayed.apply(Action::Close{Panel::inspector});

  const ui::docking::TitleFn<Panel> title = [](const Panel& panel) {
    switch (panel) {
      case Panel::canvas: return std::string(i18n::t("Document"));
      case Panel::tools: return std::string(i18n::t("Tools"));
      case Panel::inspector: break;
    }
    return std::string(i18n::t("Inspector"));
  };
  // These are the same permissions Workspace::apply enforces, so the surface and the requests
  // agree on what a panel may do.
  const ui::docking::PermissionsFn<Panel> allowed = [](const Panel& panel) { return permissions(panel); };
  const ui::docking::LimitsFn<Panel> limits = [](const Panel& panel) { return panel_limits(panel); };
  ui::docking::BodyContent<Panel> content([&](ui::Ui& body, const Panel& panel) {
    switch (panel) {
      case Panel::canvas: draw_canvas(cx, body, t); break;
      case Panel::tools: draw_tools(cx, body, t); break;
      case Panel::inspector:
        body.ctx().data_insert(kInspectorRect, body.available_rect());
        panels::right_panel(cx, body);
        break;
    }
  });
  const ui::docking::DockOutput<Panel> out = ui::docking::DockArea<Panel>{{}, kDockArea, {}}.show_customized(
      ui, displayed, style, title, allowed, limits, content);

  (void)follow_app(workspace, cx);
  drain_reveals(workspace, cx);
  // The bodies may have changed tools_open or the page through the context's references.
  // follow_app has just carried that into the workspace; publishing without it would undo their
  // change.
  publish_visibility(cx, workspace);
  // The workspace has to be back in place before the gestures below, since command starts from
  // cx.workspace.
  cx.workspace = std::move(workspace);

  // Each gesture is its own request, so one refused leaves the others.
  for (Action action : out.actions) {
    if (auto* resize = std::get_if<Action::ResizeSplit>(&action.value); resize && !cx.room.active) {
      // The path leads into the layout drawn without the inspector.
      auto path = saved_split_path(displayed, cx.workspace.layout, resize->path);
      // The lookup uses the current workspace, which an earlier gesture of this frame may have
      // changed. A split no longer found there drops the resize without a message.
      if (!path) continue;
      resize->path = std::move(*path);
    }
    const json::Value params(json::Object{{"action", quarn_ui::to_json(action)}});
    if (auto done = command(cx, false, params); !done)
      cx.room.notify(fmt::format("Panel move was not applied: {}", done.error()));
  }
}

}  // namespace tavrel::desktop::docking
