// The Print dialog: the settings column, the preview of the imposed sheets
// beside it, and the footer that prints or saves; the room's registrations.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "app/room_context.h"
#include "canvas/area/requests.h"
#include "canvas/view/doc_view.h"
#include "dialogs/dialog_kinds.h"
#include "dialogs/dialogs.h"
#include "print/paper.h"
#include "print/print_state.h"
#include "ui/context.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::print_ui {
namespace {

namespace i18n = ui::i18n;
using ui::widgets::pill_button;

// The tables below are plain arrays, and a template argument cannot be deduced through their
// conversion to a span. That is why the calls spell it out, as in combo<print::PageSubset>(…).
template <class T>
using Choices = std::span<const std::pair<T, std::string_view>>;

// A drop-down over (value, label) pairs, named by its row's label; the
// labels are translated unless `as_written`.
template <class T>
void combo(ui::Ui& ui, std::string_view id, std::string_view label, T& value, Choices<T> choices,
           bool as_written = false) {
  auto shown_of = [&](std::string_view text) { return as_written ? text : i18n::t(text); };
  // Stays empty when the value matches no entry: a per_sheet of 3, which is not in its table,
  // would show a blank closed list and no marked entry. The value itself is left alone until an
  // entry is clicked.
  std::string_view shown;
  for (const auto& [v, text] : choices)
    if (v == value) shown = shown_of(text);
  ui.combo(id, label, shown, [&](ui::Ui& list) {
    for (const auto& [v, text] : choices) {
      if (list.selectable(v == value, shown_of(text)).clicked) {
        value = v;
        list.close_popup();
      }
    }
  });
}

// The labels in these tables are English keys, translated as they are drawn, and the order of the
// pairs is the order on the screen.
constexpr std::pair<print::spool::DuplexMode, std::string_view> kDuplex[] = {
    {print::spool::DuplexMode::Off, "Off"},
    {print::spool::DuplexMode::LongEdge, "Flip on long edge"},
    {print::spool::DuplexMode::ShortEdge, "Flip on short edge"}};
constexpr std::pair<print::PageSubset, std::string_view> kSubsets[] = {{print::PageSubset::All, "All pages in range"},
                                                                       {print::PageSubset::Odd, "Odd pages only"},
                                                                       {print::PageSubset::Even, "Even pages only"}};
constexpr std::pair<print::PageOrder, std::string_view> kOrders[] = {
    {print::PageOrder::Horizontal, "Horizontal"},
    {print::PageOrder::HorizontalReversed, "Horizontal reversed"},
    {print::PageOrder::Vertical, "Vertical"},
    {print::PageOrder::VerticalReversed, "Vertical reversed"},
    {print::PageOrder::CutStack, "Cut and stack"}};
// The labels are digits, so this is the one table drawn with `as_written`.
constexpr std::pair<unsigned, std::string_view> kPerSheet[] = {{2, "2"}, {4, "4"}, {6, "6"}, {9, "9"}, {16, "16"}};
constexpr std::pair<print::BookletSubset, std::string_view> kBookletSubsets[] = {
    {print::BookletSubset::Both, "Both sides"},
    {print::BookletSubset::Front, "Front side only"},
    {print::BookletSubset::Back, "Back side only"}};
constexpr std::pair<print::Binding, std::string_view> kBindings[] = {{print::Binding::Left, "Left"},
                                                                     {print::Binding::Right, "Right"}};
constexpr std::pair<print::Content, std::string_view> kContents[] = {
    {print::Content::Document, "Document"},
    {print::Content::DocumentAndMarkups, "Document and markups"},
    {print::Content::DocumentAndStamps, "Document and stamps"},
    {print::Content::FormFieldsOnly, "Form fields only"}};
constexpr std::pair<LayoutTab, std::string_view> kTabs[] = {{LayoutTab::Size, "Size"},
                                                            {LayoutTab::Poster, "Poster"},
                                                            {LayoutTab::Multiple, "Multiple"},
                                                            {LayoutTab::Booklet, "Booklet"}};

// A label in a column of its own, so that the controls of a grid line up.
void grid_label(ui::Ui& row, std::string_view text) {
  // The label is drawn first and then padded to 80: a label 52 wide is followed by a spacer of 28.
  // One wider than 80, as a translation may be, gets a spacer of 0 and pushes its row's control to
  // the right. The spacer is 1 high so that it does not make the row taller.
  const ui::FontId font = row.ctx().style().text_style(ui::TextStyle::Body);
  const float width = row.label_in(text, font).rect.width();
  row.allocate_exact_size({std::max(0.0f, 80 - width), 1});
}

// The field writes through `value`, so its response is not needed.
void number(ui::Ui& row, double& value, double min, double max, std::string_view suffix, std::string_view label,
            float width = 64) {
  row.number_field(value, min, max, suffix, label, width);
}

void printer_row(ui::Ui& ui, PrintDraft& d) {
  // Compared at the end of the function, so one test covers a click on a printer and on "Save as
  // PDF". Clicking the entry already chosen counts as no change.
  const std::optional<std::string> before = d.printer;
  ui.horizontal([&](ui::Ui& row) {
    const std::string_view label = i18n::t("Printer:");
    grid_label(row, label);
    const std::string_view save = i18n::t("Save as PDF");
    row.combo("print-printer", label, d.printer ? std::string_view(*d.printer) : save, [&](ui::Ui& list) {
      // Printers already known are listed below this line while the search runs, and "Save as PDF"
      // can be chosen at any time.
      if (d.printers_loading)
        list.label_in(i18n::t("Looking for printers…"), ui::theme::medium(13), ui::Color32::rgb(150, 150, 150));
      for (const print::spool::Printer& p : d.printers) {
        const std::string text = p.is_default ? i18n::fmt(i18n::t("{name} (default)"), {{"name", p.name}}) : p.name;
        // Printers are told apart by name alone; "(default)" is added to the shown text and must
        // not get into d.printer.
        if (list.selectable(d.printer == p.name, text).clicked) {
          d.printer = p.name;
          list.close_popup();
        }
      }
      // No printer means saving to a file. The main button in the footer reads the same field to
      // choose between "Print" and "Save as PDF".
      if (list.selectable(!d.printer, save).clicked) {
        d.printer.reset();
        list.close_popup();
      }
    });
    row.add_enabled(d.printer.has_value(), [&](ui::Ui& r) {
      const ui::Response props = r.button(i18n::t("Properties…"));
      r.hover_text(props, i18n::t("Opens the printer driver's preferences. They are saved for every print from this "
                                  "computer; the copies, two-sided, grayscale and paper chosen here still apply."));
      // The second test guards the dereference below, so it does not depend on how a disabled
      // button reports clicks.
      if (props.clicked && d.printer) {
        if (auto opened = print::spool::open_printer_preferences(*d.printer)) {
          d.preferences_error.reset();
        } else {
          // settings_column draws this message further down, so a failure is seen in the same
          // frame. A later success clears it.
          d.preferences_error = opened.error().display();
        }
      }
    });
  });
  // The options flag and the error belong to the printer that was chosen before, so both are
  // dropped with it.
  if (d.printer != before) {
    d.printer_chosen = true;
    d.show_driver_options = false;
    d.preferences_error.reset();
  }
}

void settings_column(ui::Ui& ui, PrintDraft& d, const ui::Tokens& tokens, std::size_t page_count) {
  printer_row(ui, d);
  ui.horizontal([&](ui::Ui& row) {
    grid_label(row, i18n::t("Copies:"));
    // The widget edits a double while the draft holds a whole number. Rounding and clamping come
    // before the cast: 2.6 becomes 3, and 0.4 rounds to 0 and is raised to 1. Without the clamp, a
    // negative or oversized value would make the conversion to an unsigned type undefined.
    double copies = d.copies;
    if (row.drag_value(copies, 1, 999, 1, "", i18n::t("Copies:"), 56).changed)
      d.copies = static_cast<std::uint32_t>(std::clamp(std::round(copies), 1.0, 999.0));
    if (row.checkbox(d.collate, i18n::t("Collate")).clicked) d.collate = !d.collate;
    if (row.checkbox(d.grayscale, i18n::t("Print in grayscale")).clicked) d.grayscale = !d.grayscale;
  });
  ui.horizontal([&](ui::Ui& row) {
    grid_label(row, i18n::t("Two-sided:"));
    combo<print::spool::DuplexMode>(row, "print-duplex", i18n::t("Two-sided:"), d.duplex, kDuplex);
  });
  ui.horizontal([&](ui::Ui& row) {
    grid_label(row, i18n::t("Paper:"));
    const std::string_view label = i18n::t("Paper:");
    // An index past the table shows the last paper instead of reading out of bounds. The draft
    // keeps its index, so the open list then marks no entry. The table must not be empty, or
    // size() - 1 would wrap around.
    const std::size_t shown = std::min(d.paper, print::kPapers.size() - 1);
    row.combo("print-paper", label, print::kPapers[shown].name, [&](ui::Ui& list) {
      for (std::size_t i = 0; i < print::kPapers.size(); ++i) {
        if (list.selectable(d.paper == i, print::kPapers[i].name).clicked) {
          d.paper = i;
          list.close_popup();
        }
      }
    });
  });
  if (d.preferences_error) {
    ui.label_wrapped(i18n::fmt(i18n::t("Couldn't open the printer's preferences: {e}"), {{"e", *d.preferences_error}}),
                     ui.ctx().style().text_style(ui::TextStyle::Body), tokens.text_muted);
  }

  ui.add_space(6);
  ui::widgets::section_title(ui, "Pages to Print");
  ui.horizontal([&](ui::Ui& row) {
    constexpr std::pair<PageChoice, std::string_view> kChoices[] = {
        {PageChoice::All, "All"}, {PageChoice::Current, "Current page"}, {PageChoice::Pages, "Pages"}};
    for (const auto& [choice, text] : kChoices)
      if (row.radio(d.page_choice == choice, i18n::t(text)).clicked) d.page_choice = choice;
    // The field is only disabled under the other choices; its text stays in the draft and is back
    // when "Pages" is chosen again. Beside it goes the document's extent, "1-12" for twelve pages.
    row.add_enabled(d.page_choice == PageChoice::Pages, [&](ui::Ui& r) {
      r.text_field_with_id(r.make_id("print-range"), d.range_text, "1-" + std::to_string(page_count), 110,
                           r.ctx().style().text_style(ui::TextStyle::Body), false);
    });
  });
  // Offered only when the draft carries selected pages, with their number in the label.
  if (!d.selected_pages.empty()) {
    const std::string text =
        std::string(i18n::t("Selected pages")) + " (" + std::to_string(d.selected_pages.size()) + ")";
    if (ui.radio(d.page_choice == PageChoice::Selected, text).clicked) d.page_choice = PageChoice::Selected;
  }
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("More options:"));
    combo<print::PageSubset>(row, "print-subset", i18n::t("More options:"), d.subset, kSubsets);
    if (row.checkbox(d.reverse, i18n::t("Reverse pages")).clicked) d.reverse = !d.reverse;
  });

  ui.add_space(6);
  ui::widgets::section_title(ui, "Page Sizing & Handling");
  ui.horizontal([&](ui::Ui& row) {
    for (const auto& [tab, text] : kTabs) {
      if (ui::widgets::mode_tab(row, i18n::t(text), d.layout_tab == tab).clicked) {
        d.layout_tab = tab;
        // Another layout gives another set of sheets, so the preview goes back to the first one.
        // This happens on a click on the open tab too.
        d.preview_sheet = 0;
      }
    }
  });
  ui.add_space(4);
  // Only the chosen tab's controls are drawn. The values of the other tabs stay in the draft, so
  // going back to a tab finds them as they were.
  switch (d.layout_tab) {
    case LayoutTab::Size:
      ui.horizontal([&](ui::Ui& row) {
        constexpr std::pair<print::SizeMode, std::string_view> kModes[] = {
            {print::SizeMode::Fit, "Fit"},
            {print::SizeMode::Actual, "Actual size"},
            {print::SizeMode::Shrink, "Shrink oversized pages"}};
        for (const auto& [mode, text] : kModes)
          if (row.radio(d.size_mode == mode, i18n::t(text)).clicked) d.size_mode = mode;
      });
      // The fourth size mode has a row to itself because of its number field, but shares
      // d.size_mode with the three above, so choosing one clears the others.
      ui.horizontal([&](ui::Ui& row) {
        if (row.radio(d.size_mode == print::SizeMode::Custom, i18n::t("Custom scale:")).clicked)
          d.size_mode = print::SizeMode::Custom;
        row.add_enabled(d.size_mode == print::SizeMode::Custom,
                        [&](ui::Ui& r) { number(r, d.custom_scale, 1, 1000, " %", i18n::t("Custom scale:")); });
      });
      break;
    case LayoutTab::Poster:
      ui.horizontal([&](ui::Ui& row) {
        row.label(i18n::t("Tile scale:"));
        number(row, d.tile_scale, 10, 1000, " %", i18n::t("Tile scale:"));
        row.label(i18n::t("Overlap:"));
        // The overlap is in points, 72 to the inch, so the limit of 144 is two inches.
        number(row, d.overlap, 0, 144, " pt", i18n::t("Overlap:"));
        if (row.checkbox(d.cut_marks, i18n::t("Cut marks")).clicked) d.cut_marks = !d.cut_marks;
      });
      break;
    case LayoutTab::Multiple:
      ui.horizontal([&](ui::Ui& row) {
        row.label(i18n::t("Pages per sheet:"));
        combo<unsigned>(row, "print-per-sheet", i18n::t("Pages per sheet:"), d.per_sheet, kPerSheet, true);
        row.label(i18n::t("Page order:"));
        combo<print::PageOrder>(row, "print-order", i18n::t("Page order:"), d.order, kOrders);
      });
      ui.horizontal([&](ui::Ui& row) {
        if (row.checkbox(d.border, i18n::t("Print page border")).clicked) d.border = !d.border;
        if (row.checkbox(d.auto_rotate, i18n::t("Auto-rotate pages")).clicked) d.auto_rotate = !d.auto_rotate;
      });
      if (d.order == print::PageOrder::CutStack) {
        ui.label_wrapped(i18n::t("Print single-sided. Keep the sheets in order, cut at the marks, then stack the "
                                 "piles left to right, top to bottom."),
                         ui.ctx().style().text_style(ui::TextStyle::Small), tokens.text_muted);
      }
      break;
    case LayoutTab::Booklet:
      ui.horizontal([&](ui::Ui& row) {
        row.label(i18n::t("Booklet subset:"));
        combo<print::BookletSubset>(row, "print-booklet", i18n::t("Booklet subset:"), d.booklet_subset,
                                    kBookletSubsets);
        row.label(i18n::t("Binding:"));
        combo<print::Binding>(row, "print-binding", i18n::t("Binding:"), d.binding, kBindings);
      });
      break;
  }

  ui.add_space(6);
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Orientation:"));
    constexpr std::pair<print::Orientation, std::string_view> kOrientations[] = {
        {print::Orientation::Auto, "Auto portrait/landscape"},
        {print::Orientation::Portrait, "Portrait"},
        {print::Orientation::Landscape, "Landscape"}};
    for (const auto& [o, text] : kOrientations)
      if (row.radio(d.orientation == o, i18n::t(text)).clicked) d.orientation = o;
  });
  ui.add_space(6);
  ui::widgets::section_title(ui, "Comments & Forms");
  // The section title already shows this text, so here it only names the list, which draws no
  // label of its own.
  combo<print::Content>(ui, "print-content", i18n::t("Comments & Forms"), d.comments_forms, kContents);
}

using Lookup = std::function<std::optional<ui::TextureHandle>(std::size_t)>;

// Where a sheet point lands on the screen.
struct SheetView {
  // `left` and `bottom` are the screen position of the sheet's origin, its lower left corner.
  // Sheet y grows upwards and screen y downwards, hence the subtraction in `at`. With left 10,
  // bottom 400 and fit 0.5, the sheet point (100, 200) lands at (60, 300).
  float left = 0;
  float bottom = 0;
  float fit = 1;
  ui::Vec2 at(double x, double y) const {
    return {left + static_cast<float>(x) * fit, bottom - static_cast<float>(y) * fit};
  }
};

void draw_sheet(ui::Painter& paint, const ui::Rect& area, const print::Sheet& sheet, PageSizes sizes, bool grayscale,
                const ui::Tokens& tokens, const Lookup& lookup, ui::Ui& ui) {
  const auto [sw, sh] = sheet.size;
  // The preview area is 320 by 380; taking 12 off each side leaves 296 by 356, so these numbers
  // change together with the size allocated in preview_column. A sheet of 612 by 792 gives about
  // 0.484 and 0.449; the smaller wins, and the paper is drawn about 275 by 356.
  const double qx = 296 / sw;
  const double qy = 356 / sh;
  // std::min gives an answer that depends on the order of its arguments when one is not a number,
  // so that case is sorted out first. The next line then stops for a scale that is infinite, as
  // for a sheet of 0 by 0, or not positive.
  const double fit = std::isnan(qx) ? qy : std::isnan(qy) ? qx : std::min(qx, qy);
  if (!std::isfinite(fit) || fit <= 0) return;
  const ui::Vec2 size{static_cast<float>(sw * fit), static_cast<float>(sh * fit)};
  const ui::Rect paper = ui::Rect::from_center_size(area.center(), size);
  paint.rect_filled(paper, {}, ui::Color32::white());
  paint.rect_stroke_inside(paper, {}, 1, tokens.border);
  const SheetView view{paper.min.x, paper.max.y, static_cast<float>(fit)};
  for (const print::Placement& placed : sheet.placements) {
    // The page number indexes `sizes` further down, so a placement beyond the document's pages is
    // passed over.
    if (placed.page >= sizes.size()) continue;
    const auto& m = placed.matrix;
    const auto [x0, y0, x1, y1] = placed.clip;
    // The clip is a rectangle in page coordinates, and its corners go round in a ring from (x0,
    // y0). Both the texture coordinates and the triangles below rely on this order.
    const std::array<std::array<double, 2>, 4> corners{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
    std::array<ui::Vec2, 4> screen{};
    for (std::size_t i = 0; i < 4; ++i) {
      const auto [x, y] = corners[i];
      // Page to sheet by the placement's matrix, then sheet to screen. With the matrix 0.5, 0, 0,
      // 0.5, 20, 30 the page point (100, 200) becomes (70, 130) on the sheet. Each corner is
      // transformed by itself, so turned pages come out right too.
      screen[i] = view.at(m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]);
    }
    const auto [pw, ph] = sizes[placed.page];
    const std::optional<ui::TextureHandle> image = lookup ? lookup(placed.page) : std::nullopt;
    // Two tests: the lookup may have nothing for this page, or may hand back a handle without a
    // texture. Either way the numbered placeholder is drawn.
    if (image && *image) {
      const ui::Color32 tint = grayscale ? ui::Color32::rgb(235, 235, 235) : ui::Color32::white();
      std::array<ui::MeshVertex, 4> quad{};
      for (std::size_t i = 0; i < 4; ++i) {
        const auto [x, y] = corners[i];
        // Texture coordinates are fractions of the whole page, with y turned over because the
        // image starts at its top. On a page of 600 by 800 the corner (150, 200) reads from (0.25,
        // 0.75). A clip smaller than the page thus shows just that part of the image, as a poster
        // tile needs.
        quad[i] = {screen[i], {static_cast<float>(x / pw), static_cast<float>(1 - y / ph)}, tint};
      }
      // Two triangles that share the diagonal from corner 0 to corner 2.
      constexpr std::array<std::uint32_t, 6> kIndices{0, 1, 2, 0, 2, 3};
      paint.mesh(*image, quad, kIndices);
    } else {
      // The placeholder: the quad's bounds, with the page's number.
      ui::Rect box{screen[0], screen[0]};
      // A turned placement puts the corners in another order on the screen, so the smallest and
      // largest are sought on each axis.
      for (const ui::Vec2 p : screen) {
        box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y)};
        box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y)};
      }
      paint.rect_filled(box, {}, ui::Color32::rgb(245, 245, 245));
      paint.rect_stroke_inside(box, {}, 0.5f, ui::Color32::rgb(180, 180, 180));
      const ui::FontId font{"proportional", 11};
      // Pages count from 0 inside the program and from 1 on the screen. This is the position in
      // the document, not the page's label.
      const std::string n = std::to_string(placed.page + 1);
      const ui::Vec2 text = ui.ctx().text_size(font, n);
      paint.text(box.center() - text * 0.5f, font, n, ui::Color32::rgb(120, 120, 120));
    }
  }
  // Borders and marks come after the page images, which would otherwise cover them.
  for (const print::Box& b : sheet.borders) {
    const ui::Vec2 a = view.at(b[0], b[1]);
    const ui::Vec2 c = view.at(b[2], b[3]);
    // The turned y axis makes the box's lower corner the one with the larger screen y, so the
    // corners are sorted again: a rectangle needs its minimum first.
    const ui::Rect r{{std::min(a.x, c.x), std::min(a.y, c.y)}, {std::max(a.x, c.x), std::max(a.y, c.y)}};
    paint.rect_stroke_inside(r, {}, 0.6f, ui::Color32::black());
  }
  for (const print::Segment& s : sheet.marks)
    paint.line(view.at(s[0], s[1]), view.at(s[2], s[3]), 0.6f, ui::Color32::black());
}

// A button showing an arrow, named for accessibility by its hover text;
// true when it was clicked while enabled.
bool arrow(ui::Ui& row, std::string_view shown, std::string_view name, bool enabled) {
  bool clicked = false;
  row.add_enabled(enabled, [&](ui::Ui& r) {
    const ui::Response pressed = r.button(shown);
    r.hover_text(pressed, name);
    if (ui::AccessNode* node = r.ctx().find_access_node(pressed.id)) node->label = std::string(name);
    // The test of `enabled` is repeated because the callers step an unsigned index on true: a
    // click let through at sheet 0 would wrap it around.
    clicked = pressed.clicked && enabled;
  });
  return clicked;
}

void preview_column(ui::Ui& ui, PrintDraft& d, const std::expected<print::Settings, std::string>& settings,
                    const std::vector<print::Sheet>& sheets, PageSizes sizes, const ui::Tokens& tokens,
                    const Lookup& lookup) {
  const ui::Rect area = ui.allocate_exact_size({320, 380});
  ui::Painter paint = ui.painter();
  paint.rect_filled(area, ui::CornerRadius::same(6), tokens.panel);
  // Three outcomes: settings that cannot be used show their error in place of the sheet, a valid
  // index draws its sheet, and an empty list of sheets leaves the bare panel.
  if (!settings) {
    ui.child(ui.make_id("print-preview-error"), area.shrink(16), [&](ui::Ui& inside) {
      inside.label_wrapped(settings.error(), inside.ctx().style().text_style(ui::TextStyle::Body), tokens.text_muted);
    });
  } else if (d.preview_sheet < sheets.size()) {
    // Clipped to the area and not to the paper, so content that reaches past the sheet's edge
    // stays visible but cannot paint over the rest of the dialog.
    paint.clipped(area,
                  [&] { draw_sheet(paint, area, sheets[d.preview_sheet], sizes, d.grayscale, tokens, lookup, ui); });
  }
  ui.horizontal([&](ui::Ui& row) {
    // The sheet above is already drawn, so a step shows there in the next frame. The test for the
    // next arrow adds 1 to the index instead of taking 1 from the size, which would wrap around
    // for an empty list.
    if (arrow(row, "‹", i18n::t("Previous sheet"), d.preview_sheet > 0)) --d.preview_sheet;
    row.label(sheet_caption(d.preview_sheet, sheets.size()));
    if (arrow(row, "›", i18n::t("Next sheet"), d.preview_sheet + 1 < sheets.size())) ++d.preview_sheet;
  });
  // The size is that of the first sheet, whichever one is shown. An empty list has no front(),
  // hence the test.
  if (!sheets.empty()) ui.label(sheet_inches(sheets.front().size));
}

// A column of a fixed width.
void column(ui::Ui& ui, float width, const std::function<void(ui::Ui&)>& add) {
  ui::FrameStyle plain;
  ui.frame(plain, width, add);
}

// One frame of the dialog: go when the main button was clicked, cancel
// when "Cancel" was.
std::pair<bool, bool> body(ui::Ui& ui, PrintDraft& d, const ui::Tokens& tokens, PageSizes sizes,
                           std::span<const std::string> labels, const Lookup& lookup) {
  // The sheets are laid out anew in each frame from the draft as it was before this frame's
  // controls. A setting changed in the left column therefore reaches the preview and the footer in
  // the next frame.
  const Imposed imposed = impose(d, sizes, labels);
  const auto& settings = imposed.settings;
  const std::vector<print::Sheet>& sheets = imposed.sheets;
  // A change of settings can leave fewer sheets than before: index 5 with 3 sheets becomes 2. The
  // empty list is taken separately because size() - 1 would wrap around.
  d.preview_sheet = sheets.empty() ? 0 : std::min(d.preview_sheet, sheets.size() - 1);
  ui.horizontal([&](ui::Ui& row) {
    // The widths 470, 12 and 320 make 802 and have to stay within the dialog's 820, set in
    // plug_in.
    column(row, 470, [&](ui::Ui& c) { settings_column(c, d, tokens, sizes.size()); });
    row.add_space(12);
    column(row, 320, [&](ui::Ui& c) { preview_column(c, d, settings, sheets, sizes, tokens, lookup); });
  });
  ui.add_space(12);
  bool go = false;
  bool cancel = false;
  ui.horizontal([&](ui::Ui& row) {
    // Printing and saving need usable settings and at least one sheet, while "Cancel" stays
    // enabled in every case.
    row.add_enabled(settings.has_value() && !sheets.empty(), [&](ui::Ui& r) {
      go = pill_button(r, d.printer ? i18n::t("Print") : i18n::t("Save as PDF"), true).clicked;
    });
    cancel = pill_button(row, i18n::t("Cancel"), false).clicked;
  });
  return {go, cancel};
}

// The dialog host's part: the active document's pages, the previews the
// tab renders for the next frames, then the body.
void host(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, DialogOutcome& outcome) {
  // Without an active tab there is nothing to print and the dialog closes. When the tab is there
  // but the session has no document for it, the frame is merely left empty and the dialog stays
  // open.
  if (!cx.active || *cx.active >= cx.tabs.size()) {
    outcome.close = true;
    return;
  }
  DocView& view = cx.tabs[*cx.active];
  const engine::Document* doc = cx.session.get(view.doc_id);
  if (doc == nullptr) return;
  PrintDraft& d = cx.state<PrintState>().draft;
  const dialogs::PrintInputs inputs = dialogs::print_inputs(doc->info.pages);
  const float ppp = ui.ctx().input().pixels_per_point;
  const auto side = static_cast<float>(ui.ctx().max_texture_side());
  // The previews are asked for before the body is drawn, at the screen's pixel density and within
  // the largest texture it can hold. They serve later frames; until they arrive, the lookup below
  // makes do with the thumbnail.
  view.queue_print_previews(preview_rasters(d, inputs.sizes, inputs.labels, ppp, side));
  const Lookup lookup = [&view](std::size_t page) -> std::optional<ui::TextureHandle> {
    // The rendered preview wins over the thumbnail, but the thumbnail is asked for in either case.
    // With neither, draw_sheet falls back to its placeholder.
    std::optional<ui::TextureHandle> thumb = dialogs::print_thumbnail(view, page);
    if (const auto it = view.print_previews.find(page); it != view.print_previews.end()) return it->second.texture;
    return thumb;
  };
  const auto [go, cancel] = body(ui, d, tokens, inputs.sizes, inputs.labels, lookup);
  outcome.print = go;
  // Printing asks to close as well; the `confirm` handler in plug_in can take that back.
  outcome.close = go || cancel;
}

}  // namespace

void plug_in(RoomContext cx) {
  dialogs::DialogKind entry;
  entry.title = "Print";
  entry.width = 820;
  // The context is copied into the handlers, because they run long after plug_in has returned and
  // its parameter is gone.
  entry.body = [cx](ui::Ui& ui, Dialog, const ui::Tokens& tokens, DialogOutcome& outcome) {
    host(cx, ui, tokens, outcome);
    return true;
  };
  // When print_now reports false, the dialog stays open with its draft, so the user can change the
  // settings and try again.
  entry.confirm = [cx](DialogOutcome& outcome, Dialog) {
    if (!print_now(cx)) outcome.close = false;
  };
  // The entry is moved away here, so its fields have to be filled in before this line.
  cx.dialog_kinds.fill(Dialog::Kind::Print, std::move(entry));
  cx.requests.handle<asks::OpenPrint>([cx](asks::OpenPrint&) { open_print(cx); });
}

}  // namespace tavrel::desktop::print_ui
