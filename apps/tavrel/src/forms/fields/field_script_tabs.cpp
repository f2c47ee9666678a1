// The Format, Validate, Calculate and Actions tabs of Field Properties:
// the field's scripts as the typed values the form library reads and
// writes, edited in the draft.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "forms/fields/field_props.h"
#include "ui/i18n.h"
#include "ui/widgets.h"

namespace tavrel::desktop::prepare {
namespace {

namespace i18n = ui::i18n;
namespace af = forms::af;
using forms::actions::Trigger;

constexpr float kLabels = 150;
// In the order of the indexes that format_category returns and choose_format takes, so an entry
// can't be moved here alone.
constexpr std::array<std::string_view, 6> kCategories{"None", "Number", "Percentage", "Date", "Time", "Special"};
// The position is what the number and percent formats store as their separator style: picking
// "1.234,56" stores 2. The samples are shown untranslated.
constexpr std::array<std::string_view, 5> kSeparators{"1,234.56", "1234.56", "1.234,56", "1234,56", "1'234.56"};
constexpr std::array<std::string_view, 4> kNegatives{"-1,234.01", "1,234.01 (red)", "(1,234.01)", "(1,234.01) (red)"};
// Entry 0 stands for an empty currency text; the others are stored letter for letter. The space in
// "CHF " is therefore part of the stored symbol, and index_in finds it only with that space.
constexpr std::array<std::string_view, 6> kCurrencies{"None", "$", "€", "£", "¥", "CHF "};
// Here the text itself is stored, not its position, so the order matters only for display. The
// same goes for the times below.
constexpr std::array<std::string_view, 18> kDates{
    "m/d",      "m/d/yy",     "mm/dd/yy",   "mm/yy",       "d-mmm",        "d-mmm-yy",       "dd-mmm-yy",
    "yy-mm-dd", "mmm-yy",     "mmmm-yy",    "mmm d, yyyy", "mmmm d, yyyy", "m/d/yy h:MM tt", "m/d/yy HH:MM",
    "m/d/yyyy", "mm/dd/yyyy", "yyyy-mm-dd", "dd/mm/yyyy"};
constexpr std::array<std::string_view, 4> kTimes{"HH:MM", "h:MM tt", "HH:MM:ss", "h:MM:ss tt"};
// The first four positions are values of Special::kind. The fifth has no kind of its own:
// special_options turns it into a Mask, and the literals 3 and 4 there depend on this layout.
constexpr std::array<std::string_view, 5> kSpecials{"Zip Code", "Zip Code + 4", "Phone Number",
                                                    "Social Security Number", "Arbitrary Mask"};
// Positions are cast to and from af::Operation, so the order must be that of its enumerators.
constexpr std::array<std::string_view, 5> kOperations{"sum (+)", "product (x)", "average", "minimum", "maximum"};
// Positions are cast to and from Trigger, and the list of actions indexes this table with the
// stored trigger, so each trigger a field can hold needs its entry at its own value.
constexpr std::array<std::string_view, 6> kTriggers{"Mouse Up",   "Mouse Down", "Mouse Enter",
                                                    "Mouse Exit", "On Focus",   "On Blur"};
constexpr std::array<std::string_view, kActionKinds> kKinds{"Run a JavaScript",    "Open a web link",   "Reset a form",
                                                            "Execute a menu item", "Go to a page view", "Show a field",
                                                            "Hide a field",        "Submit a form"};

ui::FontId body_font(ui::Ui& ui) { return ui.ctx().style().text_style(ui::TextStyle::Body); }

// Exact match only. "d-mmm" among the dates gives 4; a text typed by hand gives none, which leaves
// the drop-down with no entry marked as current.
std::optional<std::size_t> index_in(std::span<const std::string_view> list, std::string_view text) {
  const auto it = std::ranges::find(list, text);
  if (it == list.end()) return std::nullopt;
  return static_cast<std::size_t>(it - list.begin());
}

// The widget works on a double, so the count is copied out and written back only on a change.
// Clamping comes before the cast to keep the value within 0 to 10; the cast drops a fraction, so
// 2.7 becomes 2.
void decimals_row(ui::Ui& ui, std::uint8_t& decimals) {
  labelled(ui, "Decimal places:", kLabels, [&](ui::Ui& row) {
    double value = decimals;
    if (row.drag_value(value, 0, 10, 1, "", i18n::t("Decimal places:")).changed) {
      decimals = static_cast<std::uint8_t>(std::clamp(value, 0.0, 10.0));
    }
  });
}

void separator_row(ui::Ui& ui, std::uint8_t& separator) {
  labelled(ui, "Separator style:", kLabels, [&](ui::Ui& row) {
    // The clamp serves the display and the table lookup alone: a stored 9 shows the last style and
    // stays 9 until the user picks another.
    const std::size_t current = std::min<std::size_t>(separator, kSeparators.size() - 1);
    if (auto picked = choose(row, "fmt-separator", i18n::t("Separator style:"), kSeparators[current], kSeparators,
                             current, false)) {
      separator = static_cast<std::uint8_t>(*picked);
    }
  });
}

void number_options(ui::Ui& ui, af::Format::Number& n) {
  decimals_row(ui, n.decimals);
  ui.add_space(8);
  separator_row(ui, n.separator);
  ui.add_space(8);
  labelled(ui, "Currency symbol:", kLabels, [&](ui::Ui& row) {
    // Three cases: an empty text is entry 0, a listed symbol is its position, and a symbol from
    // elsewhere, such as "kr", has no position. In the last case the closed drop-down still shows
    // the symbol, but no entry is marked.
    const std::optional<std::size_t> current =
        n.currency.empty() ? std::optional<std::size_t>(0) : index_in(kCurrencies, n.currency);
    const std::string_view shown = n.currency.empty() ? i18n::t("None") : std::string_view(n.currency);
    row.set_max_width(70);
    // Built by hand instead of with choose, whose translate switch covers the whole list: here
    // "None" is translated and the symbols are not.
    row.combo("fmt-currency", i18n::t("Currency symbol:"), shown, [&](ui::Ui& list) {
      for (std::size_t i = 0; i < kCurrencies.size(); ++i) {
        if (list.selectable(current == i, i == 0 ? i18n::t(kCurrencies[0]) : kCurrencies[i]).clicked) {
          n.currency = i == 0 ? std::string() : std::string(kCurrencies[i]);
          list.close_popup();
        }
      }
    });
  });
  if (ui.checkbox(n.currency_before, i18n::t("Before the number")).clicked) n.currency_before = !n.currency_before;
  ui.add_space(8);
  labelled(ui, "Negative number style:", kLabels, [&](ui::Ui& row) {
    const std::size_t current = std::min<std::size_t>(n.negative, kNegatives.size() - 1);
    if (auto picked = choose(row, "fmt-negative", i18n::t("Negative number style:"), kNegatives[current], kNegatives,
                             current, false)) {
      n.negative = static_cast<std::uint8_t>(*picked);
    }
  });
}

// "Format:" from the list and "Custom:" for any other text.
void pattern_options(ui::Ui& ui, std::string& pattern, std::span<const std::string_view> list) {
  labelled(ui, "Format:", 70, [&](ui::Ui& row) {
    // The drop-down and the "Custom:" box edit the same string. A pick overwrites what was typed,
    // and typing a listed pattern marks its entry.
    if (auto picked = choose(row, "fmt-pattern", i18n::t("Format:"), pattern, list, index_in(list, pattern), false)) {
      pattern = std::string(list[*picked]);
    }
  });
  ui.add_space(8);
  labelled(ui, "Custom:", 70, [&](ui::Ui& row) {
    (void)row.text_field_with_id(row.make_id("fmt-custom"), pattern, i18n::t("Custom"), 120, body_font(row), false);
  });
}

// Needs a format that holds Special or Mask, as format_tab checks first; with any other
// alternative std::get would throw. It takes the whole format because a pick can switch between
// the two.
void special_options(ui::Ui& ui, af::Format& format) {
  const bool mask = std::holds_alternative<af::Format::Mask>(format.value);
  const std::size_t current = mask ? 4 : std::min<std::size_t>(std::get<af::Format::Special>(format.value).kind, 3);
  if (auto picked =
          choose(ui, "fmt-special", i18n::t("Special"), i18n::t(kSpecials[current]), kSpecials, current, true)) {
    if (*picked == 4) {
      // Choosing the mask entry again keeps the mask already typed; only coming from a special
      // kind starts with "999-999".
      if (!mask) format.value = af::Format::Mask{"999-999"};
    } else {
      format.value = af::Format::Special{static_cast<std::uint8_t>(*picked)};
    }
  }
  // Looked up again after the pick, so the mask box appears, or goes, in the same frame as the
  // choice.
  if (auto* m = std::get_if<af::Format::Mask>(&format.value)) {
    ui.add_space(8);
    labelled(ui, "Mask:", 70, [&](ui::Ui& row) {
      (void)row.text_field_with_id(row.make_id("fmt-mask"), m->mask, i18n::t("Mask"), 160, body_font(row), false);
    });
    ui.label(i18n::t("9 digit, A letter, O letter or digit, X any character"));
  }
}

}  // namespace

void format_tab(ui::Ui& ui, FieldDraft& d, const ui::Tokens& tokens) {
  labelled(ui, "Select format category:", kLabels, [&](ui::Ui& row) {
    // The category comes first: choose_format may replace the held alternative, and the controls
    // below then already belong to the new one.
    const std::size_t current = format_category(d.format);
    if (auto picked = choose(row, "fmt-category", i18n::t("Select format category:"), i18n::t(kCategories[current]),
                             kCategories, current, true)) {
      choose_format(d, *picked);
    }
  });
  ui.add_space(8);
  // Special and Mask match no branch here and are handled after the visit, since special_options
  // may assign another alternative and would destroy the object that f refers to.
  std::visit(
      [&](auto& f) {
        using F = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<F, af::Format::None>) {
          ui.label(i18n::t("The value is shown as typed."));
        } else if constexpr (std::is_same_v<F, af::Format::Number>) {
          ui.scope("fmt-number", 0, [&](ui::Ui& grid) { number_options(grid, f); });
        } else if constexpr (std::is_same_v<F, af::Format::Percent>) {
          ui.scope("fmt-pct", 0, [&](ui::Ui& grid) {
            decimals_row(grid, f.decimals);
            grid.add_space(8);
            separator_row(grid, f.separator);
          });
        } else if constexpr (std::is_same_v<F, af::Format::Date>) {
          pattern_options(ui, f.format, kDates);
        } else if constexpr (std::is_same_v<F, af::Format::Time>) {
          pattern_options(ui, f.format, kTimes);
        }
      },
      d.format.value);
  if (std::holds_alternative<af::Format::Special>(d.format.value) ||
      std::holds_alternative<af::Format::Mask>(d.format.value)) {
    special_options(ui, d.format);
  }
  // Computed after the controls, so the sample reflects edits made in this frame.
  if (const std::optional<std::string> example = format_example(d.format)) {
    ui.add_space(6);
    ui.label_in(i18n::fmt(i18n::t("Example: {sample}"), {{"sample", *example}}), body_font(ui), tokens.text_muted);
  }
}

void validate_tab(ui::Ui& ui, FieldDraft& d) {
  if (ui.radio(!d.validate, i18n::t("Field value is not validated")).clicked) d.validate.reset();
  // Clicking the choice that is already active must not reset the bounds, hence the second test. A
  // new range starts as 0 to 100.
  if (ui.radio(d.validate.has_value(), i18n::t("Field value is in range:")).clicked && !d.validate) {
    d.validate = af::Validate{0.0, 100.0};
  }
  if (!d.validate) return;
  // Each end of the range can be switched off on its own. Switching off discards the number: an
  // upper bound of 50, unticked and ticked again in later frames, comes back as shown_default,
  // 100.
  const auto bound = [&](std::string_view label, std::optional<double>& value, double shown_default) {
    ui.horizontal([&](ui::Ui& row) {
      double shown = value.value_or(shown_default);
      if (row.checkbox(value.has_value(), i18n::t(label)).clicked) {
        value = value ? std::nullopt : std::optional<double>(shown);
      }
      row.add_enabled(value.has_value(), [&](ui::Ui& inner) {
        // The second test keeps a disabled number from switching the bound on again.
        if (inner.drag_value(shown, -1e15, 1e15, 1, "", i18n::t(label)).changed && value) value = shown;
      });
    });
  };
  bound("From:", d.validate->lower, 0);
  bound("To:", d.validate->upper, 100);
}

void calculate_tab(ui::Ui& ui, FieldDraft& d, const ui::Tokens& tokens) {
  // The variant's index doubles as the radio choice: 0 None, 1 Simple, 2 Notation, so the
  // alternatives' order matters. It is read once per frame, and the tests against it keep a click
  // on the current choice from wiping its fields or expression. Moving to another choice starts
  // that one empty.
  const std::size_t choice = d.calculate.value.index();
  if (ui.radio(choice == 0, i18n::t("Value is not calculated")).clicked && choice != 0) {
    d.calculate.value = af::Calculate::None{};
  }
  if (ui.radio(choice == 1, i18n::t("Value is the")).clicked && choice != 1) {
    d.calculate.value = af::Calculate::Simple{};
  }
  if (auto* simple = std::get_if<af::Calculate::Simple>(&d.calculate.value)) {
    ui.horizontal([&](ui::Ui& row) {
      const auto current = static_cast<std::size_t>(simple->operation);
      if (auto picked = choose(row, "calc-operation", i18n::t("Operation"), i18n::t(kOperations[current]), kOperations,
                               current, true)) {
        simple->operation = static_cast<af::Operation>(*picked);
      }
      row.label(i18n::t("of the following fields:"));
    });
    ui.scroll_area(ui.make_id("calc-fields"), 110, [&](ui::Ui& list) {
      for (std::size_t i = 0; i < d.other_fields.size(); ++i) {
        const std::string& name = d.other_fields[i];
        // The calculation keeps names in the order they were ticked, not in listing order;
        // unticking and ticking again moves a name to the end. A name in the calculation that
        // other_fields lacks gets no checkbox and stays in it.
        const bool on = std::ranges::find(simple->fields, name) != simple->fields.end();
        list.scope("calc-field", i, [&](ui::Ui& entry) {
          if (!entry.checkbox(on, name).clicked) return;
          if (on) {
            std::erase(simple->fields, name);
          } else {
            simple->fields.push_back(name);
          }
        });
      }
    });
  }
  if (ui.radio(choice == 2, i18n::t("Simplified field notation:")).clicked && choice != 2) {
    d.calculate.value = af::Calculate::Notation{};
  }
  if (auto* notation = std::get_if<af::Calculate::Notation>(&d.calculate.value)) {
    (void)ui.text_field_with_id(ui.make_id("calc-notation"), notation->expression, "Price * Quantity", 420,
                                body_font(ui), false);
    ui.label_in(i18n::t("Field names with + - * / and parentheses; put \\ before spaces in names."), body_font(ui),
                tokens.text_muted);
  }
}

// The upper part edits only d.action, the row being composed; nothing reaches d.actions until
// "Add" calls add_action, which either takes the row in or returns a message to show.
void actions_tab(ui::Ui& ui, FieldDraft& d, const ui::Tokens& tokens) {
  ui.label_in(i18n::t("Add an Action"), ui::theme::semibold(13), tokens.text);
  labelled(ui, "Select Trigger:", 110, [&](ui::Ui& row) {
    const auto current = static_cast<std::size_t>(d.action.trigger);
    row.set_max_width(220);
    if (auto picked = choose(row, "action-trigger", i18n::t("Select Trigger:"), i18n::t(kTriggers[current]), kTriggers,
                             current, true)) {
      d.action.trigger = static_cast<Trigger>(*picked);
    }
  });
  labelled(ui, "Select Action:", 110, [&](ui::Ui& row) {
    const std::size_t current = std::min<std::size_t>(d.action.kind, kActionKinds - 1);
    row.set_max_width(220);
    if (auto picked =
            choose(row, "action-kind", i18n::t("Select Action:"), i18n::t(kKinds[current]), kKinds, current, true)) {
      d.action.kind = static_cast<std::uint8_t>(*picked);
    }
  });
  // The script area and the one-line box below edit the same text, so what was typed survives a
  // change of kind.
  if (d.action.kind == 0) {
    labelled(ui, "Script:", 110, [&](ui::Ui& row) {
      // Three lines of the monospace font.
      (void)row.code_area(row.make_id("action-script"), d.action.text, "JavaScript", {340, 64}, false);
    });
  } else {
    // Indexed by kind, like kKinds. Entry 0 is blank because a script has its own editor above.
    static constexpr std::array<std::string_view, kActionKinds> kHints{
        "",
        "https://…",
        "Fields to reset (comma-separated; empty: all)",
        "Print, NextPage, PrevPage, FirstPage or LastPage",
        "Page number",
        "Field names (comma-separated)",
        "Field names (comma-separated)",
        "URL to submit to"};
    const std::size_t kind = std::min<std::size_t>(d.action.kind, kActionKinds - 1);
    // The sample web address is shown as it stands; the other hints are translated.
    const std::string_view hint = kind == 1 ? kHints[1] : i18n::t(kHints[kind]);
    labelled(ui, "Value:", 110, [&](ui::Ui& row) {
      (void)row.text_field_with_id(row.make_id("action-value"), d.action.text, hint, 340, body_font(row), false);
    });
  }
  if (ui.button(i18n::t("Add")).clicked) {
    if (const auto message = add_action(d)) {
      ui.label_in(i18n::t(*message), body_font(ui), tokens.text_muted);
    }
  }
  ui.add_space(8);
  ui.label_in(i18n::t("Actions"), ui::theme::semibold(13), tokens.text);
  // The deletion is only noted while the rows are drawn and carried out after the loop, so that
  // indexes and references into the list stay valid meanwhile.
  std::optional<std::size_t> remove;
  ui.frame(ui::FrameStyle{}, std::nullopt, [&](ui::Ui& box) {
    if (d.actions.empty()) box.label(i18n::t("No actions"));
    for (std::size_t i = 0; i < d.actions.size(); ++i) {
      box.scope("field-action", i, [&](ui::Ui& entry) {
        entry.horizontal([&](ui::Ui& row) {
          const std::string trigger(i18n::t(kTriggers[static_cast<std::size_t>(d.actions[i].first)]));
          row.label(trigger);
          row.label(d.actions[i].second.describe());
          row.horizontal_right_to_left([&](ui::Ui& end) {
            const ui::Response del = end.button(i18n::t("Delete"));
            // All these buttons read "Delete", so the accessible name adds the trigger, as in
            // "Delete Mouse Up".
            end.ctx().access_node(del.id, ui::Role::Button).label = i18n::fmt(i18n::t("Delete {o}"), {{"o", trigger}});
            if (del.clicked) remove = i;
          });
        });
      });
    }
  });
  if (remove && *remove < d.actions.size()) d.actions.erase(d.actions.begin() + static_cast<std::ptrdiff_t>(*remove));
}

}  // namespace tavrel::desktop::prepare
