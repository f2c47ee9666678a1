// The Appearance, Position and Options tabs of Field Properties. Every
// control reads and writes the draft each frame; the rules that tie
// controls together are the draft's (field_props.h).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "comments/quick_bar/swatches.h"
#include "forms/fields/field_props.h"
#include "forms/prepare/prepare.h"
#include "ui/i18n.h"
#include "ui/widgets.h"

namespace tavrel::desktop::prepare {
namespace {

namespace i18n = ui::i18n;
namespace author = forms::author;
using forms::FieldKind;

constexpr float kLabels = 120;
// The order matters: appearance_tab stores the picked index plus one as the border width, so Thin
// is 1, Medium 2 and Thick 3.
constexpr std::array<std::string_view, 3> kThickness{"Thin", "Medium", "Thick"};
// The index times 90 is the angle handed to rotate_to, so the entries must stay in quarter-turn
// order.
constexpr std::array<std::string_view, 4> kRotations{"0°", "90°", "180°", "270°"};

// The "Line Thickness:" entry a width shows.
std::size_t thickness_of(double width) { return width <= 1 ? 0 : width <= 2 ? 1 : 2; }

// The check box only reports the click and never changes what it is given, so the flip happens
// here.
void toggle(ui::Ui& ui, bool& value, std::string_view label) {
  if (ui.checkbox(value, i18n::t(label)).clicked) value = !value;
}

// "No color" and the swatches of one optional colour.
void colour_row(ui::Ui& ui, std::string_view label, std::uint64_t index, std::optional<author::Rgb>& colour) {
  // `index` keeps the widget ids of one editor apart from another's: the border passes 0 and the
  // fill 1. Two rows sharing an index would share ids.
  labelled(ui, label, kLabels, [&](ui::Ui& row) { colour_editor(row, index, colour); });
}

// A check box, then a drag value enabled only while it is ticked, then a
// trailing label.
void limit_row(ui::Ui& ui, bool ticked, std::string_view label, const std::function<void()>& toggled,
               std::uint64_t& count, double low, double high) {
  // `ticked` is a copy taken before the click. `toggled` changes the draft, but the drag value
  // below keeps its old enabled state until the next frame.
  ui.horizontal([&](ui::Ui& row) {
    if (row.checkbox(ticked, i18n::t(label)).clicked) toggled();
    row.add_enabled(ticked, [&](ui::Ui& inner) {
      // The drag value edits a double, so the count is copied out and written back only on a
      // change. A stored count outside low to high is therefore left alone until someone edits it.
      double value = static_cast<double>(count);
      if (inner.drag_value(value, low, high, 1, "", i18n::t(label)).changed) {
        // Clamping comes before the cast because converting a negative double to an unsigned type
        // is undefined.
        count = static_cast<std::uint64_t>(std::clamp(value, low, high));
      }
    });
    row.label(i18n::t("characters"));
  });
}

void text_options(ui::Ui& ui, FieldDraft& d) {
  labelled(ui, "Alignment:", kLabels, [&](ui::Ui& row) {
    // An alignment outside 0 to 2 is clamped for display only, so it cannot index past the three
    // entries: a stored 5 shows entry 2 and stays 5 until another is picked.
    const auto shown = static_cast<std::size_t>(std::clamp<std::int64_t>(d.align, 0, 2));
    if (auto picked =
            choose(row, "field-align", i18n::t("Alignment:"), i18n::t(kAlignments[shown]), kAlignments, shown, true)) {
      d.align = static_cast<std::int64_t>(*picked);
    }
  });
  ui.add_space(8);
  labelled(ui, "Default Value:", kLabels, [&](ui::Ui& row) {
    (void)row.text_field_with_id(row.make_id("field-default"), d.default_value, i18n::t("Default Value"), 260,
                                 row.ctx().style().text_style(ui::TextStyle::Body), false);
  });
  ui.add_space(6);
  // While the comb bit is set, a ticked "Multi-line" is taken back at once.
  toggle(ui, d.multiline, "Multi-line");
  flag_box(ui, d.flags, 0x800000, true, "Scroll long text");
  flag_box(ui, d.flags, 0x2000000, false, "Allow Rich Text Formatting");
  // This row and the comb row below edit the same max_length, under different ranges: 0 to 10000
  // here, 1 to 500 there. Unticking changes only d.limit and keeps the number.
  limit_row(
      ui, d.limit, "Limit of", [&] { d.limit = !d.limit; }, d.max_length, 0, 10000);
  flag_box(ui, d.flags, 0x2000, false, "Password");
  flag_box(ui, d.flags, 0x100000, false, "Field is used for file selection");
  flag_box(ui, d.flags, 0x400000, true, "Check spelling");
  const bool comb = (d.flags & 0x1000000) != 0;
  // The exclusive or flips the comb bit alone and leaves the flags set by the boxes above as they
  // are.
  limit_row(
      ui, comb, "Comb of", [&] { d.flags ^= 0x1000000; }, d.max_length, 1, 500);
  // This has to follow the controls: called earlier, it would miss a "Multi-line" or "Comb of"
  // click made in this same frame.
  keep_comb(d);
}

void check_options(ui::Ui& ui, FieldDraft& d) {
  const bool radio = d.kind == FieldKind::Radio;
  ui.label(i18n::fmt(i18n::t("Export Value: {on}"), {{"on", d.export_value}}));
  // An empty default means unchecked. Without the first test, an empty export value would equal an
  // empty default and show as ticked.
  const bool checked = !d.default_value.empty() && d.default_value == d.export_value;
  if (ui.checkbox(checked, i18n::t(radio ? "Button is checked by default" : "Check box is checked by default"))
          .clicked) {
    // Being on by default is stored as the export value itself. With an export value of "Yes",
    // ticking sets the default to "Yes" and unticking empties it.
    d.default_value = checked ? std::string() : d.export_value;
  }
  if (d.check_style) {
    labelled(ui, radio ? "Button Style:" : "Check Box Style:", kLabels, [&](ui::Ui& row) {
      // The enumerator's number doubles as the index into kCheckStyles, and the pick is cast
      // straight back, so the list and the enum must keep the same order.
      const auto current = static_cast<std::size_t>(static_cast<author::CheckStyle::Value>(*d.check_style));
      if (auto picked = choose(row, "field-check-style", i18n::t(radio ? "Button Style:" : "Check Box Style:"),
                               i18n::t(kCheckStyles[current]), kCheckStyles, current, true)) {
        d.check_style = author::CheckStyle(static_cast<author::CheckStyle::Value>(*picked));
      }
    });
  }
  // text_options uses this same bit for "Allow Rich Text Formatting". What it means depends on the
  // field's kind, so it may be offered here for radio buttons only.
  if (radio) flag_box(ui, d.flags, 0x2000000, false, "Buttons with the same name and value are selected in unison");
}

// Clicks are only noted while the rows are drawn and applied after the loop. Erasing or swapping
// inside it would change d.items while the rows still read from it.
void item_list(ui::Ui& ui, FieldDraft& d) {
  std::optional<std::size_t> remove;
  std::optional<std::size_t> up;
  ui.scroll_area(ui.make_id("field-items"), 140, [&](ui::Ui& list) {
    for (std::size_t i = 0; i < d.items.size(); ++i) {
      // The scope goes by position, not text, so two items with the same text still get separate
      // buttons.
      list.scope("field-item", i, [&](ui::Ui& row_scope) {
        row_scope.horizontal([&](ui::Ui& row) {
          row.label(d.items[i]);
          row.horizontal_right_to_left([&](ui::Ui& end) {
            const ui::Response del = end.button(i18n::t("Delete"));
            const std::string named = i18n::fmt(i18n::t("Delete {o}"), {{"o", d.items[i]}});
            // The visible text is "Delete" in each row, so the accessible name and the hover text
            // add the item it belongs to.
            end.ctx().access_node(del.id, ui::Role::Button).label = named;
            end.hover_text(del, named);
            if (del.clicked) remove = i;
            if (i > 0 && end.button(i18n::t("Up")).clicked) up = i;
          });
        });
      });
    }
  });
  // At most one change is made per frame, and a delete wins over a move.
  if (remove && *remove < d.items.size()) {
    d.items.erase(d.items.begin() + static_cast<std::ptrdiff_t>(*remove));
  } else if (up && *up > 0 && *up < d.items.size()) {
    // Moves the item one place earlier: with A, B, C and `up` at 2, the list becomes A, C, B.
    std::swap(d.items[*up - 1], d.items[*up]);
  }
}

void choice_options(ui::Ui& ui, FieldDraft& d, const ui::Tokens& tokens) {
  labelled(ui, "Item:", kLabels, [&](ui::Ui& row) {
    const ui::Response typed = row.text_field_with_id(row.make_id("field-new-item"), d.new_item, i18n::t("Item"), 240,
                                                      row.ctx().style().text_style(ui::TextStyle::Body), false);
    if (row.button(i18n::t("Add")).clicked || typed.submitted) add_item(d);
  });
  ui.add_space(6);
  ui::widgets::section_title(ui, "Item List");
  item_list(ui, d);
  // Tested after the list has been drawn, so deleting the last item brings up the hint in the same
  // frame.
  if (d.items.empty()) {
    ui.label_in(i18n::t("Add the choices people pick from."), ui.ctx().style().text_style(ui::TextStyle::Body),
                tokens.text_muted);
  }
  ui.add_space(6);
  labelled(ui, "Default:", kLabels, [&](ui::Ui& row) {
    const std::string_view none = i18n::t("(none)");
    // An empty default stands for "(none)". Otherwise the closed combo shows the stored text as it
    // is, without looking it up in the items.
    row.combo("field-default-item", i18n::t("Default:"), d.default_value.empty() ? none : d.default_value,
              [&](ui::Ui& list) {
                if (list.selectable(d.default_value.empty(), none).clicked) {
                  d.default_value.clear();
                  list.close_popup();
                }
                for (std::size_t i = 0; i < d.items.size(); ++i) {
                  list.scope("field-default-entry", i, [&](ui::Ui& entry) {
                    if (entry.selectable(d.items[i] == d.default_value, d.items[i]).clicked) {
                      // The default is kept as the item's text, not its index, so moving items
                      // does not change it. Items with equal text all show as selected.
                      d.default_value = d.items[i];
                      entry.close_popup();
                    }
                  });
                }
              });
  });
  flag_box(ui, d.flags, 0x80000, false, "Sort items");
  if (d.kind == FieldKind::Combo) {
    flag_box(ui, d.flags, 0x40000, false, "Allow user to enter custom text");
    flag_box(ui, d.flags, 0x400000, true, "Check spelling");
  }
  if (d.kind == FieldKind::List) flag_box(ui, d.flags, 0x200000, false, "Multiple selection");
  flag_box(ui, d.flags, 0x4000000, false, "Commit selected value immediately");
}

}  // namespace

void colour_editor(ui::Ui& ui, std::uint64_t index, std::optional<author::Rgb>& colour) {
  ui.scope("field-color", index, [&](ui::Ui& group) {
    if (group.checkbox(!colour, i18n::t("No color")).clicked) {
      // Unticking needs some colour to start from and takes black; ticking drops the current
      // colour.
      colour = colour ? std::nullopt : std::optional<author::Rgb>(author::Rgb{0, 0, 0});
    }
    // Picking a swatch sets a colour, which also unticks "No color", since that box is ticked only
    // while the optional is empty.
    if (auto picked = comments::swatch_grid(group, colour)) colour = *picked;
  });
}

void appearance_tab(ui::Ui& ui, FieldDraft& d) {
  labelled(ui, "Font Size:", kLabels, [&](ui::Ui& row) {
    const bool automatic = d.font_size == 0;
    // A size of 0 means automatic. Leaving "Auto" starts at 12 points, and returning to it
    // discards the size that was set.
    if (row.checkbox(automatic, i18n::t("Auto")).clicked) d.font_size = automatic ? 12 : 0;
    // Reads the draft again instead of `automatic`, so a click on "Auto" enables or disables the
    // size in the same frame.
    row.add_enabled(d.font_size != 0, [&](ui::Ui& inner) {
      double size = d.font_size;
      // The second test keeps an automatic size at 0 even if the disabled control reports a
      // change; its range starts at 2, so writing it back would end "Auto".
      if (inner.drag_value(size, 2, 100, 0.25, " pt", i18n::t("Font Size:")).changed && d.font_size != 0) {
        d.font_size = size;
      }
    });
  });
  // A draft without a look offers the font size only; everything below edits the look in place.
  if (!d.look) return;
  author::Look& look = *d.look;
  ui.add_space(10);
  labelled(ui, "Font:", kLabels, [&](ui::Ui& row) {
    const auto current = static_cast<std::size_t>(look.font);
    // Font names are passed as they stand, without i18n::t, unlike the thickness and line style
    // names.
    if (auto picked = choose(row, "field-font", i18n::t("Font:"), kFontNames[current], kFontNames, current, false)) {
      look.font = static_cast<author::FieldFont>(*picked);
    }
  });
  ui.add_space(10);
  labelled(ui, "Text Color:", kLabels, [&](ui::Ui& row) {
    row.scope("field-text-color", 0, [&](ui::Ui& group) {
      // Text always has a colour, so the swatches are used directly, without the "No color" box
      // that border and fill get.
      if (auto picked = comments::swatch_grid(group, look.text_color)) look.text_color = *picked;
    });
  });
  ui.add_space(10);
  ui::widgets::section_title(ui, "Borders and Colors");
  colour_row(ui, "Border Color:", 0, look.border);
  ui.add_space(8);
  colour_row(ui, "Fill Color:", 1, look.fill);
  ui.add_space(8);
  labelled(ui, "Line Thickness:", kLabels, [&](ui::Ui& row) {
    // Widths between the entries round up and larger ones show the last: 1.5 shows Medium and 7
    // shows Thick. The stored width changes only on a pick, which writes exactly 1, 2 or 3.
    const std::size_t current = thickness_of(look.width);
    if (auto picked = choose(row, "field-thickness", i18n::t("Line Thickness:"), i18n::t(kThickness[current]),
                             kThickness, current, true)) {
      look.width = static_cast<double>(*picked + 1);
    }
  });
  ui.add_space(8);
  labelled(ui, "Line Style:", kLabels, [&](ui::Ui& row) {
    const auto current = static_cast<std::size_t>(look.style);
    if (auto picked = choose(row, "field-line-style", i18n::t("Line Style:"), i18n::t(kLineStyles[current]),
                             kLineStyles, current, true)) {
      look.style = static_cast<author::BorderStyle>(*picked);
    }
  });
}

void position_tab(ui::Ui& ui, FieldDraft& d, const ui::Tokens& tokens) {
  // Draws two values side by side, each written straight into the draft by its drag value. Only
  // the lower bounds differ: the left and bottom edges may go negative, while width and height
  // stop at 4 points.
  const auto pair = [&](std::string_view a, double& va, double low_a, std::string_view b, double& vb, double low_b) {
    ui.horizontal([&](ui::Ui& row) {
      labelled(row, a, 60, [&](ui::Ui& cell) { (void)cell.drag_value(va, low_a, 14400, 0.5, " pt", i18n::t(a)); });
      row.add_space(12);
      labelled(row, b, 60, [&](ui::Ui& cell) { (void)cell.drag_value(vb, low_b, 14400, 0.5, " pt", i18n::t(b)); });
    });
  };
  pair("Left:", d.left, -14400, "Bottom:", d.bottom, -14400);
  ui.add_space(10);
  pair("Width:", d.width, 4, "Height:", d.height, 4);
  ui.label_in(i18n::t("Points from the page's bottom-left corner."), ui.ctx().style().text_style(ui::TextStyle::Body),
              tokens.text_muted);
  ui.add_space(8);
  labelled(ui, "Rotation:", kLabels, [&](ui::Ui& row) {
    // An angle that matches no entry selects none: 270 gives index 3, while 45 and 360 give
    // nothing. The range test also keeps -90, a multiple of 90, from becoming a huge index.
    const std::optional<std::size_t> current =
        d.rotation % 90 == 0 && d.rotation >= 0 && d.rotation <= 270
            ? std::optional<std::size_t>(static_cast<std::size_t>(d.rotation / 90))
            : std::nullopt;
    // The closed control shows the real angle, so a field turned by 45 degrees still reads "45°"
    // though no entry is selected.
    const std::string shown = std::to_string(d.rotation) + "°";
    if (auto picked = choose(row, "field-rotation", i18n::t("Rotation:"), shown, kRotations, current, false)) {
      rotate_to(d, static_cast<std::int64_t>(*picked) * 90);
    }
  });
}

// Picks the controls by the field's kind. Check boxes share theirs with radio buttons and combos
// with lists, each telling the two apart inside; push buttons and signatures show nothing.
void options_tab(ui::Ui& ui, FieldDraft& d, const ui::Tokens& tokens) {
  switch (d.kind) {
    case FieldKind::Text: text_options(ui, d); break;
    case FieldKind::CheckBox:
    case FieldKind::Radio: check_options(ui, d); break;
    case FieldKind::Combo:
    case FieldKind::List: choice_options(ui, d, tokens); break;
    case FieldKind::PushButton:
    case FieldKind::Signature: break;
  }
}

}  // namespace tavrel::desktop::prepare
