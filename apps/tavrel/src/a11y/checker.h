// The accessibility checker on the desktop, apart from drawing: how a
// report is counted and labelled, the options a check runs with, and what
// the panel's actions and the three commands do to the active document.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "a11y/a11y_drafts.h"

namespace tavrel::desktop::a11y_ui {

// What the user picked on the panel this frame.
struct PanelAction {
  enum class Kind : std::uint8_t { Fix, Skip, CheckAgain, ShowReport, OpenOptions, GoToPage };
  Kind kind = Kind::CheckAgain;
  a11y::Rule rule = a11y::Rule::PermissionFlag;
  // 0-based, for GoToPage.
  std::size_t page = 0;
  friend bool operator==(const PanelAction&, const PanelAction&) = default;
};

// The panel's action handed to the room, carried out once the panels are
// drawn.
struct PanelRequest {
  PanelAction action;
};

// The results whose status is Failed; nothing else counts as an issue.
std::size_t issue_count(const a11y::Report& report);
std::size_t issue_count(const a11y::Report& report, a11y::Category category);
// "No issues found", "1 issue", "{n} issues".
std::string summary_label(std::size_t issues);
// The category's name, with " (1 issue)" or " ({n} issues)" when it has any.
std::string category_label(a11y::Category category, std::size_t issues);
// Primary language, Title and Tab order can be fixed while they fail.
bool fixable(const a11y::RuleResult& result);
// The status message after a check that found `issues`.
std::string problems_message(std::size_t issues);
// The document's name without every trailing ".pdf", then ".PDF", and
// " Accessibility Report.html".
std::string report_name(std::string_view document_name);
// The report the panel shows for the active document; none when the last
// check was of another one.
const a11y::Report* shown_report(const A11yState& state, std::optional<engine::DocId> active);
// The rule shows Skipped without findings in `report`.
void mark_skipped(a11y::Report& report, a11y::Rule rule);

// The checker's options for a document of `page_count` pages: the rules
// chosen, every page or the 0-based range from `from` − 1 to the larger of
// `to` and `from`.
a11y::Options check_options(const A11yOptions& options, std::size_t page_count);
// Keeps the range within 1 and `page_count` (at least 1), `from` no later
// than `to`.
void clamp_range(A11yOptions& options, std::size_t page_count);
// Every rule of the category chosen in, or out of, the options.
void choose_category(A11yOptions& options, bool on);

// Checks the active document with the options and the skipped rules,
// keeps the report, shows the page, says what was found and writes the
// report when the options ask for it.
void run_check(RoomContext cx);
// Writes the active document's report (checking it first when it has
// none) into a folder the user picks.
void show_report(RoomContext cx);
// Carries out one of the panel's actions.
void carry_out(RoomContext cx, const PanelAction& action);
// "a11y.check": the options dialog, or a check at once when the options
// say so.
void check_command(RoomContext cx);
// A check started from the options dialog forgets the skipped rules.
void start_checking(RoomContext cx);

// The inspector's Accessibility page over the last report.
std::optional<PanelAction> panel(ui::Ui& ui, const ui::Tokens& tokens, A11yState& state,
                                 std::optional<engine::DocId> active);
// The options dialog's body; true once "Start Checking" was pressed.
struct OptionsFlags {
  bool start = false;
  bool close = false;
};
OptionsFlags options_body(ui::Ui& ui, const ui::Tokens& tokens, A11yOptions& options, std::size_t page_count);

}  // namespace tavrel::desktop::a11y_ui
