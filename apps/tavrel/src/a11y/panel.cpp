// The inspector's Accessibility page and the checker's options dialog.
#include <algorithm>
#include <string>

#include "a11y/checker.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::a11y_ui {
namespace {

namespace i18n = ui::i18n;

constexpr ui::Color32 kIssueRed{215, 55, 63, 255};

// The icon is a view, not a copy; look_of fills it with string literals, which live as long as the
// program.
struct StatusLook {
  std::string_view icon;
  ui::Color32 color;
};

// Passed, Failed and Manual have fixed colours. Skipped leaves the switch for the return below it,
// which takes the muted colour from the tokens and so follows the theme.
StatusLook look_of(a11y::Status status, const ui::Tokens& t) {
  switch (status) {
    case a11y::Status::Passed: return {"circle-check", {45, 157, 79, 255}};
    case a11y::Status::Failed: return {"circle-x", kIssueRed};
    case a11y::Status::Manual: return {"circle-help", {217, 142, 4, 255}};
    case a11y::Status::Skipped: break;
  }
  return {"circle-dashed", t.text_muted};
}

// The cast checks nothing, so `n` must stay below Category::kCount, as it does in both loops that
// call this.
a11y::Category category_at(std::size_t n) { return a11y::Category(static_cast<a11y::Category::Value>(n)); }

// Erasing returns how many elements went, 0 or 1, and 0 means the value has to be added: {A}
// becomes {} and, on the next call, {A} again. The value is taken by copy, so it outlives the
// element that is erased.
template <class T>
void toggle(std::set<T>& set, T value) {
  if (!set.erase(value)) set.insert(value);
}

// Drawn when there is no report for the active document. The button asks for the options dialog
// rather than for a check, and `action` stays untouched unless it is clicked.
void empty_state(ui::Ui& ui, const ui::Tokens& t, std::optional<PanelAction>& action) {
  ui.add_space(24);
  ui::icons::paint(ui, ui.allocate_exact_size({32, 32}), "accessibility", 32, t.text_muted);
  ui.add_space(6);
  ui.label_in(i18n::t("This document hasn't been checked yet."), ui.ctx().style().text_style(ui::TextStyle::Body),
              t.text);
  ui.add_space(6);
  if (ui::widgets::pill_button(ui, i18n::t("Check for accessibility"), true).clicked) {
    action = PanelAction{PanelAction::Kind::OpenOptions};
  }
}

// The row menu of a rule.
void row_menu(ui::Ui& menu, const a11y::RuleResult& result, A11yState& state, std::optional<PanelAction>& action) {
  menu.allocate_exact_size({170, 0});
  // The English label is both the translation key and, untranslated, the second argument of the
  // button. `chosen` captures by reference, so an entry has to run it during this call and must
  // not keep it.
  const auto entry = [&](std::string_view label, bool enabled, auto&& chosen) {
    menu.add_enabled(enabled, [&](ui::Ui& u) {
      if (u.menu_button(i18n::t(label), label).clicked) {
        chosen();
        u.close_menu();
      }
    });
  };
  entry("Fix", fixable(result), [&] { action = PanelAction{PanelAction::Kind::Fix, result.rule}; });
  entry("Skip Rule", result.status != a11y::Status::Skipped, [&] {
    action = PanelAction{PanelAction::Kind::Skip, result.rule};
  });
  // Explaining is a matter of the view, so it changes the state here instead of raising an action.
  // The state holds one rule: explaining a second rule moves the text there, and choosing the same
  // rule again hides it.
  entry("Explain", true, [&] {
    if (state.explain == result.rule) {
      state.explain.reset();
    } else {
      state.explain = result.rule;
    }
  });
  menu.separator();
  // These last three concern the whole check, not this row: the action keeps the default `rule`,
  // which says nothing about the row it came from.
  entry("Check Again", true, [&] { action = PanelAction{PanelAction::Kind::CheckAgain}; });
  entry("Show Report", true, [&] { action = PanelAction{PanelAction::Kind::ShowReport}; });
  entry("Options\u2026", true, [&] { action = PanelAction{PanelAction::Kind::OpenOptions}; });
}

// The inset of 46 sets the text roughly under the row's label, which starts 45 from the left edge.
void under_row(ui::Ui& ui, const std::function<void(ui::Ui&)>& add) {
  ui::FrameStyle frame;
  frame.inner_margin = ui::Margin{46, 4, 0, 6};
  ui.frame(frame, std::nullopt, add);
}

// The row is allocated, made clickable and painted by hand, then followed by the rule's
// explanation and its findings when the state has them open. Folding is written to `state` at
// once; whatever reaches beyond the panel goes out through `action`.
void rule_row(ui::Ui& ui, const ui::Tokens& t, const a11y::RuleResult& result, A11yState& state,
              std::optional<PanelAction>& action) {
  const std::string label = i18n::fmt(
      i18n::t("{rule} - {status}"), {{"rule", i18n::t(result.rule.name())}, {"status", i18n::t(result.status.word())}});
  const ui::Rect rect = ui.allocate_exact_size({std::max(0.0f, ui.available_rect().width()), 22});
  // The id comes from the rule and not from its place in the report, so it stays the same when the
  // results change order. The findings' ids are derived from it.
  const ui::Id id = ui.make_id("a11y-rule").with(static_cast<std::uint64_t>(result.rule));
  const ui::Response r = ui.interact(rect, id, ui::Sense::clickable());
  // A hand-painted row has no widget to describe it to assistive technology, so its role, label,
  // bounds and actions are filled in here. The findings below need the same.
  ui::AccessNode& node = ui.ctx().access_node(r.id, ui::Role::Button);
  node.label = label;
  node.bounds = rect;
  node.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};
  // Painted before the icon and the label so that both lie on top of it.
  if (r.hovered) ui.painter().rect_filled(rect, ui::CornerRadius::same(6), t.hover);
  const StatusLook look = look_of(result.status, t);
  // The centre is at 31.5 and the width is 15, so the icon spans 24 to 39 from the row's left edge
  // and the label begins at 45.
  const ui::Rect icon = ui::Rect::from_center_size({rect.min.x + 24 + 7.5f, rect.center().y}, {15, 15});
  ui::icons::paint(ui, icon, look.icon, 15, look.color);
  ui::widgets::row_text(ui, icon.max.x + 6, rect.center().y, label, ui::FontId{"proportional", 12.5f}, t.text,
                        rect.max.x - icon.max.x - 6);
  // A rule without findings has nothing to unfold, so its click is ignored. The set is read again
  // further down, so the findings appear in the same frame as the click.
  if (r.clicked && !result.findings.empty()) toggle(state.open, a11y::Rule(result.rule));
  ui.context_menu(r, [&](ui::Ui& menu) { row_menu(menu, result, state, action); });

  const ui::FontId body = ui.ctx().style().text_style(ui::TextStyle::Body);
  if (state.explain == result.rule) {
    under_row(ui, [&](ui::Ui& u) { u.label_wrapped(i18n::t(result.rule.explanation()), body, t.text); });
  }
  if (state.open.contains(result.rule)) {
    under_row(ui, [&](ui::Ui& u) {
      for (std::size_t i = 0; i < result.findings.size(); ++i) {
        const a11y::Finding& f = result.findings[i];
        const ui::Response shown = u.label_wrapped(f.message, body, t.text);
        // A finding without a page has nowhere to lead and stays plain text.
        if (!f.page) continue;
        // The click area is laid over the label already drawn; the index keeps several findings of
        // one rule apart.
        const ui::Response go = u.interact(shown.rect, id.with(i), ui::Sense::clickable());
        ui::AccessNode& n = u.ctx().access_node(go.id, ui::Role::Button);
        n.label = f.message;
        n.bounds = shown.rect;
        n.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};
        u.hover_text(go, i18n::t("Go to the page"));
        if (go.clicked) action = PanelAction{PanelAction::Kind::GoToPage, result.rule, *f.page};
      }
    });
  }
}

// The state lists the collapsed categories, not the open ones, so with an empty set every category
// starts expanded.
void category_rows(ui::Ui& ui, const ui::Tokens& t, const a11y::Report& report, a11y::Category category,
                   A11yState& state, std::optional<PanelAction>& action) {
  // Read once, before the header is drawn. A click below changes the set, but this frame still
  // finishes with the old value, so the arrow and the rows agree.
  const bool expanded = !state.collapsed.contains(category);
  const std::size_t issues = issue_count(report, category);
  bool toggled = false;
  ui.horizontal([&](ui::Ui& row) {
    toggled = ui::icons::button(row, expanded ? "chevron-down" : "chevron-right", 20, false,
                                expanded ? i18n::t("Collapse") : i18n::t("Expand"))
                  .clicked;
    const std::string label = category_label(category, issues);
    const ui::Response r = row.label_in(label, ui::theme::semibold(13), issues > 0 ? kIssueRed : t.text);
    const ui::Response click = row.interact(
        r.rect, row.make_id("a11y-category").with(static_cast<std::uint64_t>(category)), ui::Sense::clickable());
    // The arrow and the name both fold the category; joining them gives one toggle per frame, as
    // two would cancel out.
    toggled = toggled || click.clicked;
  });
  if (toggled) toggle(state.collapsed, category);
  if (!expanded) return;
  for (const a11y::RuleResult& result : report.results) {
    if (result.rule.category() == category) rule_row(ui, t, result, state, action);
  }
}

// A heading and a framed section of the options dialog.
void section(ui::Ui& ui, const ui::Tokens& t, std::string_view heading, const std::function<void(ui::Ui&)>& add) {
  ui.label_in(heading, ui::theme::semibold(13), t.text);
  ui::FrameStyle frame;
  frame.inner_margin = ui::Margin::same(10);
  frame.corner_radius = ui::CornerRadius::same(6);
  frame.fill = t.surface;
  ui.frame(frame, std::nullopt, [&](ui::Ui& inner) {
    inner.set_max_width(inner.available_rect().width());
    add(inner);
  });
  ui.add_space(8);
}

}  // namespace

// Nothing is carried out while drawing: the controls share one optional, which stays empty when
// nothing was picked. Should two write it in the same frame, the one drawn later wins.
std::optional<PanelAction> panel(ui::Ui& ui, const ui::Tokens& t, A11yState& state,
                                 std::optional<engine::DocId> active) {
  std::optional<PanelAction> action;
  const a11y::Report* shown = shown_report(state, active);
  if (shown == nullptr) {
    empty_state(ui, t, action);
    return action;
  }
  // The panel reads a copy: an action may not change what is being drawn.
  const a11y::Report report = *shown;
  ui.horizontal([&](ui::Ui& row) {
    row.label_in(summary_label(issue_count(report)), row.ctx().style().text_style(ui::TextStyle::Body), t.text);
    if (ui::widgets::pill_button(row, i18n::t("Check again"), false).clicked) {
      action = PanelAction{PanelAction::Kind::CheckAgain};
    }
    // Within this lambda the name means the button's response and hides the function called above.
    const ui::Response shown_report = ui::widgets::pill_button(row, i18n::t("Report"), false);
    row.hover_text(shown_report, i18n::t("Show the accessibility report"));
    if (shown_report.clicked) action = PanelAction{PanelAction::Kind::ShowReport};
  });
  ui.add_space(6);
  for (std::size_t n = 0; n < a11y::Category::kCount; ++n) category_rows(ui, t, report, category_at(n), state, action);
  return action;
}

// The controls write straight into `options`, so Cancel closes the dialog but does not bring
// earlier values back. The caller learns through the flags whether to start a check.
OptionsFlags options_body(ui::Ui& ui, const ui::Tokens& t, A11yOptions& options, std::size_t page_count) {
  OptionsFlags flags;
  // At least 1, so that the number fields never get an upper limit below their lower one.
  const std::size_t n = std::max<std::size_t>(page_count, 1);
  // Runs on each draw, before the fields: a range left over from a longer document is brought
  // within this one, and an order upset by typing is put right on the next frame.
  clamp_range(options, n);
  section(ui, t, i18n::t("Report Options"), [&](ui::Ui& s) {
    if (s.checkbox(options.create_report, i18n::t("Create accessibility report")).clicked) {
      options.create_report = !options.create_report;
    }
  });
  section(ui, t, i18n::t("Page Range"), [&](ui::Ui& s) {
    s.horizontal([&](ui::Ui& row) {
      if (row.radio(options.all_pages, i18n::t("All pages in document")).clicked) options.all_pages = true;
      if (row.radio(!options.all_pages, i18n::t("Pages from")).clicked) options.all_pages = false;
      row.add_enabled(!options.all_pages, [&](ui::Ui& fields) {
        // The fields edit doubles, so they work on copies that are written back only after a
        // change. The cast drops any fraction: 3.7 becomes 3.
        auto from = static_cast<double>(options.from);
        auto to = static_cast<double>(options.to);
        if (fields.number_field(from, 1, static_cast<double>(n), "", i18n::t("From page"), 60).changed) {
          options.from = static_cast<std::size_t>(from);
        }
        fields.label(i18n::t("to"));
        if (fields.number_field(to, 1, static_cast<double>(n), "", i18n::t("To page"), 60).changed) {
          options.to = static_cast<std::size_t>(to);
        }
      });
    });
  });
  // The count covers the rules of all categories, not just the one listed, and is taken before the
  // boxes are drawn, so a tick shows here a frame later. The 32 is part of the translated text and
  // does not follow Rule::kCount by itself.
  const std::string heading = i18n::fmt(i18n::t("Checking Options ({on} of 32 in all categories)"),
                                        {{"on", std::to_string(options.rules.size())}});
  section(ui, t, heading, [&](ui::Ui& s) {
    s.horizontal([&](ui::Ui& row) {
      row.label(i18n::t("Category:"));
      row.set_max_width(260);
      row.combo("a11y-category", i18n::t("Category:"), i18n::t(options.category.name()), [&](ui::Ui& list) {
        for (std::size_t c = 0; c < a11y::Category::kCount; ++c) {
          const a11y::Category category = category_at(c);
          if (list.selectable(category == options.category, i18n::t(category.name())).clicked) {
            options.category = category;
            list.close_popup();
          }
        }
      });
    });
    s.add_space(4);
    for (std::size_t r = 0; r < a11y::Rule::kCount; ++r) {
      const a11y::Rule rule = a11y::Rule::at(r);
      // The category only filters what is listed: choices made in the others stay in the set, and
      // the two buttons below act on the listed category alone.
      if (rule.category() != options.category) continue;
      if (s.checkbox(options.rules.contains(rule), i18n::t(rule.description())).clicked) toggle(options.rules, rule);
    }
    s.add_space(4);
    s.horizontal([&](ui::Ui& row) {
      if (row.button(i18n::t("Select All")).clicked) choose_category(options, true);
      if (row.button(i18n::t("Clear All")).clicked) choose_category(options, false);
    });
  });
  if (ui.checkbox(options.show_dialog, i18n::t("Show this dialog when the Checker starts")).clicked) {
    options.show_dialog = !options.show_dialog;
  }
  ui.add_space(10);
  ui.horizontal([&](ui::Ui& row) {
    // Starting also closes the dialog; Cancel sets `close` alone, which is how the caller tells
    // them apart.
    if (ui::widgets::pill_button(row, i18n::t("Start Checking"), true).clicked) flags.start = flags.close = true;
    if (ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked) flags.close = true;
  });
  return flags;
}

}  // namespace tavrel::desktop::a11y_ui
