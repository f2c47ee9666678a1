// A group's pane in the tools panel: the notice of a group that is not
// available, the group's own controls, its sections of tool rows and, for
// redaction, the footer.
#include <algorithm>
#include <map>
#include <string>

#include "panels/tools/pane_widgets.h"
#include "panels/tools/tools_panel.h"
#include "panels/tools/tools_rows.h"
#include "panels/workspace/panel_context.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/widgets.h"

namespace tavrel::desktop::panels {
namespace {

namespace catalog = engine::catalog;
namespace i18n = ui::i18n;
using Status = catalog::Availability::Kind;

// The groups' extras the rooms filled.
std::map<std::string, PaneExtras, std::less<>>& pane_extras_rows() {
  static std::map<std::string, PaneExtras, std::less<>> rows;
  return rows;
}

PaneExtras pane_extras(std::string_view group) {
  const auto& rows = pane_extras_rows();
  const auto it = rows.find(group);
  return it == rows.end() ? nullptr : it->second;
}

// The Ready badge keeps its colours in both themes.
constexpr ui::Color32 kReadyText = ui::Color32::rgb(0x1e, 0x7b, 0x43);
constexpr ui::Color32 kReadyFill = ui::Color32::rgb(0xdd, 0xf3, 0xe4);

void notice(ui::Ui& ui, const ui::Tokens& t) {
  ui::FrameStyle style;
  style.inner_margin = ui::Margin::same(10);
  style.fill = t.accent_soft;
  style.corner_radius = ui::CornerRadius::same(8);
  ui.frame(style, std::nullopt, [&](ui::Ui& inner) {
    // Wrapped at the panel's width, however short the text.
    inner.allocate_exact_size({std::max(0.0f, inner.available_rect().width()), 0});
    const std::string text = std::string(i18n::t("Not available in this version.")) + " " +
                             std::string(i18n::t("Items marked Ready work today."));
    inner.label_wrapped(text, ui::FontId{"proportional", 12}, t.text);
  });
}

// The rows of the "fill_sign" group leave the signature and initials to
// "Sign yourself".
bool shown_as_row(const catalog::ToolGroup& group, const catalog::ToolItem& item) {
  return group.id != "fill_sign" ||
         !(item.command.starts_with("sign.fill.signature") || item.command.starts_with("sign.fill.initials"));
}

void item_row(ui::Ui& ui, const catalog::ToolGroup& group, const catalog::ToolItem& item, const ui::Tokens& t,
              std::optional<std::string>& pending) {
  const std::string_view label = i18n::t(item.label);
  const ui::Response r = tool_row(ui, item.command, label, 34, std::nullopt);
  const ui::Rect rect = r.rect;
  ui::Painter p = ui.painter();
  if (r.hovered) p.rect_filled(rect, ui::CornerRadius::same(6), t.hover);
  const bool ready = item.availability.kind == Status::Ready;
  const ui::Color32 tint = ready ? ui::Color32::rgb(group.accent[0], group.accent[1], group.accent[2]) : t.text_faint;
  ui::icons::paint(ui, ui::Rect::from_min_size(rect.min + ui::Vec2{6, 8}, {18, 18}), item.icon, 17, tint);
  const ui::FontId font{"proportional", 13};
  p.text({rect.min.x + 34, rect.center().y - font.size / 2}, font, label, ready ? t.text : t.text_muted);
  switch (item.availability.kind) {
    case Status::Ready: paint_badge(ui, rect, i18n::t("Ready"), kReadyText, kReadyFill); break;
    case Status::Planned: paint_badge(ui, rect, i18n::t("Planned"), t.text_muted, t.pressed); break;
    case Status::NeedsProvider: paint_badge(ui, rect, "AI", t.text_muted, t.pressed); break;
  }
  describe(ui, r, item.availability.kind == Status::Planned ? i18n::t("Not available in this version") : item.command);
  if (r.clicked) pending = std::string(item.command);
}

void preview_switch(const PanelContext& cx, ui::Ui& ui) {
  ui.horizontal([&](ui::Ui& row) {
    const ui::Response r =
        ui::widgets::pill_button(row, i18n::t(cx.form_preview ? "Edit fields" : "Preview"), cx.form_preview);
    if (ui::AccessNode* n = row.ctx().find_access_node(r.id)) n->selected = cx.form_preview;
    describe(row, r, i18n::t("Try the form as people filling it in will see it"));
    if (!r.clicked) return;
    cx.form_preview = !cx.form_preview;
    if (cx.form_preview) cx.canvas_tool = CanvasTool::select();
  });
  ui.add_space(6);
}

std::size_t redaction_marks(const PanelContext& cx) {
  const std::optional<engine::DocId> doc = cx.room.active_doc();
  const engine::Document* d = doc ? cx.room.session.get(*doc) : nullptr;
  return d != nullptr ? d->redaction_marks() : 0;
}

void redaction_footer(ui::Ui& ui, std::size_t count, const ui::Tokens& t, std::optional<std::string>& pending) {
  const ui::Rect row = ui.allocate_exact_size({std::max(0.0f, ui.available_rect().width()), 28});
  if (count > 0) {
    const std::string text =
        count == 1 ? i18n::fmt(i18n::t("1 mark"), {}) : i18n::fmt(i18n::t("{n} marks"), {{"n", std::to_string(count)}});
    ui.child(ui.make_id("redact-count"), row, [&](ui::Ui& left) {
      left.horizontal(
          [&](ui::Ui& line) { line.label_in(text, line.ctx().style().text_style(ui::TextStyle::Body), t.text_muted); });
    });
  }
  ui.child(ui.make_id("redact-buttons"), row, [&](ui::Ui& right) {
    right.horizontal_right_to_left([&](ui::Ui& buttons) {
      buttons.add_enabled(count > 0, [&](ui::Ui& u) {
        if (ui::widgets::pill_button(u, i18n::t("Redact all"), true).clicked) pending = "redact.apply";
        if (ui::widgets::pill_button(u, i18n::t("Clear all"), false).clicked) pending = "redact.clear";
      });
    });
  });
}

}  // namespace

void plug_pane_extras(std::string_view group, PaneExtras extras) { pane_extras_rows()[std::string(group)] = extras; }

std::optional<std::string> tool_detail(ui::Ui& ui, const PanelContext& cx, const catalog::ToolGroup& group,
                                       const ui::Tokens& t) {
  std::optional<std::string> pending;
  if (group.availability.kind == Status::Planned) notice(ui, t);
  std::optional<std::size_t> marks;
  if (group.id == "form") {
    preview_switch(cx, ui);
  } else if (const PaneExtras extras = pane_extras(group.id)) {
    extras(cx, ui, t);
  } else if (group.id == "stamp") {
    ui.label_wrapped(i18n::t("Choose a stamp, then click on the page to place it."),
                     ui.ctx().style().text_style(ui::TextStyle::Body), t.text_faint);
    ui.scroll_area(ui.make_id("tools-stamps"), std::max(0.0f, ui.available_rect().height()),
                   [&](ui::Ui& area) { stamp_palette(cx, area, t); });
    return std::nullopt;
  } else if (group.id == "measure") {
    // Its own identity: the measuring panel keeps its scroll position.
    ui.scroll_area(ui.make_id("tools-measure"), std::max(0.0f, ui.available_rect().height()),
                   [&](ui::Ui& area) { cx.pane_widgets.measure_panel(cx, area); });
    return std::nullopt;
  } else if (group.id == "redact") {
    marks = redaction_marks(cx);
  }
  const float available = std::max(0.0f, ui.available_rect().height());
  const float height = marks ? std::max(available - 52, 80.0f) : available;
  const auto sections = [&](ui::Ui& area) {
    for (const catalog::ToolSection& section : group.sections) {
      ui::widgets::section_title(area, section.title);
      for (const catalog::ToolItem& item : section.items) {
        if (shown_as_row(group, item)) item_row(area, group, item, t, pending);
      }
    }
    if (group.id == "fill_sign") {
      ui::widgets::section_title(area, "Sign yourself");
      if (auto chosen = cx.pane_widgets.signature_entries(cx, area)) pending = std::move(chosen);
    }
  };
  if (!marks) {
    ui.scroll_area(ui.make_id("tools-sections"), height, sections);
  } else {
    // The footer stays at the bottom below a short list.
    fill_scroll(ui, "tools-sections", height, sections);
    ui.add_space(8);
    redaction_footer(ui, *marks, t, pending);
  }
  return pending;
}

}  // namespace tavrel::desktop::panels
