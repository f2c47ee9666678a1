/*
 * Draws the PDF/A dialog and registers it under its dialog kind. Each drawing reads the declared
 * conformance afresh from the document, while the chosen level and the last verdict come from the
 * shared PdfaState. The level list and the buttons change that state, and the report above the
 * buttons shows it.
 */
#include <string>
#include <utility>

#include "app/room_context.h"
#include "dialogs/dialog_kinds.h"
#include "engine/session.h"
#include "pdfa/pdfa_state.h"
#include "preflight/preflight.h"
#include "ui/context.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::pdfa_ui {
namespace {

namespace i18n = ui::i18n;

void report(ui::Ui& ui, const ui::Tokens& colours, const PdfaState& state) {
  const ui::FontId body = ui.ctx().style().text_style(ui::TextStyle::Body);
  // Three cases are told apart: no verdict yet, a verdict without issues, and a list of issues.
  // Testing for an empty list first would read through an unset result.
  if (!state.result) {
    ui.label_in(i18n::t("Verify to see what the document needs."), body, colours.text_muted);
    return;
  }
  if (state.result->empty()) {
    ui.label_wrapped(i18n::fmt(i18n::t("No problems found: the document conforms to {level}."),
                               {{"level", level_name(state.level)}}),
                     body);
    return;
  }
  for (const PdfaIssue& issue : *state.result) {
    ui.label_wrapped(issue_line(issue), body);
    ui.label_in(clause_line(issue), ui.ctx().style().text_style(ui::TextStyle::Small), colours.text_muted);
  }
}

void body(ui::Ui& ui, const ui::Tokens& colours, RoomContext cx, PdfaState& state, DialogOutcome& outcome) {
  ui.add_space(6);
  const engine::Document* doc = cx.document();
  // Without a document an empty declaration stands in, so the lines below need no null test.
  const preflight::Declared declared = doc != nullptr ? doc->standards() : preflight::Declared{};
  const std::optional<std::string> shown = declared_text(declared);
  ui.label(i18n::fmt(i18n::t("Declared conformance: {shown}"),
                     {{"shown", shown ? std::string_view(*shown) : i18n::t("none")}}));
  if (!declared.output_intents.empty()) {
    std::string list;
    for (const std::string& name : declared.output_intents) list += (list.empty() ? "" : ", ") + name;
    ui.label_in(i18n::fmt(i18n::t("Output intent: {list}"), {{"list", list}}),
                ui.ctx().style().text_style(ui::TextStyle::Body), colours.text_muted);
  }
  ui.add_space(6);
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Conformance level:"));
    row.combo("pdfa-level", i18n::t("Conformance level:"), level_name(state.level), [&](ui::Ui& list) {
      // These are the two values level_name() and verify() tell apart: 1 is PDF/A-3b and 0 is
      // PDF/A-2b.
      for (const std::uint8_t level : {std::uint8_t{0}, std::uint8_t{1}}) {
        if (list.selectable(level == state.level, level_name(level)).clicked) {
          // A different level also drops the verdict, so the report goes back to its hint.
          state.choose(level);
          list.close_popup();
        }
      }
    });
  });
  ui.add_space(6);
  ui::FrameStyle frame;
  frame.inner_margin = ui::Margin::same(6);
  frame.corner_radius = ui::CornerRadius::same(8);
  frame.fill = colours.hover;
  ui.frame(frame, std::nullopt, [&](ui::Ui& inner) {
    inner.scroll_area(inner.make_id("pdfa-report"), 260, [&](ui::Ui& area) {
      const float top = area.available_rect().min.y;
      report(area, colours, state);
      const float used = area.available_rect().min.y - top;
      // Pads a short report to 120 points so that the frame doesn't shrink around it: a report 45
      // points high gets 75 more.
      if (used < 120) area.add_space(120 - used);
    });
  });
  ui.add_space(10);
  // Laid out from the right, so the first button added, Close, is the rightmost.
  ui.horizontal_right_to_left([&](ui::Ui& row) {
    if (ui::widgets::pill_button(row, i18n::t("Close"), false).clicked) outcome.close = true;
    // The report is already drawn by now; a new verdict shows at the next drawing.
    if (ui::widgets::pill_button(row, i18n::t("Verify"), false).clicked) verify(cx, state);
    if (ui::widgets::pill_button(row, i18n::t("Save as PDF/A"), true).clicked) convert(cx, state);
  });
}

}  // namespace

void plug_in(RoomContext cx) {
  PdfaState& state = cx.state<PdfaState>();
  dialogs::DialogKind entry;
  // PDF/A is a name, not a phrase to translate.
  entry.title = "PDF/A";
  entry.heading_is_name = true;
  entry.width = 520;
  // The closure copies the context but refers to the state, which must therefore outlive the
  // registered entry.
  entry.body = [cx, &state](ui::Ui& ui, Dialog, const ui::Tokens& colours, DialogOutcome& outcome) {
    body(ui, colours, cx, state, outcome);
    return true;
  };
  cx.dialog_kinds.fill(Dialog::Kind::PdfA, std::move(entry));
}

}  // namespace tavrel::desktop::pdfa_ui
