/*
 * Joins the engine's form fields with what the overview read of them, sorts them into rows and
 * draws those rows. field_rows is run again on each frame that has fields, so fields_page keeps no
 * rows between frames. Clicks end up in the selection, navigation and edit slots that FieldsPage
 * refers to, while a wish for properties is the return value. plug_in_fields_page ties those slots
 * to the inspector's requests. Within a row the order counts: arrows are sensed first, then the
 * row is drawn, then the arrows are painted on top.
 */
#include "forms/fields/fields_page.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

#include "canvas/view/doc_view.h"
#include "forms/prepare/prepare.h"
#include "panels/workspace/panel_context.h"
#include "panels/workspace/panel_widgets.h"
#include "platform/text.h"
#include "ui/i18n.h"
#include "ui/icons.h"

namespace tavrel::desktop::forms_ui {
namespace {

namespace i18n = ui::i18n;
using inspect::FieldKind;

// Rows skipped while out of sight take this same height, and the icon's offsets of 7 and 23 centre
// it in 30 points.
constexpr float kRowHeight = 30;
// The largest value, so std::min replaces it with any real tab position and a field without one
// sorts last on its page.
constexpr std::size_t kNoTab = std::numeric_limits<std::size_t>::max();
constexpr ui::Color32 kIconColour{142, 78, 230, 255};

std::string_view icon_of(FieldKind kind) {
  switch (kind) {
    case FieldKind::Text: return "text-cursor-input";
    case FieldKind::CheckBox: return "check-circle-2";
    case FieldKind::Radio: return "circle";
    case FieldKind::Combo: return "chevron-down";
    case FieldKind::List: return "list";
    case FieldKind::Signature: return "signature";
    case FieldKind::PushButton:
    case FieldKind::Unknown: return "square";
  }
  // Reached only by a value that is none of the enumerators.
  return "square";
}

// A 22-point arrow at the row's far end, its centre `from_end` inside it.
// It senses before the row, which would otherwise take its clicks.
struct Arrow {
  ui::Response response;
  std::string_view icon;
};
Arrow sense_arrow(ui::Ui& ui, const ui::Rect& row, ui::Id id, float from_end, std::string_view icon,
                  std::string_view tip) {
  // For a row ending at x = 300, an arrow 20 from the end is centred at 280 and covers 269 to 291;
  // one at 44 covers 245 to 267, so the two do not overlap.
  const ui::Vec2 centre{row.max.x - from_end, row.center().y};
  const ui::Rect rect{{centre.x - 11, centre.y - 11}, {centre.x + 11, centre.y + 11}};
  const ui::Response r = ui.interact(rect, id, ui::Sense::clickable());
  // The arrow is a bare sensed rectangle without text, so its name, bounds and click action are
  // given to accessibility tools by hand.
  ui::AccessNode& node = ui.ctx().access_node(r.id, ui::Role::Button);
  node.label = std::string(i18n::t(tip));
  node.bounds = rect;
  node.actions = {ui::AccessAction::Click};
  ui.hover_text(r, i18n::t(tip));
  return {r, icon};
}
void paint_arrow(ui::Ui& ui, const ui::Tokens& t, const Arrow& a) {
  const ui::Rect& rect = a.response.rect;
  if (a.response.hovered) ui.painter().rect_filled(rect, ui::CornerRadius::same(4), t.accent_tint);
  ui::icons::paint(ui, {{rect.min.x + 3, rect.min.y + 3}, {rect.max.x - 3, rect.max.y - 3}}, a.icon, 15, t.icon);
}

}  // namespace

std::vector<FieldRow> field_rows(const inspect::DocInfo& overview, std::span<const engine::FormField> fields) {
  // The overview's records of each name, in its order.
  std::unordered_map<std::string_view, std::vector<const inspect::Field*>> read;
  // The keys and pointers refer into the overview, which must outlive this map; both maps are gone
  // when the function returns.
  for (const inspect::Field& f : overview.fields) read[f.name].push_back(&f);
  std::unordered_map<std::string_view, std::size_t> seen;
  struct Keyed {
    FieldRow row;
    std::size_t tab = kNoTab;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(fields.size());
  for (const engine::FormField& e : fields) {
    Keyed k;
    const std::size_t nth = seen[e.name]++;
    // With three engine fields of one name and two overview records, the first two take a record
    // each and the third keeps an empty one.
    if (const auto it = read.find(e.name); it != read.end() && nth < it->second.size()) k.row.field = *it->second[nth];
    inspect::Field& shown = k.row.field;
    // The engine's list decides name, kind and place. The page and rectangle from the overview are
    // dropped even when the engine has none, so a row never shows a stale place.
    shown.name = e.name;
    shown.kind = e.kind;
    shown.page.reset();
    shown.rect.reset();
    if (!e.widgets.empty()) {
      const engine::FormWidget& first = e.widgets.front();
      // Set before the page is looked at: a field whose first widget has no page is listed as
      // unplaced but can still be selected.
      k.row.key = FieldPick{e.name, 0};
      if (first.page) {
        k.row.page = *first.page;
        shown.page = *first.page;
        shown.rect = inspect::Rect{static_cast<float>(first.rect[0]), static_cast<float>(first.rect[1]),
                                   static_cast<float>(first.rect[2]), static_cast<float>(first.rect[3])};
      }
    }
    // All widgets count, not just the first: tab positions 7 and 3 sort the field at 3.
    for (const engine::FormWidget& w : e.widgets)
      if (w.tab) k.tab = std::min(k.tab, *w.tab);
    keyed.push_back(std::move(k));
  }
  std::ranges::stable_sort(keyed, [](const Keyed& a, const Keyed& b) {
    // No page sorts before every page; no tab position after every one.
    const auto page = [](const Keyed& k) { return k.row.page ? *k.row.page + 1 : 0; };
    // A missing page counts as 0 and page index 0 as 1, so unplaced fields come ahead of the first
    // page.
    if (page(a) != page(b)) return page(a) < page(b);
    return a.tab < b.tab;
  });
  std::vector<FieldRow> rows;
  rows.reserve(keyed.size());
  for (Keyed& k : keyed) rows.push_back(std::move(k.row));
  return rows;
}

std::string shown_value(std::string_view value) {
  // Length is counted in decoded characters, not bytes, so the cut never splits a multi-byte
  // character. A value of 20 characters becomes 17 and the ellipsis, 18 in all.
  const std::u32string chars = platform::decode_utf8_lossy(value);
  if (chars.size() <= 18) return std::string(value);
  return platform::to_utf8(std::u32string_view(chars).substr(0, 17)) + "…";
}

std::string row_tooltip(const inspect::Field& field) {
  std::string tip = i18n::fmt(i18n::t("{kind} field"), {{"kind", i18n::t(inspect::to_string(field.kind))}});
  if (field.tooltip) tip += " — " + *field.tooltip;
  if (field.has_actions) {
    tip += "\n";
    tip += i18n::t("Has JavaScript actions");
  }
  return tip;
}

std::optional<FieldPick> fields_page(ui::Ui& ui, const ui::Tokens& t, const FieldsPage& page) {
  if (page.fields.empty()) {
    panels::empty(ui, t, "text-cursor-input", "This document has no form fields.");
    return std::nullopt;
  }
  std::optional<FieldPick> open;
  const std::vector<FieldRow> rows = field_rows(page.overview, page.fields);
  const ui::FontId body = ui.ctx().style().text_style(ui::TextStyle::Body);
  if (page.preparing) {
    ui.label_in(i18n::t("Tab order: move a field with its arrows."), body, t.text_muted);
    ui.label_in(i18n::t("Shift- or Ctrl/Command-click to select several fields."), body, t.text_muted);
    const std::size_t count = page.selection.names().size();
    ui.horizontal([&](ui::Ui& r) {
      r.label(i18n::fmt(i18n::t("{n} selected"), {{"n", std::to_string(count)}}));
      r.horizontal_right_to_left([&](ui::Ui& end) {
        end.add_enabled(count > 0, [&](ui::Ui& b) {
          if (b.button(i18n::t("Properties…")).clicked && page.selection.primary) open = page.selection.primary;
        });
      });
    });
  }

  const ui::Rect clip = ui.clip_rect();
  const ui::InputState& input = ui.ctx().input();
  const bool add = input.modifiers.shift || input.modifiers.ctrl || input.modifiers.command || input.modifiers.mac_cmd;
  const ui::FontId name_font{"proportional", 13};
  const ui::FontId value_font{"proportional", 11.5f};
  const ui::Id base = ui.make_id("fields-page");
  // The outer optional tells whether a header has been drawn yet, the inner one is the page. With
  // a single optional, leading unplaced rows would look like the current group and get no header.
  std::optional<std::optional<std::size_t>> group;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const FieldRow& row = rows[i];
    const inspect::Field& field = row.field;
    // One header per page relies on field_rows having sorted the rows by page.
    if (!group || *group != row.page) {
      group = row.page;
      ui.add_space(4);
      // A page the overview does not list falls back to its number: index 2 reads "Page 3".
      const std::string header =
          row.page ? i18n::fmt(i18n::t("Page {label}"),
                               {{"label", *row.page < page.overview.pages.size() ? page.overview.pages[*row.page].label
                                                                                 : std::to_string(*row.page + 1)}})
                   : std::string(i18n::t("Unplaced"));
      ui.label_in(header, ui::theme::semibold(12.5f), t.text_muted);
    }
    // Rows out of sight take their place undrawn: a form may have
    // thousands.
    const ui::Rect at = ui.available_rect();
    if (at.min.y > clip.max.y || at.min.y + kRowHeight < clip.min.y) {
      // The full row height must still be taken, or the rows below would shift as others scroll in
      // and out of view.
      ui.allocate_exact_size({std::max(0.0f, at.width()), kRowHeight});
      continue;
    }
    const bool selected = row.key && page.selection.selected(*row.key);
    // Tab order belongs to a page, so unplaced fields get no arrows.
    const bool arrows = page.preparing && field.page.has_value();
    std::optional<std::array<Arrow, 2>> moves;
    if (arrows) {
      // The place the row is about to take, worked out before list_row claims it. It must match
      // that row, or the arrows would sit beside it.
      const ui::Rect ahead{at.min, {at.min.x + std::max(0.0f, at.width()), at.min.y + kRowHeight}};
      const ui::Id id = base.with(i).with("tab");
      moves = {sense_arrow(ui, ahead, id.with(0), 44, "chevron-up", "Earlier in tab order"),
               sense_arrow(ui, ahead, id.with(1), 20, "chevron-down", "Later in tab order")};
    }
    const ui::Response r = panels::list_row(ui, t, base.with(i), kRowHeight, field.name, selected);
    ui::Painter paint = ui.painter();
    const ui::Rect rect = r.rect;
    ui::icons::paint(ui, {{rect.min.x + 8, rect.min.y + 7}, {rect.min.x + 24, rect.min.y + 23}}, icon_of(field.kind),
                     15, kIconColour);
    const ui::Vec2 name_size = ui.ctx().text_size(name_font, field.name);
    paint.text({rect.min.x + 32, rect.center().y - name_size.y / 2}, name_font, field.name, t.text);
    if (field.value) {
      // Before the arrows when they are shown, so that both can be read.
      const float end = rect.max.x - 8 - (arrows ? 48 : 0);
      const std::string value = shown_value(*field.value);
      const ui::Vec2 size = ui.ctx().text_size(value_font, value);
      // The text is right-aligned. With arrows it ends 56 points from the row's edge, just clear
      // of the upper arrow, which starts at 44 + 11 = 55.
      paint.text({end - size.x, rect.center().y - size.y / 2}, value_font, value, t.text_faint);
    }
    ui.hover_text(r, row_tooltip(field));
    if (moves) {
      for (std::size_t m = 0; m < moves->size(); ++m) {
        paint_arrow(ui, t, (*moves)[m]);
        // The second arrow is the one pointing down, so `m == 1` asks for a later place. `page` is
        // const, but its reference members still write through to the caller's slots.
        if ((*moves)[m].response.clicked) page.edit = engine::Edit::MoveInTabOrder{field.name, m == 1};
      }
    }
    if (page.preparing && row.key) {
      // Tested before the single click so that a double click opens the properties. With a
      // modifier held it is left to the click branch, which extends the selection.
      if (r.double_clicked && !add) {
        // Double-clicking a field that is already selected keeps the whole selection; any other
        // field becomes the only one selected.
        if (!page.selection.selected(*row.key)) {
          page.selection.primary = *row.key;
          page.selection.others.clear();
        }
        open = *row.key;
      } else if (r.clicked) {
        page.selection.select(*row.key, add);
      }
    }
    // Stands apart from the selection above, so a click also shows the field when no form is being
    // prepared. Unplaced fields have nowhere to go.
    if (r.clicked && field.page && field.rect) {
      const inspect::Rect& b = *field.rect;
      page.navigation = panels::NavTarget{
          panels::NavTarget::PageRect{static_cast<std::size_t>(*field.page), {b.x0, b.y0, b.x1, b.y1}}};
    }
  }
  return open;
}

void plug_in_fields_page() {
  panels::plug_page_body(RightPanel::Fields, [](const panels::PanelContext& cx, ui::Ui& ui, const ui::Tokens& t,
                                                engine::Document& doc, DocView& view, panels::InspectorRequests& req) {
    // Static, so the span taken from it stays valid. A document whose fields are not there is
    // drawn like one with an empty list.
    static const std::vector<engine::FormField> kNone;
    const std::span<const engine::FormField> fields = doc.fields ? std::span(*doc.fields) : std::span(kNone);
    const FieldsPage page{doc.info, fields, cx.preparing(), *view.prepare, req.navigation, req.edit};
    if (auto open = fields_page(ui, t, page)) {
      // Written only when properties were asked for, so on other frames the request slot is left
      // as it was.
      req.field_props = panels::FieldPropsRequest{open->name, open->widget};
    }
  });
}

}  // namespace tavrel::desktop::forms_ui
