/*
 * Turns preflight's findings into the PDF/A dialog's state and wording. verify() checks the
 * document at the state's level and replaces the kept issues; convert() applies the edit, then
 * verifies again so that the status speaks of the converted document. An unset result means there
 * is no verdict, while an empty list means the check ran and found nothing.
 */
#include <string>
#include <utility>

#include "app/room_context.h"
#include "engine/session.h"
#include "pdfa/pdfa_state.h"
#include "preflight/preflight.h"
#include "ui/i18n.h"

namespace tavrel::desktop::pdfa_ui {

namespace i18n = ui::i18n;

void PdfaState::choose(std::uint8_t chosen) {
  // Picking the level already chosen keeps the verdict, which still holds for it.
  if (chosen == level) return;
  level = chosen;
  result.reset();
}

std::string_view level_name(std::uint8_t level) { return level == 1 ? "PDF/A-3b" : "PDF/A-2b"; }

std::optional<std::string> declared_text(const preflight::Declared& declared) {
  if (!declared.pdfa) return std::nullopt;
  std::string shown = "PDF/A-" + std::to_string(declared.pdfa->first);
  // Only ASCII capitals are lowered, whatever the locale: part 2 with "B" reads "PDF/A-2b".
  for (const char c : declared.pdfa->second) shown += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return shown;
}

std::string issue_line(const PdfaIssue& issue) {
  if (!issue.page) return issue.message;
  // The stored page counts from 0, so page 0 is shown as 1.
  return issue.message + i18n::fmt(i18n::t(" (page {p})"), {{"p", std::to_string(*issue.page + 1)}});
}

std::string clause_line(const PdfaIssue& issue) {
  std::string line = i18n::fmt(i18n::t("ISO 19005 {clause}"), {{"clause", issue.clause}});
  if (!issue.fixable) line += i18n::t("  · not fixable here");
  return line;
}

std::string converted_message(const std::optional<std::vector<PdfaIssue>>& remaining, std::uint8_t level) {
  const std::size_t n = remaining ? remaining->size() : 0;
  if (n == 0) {
    return i18n::fmt(i18n::t("The document now conforms to {level}; save it to keep the changes"),
                     {{"level", level_name(level)}});
  }
  if (n == 1) return std::string(i18n::t("Fixed what could be fixed; 1 problem remains"));
  return i18n::fmt(i18n::t("Fixed what could be fixed; {n} problems remain"), {{"n", std::to_string(n)}});
}

void verify(RoomContext cx, PdfaState& state) {
  if (!cx.active_doc()) return;
  const engine::Document* doc = cx.document();
  // An active document that cannot be had drops the old verdict; with none active it stays.
  if (doc == nullptr) {
    state.result.reset();
    return;
  }
  const auto found = doc->pdfa_verify(state.level == 1 ? preflight::Level::A3b : preflight::Level::A2b);
  if (!found) {
    // A document that cannot be read is no proof of conformance.
    state.result.reset();
    cx.notify_tr("The document could not be read, so it cannot be verified");
    return;
  }
  std::vector<PdfaIssue> issues;
  for (const preflight::Issue& i : *found) {
    issues.push_back({i.page, i.message, std::string(i.clause), i.fixable});
  }
  state.result = std::move(issues);
}

void convert(RoomContext cx, PdfaState& state) {
  // A refused edit ends here, with the earlier verdict kept.
  if (!cx.host.apply_edit(engine::Edit::ConvertToPdfA{state.level})) return;
  verify(cx, state);
  cx.notify(converted_message(state.result, state.level));
}

}  // namespace tavrel::desktop::pdfa_ui
