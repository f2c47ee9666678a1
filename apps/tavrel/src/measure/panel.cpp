/*
 * Draws the measuring section for the active tab and then carries out what was clicked in it.
 * panel_body first brings the cached listing and the scale draft up to date, then passes the tab's
 * MeasureView to helpers that each draw one part and edit its settings in place. A chosen tool,
 * Apply scale and a picked row are only reported back by the helpers, and panel_body acts on them
 * once everything is drawn. It shares the MeasureView with the page step, which writes the live
 * reading shown here. A new scale reaches the document only as a queued edit.
 */
#include "measure/panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "canvas/area/canvas.h"
#include "canvas/view/doc_view.h"
#include "comments/panel/comment_view.h"
#include "engine/measures.h"
#include "measure/measure_view.h"
#include "panels/workspace/panel_context.h"
#include "platform/excerpt.h"
#include "platform/number_text.h"
#include "ui/i18n.h"
#include "ui/widgets.h"

namespace tavrel::desktop::measure_ui {

namespace i18n = ui::i18n;

namespace {

constexpr ui::Color32 kProblem = ui::Color32::rgb(190, 50, 50);
constexpr ui::Color32 kUnsupported = ui::Color32::rgb(190, 120, 30);

// What the list handed back this frame.
struct Picked {
  // Held by value, so a pick doesn't depend on the cached listing it came from.
  measure::Reading reading;
  std::size_t page = 0;
  // Together with the page it forms the CommentRef that panel_body selects.
  std::size_t index = 0;
  measure::Scale scale;
};

std::string fixed(double v, int decimals) {
  char buf[64];
  // fixed(2.5, 3) gives "2.500". snprintf stops at the buffer's size, so a huge value is cut to 63
  // characters instead of overrunning it.
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// At most `max` characters of `text`.
void keep_chars(std::string& text, std::size_t max) { text.resize(platform::first_characters(text, max).size()); }

void text_row(ui::Ui& ui, std::string_view id, std::string_view label, std::string& text, float width,
              std::size_t max) {
  ui.horizontal([&](ui::Ui& row) {
    const std::string shown(i18n::t(label));
    row.label(shown);
    row.text_field_with_id(row.make_id(id), text, shown, width, row.ctx().style().text_style(ui::TextStyle::Body),
                           false);
    // The cut comes after the field on every frame, so a long paste is shortened in the frame it
    // arrives. The limit counts characters, not bytes.
    keep_chars(text, max);
  });
}

// A number field after its prefix; named by the prefix without its blank.
void number_row(ui::Ui& ui, std::string_view prefix, double& value, double min, double max) {
  ui.horizontal([&](ui::Ui& row) {
    if (!prefix.empty()) row.label(prefix);
    // The prefix "X: " is drawn as it stands, while the field is named "X:".
    std::string_view name = prefix;
    while (name.ends_with(' ')) name.remove_suffix(1);
    row.number_field(value, min, max, "", name, 110);
  });
}

void check(ui::Ui& ui, std::string_view text, bool& value) {
  if (ui.checkbox(value, i18n::t(text)).clicked) value = !value;
}

// The scale in force on the page, as 72 points in its unit; the draft stays
// when any of it fails.
void load_draft(MeasureView& m, const engine::Document& doc, std::size_t page) {
  // Two points 72 apart on the displayed page are taken to user space and measured there. Where
  // one point is 0.5 ft, the draft becomes 72 pt = 36 ft.
  const auto a = doc.measurement_to_user(page, {0, 0});
  const auto b = doc.measurement_to_user(page, {72, 0});
  if (!a || !b) return;
  // The scale is the one in force at the displayed page's origin, whatever other viewports the
  // page may have.
  const auto scale = doc.measurement_scale(page, *a);
  if (!scale) return;
  const measure::Point points[] = {*a, *b};
  const auto reading = measure::reading(measure::MeasureKind::Distance, points, *scale);
  if (!reading) return;
  // The draft is written only after every lookup has succeeded, so it never mixes old and new
  // values.
  m.document_length = 72;
  m.real_length = reading->value;
  m.unit = scale->unit;
  m.decimals = scale->precision;
}

// std::min and std::max give a result that depends on argument order when one side is NaN. These
// two return the other number instead, and NaN only when both are: smaller(NaN, 5) is 5.
double smaller(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double larger(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

// The draft's scale stored over the page or its viewport rectangle, as the
// tab's next edit; a problem goes into the message.
void apply_scale(MeasureView& m, DocView& view, const engine::Document& doc, const engine::PageInfo& info) {
  const std::size_t page = view.page;
  const auto a = doc.measurement_to_user(page, {0, 0});
  if (!a) return void(m.message = a.error());
  // One displayed point to the right of the origin: calibrate gets this pair in user space, so a
  // page with its own user unit is accounted for.
  const auto b = doc.measurement_to_user(page, {1, 0});
  if (!b) return void(m.message = b.error());
  // The factor is real units per displayed point: a draft of 72 pt = 36 ft gives 0.5.
  auto scale = measure::Scale::calibrate(*a, *b, m.real_length / m.document_length, m.unit, m.decimals);
  if (!scale) return void(m.message = scale.error().display());
  // The ratio in the panel's points: on a page whose user unit is larger
  // than a point, the factor above is per user unit.
  scale->ratio = "1 pt = " + platform::shortest_decimal(m.real_length / m.document_length) + " " + m.unit;
  // The viewport holds a size, not a second corner: {10, 20, 100, 50} spans (10, 20) to (110, 70).
  const std::array<double, 4> r = m.entire_page ? std::array<double, 4>{0, 0, info.width, info.height} : m.viewport;
  const auto [x0, y0] = info.view_to_user(static_cast<float>(r[0]), static_cast<float>(r[1]));
  const auto [x1, y1] = info.view_to_user(static_cast<float>(r[0] + r[2]), static_cast<float>(r[1] + r[3]));
  // User space may run upwards or be turned against the displayed page, so either corner can hold
  // the smaller value. The edit gets them sorted as minimum, then maximum.
  const engine::Rect4 rect{smaller(x0, x1), smaller(y0, y1), larger(x0, x1), larger(y0, y1)};
  view.queued_edits.emplace_back(engine::scale_edit(page, rect, m.viewport_name, std::move(*scale)));
}

void information(ui::Ui& ui, const MeasureView& m) {
  ui.label(i18n::t("Measurement information"));
  // The reading is either the live one from the page step or that of a picked row; both look the
  // same here.
  if (!m.reading) {
    ui.label(i18n::t("Click the first point to begin."));
    return;
  }
  const measure::Reading& r = *m.reading;
  ui.label_in(r.label, ui::FontId{"semibold", 14});
  ui.label("X: " + fixed(r.delta_x, 3) + "   Y: " + fixed(r.delta_y, 3));
  ui.label(std::string(i18n::t("Angle")) + ": " + fixed(r.angle, 2) + "\u00b0");
  // For a picked row this is the scale saved with that measurement, which panel_body puts into
  // m.scale.
  if (m.scale) ui.label(m.scale->ratio);
}

void snapping(ui::Ui& ui, MeasureView& m) {
  ui.separator();
  check(ui, "Snap to drawing", m.snap);
  // The kinds are only hidden while snapping is off; their switches keep their values for when it
  // comes back.
  if (!m.snap) return;
  ui.horizontal([&](ui::Ui& row) {
    check(row, "Endpoints", m.snap_endpoints);
    check(row, "Midpoints", m.snap_midpoints);
  });
  ui.horizontal([&](ui::Ui& row) {
    check(row, "Intersections", m.snap_intersections);
    check(row, "Paths", m.snap_paths);
  });
  ui.horizontal([&](ui::Ui& row) {
    const std::string name(i18n::t("Sensitivity"));
    row.label(name);
    row.drag_value(m.sensitivity, 1, 20, 0.1, "", name, 80);
  });
}

// The drawing scale; true when Apply scale was clicked.
bool drawing_scale(ui::Ui& ui, MeasureView& m, bool may_annotate, std::optional<Tool>& choice) {
  ui.separator();
  ui.label(i18n::t("Drawing scale"));
  ui.horizontal([&](ui::Ui& row) {
    row.label("pt ");
    // The lower bounds stay above zero because apply_scale divides by this length, and a real
    // length of zero would make a scale of zero.
    row.number_field(m.document_length, 0.000001, 1e9, "", "pt", 110);
    row.label("=");
    row.number_field(m.real_length, 0.000001, 1e12, "", i18n::t("Real length"), 110);
  });
  ui.horizontal([&](ui::Ui& row) {
    const std::string unit(i18n::t("Unit"));
    row.label(unit);
    row.text_field_with_id(row.make_id("measure-unit"), m.unit, unit, 64,
                           row.ctx().style().text_style(ui::TextStyle::Body), false);
    keep_chars(m.unit, 12);
    const std::string decimals(i18n::t("Decimals"));
    row.label(decimals + " ");
    // The field edits a double, so the count goes through a copy. It is rounded and held to 0 to 6
    // before the cast: 2.6 becomes 3.
    double d = m.decimals;
    row.number_field(d, 0, 6, "", decimals, 50);
    m.decimals = static_cast<std::uint8_t>(std::clamp(std::round(d), 0.0, 6.0));
  });
  if (ui.button(i18n::t("Calibrate from two points")).clicked) choice = Tool::Calibrate;
  check(ui, "Entire page", m.entire_page);
  if (!m.entire_page) {
    ui.label(i18n::t("Viewport rectangle in page points (x, y, width, height)"));
    constexpr std::string_view kSides[] = {"X", "Y", "Width", "Height"};
    for (std::size_t i = 0; i < 4; ++i) {
      number_row(ui, std::string(i18n::t(kSides[i])) + ": ", m.viewport[i], 0, 1e9);
    }
  }
  text_row(ui, "measure-viewport", "Viewport", m.viewport_name, 130, 128);
  bool apply = false;
  // Without the permission the button is drawn disabled and apply stays false.
  ui.add_enabled(may_annotate, [&](ui::Ui& u) { apply = u.button(i18n::t("Apply scale")).clicked; });
  // Problems met while measuring on the page, such as the snapping limits, appear here too, as
  // they share this message.
  if (m.message) ui.label_in(*m.message, ui.ctx().style().text_style(ui::TextStyle::Body), kProblem);
  return apply;
}

void saved(ui::Ui& ui, const MeasureView& m, std::optional<Picked>& picked) {
  ui.separator();
  const ui::FontId& body = ui.ctx().style().text_style(ui::TextStyle::Body);
  if (!m.listing) return;
  if (!m.listing->result) {
    ui.label_in(m.listing->result.error(), body, kProblem);
    return;
  }
  const measure::Listing& listing = *m.listing->result;
  ui.label(std::string(i18n::t("Saved measurements")) + ": " + std::to_string(listing.measurements.size()));
  if (!listing.unsupported.empty()) {
    std::string lines;
    for (const measure::Unsupported& u : listing.unsupported) {
      if (!lines.empty()) lines += '\n';
      // Pages count from zero and are shown from one, so 2 reads as 3. The largest value is left
      // as it is, since adding one would wrap it to 0.
      const std::uint64_t number = u.page == std::numeric_limits<std::uint64_t>::max() ? u.page : u.page + 1;
      lines += std::string(i18n::t("Page")) + " " + std::to_string(number) + ": " + u.reason;
    }
    const ui::Response r = ui.label_in(
        std::string(i18n::t("Unsupported measurements")) + ": " + std::to_string(listing.unsupported.size()), body,
        kUnsupported);
    // The reasons are also set as the access node's description, so they can be had without
    // hovering.
    if (ui::AccessNode* n = ui.ctx().find_access_node(r.id)) n->description = lines;
    ui.hover_text(r, lines);
  }
  ui.scroll_area(ui.make_id("measurement-list"), 140, [&](ui::Ui& list) {
    for (const measure::Measurement& s : listing.measurements) {
      if (list.button(row_text(s)).clicked) picked = Picked{s.reading, s.page, s.index, s.scale};
    }
  });
}

}  // namespace

std::string row_text(const measure::Measurement& m) {
  // The same guard as in the list of unsupported ones: the largest page number must not wrap to 0.
  const std::uint64_t number = m.page == std::numeric_limits<std::uint64_t>::max() ? m.page : m.page + 1;
  return std::string(i18n::t("Page")) + " " + std::to_string(number) + ": " + m.reading.label + " " + m.label;
}

void panel_body(const panels::PanelContext& cx, ui::Ui& ui) {
  DocView* view = cx.active_view();
  if (view == nullptr) {
    ui.label(i18n::t("Open a PDF to measure it."));
    return;
  }
  std::optional<Tool> choice;
  const std::optional<Tool> armed = Tool::armed(cx.canvas_tool);
  ui.horizontal([&](ui::Ui& row) {
    for (const Tool tool : {Tool::Distance, Tool::Perimeter, Tool::Area}) {
      // Indexed by the tool's value, so the names must stay in the order of Tool::Value: Distance
      // 0, Perimeter 1, Area 2.
      constexpr std::string_view kNames[] = {"Distance", "Perimeter", "Area"};
      const ui::Response r = ui::widgets::pill_button(row, i18n::t(kNames[tool]), armed == tool);
      if (ui::AccessNode* n = row.ctx().find_access_node(r.id)) n->selected = armed == tool;
      if (r.clicked) choice = tool;
    }
  });
  const engine::Document* doc = cx.room.session.get(view->doc_id);
  if (doc == nullptr) return;
  MeasureView& m = view->measure;
  // The listing is read again only when the revision moves. A failed reading is kept as well and
  // shown until then.
  if (!m.listing || m.listing->revision != doc->revision)
    m.listing = MeasureView::Listing{doc->revision, doc->measurements()};
  const std::size_t page = view->page;
  // The tab's page may lie outside the document's pages; info is then null and a click on Apply
  // scale does nothing.
  const engine::PageInfo* info = page < doc->info.pages.size() ? &doc->info.pages[page] : nullptr;
  // Loading only on a change of page keeps what the user typed into the draft from being
  // overwritten on the next frame.
  if (m.draft_page != page) {
    m.draft_page = page;
    load_draft(m, *doc, page);
  }

  const ui::FontId& body = ui.ctx().style().text_style(ui::TextStyle::Body);
  ui.label_wrapped(i18n::t("Click vertices. Enter or double-click finishes a perimeter or area. Click the first "
                           "point to close an area."),
                   body);
  ui.label_wrapped(i18n::t("Shift constrains to 45 degrees. Backspace removes a vertex. Escape cancels."), body);
  ui.separator();
  information(ui, m);
  text_row(ui, "measure-label", "Label", m.label, 130, 128);
  snapping(ui, m);
  const bool may_annotate = !doc->unreadable && canvas::permissions_of(*doc).may_annotate;
  const bool apply = drawing_scale(ui, m, may_annotate, choice);
  std::optional<Picked> picked;
  saved(ui, m, picked);
  const bool export_clicked = ui.button(i18n::t("Export measurements as CSV")).clicked;

  if (apply && info != nullptr) apply_scale(m, *view, *doc, *info);
  if (picked) {
    view->go_to_page(picked->page);
    view->comments->selected = CommentRef{picked->page, picked->index};
    m.reading = std::move(picked->reading);
    m.scale = std::move(picked->scale);
    // With the select tool armed, the measuring step returns at once and so leaves the picked
    // reading in the panel.
    cx.canvas_tool = CanvasTool::select();
  }
  // Handled after a pick, so a chosen tool has the last word. Choosing the tool already armed also
  // drops the measurement in progress.
  if (choice) {
    m.cancel();
    cx.canvas_tool = choice->canvas_tool();
  }
  if (export_clicked) export_csv(cx.room);
}

}  // namespace tavrel::desktop::measure_ui
