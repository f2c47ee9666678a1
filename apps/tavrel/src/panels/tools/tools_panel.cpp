#include "panels/tools/tools_panel.h"

#include <algorithm>
#include <string>

#include "panels/tools/tools_rows.h"
#include "panels/workspace/panel_context.h"
#include "panels/workspace/panel_widgets.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/widgets.h"

namespace tavrel::desktop::panels {

namespace catalog = engine::catalog;
namespace i18n = ui::i18n;
using Status = catalog::Availability::Kind;

ui::Response tool_row(ui::Ui& ui, std::string_view id, std::string_view label, float height,
                      std::optional<bool> selected) {
  const ui::Rect rect = ui.allocate_exact_size({std::max(0.0f, ui.available_rect().width()), height});
  const ui::Response r = ui.interact(rect, ui.auto_id(id), ui::Sense::clickable());
  ui::AccessNode& n = ui.ctx().access_node(r.id, ui::Role::Button);
  n.label = std::string(label);
  n.bounds = rect;
  n.disabled = !r.enabled;
  n.selected = selected;
  if (r.enabled) n.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};
  return r;
}

void describe(ui::Ui& ui, const ui::Response& r, std::string_view tip) {
  if (ui::AccessNode* n = ui.ctx().find_access_node(r.id)) n->description = std::string(tip);
  ui.hover_text(r, tip);
}

void paint_badge(ui::Ui& ui, ui::Rect row, std::string_view text, ui::Color32 fg, ui::Color32 fill) {
  const ui::FontId font = ui::theme::semibold(9.5f);
  const float w = ui.ctx().text_width(font, text);
  const float cx = row.max.x - 10 - w / 2;
  const float cy = row.center().y;
  ui::Painter p = ui.painter();
  p.rect_filled({{cx - (w + 10) / 2, cy - 8}, {cx + (w + 10) / 2, cy + 8}}, ui::CornerRadius::same(4), fill);
  p.text({cx - w / 2, cy - font.size / 2}, font, text, fg);
}

namespace {

constexpr float kRow = 34;

ui::Color32 accent_of(const catalog::ToolGroup& group) {
  return ui::Color32::rgb(group.accent[0], group.accent[1], group.accent[2]);
}

std::string group_tip(const catalog::Availability& a) {
  switch (a.kind) {
    case Status::Ready: return std::string(i18n::t("Available"));
    case Status::Planned:
      return std::string(i18n::t("Not available in this version")) + " \u2014 " +
             std::string(i18n::t("open to see what works today"));
    case Status::NeedsProvider: return std::string(i18n::t("Optional: needs an AI provider you configure"));
  }
  return {};
}

void group_row(ui::Ui& ui, const catalog::ToolGroup& group, LeftPanel& selected, const ui::Tokens& t) {
  const std::string_view title = i18n::t(group.title);
  const ui::Response r = tool_row(ui, group.id, title, kRow, std::nullopt);
  const ui::Rect rect = r.rect;
  ui::Painter p = ui.painter();
  if (r.hovered) p.rect_filled(rect, ui::CornerRadius::same(6), t.hover);
  ui::icons::paint(ui, ui::Rect::from_min_size(rect.min + ui::Vec2{6, 7}, {20, 20}), group.icon, 19, accent_of(group));
  const ui::FontId font{"proportional", 13.5f};
  p.text({rect.min.x + 36, rect.center().y - font.size / 2}, font, title, t.text);
  if (group.badge) {
    paint_badge(ui, rect, i18n::t(*group.badge), ui::Color32::white(), t.accent_solid);
  } else if (group.availability.kind == Status::Planned && r.hovered) {
    const ui::FontId hint_font = ui::theme::medium(10.5f);
    const std::string_view hint = i18n::t("Planned");
    const float w = ui.ctx().text_width(hint_font, hint);
    p.text({rect.max.x - 10 - w, rect.center().y - hint_font.size / 2}, hint_font, hint, t.text_faint);
  }
  describe(ui, r, group_tip(group.availability));
  if (r.clicked) selected = LeftPanel{std::string(group.id)};
}

// A clickable label in the link colour.
bool link(ui::Ui& ui, std::string_view text, const ui::Tokens& t) {
  const ui::FontId font = ui::theme::medium(13);
  const ui::Vec2 size = ui.ctx().text_size(font, text);
  const ui::Rect rect = ui.allocate_exact_size(size);
  const ui::Response r = ui.interact(rect, ui.auto_id("tools-link"), ui::Sense::clickable());
  ui::AccessNode& n = ui.ctx().access_node(r.id, ui::Role::Button);
  n.label = std::string(text);
  n.bounds = rect;
  n.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};
  ui.painter().text(rect.min, font, text, t.accent_strong);
  if (r.hovered) ui.ctx().set_cursor_icon(ui::CursorIcon::PointingHand);
  return r.clicked;
}

}  // namespace

void all_tools(ui::Ui& ui, LeftPanel& selected, bool& expanded, const ui::Tokens& t) {
  const std::size_t shown = expanded ? catalog::TOOL_GROUPS.size() : kShortToolList;
  for (std::size_t i = 0; i < shown; ++i) group_row(ui, catalog::TOOL_GROUPS[i], selected, t);
  ui.add_space(4);
  if (link(ui, i18n::t(expanded ? "View less" : "View more"), t)) expanded = !expanded;
}

void tools_panel(const PanelContext& cx, ui::Ui& ui, const ui::Tokens& t) {
  if (cx.selected_tool.tool) {
    const catalog::ToolGroup* group = catalog::group(*cx.selected_tool.tool);
    if (group == nullptr) {
      cx.selected_tool = LeftPanel{};
      return;
    }
    const HeaderClicks clicks = panel_header(ui, t, group->title, true);
    if (clicks.back) {
      cx.selected_tool = LeftPanel{};
      cx.mode = Mode::AllTools;
    }
    if (clicks.close) cx.tools_open = false;
    // The group that was open is drawn to the end of this frame.
    if (const std::optional<std::string> pending = tool_detail(ui, cx, *group, t)) cx.host.run_command(*pending);
    return;
  }
  if (panel_header(ui, t, "All tools", false).close) cx.tools_open = false;
  ui.scroll_area(ui.make_id("tools-list"), std::max(0.0f, ui.available_rect().height()),
                 [&](ui::Ui& area) { all_tools(area, cx.selected_tool, cx.all_tools_expanded, t); });
}

void fill_scroll(ui::Ui& ui, std::string_view id, float height, const std::function<void(ui::Ui&)>& add) {
  const float top = ui.available_rect().min.y;
  ui.scroll_area(ui.make_id(id), height, add);
  const float used = ui.available_rect().min.y - top;
  // The area keeps its height below short content.
  if (used < height) ui.add_space(height - used);
}

}  // namespace tavrel::desktop::panels
