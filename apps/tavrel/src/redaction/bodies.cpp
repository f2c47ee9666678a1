/*
 * Draws the bodies of the redaction dialogs, one call per frame. A click changes the caller's
 * preferences or draft at once, so controls drawn later in the same call already follow the new
 * state. Whatever reaches beyond that data, such as running a search or removing items, is not
 * done here but returned as flags in Buttons or SearchAsks for the caller to act on. Choices that
 * do not apply at the moment are mostly disabled rather than hidden, and their values are kept.
 */
#include "redaction/bodies.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "comments/quick_bar/swatches.h"
#include "ui/i18n.h"
#include "ui/widgets.h"

namespace tavrel::desktop::redact_ui {
namespace {

namespace i18n = ui::i18n;

// One row of the properties: the label (or `label_widget`), then the
// control beside it.
void grid_row(ui::Ui& ui, const std::function<void(ui::Ui&)>& label, const std::function<void(ui::Ui&)>& control) {
  ui.horizontal([&](ui::Ui& row) {
    label(row);
    control(row);
  });
}
// Stands in for the label in rows whose control carries its own caption or continues the row
// above.
void no_label(ui::Ui&) {}

}  // namespace

Buttons buttons(ui::Ui& ui, std::string_view label, bool enabled) {
  Buttons b;
  ui.add_space(12);
  // The nested callbacks write into b by reference and b is returned right after, so this relies
  // on the layout calls running them before they return.
  ui.scope("redact-buttons", 0, [&](ui::Ui& scope) {
    scope.horizontal_right_to_left([&](ui::Ui& row) {
      // Only the primary button depends on `enabled`; "Cancel" is drawn outside this block and
      // stays available. Laid out from the right, the primary button takes the right edge.
      row.add_enabled(enabled,
                      [&](ui::Ui& r) { b.primary = ui::widgets::pill_button(r, i18n::t(label), true).clicked; });
      b.cancel = ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked;
    });
  });
  return b;
}

void props_body(ui::Ui& ui, const ui::Tokens&, RedactPrefs& prefs) {
  static constexpr std::array<std::string_view, 3> kFonts{"Helvetica", "Times Roman", "Courier"};
  static constexpr std::array<std::string_view, 3> kAlign{"Left", "Center", "Right"};
  grid_row(
      ui, [](ui::Ui& r) { r.label(i18n::t("Redacted area fill colour:")); },
      [&](ui::Ui& r) {
        // An empty `fill` means no colour, hence the negation for the tick. The argument is the
        // state wanted after the click: true while a colour is set, false when there is none.
        if (r.checkbox(!prefs.fill, i18n::t("No colour")).clicked) prefs.set_no_colour(prefs.fill.has_value());
      });
  grid_row(ui, no_label, [&](ui::Ui& r) {
    r.scope("fill", 0, [&](ui::Ui& s) {
      // The grid gives a result only when a swatch is picked; in other frames the fill is left
      // alone.
      if (auto picked = comments::swatch_grid(s, prefs.fill)) prefs.fill = *picked;
    });
  });
  grid_row(ui, no_label, [&](ui::Ui& r) {
    if (r.checkbox(prefs.overlay, i18n::t("Use overlay text")).clicked) prefs.overlay = !prefs.overlay;
  });
  // Every row below keeps its values while the overlay is off.
  ui.add_enabled(prefs.overlay, [&](ui::Ui& on) {
    grid_row(
        on,
        [&](ui::Ui& r) {
          // Both radio buttons read the one flag use_code, so exactly one of them is shown as
          // chosen, and each enables only its own control.
          if (r.radio(!prefs.use_code, i18n::t("Custom text:")).clicked) prefs.use_code = false;
        },
        [&](ui::Ui& r) {
          r.add_enabled(!prefs.use_code,
                        [&](ui::Ui& e) { (void)e.text_field(prefs.custom_text, i18n::t("Custom text:")); });
        });
    grid_row(
        on,
        [&](ui::Ui& r) {
          if (r.radio(prefs.use_code, i18n::t("Redaction code:")).clicked) prefs.use_code = true;
        },
        [&](ui::Ui& r) {
          r.add_enabled(prefs.use_code, [&](ui::Ui& e) {
            e.combo("redact-code-set", i18n::t("Redaction code:"), prefs.code_set.name, [&](ui::Ui& list) {
              for (const redact::CodeSet& set : redact::CodeSet::builtin()) {
                // Sets are matched by id, while the name serves only for display.
                if (list.selectable(set.id == prefs.code_set.id, set.name).clicked) {
                  prefs.choose_code_set(set);
                  list.close_popup();
                }
              }
            });
          });
        });
    on.add_enabled(prefs.use_code, [&](ui::Ui& e) {
      // A copy, so that the list being walked cannot change under the loop when toggle_code()
      // alters the preferences.
      const std::vector<std::string> codes = prefs.code_set.codes;
      // Four codes to a row: with 10 codes the rows start at 0, 4 and 8, and std::min ends the
      // last one after codes 8 and 9. An empty set draws no rows.
      for (std::size_t at = 0; at < codes.size(); at += 4) {
        grid_row(e, no_label, [&](ui::Ui& r) {
          for (std::size_t i = at; i < std::min(at + 4, codes.size()); ++i) {
            const bool ticked = std::ranges::find(prefs.codes, codes[i]) != prefs.codes.end();
            if (r.checkbox(ticked, codes[i]).clicked) prefs.toggle_code(codes[i]);
          }
        });
      }
    });
    grid_row(
        on, [](ui::Ui& r) { r.label(i18n::t("Font:")); },
        [&](ui::Ui& r) {
          // The index is capped for display only: a stored font of 7 shows "Courier", is not
          // rewritten, and matches no row in the list.
          const std::string_view shown = kFonts[std::min<std::size_t>(prefs.style.font, 2)];
          r.combo("redact-font", i18n::t("Font:"), shown, [&](ui::Ui& list) {
            for (std::uint8_t f = 0; f < kFonts.size(); ++f) {
              if (list.selectable(f == prefs.style.font, kFonts[f]).clicked) {
                prefs.style.font = f;
                list.close_popup();
              }
            }
          });
        });
    grid_row(
        on, [](ui::Ui& r) { r.label(i18n::t("Font size:")); },
        [&](ui::Ui& r) {
          // A size of zero or less stands for automatic sizing; there is no separate flag.
          const bool auto_size = prefs.style.font_size <= 0;
          if (r.checkbox(auto_size, i18n::t("Auto-size text to fit redaction region")).clicked) {
            prefs.set_auto_size(!auto_size);
          }
          // Reads the size again instead of using auto_size, because the checkbox above may just
          // have changed it. The size control thus follows the click within the same frame.
          if (prefs.style.font_size > 0) {
            double size = prefs.style.font_size;
            // The control works on a local double, and the preferences are touched only on a
            // change, through set_font_size().
            if (r.drag_value(size, kMinFontSize, kMaxFontSize, 1, " pt", i18n::t("Font size:")).changed) {
              prefs.set_font_size(size);
            }
          }
        });
    grid_row(
        on, [](ui::Ui& r) { r.label(i18n::t("Font colour:")); },
        [&](ui::Ui& r) {
          r.scope("font-colour", 0, [&](ui::Ui& s) {
            if (auto picked = comments::swatch_grid(s, prefs.style.font_colour)) prefs.style.font_colour = *picked;
          });
        });
    grid_row(on, no_label, [&](ui::Ui& r) {
      if (r.checkbox(prefs.style.repeat, i18n::t("Repeat overlay text")).clicked) {
        prefs.style.repeat = !prefs.style.repeat;
      }
    });
    grid_row(
        on, [](ui::Ui& r) { r.label(i18n::t("Text alignment:")); },
        [&](ui::Ui& r) {
          // The position in kAlign is the value stored in style.align, so the order of the names
          // is part of the setting's meaning.
          for (std::uint8_t a = 0; a < kAlign.size(); ++a) {
            if (r.radio(prefs.style.align == a, i18n::t(kAlign[a])).clicked) prefs.style.align = a;
          }
        });
  });
}

// Page numbers in the draft count from 1. The last step raises `to` when it lies below `from`: 7
// to 3 becomes 7 to 7. It runs in every frame, also while "Current page" is chosen.
void pages_body(ui::Ui& ui, PageRangeDraft& draft, std::size_t page_count) {
  if (ui.radio(draft.current_page, i18n::t("Current page")).clicked) draft.current_page = true;
  ui.horizontal([&](ui::Ui& row) {
    if (row.radio(!draft.current_page, i18n::t("Pages from")).clicked) draft.current_page = false;
    row.add_enabled(!draft.current_page, [&](ui::Ui& e) {
      // At least 1, so that the bounds of the two fields do not cross for a page count of 0.
      const double last = static_cast<double>(std::max<std::size_t>(page_count, 1));
      double from = static_cast<double>(draft.from);
      // The control needs a double, so the page is converted both ways; writing back only on a
      // change leaves an untouched value exactly as it was.
      if (e.drag_value(from, 1, last, 1, "", i18n::t("Pages from")).changed)
        draft.from = static_cast<std::size_t>(from);
      e.label(i18n::t("to"));
      double to = static_cast<double>(draft.to);
      if (e.drag_value(to, 1, last, 1, "", i18n::t("to")).changed) draft.to = static_cast<std::size_t>(to);
    });
    row.label(i18n::fmt(i18n::t("of {name}"), {{"name", std::to_string(page_count)}}));
  });
  // The range never runs backwards.
  draft.to = std::max(draft.to, draft.from);
}

// Each of the three modes has a radio button followed by its own controls, enabled only in that
// mode. Switching modes clears nothing, so the query, the word list and the pattern all survive a
// change of mind.
SearchAsks search_body(ui::Ui& ui, const ui::Tokens& t, SearchDraft& draft) {
  static constexpr std::array<std::string_view, 5> kPatterns{"Phone Numbers", "Email Addresses", "Credit Cards",
                                                             "Social Security Numbers", "Dates"};
  SearchAsks asked;
  if (ui.radio(draft.mode == SearchMode::Single, i18n::t("Single word or phrase")).clicked) {
    draft.mode = SearchMode::Single;
  }
  ui.add_enabled(draft.mode == SearchMode::Single, [&](ui::Ui& e) {
    // Enter only raises the flag; the search itself is left to the caller.
    if (e.text_field(draft.query, i18n::t("Text to find")).submitted) asked.run = true;
  });
  ui.add_space(6);
  if (ui.radio(draft.mode == SearchMode::Multiple, i18n::t("Multiple words or phrases")).clicked) {
    draft.mode = SearchMode::Multiple;
  }
  ui.add_enabled(draft.mode == SearchMode::Multiple, [&](ui::Ui& e) {
    e.scroll_area(e.make_id("redact-words-scroll"), 120, [&](ui::Ui& s) {
      (void)s.text_area(s.make_id("redact-words"), draft.words, i18n::t("One word or phrase per line"), {380, 72},
                        false);
    });
    e.horizontal([&](ui::Ui& row) {
      if (ui::widgets::pill_button(row, i18n::t("Import list…"), false).clicked) asked.import_list = true;
      // Counted after the text area is drawn, so the number includes what was typed in this frame.
      row.label(i18n::fmt(i18n::t("{n} word(s) or phrase(s)"), {{"n", std::to_string(word_count(draft.words))}}));
    });
  });
  ui.add_space(6);
  if (ui.radio(draft.mode == SearchMode::Patterns, i18n::t("Patterns")).clicked) draft.mode = SearchMode::Patterns;
  ui.add_enabled(draft.mode == SearchMode::Patterns, [&](ui::Ui& e) {
    // The remainder keeps the index inside the table: a stored 7 shows entry 2, "Credit Cards".
    // The list below compares the raw value, so no row is selected in that case.
    const std::string_view shown = kPatterns[draft.pattern % kPatterns.size()];
    e.combo("redact-pattern", i18n::t("Patterns"), i18n::t(shown), [&](ui::Ui& list) {
      for (std::uint8_t p = 0; p < kPatterns.size(); ++p) {
        if (list.selectable(p == draft.pattern, i18n::t(kPatterns[p])).clicked) {
          draft.pattern = p;
          list.close_popup();
        }
      }
    });
  });
  ui.add_space(6);
  const ui::FontId body = ui.ctx().style().text_style(ui::TextStyle::Body);
  ui.label_wrapped(i18n::t("Text in images isn't found; recognise text (OCR) first."), body, t.text_muted);
  // An empty line is skipped, so no blank label is drawn when there is no result to tell.
  if (const std::string line = result_line(draft); !line.empty()) ui.label_wrapped(line, body, t.text_muted);
  return asked;
}

// Only explains: the count goes into the sentence, and the buttons are not part of this body.
void apply_body(ui::Ui& ui, const ui::Tokens& t, std::size_t marks) {
  const ui::FontId body = ui.ctx().style().text_style(ui::TextStyle::Body);
  ui.label_wrapped(apply_sentence(marks), body, t.text);
  ui.add_space(4);
  ui.label_wrapped(i18n::t("Save the document afterwards: saving rewrites the whole file so no trace of the "
                           "removed content stays in it."),
                   body, t.text_muted);
}

Buttons hidden_body(ui::Ui& ui, const ui::Tokens& t, std::span<HiddenRow> rows) {
  const ui::FontId body = ui.ctx().style().text_style(ui::TextStyle::Body);
  ui.label_wrapped(i18n::t("Select the items to remove from this document."), body, t.text_muted);
  ui.add_space(8);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    HiddenRow& row = rows[i];
    // The row index is part of the scope, which keeps the otherwise alike rows apart.
    ui.scope("hidden-row", i, [&](ui::Ui& s) {
      s.horizontal([&](ui::Ui& line) {
        line.add_enabled(row.count > 0, [&](ui::Ui& e) {
          // A row that found nothing is drawn unticked and disabled even if its `ticked` flag is
          // set; the flag itself is not cleared.
          if (e.checkbox(row.ticked && row.count > 0, i18n::t(row.label)).clicked) row.ticked = !row.ticked;
        });
        line.label_in(row.count > 0 ? std::to_string(row.count) : std::string(i18n::t("None found")), body,
                      t.text_muted);
      });
    });
  }
  ui.add_space(6);
  ui.label_wrapped(i18n::t("Form fields are flattened: their values stay visible. Saving rewrites the whole file."),
                   body, t.text_muted);
  // Evaluated after the rows are drawn, so ticking the first item enables "Remove" in the same
  // frame.
  return buttons(ui, "Remove", can_remove(rows));
}

// Text only, with no draft to edit and nothing to report; the second paragraph is muted to set the
// advice on saving apart from the list of what is removed.
void sanitize_body(ui::Ui& ui, const ui::Tokens& t) {
  const ui::FontId body = ui.ctx().style().text_style(ui::TextStyle::Body);
  ui.label_wrapped(i18n::t("Sanitizing removes hidden information from the document: metadata, file attachments, "
                           "comments, form fields (flattened), hidden text and layers, bookmarks, links, actions "
                           "and scripts, and private application data."),
                   body, t.text);
  ui.add_space(4);
  ui.label_wrapped(
      i18n::t("Save the document afterwards; saving rewrites the whole file so nothing removed stays in it."), body,
      t.text_muted);
}

}  // namespace tavrel::desktop::redact_ui
