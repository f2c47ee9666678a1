/*
 * Draws the tabs of the active document's property dialog and turns what the user changes there
 * into edits. Each time the body is drawn, fill_drafts makes sure a working copy exists, the
 * chosen tab shows facts from the document or edits that copy in place, and draft_changes compares
 * the copy with the document to tell the footer whether anything differs. The document itself is
 * left alone until confirmation, when the same comparison supplies the batch of edits. Tab
 * switches, commands and revision requests are only recorded in the DialogOutcome for the dialog
 * frame to act on. The drafts live in the room state shared through RoomContext, so they outlast a
 * single drawing and must be cleared when the dialog closes.
 */
#include "dialogs/properties.h"

#include <algorithm>
#include <string>

#include "app/room_context.h"
#include "dialogs/dialog_kinds.h"
#include "files/files.h"
#include "platform/number_text.h"
#include "platform/text.h"
#include "ui/bidi.h"
#include "ui/i18n.h"
#include "ui/widgets.h"

namespace tavrel::desktop::dialogs {
namespace {

namespace i18n = ui::i18n;
using organize::view::InitialView;
using organize::view::Magnification;
using organize::view::Navigation;
using MagKind = Magnification::Kind;

// The first column of every tab's grid: labels start at its left edge and
// values 18 points after it.
constexpr float kLabelColumn = 230;
constexpr float kColumnGap = 18;
constexpr float kRowGap = 8;
// Every right the security buttons need.
constexpr std::int32_t kFullRights = 0xF3C;

// The three theme colours a fact row needs: its label, the dash that stands for a missing value,
// and longer running text such as the repair notes. properties_body takes them from the muted,
// faint and normal text tokens.
struct Colours {
  ui::Color32 label;
  ui::Color32 empty;
  ui::Color32 text;
};

// One grid row: the label cell (already translated) in `colour`, then the
// value cell drawn by `value`.
void grid_row(ui::Ui& ui, std::string_view label, std::optional<ui::Color32> colour,
              const std::function<void(ui::Ui&)>& value) {
  // The spacer fills whatever the label leaves of its column, so values line up: a label 100 wide
  // gets 130 + 18 = 148. An empty label is not drawn and the spacer is the full 248, which puts
  // unlabelled frames and buttons under the values. A label wider than 230 still keeps the 18 gap,
  // but pushes its value to the right. Callers pass lambdas that capture locals by reference, so
  // this relies on the row being drawn before horizontal returns.
  ui.horizontal([&](ui::Ui& row) {
    const ui::FontId font = row.ctx().style().text_style(ui::TextStyle::Body);
    const float width = label.empty() ? 0 : row.label_in(label, font, colour).rect.width();
    row.allocate_exact_size({std::max(0.0f, kLabelColumn - width) + kColumnGap, 1});
    value(row);
  });
  ui.add_space(kRowGap);
}

// A read-only fact: "—" in the empty colour when there is no value.
void property_row(ui::Ui& ui, const Colours& c, std::string_view english, std::string_view value) {
  // Only the label is translated here. The value is shown as given, so callers translate fixed
  // wording themselves and pass names, paths and numbers through unchanged.
  grid_row(ui, i18n::t(english), c.label, [&](ui::Ui& row) {
    if (value.empty()) {
      row.label_in("\u2014", row.ctx().style().text_style(ui::TextStyle::Body), c.empty);
    } else {
      row.label(value);
    }
  });
}

std::string visual(std::string_view text) { return ui::bidi::visual(text).str(); }
// An absent entry becomes an empty string, which property_row then shows as the dash; absent and
// empty entries therefore look the same.
std::string text_or_empty(const std::optional<std::string>& text) { return text.value_or(std::string()); }

// What the tabs may show and change, worked out afresh for each drawing. It refers to the document
// rather than copying it, so it must not be kept beyond the drawing. The flags start false, so a
// document that can't be read grants nothing.
struct Facts {
  engine::Document& doc;
  bool readable = false;
  bool may_change = false;
  bool full_rights = false;
  std::optional<engine::SecuritySummary> security;
};

// Derives the rights from the security summary. A document without security counts as opened by
// its owner, so both rights are granted; otherwise the permission bits decide unless the owner
// password was used.
Facts facts_of(engine::Document& doc) {
  Facts f{doc};
  f.readable = doc.editor.has_value() && !doc.unreadable;
  // Returning here keeps security_summary from being called on a document without an editor or
  // marked unreadable, and leaves both rights false, so the tabs fall back to read-only rows and
  // disabled controls.
  if (!f.readable) return f;
  f.security = doc.security_summary();
  const bool owner = !f.security || f.security->owner;
  const std::int32_t bits = f.security ? f.security->permissions : -1;
  // One bit is enough to edit the description and the open-view settings.
  f.may_change = owner || (bits & static_cast<std::int32_t>(engine::commands::kPermitModify)) != 0;
  // All the bits of the mask must be set, not just some: a document that lacks a single one of
  // them gets no security buttons unless its owner opened it.
  f.full_rights = owner || (bits & kFullRights) == kFullRights;
  return f;
}

// Shows editable fields only when the draft belongs to this very document and changing is
// permitted; otherwise the same four entries appear as plain facts read from the document's info.
// The file name, application and producer are read-only in both cases.
void description_tab(ui::Ui& ui, const Colours& c, const Facts& f, std::optional<DescriptionDraft>& draft) {
  const inspect::DocInfo& info = f.doc.info;
  property_row(ui, c, "File", visual(f.doc.name));
  if (draft && draft->doc == f.doc.id && f.may_change) {
    for (std::size_t i = 0; i < kDescriptionKeys.size(); ++i) {
      const std::string_view label = i18n::t(kDescriptionKeys[i]);
      grid_row(ui, label, c.label, [&](ui::Ui& row) {
        // The id is built from the entry's English key, so each field has its own and it stays the
        // same between drawings and when the interface language changes.
        const ui::Id id = row.make_id("info:" + std::string(kDescriptionKeys[i]));
        // The field writes straight into the draft's text; draft_changes later compares it with
        // the document's value for the same key, so texts and kDescriptionKeys must keep the same
        // order.
        row.text_field_with_id(id, draft->texts[i], label, 420, row.ctx().style().text_style(ui::TextStyle::Body),
                               false);
      });
    }
  } else {
    property_row(ui, c, "Title", text_or_empty(info.title));
    property_row(ui, c, "Author", text_or_empty(info.author));
    property_row(ui, c, "Subject", text_or_empty(info.subject));
    property_row(ui, c, "Keywords", text_or_empty(info.keywords));
  }
  property_row(ui, c, "Application", text_or_empty(info.creator));
  property_row(ui, c, "PDF producer", text_or_empty(info.producer));
}

// The long wording of each panel, as the open list shows it.
constexpr std::array<std::string_view, 5> kNavigationItems = {"Page Only", "Bookmarks Panel and Page",
                                                              "Pages Panel and Page", "Attachments Panel and Page",
                                                              "Layers Panel and Page"};
// The closed list's shorter wording.
constexpr std::array<std::string_view, 5> kNavigationShort = {"Page Only", "Bookmarks", "Pages Panel and Page",
                                                              "Attachments", "Layers"};
// Indexed by the numeric value of the view's layout, both for the closed list's text and for
// picking, so the order here must follow that enumeration.
constexpr std::array<std::string_view, 7> kLayoutItems = {"Default",
                                                          "Single Page",
                                                          "Single Page Continuous",
                                                          "Two-Up (Facing)",
                                                          "Two-Up Continuous (Facing)",
                                                          "Two-Up (Cover Page)",
                                                          "Two-Up Continuous (Cover Page)"};
// Indexed by Magnification::Kind. Percent has no name here and is handled before the lookup in
// magnification_text.
constexpr std::array<std::string_view, 6> kMagnificationNames = {"Default",   "Actual Size", "Fit Page",
                                                                 "Fit Width", "Fit Height",  "Fit Visible"};
constexpr std::array<double, 5> kPercentItems = {50, 75, 125, 150, 200};

void heading(ui::Ui& ui, std::string_view english) {
  ui.label_in(i18n::t(english), ui::theme::semibold(12.5f));
  ui.add_space(kRowGap);
}

// A drop-down over `items`; the value changes only when another item is
// picked.
template <class T, std::size_t N>
void choice_list(ui::Ui& row, std::string_view id, std::string_view shown, const std::array<std::string_view, N>& items,
                 T& value) {
  // An item's position is the enumerator's numeric value, so `items` must list every value in
  // enumeration order, starting at 0. Picking the third item, for example, stores
  // static_cast<T>(2). Clicking the current item changes nothing.
  row.combo(id, shown, [&](ui::Ui& list) {
    for (std::size_t i = 0; i < N; ++i) {
      const bool current = static_cast<std::size_t>(value) == i;
      if (list.selectable(current, i18n::t(items[i])).clicked && !current) value = static_cast<T>(i);
    }
  });
}

// Edits the draft's view in place and shows nothing unless the draft belongs to this document.
// Without the right to change, the controls are still drawn with their current values, but
// disabled.
void initial_view_tab(ui::Ui& ui, const Facts& f, std::optional<InitialViewDraft>& draft) {
  if (!draft || draft->doc != f.doc.id) return;
  InitialView& v = draft->view;
  ui.add_enabled(f.may_change, [&](ui::Ui& area) {
    heading(area, "Layout and Magnification");
    grid_row(area, i18n::t("Navigation tab"), std::nullopt, [&](ui::Ui& row) {
      // The closed list uses the short wording and the open list the long one; both arrays are
      // indexed by the same value and must stay in step.
      choice_list(row, "properties-navigation", i18n::t(kNavigationShort[static_cast<std::size_t>(v.navigation)]),
                  kNavigationItems, v.navigation);
    });
    grid_row(area, i18n::t("Page layout"), std::nullopt, [&](ui::Ui& row) {
      choice_list(row, "properties-layout", i18n::t(kLayoutItems[static_cast<std::size_t>(v.layout)]), kLayoutItems,
                  v.layout);
    });
    grid_row(area, i18n::t("Magnification"), std::nullopt, [&](ui::Ui& row) {
      // The closed text comes from the value itself, not from the list, so a percentage that is
      // not offered, such as 66.5, still shows as "66.5%" while no item is marked as current.
      row.combo("properties-magnification", magnification_text(v.magnification), [&](ui::Ui& list) {
        auto item = [&](Magnification m) {
          const bool current = m == v.magnification;
          if (list.selectable(current, magnification_text(m)).clicked && !current) v.magnification = m;
        };
        // The named kinds come first, by casting the index to the kind, and the fixed percentages
        // follow.
        for (std::size_t i = 0; i < kMagnificationNames.size(); ++i) item(Magnification::of(static_cast<MagKind>(i)));
        for (const double p : kPercentItems) item(Magnification::percentage(p));
      });
    });
    grid_row(area, i18n::t("Open to page"), std::nullopt, [&](ui::Ui& row) {
      // At least 1, so that the field's range and the clamp below stay valid for a document
      // without pages; the label after the field still gives the real count.
      const double pages = static_cast<double>(std::max<std::size_t>(1, f.doc.info.pages.size()));
      // The draft counts pages from 0 and the field from 1: page 2 in the draft shows as 3, and
      // typing 5 stores 4. Clamping before the subtraction keeps the unsigned result from wrapping
      // below zero.
      double shown = static_cast<double>(v.page) + 1;
      if (row.number_field(shown, 1, pages, "", i18n::t("Open to page")).changed) {
        v.page = static_cast<std::size_t>(std::clamp(shown, 1.0, pages)) - 1;
      }
      row.label(i18n::fmt(i18n::t("of {pages}"), {{"pages", std::to_string(f.doc.info.pages.size())}}));
    });
    auto check = [](ui::Ui& column, bool& flag, std::string_view text) {
      if (column.checkbox(flag, text).clicked) flag = !flag;
    };
    heading(area, "Window Options");
    grid_row(area, "", std::nullopt, [&](ui::Ui& row) {
      row.frame(ui::FrameStyle{}, std::nullopt, [&](ui::Ui& column) {
        check(column, v.fit_window, i18n::t("Resize window to initial page"));
        check(column, v.center_window, i18n::t("Center window on screen"));
        check(column, v.full_screen, i18n::t("Open in Full Screen mode"));
        column.horizontal([&](ui::Ui& line) {
          line.label(i18n::t("Show:"));
          // Both radio buttons stand for the one flag, so exactly one of them is shown as chosen.
          if (line.radio(!v.display_title, i18n::t("File Name")).clicked) v.display_title = false;
          if (line.radio(v.display_title, i18n::t("Document Title")).clicked) v.display_title = true;
        });
      });
    });
    heading(area, "User Interface Options");
    grid_row(area, "", std::nullopt, [&](ui::Ui& row) {
      row.frame(ui::FrameStyle{}, std::nullopt, [&](ui::Ui& column) {
        check(column, v.hide_menubar, i18n::t("Hide menu bar"));
        check(column, v.hide_toolbar, i18n::t("Hide toolbars"));
        check(column, v.hide_window_ui, i18n::t("Hide window controls"));
      });
    });
  });
}

// Describes the protection and offers the buttons that change it. The buttons only name a command
// in the outcome; nothing is changed while drawing.
void security_tab(ui::Ui& ui, const Colours& c, const Facts& f, DialogOutcome& outcome) {
  if (!f.security) {
    property_row(ui, c, "Security method", i18n::t("No security"));
    property_row(ui, c, "Restrictions", i18n::t("None \u2014 everything is allowed"));
    // The right is checked even without security, because facts_of returns early for a document
    // that can't be read, with no summary and no rights, and then the button is left out.
    if (f.full_rights && ui::widgets::pill_button(ui, i18n::t("Protect using password\u2026"), false).clicked) {
      outcome.command = "protect.password";
    }
    return;
  }
  const engine::SecuritySummary& s = *f.security;
  property_row(ui, c, "Security method", i18n::t("Password security"));
  property_row(ui, c, "Encryption", s.method);
  property_row(ui, c, "Opened with", i18n::t(opened_with(s)));
  if (f.full_rights) {
    grid_row(ui, "", std::nullopt, [&](ui::Ui& row) {
      if (ui::widgets::pill_button(row, i18n::t("Change settings\u2026"), false).clicked) {
        outcome.command = "protect.password";
      }
      if (ui::widgets::pill_button(row, i18n::t("Remove security"), false).clicked) outcome.command = "protect.remove";
    });
  }
  // The rows carry English keys: property_row translates the label, and the value is translated
  // here.
  for (const auto& [label, value] : permission_rows(s)) property_row(ui, c, label, i18n::t(value));
}

void fonts_tab(ui::Ui& ui, const Colours& c, const Facts& f) {
  if (f.doc.info.fonts.empty()) {
    property_row(ui, c, "Fonts", i18n::t("No fonts are referenced by the pages."));
    return;
  }
  // A font's name is its own, not a text to translate.
  for (const inspect::FontInfo& font : f.doc.info.fonts) {
    grid_row(ui, font.name, c.label, [&](ui::Ui& row) { row.label(font_text(font)); });
  }
}

// Mixes facts, which are read-only, with two settings, binding and language, that belong to the
// same draft as the Initial View tab. Changes made on either tab therefore end up in one view
// edit.
void advanced_tab(ui::Ui& ui, const Colours& c, const Facts& f, std::optional<InitialViewDraft>& draft,
                  DialogOutcome& outcome) {
  const inspect::DocInfo& info = f.doc.info;
  auto count = [](std::size_t n) { return std::to_string(n); };
  auto yes_no = [](bool b) { return std::string(b ? i18n::t("Yes") : i18n::t("No")); };
  property_row(ui, c, "PDF version", info.pdf_version);
  if (f.doc.path) property_row(ui, c, "Location", visual(f.doc.path->string()));
  property_row(ui, c, "File size", file_size_text(info.file_size));
  // Without pages there is no first page to measure: the row is left out.
  // The size is the page's own, as other tools report it; a turn is shown
  // apart.
  if (!info.pages.empty()) {
    const inspect::PageInfo& first = info.pages[0];
    // A quarter turn swaps the two sides, so they are swapped back for the text: a width of 792
    // and a height of 612 with rotation 90 give "8.50 × 11.00 in", and the next row says 90°. A
    // half turn leaves the sides as they are.
    const bool sideways = first.rotation == 90 || first.rotation == 270;
    property_row(ui, c, "Page size",
                 sideways ? page_size_text(first.height, first.width) : page_size_text(first.width, first.height));
    if (first.rotation != 0) property_row(ui, c, "Page rotation", std::to_string(first.rotation) + "\u00b0");
  }
  property_row(ui, c, "Number of pages", count(info.pages.size()));
  property_row(ui, c, "Tagged PDF", yes_no(info.tagged));
  property_row(ui, c, "Form fields", count(info.fields.size()));
  property_row(ui, c, "Comments", count(info.annotations.size()));
  property_row(ui, c, "Layers", count(info.layers.size()));
  property_row(ui, c, "Attachments", count(info.attachments.size()));
  property_row(ui, c, "JavaScript", yes_no(info.has_javascript));
  if (f.readable) {
    const std::size_t revisions = f.doc.revision_ends().size();
    // With a single revision there is no earlier state to open, so the row appears from two on.
    // For five revisions it shows the count and buttons for 4, 3, 2 and 1.
    if (revisions >= 2) {
      grid_row(ui, i18n::t("Revisions"), c.label, [&](ui::Ui& row) {
        row.horizontal_wrapped({6, 6}, false, [&](ui::Ui& wrap) {
          wrap.label(std::to_string(revisions));
          for (const std::uint64_t n : revision_buttons(revisions)) {
            const ui::Response r = wrap.button(i18n::fmt(i18n::t("View revision {n}"), {{"n", std::to_string(n)}}));
            wrap.hover_text(r, i18n::t("Open the file as it was saved then"));
            if (r.clicked) outcome.revision = n;
          }
        });
      });
    }
  }
  if (draft && draft->doc == f.doc.id) {
    InitialView& v = draft->view;
    ui.add_enabled(f.may_change, [&](ui::Ui& area) {
      grid_row(area, i18n::t("Binding"), c.label, [&](ui::Ui& row) {
        if (row.radio(!v.right_to_left, i18n::t("Left Edge")).clicked) v.right_to_left = false;
        if (row.radio(v.right_to_left, i18n::t("Right Edge")).clicked) v.right_to_left = true;
      });
      grid_row(area, i18n::t("Language"), c.label, [&](ui::Ui& row) {
        std::string text = v.language.value_or(std::string());
        const ui::Id id = row.make_id("properties-language");
        if (row.text_field_with_id(id, text, i18n::t("e.g. en-US"), 160,
                                   row.ctx().style().text_style(ui::TextStyle::Body), false)
                .changed) {
          const std::string_view trimmed = platform::trim_white_space(text);
          // Blank text removes the language from the draft instead of storing an empty one, so
          // clearing the field of a document that had none leaves the view equal to the document's
          // and makes no edit.
          if (trimmed.empty()) {
            v.language.reset();
          } else {
            v.language = std::string(trimmed);
          }
        }
      });
    });
  }
  // The log is asked for only when the document is readable; otherwise the list is empty and the
  // row says "None".
  const std::vector<std::string> repairs = f.readable ? f.doc.repair_log() : std::vector<std::string>{};
  property_row(ui, c, "Repairs", repairs.empty() ? std::string(i18n::t("None")) : count(repairs.size()));
  if (!repairs.empty()) {
    grid_row(ui, "", std::nullopt, [&](ui::Ui& row) {
      const ui::Id open_id = row.make_id("properties-repair-log");
      // The callback's locals vanish after each drawing, so whether the log is unfolded is kept in
      // the interface context under this id. It starts folded, and is stored again below once a
      // click may have toggled it.
      bool open = row.ctx().data_get<bool>(open_id).value_or(false);
      row.frame(ui::FrameStyle{}, 420.0f, [&](ui::Ui& column) {
        if (column.selectable(open, std::string(open ? "\u25be " : "\u25b8 ") + std::string(i18n::t("Repair log")))
                .clicked) {
          open = !open;
        }
        if (open) {
          for (const std::string& note : repairs) {
            column.label_wrapped(note, column.ctx().style().text_style(ui::TextStyle::Body), c.text);
          }
        }
      });
      row.ctx().data_insert(open_id, open);
    });
  }
}

// A tab is a dialog value of its own: a click asks for the same dialog with another choice. Since
// the kind stays the same, apply_after_close does not report the dialog as closed, and the drafts
// survive the switch.
void tab_bar(ui::Ui& ui, Dialog dialog, DialogOutcome& outcome) {
  ui.horizontal([&](ui::Ui& row) {
    const std::array<std::string_view, 5> names = {i18n::t("Description"), i18n::t("Initial View"), i18n::t("Security"),
                                                   i18n::t("Fonts"), i18n::t("Advanced")};
    // The position doubles as the PropertiesTab value, for marking the current tab as well as for
    // opening one, so the names must follow that enumeration's order.
    for (std::uint8_t i = 0; i < names.size(); ++i) {
      if (ui::widgets::mode_tab(row, names[i], dialog.choice == i).clicked) {
        outcome.next = Dialog::properties(static_cast<PropertiesTab>(i));
      }
    }
  });
}

}  // namespace

std::string file_size_text(std::uint64_t bytes) {
  return files::size_text(bytes) + " (" + std::to_string(bytes) + " bytes)";
}

// Converts from points, 72 to the inch: 612 by 792 gives 8.50 by 11.00.
std::string page_size_text(double width, double height) {
  return platform::fixed_decimals(width / 72, 2) + " \u00d7 " + platform::fixed_decimals(height / 72, 2) + " in";
}

// The order matters: a pending change of protection is reported first, even when the owner opened
// the document, and the owner password comes before the user password. The results are keys that
// security_tab translates.
std::string_view opened_with(const engine::SecuritySummary& summary) {
  if (summary.changed) return "\u2014 (protection is applied when you save)";
  if (summary.owner) return "Owner password (no restrictions apply)";
  return "User password";
}

std::array<std::pair<std::string_view, std::string_view>, 7> permission_rows(const engine::SecuritySummary& s) {
  // With the owner password every right is reported as allowed, whatever the bits say.
  const bool all = s.owner;
  // Read as the revision defines them: revision 2's printing, changing,
  // copying and commenting bits cover the later bits it lacks.
  const std::uint32_t p = s.in_effect();
  // Bits are numbered from 1, so bit 3 is tested with 1 << 2 = 4 and bit 12 with 1 << 11 = 2048.
  auto has = [&](int bit) { return all || (p & (1u << (bit - 1))) != 0; };
  auto allowed = [](bool yes) { return yes ? std::string_view("Allowed") : std::string_view("Not allowed"); };
  std::string_view printing = "Not allowed";
  // High resolution needs both bits. A value of 2052 (2048 + 4) gives "High resolution" and 4
  // alone "Low resolution"; bit 12 without bit 3 leaves printing at "Not allowed".
  if (has(3) && has(12)) {
    printing = "High resolution";
  } else if (has(3)) {
    printing = "Low resolution";
  }
  return {{{"Printing", printing},
           {"Changing the document", allowed(has(4))},
           {"Document assembly", allowed(has(11))},
           {"Content copying", allowed(has(5))},
           {"Content copying for accessibility", allowed(has(10))},
           {"Commenting", allowed(has(6))},
           {"Filling of form fields", allowed(has(9))}}};
}

// Joins the parts with middle dots and leaves the encoding out when there is none. The subset flag
// is tested before the embedded one, so a subset gets the more specific wording.
std::string font_text(const inspect::FontInfo& font) {
  std::string text = font.kind;
  if (font.encoding) text += " \u00b7 " + *font.encoding;
  if (font.subset) {
    text += i18n::t(" \u00b7 Embedded subset");
  } else if (font.embedded) {
    text += i18n::t(" \u00b7 Embedded");
  } else {
    text += i18n::t(" \u00b7 Not embedded (substituted)");
  }
  return text;
}

std::vector<std::uint64_t> revision_buttons(std::size_t count) {
  std::vector<std::uint64_t> buttons;
  // Counts down from the revision before the last: a count of 14 gives 13 down to 2, stopping at
  // twelve buttons, and a count of 3 gives 2 and 1. Counts of 0 and 1 start at 0 and give none.
  // Testing n >= 1 also ends the loop before the unsigned counter could wrap.
  for (std::uint64_t n = count > 0 ? count - 1 : 0; n >= 1 && buttons.size() < 12; --n) buttons.push_back(n);
  return buttons;
}

std::string magnification_text(const Magnification& m) {
  // Percent must be handled first, because its kind is not an index into the names.
  if (m.kind == MagKind::Percent) return platform::shortest_decimal(m.percent) + "%";
  return std::string(i18n::t(kMagnificationNames[static_cast<std::size_t>(m.kind)]));
}

namespace {

// The drafts are read when the dialog first shows for a document.
void fill_drafts(RoomContext cx) {
  PropertiesDrafts& drafts = cx.state<PropertiesDrafts>();
  const std::optional<engine::DocId> active = cx.active_doc();
  // This runs at every drawing, so a draft already held for the active document is kept; reading
  // it again would overwrite what the user has typed. When another document becomes active, its
  // values replace the earlier drafts.
  if (!active || (drafts.description && drafts.description->doc == *active)) return;
  const engine::Document* doc = cx.session.get(*active);
  if (doc == nullptr) return;
  DescriptionDraft description{*active, {}};
  for (std::size_t i = 0; i < kDescriptionKeys.size(); ++i) {
    description.texts[i] = doc->info_value(kDescriptionKeys[i]).value_or(std::string());
  }
  drafts.description = std::move(description);
  // Both drafts are set together for the same document, so checking the description alone is
  // enough to know whether they need filling.
  drafts.initial_view = InitialViewDraft{*active, doc->initial_view()};
}

void properties_body(ui::Ui& ui, Dialog dialog, const ui::Tokens& colours, RoomContext cx, DialogOutcome& outcome) {
  tab_bar(ui, dialog, outcome);
  ui.separator();
  PropertiesDrafts& drafts = cx.state<PropertiesDrafts>();
  engine::Document* doc = cx.document();
  // Without a document the tab bar and separator remain, with no content below them.
  if (doc == nullptr) return;
  const Facts facts = facts_of(*doc);
  const Colours c{colours.text_muted, colours.text_faint, colours.text};
  ui.scroll_area(ui::Id::from("tavrel-properties-content"), 460, [&](ui::Ui& area) {
    switch (static_cast<PropertiesTab>(dialog.choice)) {
      case PropertiesTab::Description: description_tab(area, c, facts, drafts.description); break;
      case PropertiesTab::InitialView: initial_view_tab(area, facts, drafts.initial_view); break;
      case PropertiesTab::Security: security_tab(area, c, facts, outcome); break;
      case PropertiesTab::Fonts: fonts_tab(area, c, facts); break;
      case PropertiesTab::Advanced: advanced_tab(area, c, facts, drafts.initial_view, outcome); break;
    }
  });
}

}  // namespace

// Compares the drafts with the document as it is now and changes neither. It serves both the
// footer, at every drawing, and the confirmation, so the two agree on what counts as a change.
std::vector<engine::Edit> draft_changes(const RoomContext& cx) {
  std::vector<engine::Edit> edits;
  const PropertiesDrafts& drafts = cx.state<PropertiesDrafts>();
  if (!drafts.description) return edits;
  const engine::DocId id = drafts.description->doc;
  // The edits go to the active document: drafts of another one make none.
  const engine::Document* doc = cx.active_doc() == id ? cx.session.get(id) : nullptr;
  if (doc == nullptr) return edits;
  for (std::size_t i = 0; i < kDescriptionKeys.size(); ++i) {
    const std::string& typed = drafts.description->texts[i];
    const std::string current = doc->info_value(kDescriptionKeys[i]).value_or(std::string());
    // White space at either end does not count as a change: "Report " against "Report" makes no
    // edit. An absent entry compares as empty, so leaving its field blank makes none either.
    if (platform::trim_white_space(typed) != platform::trim_white_space(current)) {
      edits.emplace_back(engine::Edit::SetInfo{std::string(kDescriptionKeys[i]), typed});
    }
  }
  // The view is compared and replaced as a whole, so changing several of its settings still makes
  // a single edit.
  if (drafts.initial_view && drafts.initial_view->doc == id && !(drafts.initial_view->view == doc->initial_view())) {
    edits.emplace_back(engine::Edit::SetInitialView{drafts.initial_view->view});
  }
  return edits;
}

void plug_in_properties(RoomContext cx) {
  DialogKind entry;
  // The callbacks run after this function has returned, so they hold their own copy of the context
  // instead of a reference to the parameter.
  entry.body = [cx](ui::Ui& ui, Dialog dialog, const ui::Tokens& colours, DialogOutcome& outcome) {
    // The order matters: the drafts must exist before the tabs bind their controls to them, and
    // the footer comes last so that its check already covers what was typed in this drawing.
    fill_drafts(cx);
    properties_body(ui, dialog, colours, cx, outcome);
    footer(ui, Dialog::Kind::Properties, std::nullopt, !draft_changes(cx).empty(), outcome);
    return true;
  };
  // Even a single change is labelled as the dialog's one step.
  entry.confirm = [cx](DialogOutcome&, Dialog) {
    std::vector<engine::Edit> edits = draft_changes(cx);
    // With nothing changed no batch is applied, so confirming leaves no empty step to undo.
    if (!edits.empty()) cx.host.apply_edit(engine::Edit::Batch{"Change document properties", std::move(edits)});
  };
  // Dropping the drafts makes the next opening read the document again instead of showing
  // abandoned text. In the frame's order this comes after the confirmation, which still needs
  // them.
  entry.closed = [cx] { cx.state<PropertiesDrafts>() = {}; };
  cx.dialog_kinds.fill(Dialog::Kind::Properties, std::move(entry));
}

}  // namespace tavrel::desktop::dialogs
