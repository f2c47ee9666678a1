/*
 * Draws the text look controls as immediate-mode rows: what is shown is rebuilt from the passed
 * look on every call, and no state is kept here between frames. One entry point works on a copy of
 * a text box and reports it only if it ended up different; the other writes straight into the line
 * editor it is given. In both cases the caller compares or applies the result.
 */
#include "page_edit/text/format_panel.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "comments/quick_bar/swatches.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/widgets.h"

namespace tavrel::desktop::content_ui {

namespace {

namespace added = edit::added;
namespace i18n = ui::i18n;

// The position is the added::Family value: the panel casts the family to an index and a clicked
// index back to the family, so the order must follow the enum.
constexpr std::array<std::string_view, 3> kFamilies{"Helvetica", "Times", "Courier"};
constexpr std::array<double, 14> kSizes{8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72};

struct AlignButton {
  std::string_view icon;
  std::string_view tooltip;
};
// The position is the stored align value: 0 left, 1 centre, 2 right, 3 justify.
constexpr std::array<AlignButton, 4> kAligns{{{"align-left", "Align left"},
                                              {"align-center", "Centre"},
                                              {"align-right", "Align right"},
                                              {"align-justify", "Justify"}}};

}  // namespace

// A factor that is not finite is shown as 0.00×, so the list never prints "nan" or "inf".
std::string spacing_label(double factor) {
  std::array<char, 32> buf{};
  const int n = std::snprintf(buf.data(), buf.size(), "%.2f", std::isfinite(factor) ? factor : 0.0);
  return std::string(buf.data(), n > 0 ? static_cast<std::size_t>(n) : 0) + "\u00d7";
}

// Nothing is returned: the caller has to keep the editor as it was before the call and compare, as
// the paragraph section does with paragraph_edit.
void paragraph_extras(ui::Ui& ui, LineEditor& editor) {
  ParagraphLook& look = editor.look;
  ui.horizontal([&](ui::Ui& row) {
    if (ui::icons::button(row, "underline", 26, look.underline, i18n::t("Underline")).clicked) {
      look.underline = !look.underline;
    }
    // Zero or less means that no spacing is set; the control then shows its own name instead of a
    // factor.
    const std::string shown =
        look.line_spacing > 0 ? spacing_label(look.line_spacing) : std::string(i18n::t("Line spacing"));
    row.combo("line-spacing", i18n::t("Line spacing"), shown, [&](ui::Ui& list) {
      for (const double factor : {1.0, 1.15, 1.5, 2.0}) {
        // The exact comparison works for a factor picked here, since the same literal was stored.
        // A paragraph with spacing 1.2 marks no row, though the closed list still shows 1.20×.
        if (list.selectable(look.line_spacing == factor, spacing_label(factor)).clicked) look.line_spacing = factor;
      }
    });
  });
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Character spacing"));
    row.drag_value(look.char_spacing, -5, 50, 0.1, " pt", i18n::t("Character spacing"));
  });
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Horizontal scale"));
    row.drag_value(look.scale, 10, 400, 1, " %", i18n::t("Horizontal scale"));
  });
}

// A whole size gets no decimals: 12 gives "12 pt", 10.5 gives "10.5 pt".
std::string size_label(double size) {
  std::array<char, 32> buf{};
  const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), size);
  std::string out = ec == std::errc{} ? std::string(buf.data(), end) : std::string("?");
  return out + " pt";
}

// A look without a text form starts from a default TextBox, so the panel still draws and a change
// then returns a text box.
std::optional<added::Content> format_panel(ui::Ui& ui, ui::Color32 note, const added::Content& look) {
  const added::TextBox* given = look.text();
  const added::TextBox before = given != nullptr ? *given : added::TextBox{};
  added::TextBox box = before;
  ui::widgets::section_title(ui, "Format text");
  ui.horizontal_wrapped({6, 6}, false, [&](ui::Ui& row) {
    // An index past the list shows the first family's name but leaves box.family alone until the
    // user picks a row.
    const auto family = static_cast<std::size_t>(box.family);
    row.combo("format-family", i18n::t("Font"), family < kFamilies.size() ? kFamilies[family] : kFamilies[0],
              [&](ui::Ui& list) {
                for (std::size_t i = 0; i < kFamilies.size(); ++i) {
                  if (list.selectable(i == family, kFamilies[i]).clicked) {
                    box.family = static_cast<added::Family>(i);
                    list.close_popup();
                  }
                }
              });
    row.combo("format-size", i18n::t("Size"), size_label(box.size), [&](ui::Ui& list) {
      // A size outside the list, such as 13, is still shown on the closed list and kept; it only
      // has no marked row.
      for (const double size : kSizes) {
        if (list.selectable(size == box.size, size_label(size)).clicked) {
          box.size = size;
          list.close_popup();
        }
      }
    });
  });
  ui.horizontal([&](ui::Ui& row) {
    if (ui::icons::button(row, "bold", 26, box.bold, i18n::t("Bold")).clicked) box.bold = !box.bold;
    if (ui::icons::button(row, "italic", 26, box.italic, i18n::t("Italic")).clicked) box.italic = !box.italic;
    row.add_space(6);
    for (std::size_t i = 0; i < kAligns.size(); ++i) {
      if (ui::icons::button(row, kAligns[i].icon, 26, box.align == i, i18n::t(kAligns[i].tooltip)).clicked) {
        box.align = static_cast<std::uint8_t>(i);
      }
    }
  });
  if (const auto picked = comments::swatch_grid(ui, box.color)) box.color = *picked;
  ui.label_wrapped(i18n::t("Standard fonts; text outside Windows-1252 isn't supported yet."),
                   ui.ctx().style().text_style(ui::TextStyle::Small), note);
  // The whole value is compared, not the clicks: choosing the size that is already set returns
  // none, and so causes no edit.
  if (box == before) return std::nullopt;
  return added::Content{box};
}

}  // namespace tavrel::desktop::content_ui
