/*
 * Runs the accessibility check on the active document, keeps its report in the room's state and
 * carries out what the user asks of it from the panel. The options become a request, the rules the
 * user skipped are marked in the result, and the report is stored with its document's id so that
 * it is not shown for another. Applying a fix runs the check again, and asking for the written
 * report runs one first if none is stored for the active document. A check can itself ask for the
 * written report, so those two functions call each other, and the option that links them is
 * switched off for the inner check.
 */
#include "a11y/checker.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "a11y/report.h"
#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "cos/bytes.h"
#include "export/export_job.h"
#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::desktop::a11y_ui {
namespace {

namespace i18n = ui::i18n;

bool in(a11y::Category category, const a11y::RuleResult& r) { return r.rule.category() == category; }

}  // namespace

std::set<a11y::Rule> A11yOptions::all_rules() {
  std::set<a11y::Rule> rules = a11y::Options::defaults().rules;
  rules.insert(a11y::Rule::ColorContrast);
  return rules;
}

// Only failed rules count as issues, so marking one skipped lowers the number.
std::size_t issue_count(const a11y::Report& report) { return report.count(a11y::Status::Failed); }

std::size_t issue_count(const a11y::Report& report, a11y::Category category) {
  return static_cast<std::size_t>(std::ranges::count_if(
      report.results, [&](const a11y::RuleResult& r) { return in(category, r) && r.status == a11y::Status::Failed; }));
}

std::string summary_label(std::size_t issues) {
  if (issues == 0) return std::string(i18n::t("No issues found"));
  if (issues == 1) return std::string(i18n::t("1 issue"));
  return i18n::fmt(i18n::t("{n} issues"), {{"n", std::to_string(issues)}});
}

std::string category_label(a11y::Category category, std::size_t issues) {
  const std::string_view label = i18n::t(category.name());
  if (issues == 0) return std::string(label);
  if (issues == 1) return i18n::fmt(i18n::t("{label} (1 issue)"), {{"label", label}});
  return i18n::fmt(i18n::t("{label} ({n} issues)"), {{"label", label}, {"n", std::to_string(issues)}});
}

// These are the rules the panel's fix can act on; a passed or skipped one needs no fix.
bool fixable(const a11y::RuleResult& result) {
  const a11y::Rule r = result.rule;
  return result.status == a11y::Status::Failed &&
         (r == a11y::Rule::PrimaryLanguage || r == a11y::Rule::Title || r == a11y::Rule::TabOrder);
}

std::string problems_message(std::size_t issues) {
  if (issues == 0) return std::string(i18n::t("The checker found no problems in this document."));
  if (issues == 1) {
    return std::string(
        i18n::t("The checker found 1 problem which may prevent the document from being fully accessible."));
  }
  return i18n::fmt(
      i18n::t("The checker found {n} problems which may prevent the document from being fully accessible."),
      {{"n", std::to_string(issues)}});
}

std::string report_name(std::string_view document_name) {
  return export_ui::export_base_name(document_name) + " Accessibility Report.html";
}

// The pointer leads into the state, so it must not be kept across another check, which replaces
// the report.
const a11y::Report* shown_report(const A11yState& state, std::optional<engine::DocId> active) {
  if (!state.report || !active || state.report->first != *active) return nullptr;
  return &state.report->second;
}

void mark_skipped(a11y::Report& report, a11y::Rule rule) {
  for (a11y::RuleResult& r : report.results) {
    if (r.rule != rule) continue;
    r.status = a11y::Status::Skipped;
    // Without its findings, a skipped rule has no places left to list.
    r.findings.clear();
  }
}

a11y::Options check_options(const A11yOptions& options, std::size_t page_count) {
  a11y::Options out;
  out.rules = options.rules;
  // Leaving the pages unset is how the request says the whole document.
  if (options.all_pages) return out;
  const std::size_t first = options.from == 0 ? 0 : options.from - 1;
  // Pages past the document's end are not asked for: the checker would
  // find nothing there, and a stale range must not make a long list.
  const std::size_t end = std::min(std::max(options.to, options.from), page_count);
  // Set before the loop, so a range wholly past the end yields an empty list and not an unset one,
  // which would mean all pages.
  out.pages.emplace();
  for (std::size_t p = first; p < end; ++p) out.pages->push_back(static_cast<std::uint32_t>(p));
  return out;
}

void clamp_range(A11yOptions& options, std::size_t page_count) {
  const std::size_t n = std::max<std::size_t>(page_count, 1);
  // The end is settled first because the start is then limited by it. In a document of 10 pages,
  // 12 to 20 becomes 10 to 10, and 7 to 3 becomes 3 to 3. A count of 0 is treated as 1, so both
  // values stay at least 1.
  options.to = options.to == 0 ? 1 : std::min(options.to, n);
  options.from = options.from == 0 ? 1 : std::min(options.from, options.to);
}

void choose_category(A11yOptions& options, bool on) {
  for (std::size_t n = 0; n < a11y::Rule::kCount; ++n) {
    const a11y::Rule rule = a11y::Rule::at(n);
    // Rules of other categories keep whatever the user chose for them.
    if (rule.category() != options.category) continue;
    if (on) {
      options.rules.insert(rule);
    } else {
      options.rules.erase(rule);
    }
  }
}

void run_check(RoomContext cx) {
  const std::optional<engine::DocId> id = cx.active_doc();
  const engine::Document* doc = cx.document();
  if (!id || doc == nullptr) return;
  A11yState& state = cx.state<A11yState>();
  const a11y::Options options = check_options(cx.state<A11yOptions>(), doc->page_count());
  auto checked = engine::guard([&] { return doc->accessibility_check(options); });
  // Either the guard caught a failure or the check itself gave no report. The previous report
  // stays in place in both cases.
  if (!checked || !*checked) {
    cx.notify_tr("This document can't be checked: it couldn't be read for editing");
    return;
  }
  a11y::Report report = std::move(**checked);
  // Skipped rules are marked before the count, so the message and the panel agree. The count in
  // turn comes before the report is moved into the state.
  for (const a11y::Rule rule : state.skipped) mark_skipped(report, rule);
  const std::size_t issues = issue_count(report);
  state.report.emplace(*id, std::move(report));
  if (state.show_page) state.show_page();
  cx.notify(problems_message(issues));
  // The report just stored matches the active document, so this call writes it without checking
  // again.
  if (cx.state<A11yOptions>().create_report) show_report(cx);
}

void show_report(RoomContext cx) {
  if (!cx.active_doc()) return;
  A11yState& state = cx.state<A11yState>();
  if (shown_report(state, cx.active_doc()) == nullptr) {
    // The check that makes the report must not write one of its own.
    A11yOptions& options = cx.state<A11yOptions>();
    const bool create = std::exchange(options.create_report, false);
    run_check(cx);
    options.create_report = create;
  }
  // Looked up again, because the check above may have stored a new report or failed and left none
  // for this document.
  const a11y::Report* report = shown_report(state, cx.active_doc());
  const engine::Document* doc = cx.document();
  if (report == nullptr || doc == nullptr) return;
  const engine::dates::Day today = cx.session.today();
  const std::string date = fmt::format("{}-{:02}-{:02}", today.year, today.month, today.day);
  const std::string page = a11y::report::report_html(*report, platform::utf8_lossy(doc->name), date);
  WriteList files{{report_name(doc->name), cos::SharedBuffer(std::make_shared<cos::Buffer>(page.begin(), page.end()))}};
  cx.host.write_files(std::move(files), std::string(i18n::t("Save the accessibility report")), doc->id, {});
}

void carry_out(RoomContext cx, const PanelAction& action) {
  using Kind = PanelAction::Kind;
  switch (action.kind) {
    case Kind::Fix: {
      const engine::Document* doc = cx.document();
      if (doc == nullptr) return;
      // The language is the user's to type: the Advanced tab asks for it.
      if (action.rule == a11y::Rule::PrimaryLanguage) {
        cx.dialog = Dialog::properties(PropertiesTab::Advanced);
        return;
      }
      // Title and tab order are fixed without further input. The language never gets here, as it
      // returned above.
      auto edit = doc->accessibility_fix(action.rule, std::nullopt);
      if (!edit) {
        cx.notify(edit.error());
        return;
      }
      // A refused edit ends here, leaving the old report. Once applied, the document is checked
      // again so that the panel shows the rule's new result.
      if (!cx.host.apply_edit(std::move(*edit))) return;
      run_check(cx);
      if (action.rule == a11y::Rule::Title) cx.dialog = Dialog::properties(PropertiesTab::Description);
      return;
    }
    case Kind::Skip: {
      A11yState& state = cx.state<A11yState>();
      // Remembered for later checks and also marked in the stored report, which updates the panel
      // without a new check.
      state.skipped.insert(action.rule);
      if (state.report) mark_skipped(state.report->second, action.rule);
      return;
    }
    case Kind::CheckAgain: run_check(cx); return;
    case Kind::ShowReport: show_report(cx); return;
    case Kind::OpenOptions: cx.dialog = Dialog{Dialog::Kind::AccessibilityOptions}; return;
    case Kind::GoToPage:
      // The active index is tested against the open tabs before it is used.
      if (cx.active && *cx.active < cx.tabs.size()) cx.tabs[*cx.active].go_to_page(action.page);
      return;
  }
}

void check_command(RoomContext cx) {
  if (cx.state<A11yOptions>().show_dialog) {
    cx.dialog = Dialog{Dialog::Kind::AccessibilityOptions};
  } else {
    run_check(cx);
  }
}

void start_checking(RoomContext cx) {
  // Cleared before the check, which would otherwise mark these rules skipped again. Checking again
  // from the panel goes straight to the check and keeps them.
  cx.state<A11yState>().skipped.clear();
  run_check(cx);
}

}  // namespace tavrel::desktop::a11y_ui
