/*
 * Routes four redaction edits, and the scan for hidden information, to the redaction library. Each
 * edit's handler is stored at the index of that edit's own type, changes the graph it is handed,
 * and returns a refusal through redact_error. The scan only reads; it reports kinds by number, the
 * form in which RemoveHiddenInfo takes them.
 */
#include "redact_rows.h"

#include <fmt/format.h>

#include "engine/edit_ctx.h"
#include "redact/apply.h"
#include "redact/marks.h"
#include "redact/sanitize.h"

namespace tavrel::engine {
namespace {

// NothingHidden keeps a kind of its own, so callers can tell an edit that found nothing to do from
// one that failed. Both keep the library's text.
EditError redact_error(const redact::RedactError& error) {
  const bool nothing = error.kind() == redact::RedactError::Kind::NothingHidden;
  return EditError(nothing ? EditError::Kind::NothingHidden : EditError::Kind::Redact, error.display());
}

}  // namespace

void plug_redact_rows(Features& features) {
  // The marks of the listed pages, or every mark, applied on the working
  // copy: a failure part-way drops the copy with the edit.
  features.rows[Edit(Edit::ApplyRedactions{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                            EditCtx&) -> EditResult<> {
    auto applied = redact::apply(doc, edit.as<Edit::ApplyRedactions>()->pages);
    if (!applied) return std::unexpected(redact_error(applied.error()));
    return {};
  };
  // Every mark of the document goes; the library's refusal keeps its text.
  features.rows[Edit(Edit::ClearRedactionMarks{}).index()] = [](cos::Document& doc, const Edit&,
                                                                EditCtx&) -> EditResult<> {
    auto cleared = redact::clear_marks(doc);
    if (!cleared) return std::unexpected(redact_error(cleared.error()));
    return {};
  };
  features.rows[Edit(Edit::RemoveHiddenInfo{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                             EditCtx&) -> EditResult<> {
    std::vector<redact::sanitize::Hidden> kinds;
    for (const std::uint8_t number : edit.as<Edit::RemoveHiddenInfo>()->kinds) {
      // Every number is converted before anything is removed, so a single unknown one refuses the
      // whole edit with the graph still untouched.
      const auto kind = redact::sanitize::Hidden::from_number(number);
      if (!kind)
        return std::unexpected(EditError::invalid(fmt::format("there is no hidden-information kind {}", number)));
      kinds.push_back(*kind);
    }
    auto removed = redact::sanitize::remove_hidden(doc, kinds);
    if (!removed) return std::unexpected(redact_error(removed.error()));
    return {};
  };
  features.rows[Edit(Edit::Sanitize{}).index()] = [](cos::Document& doc, const Edit&, EditCtx&) -> EditResult<> {
    auto removed = redact::sanitize::sanitize(doc);
    if (!removed) return std::unexpected(redact_error(removed.error()));
    return {};
  };
  features.redact.hidden_info = [](const cos::Document& doc) {
    std::vector<HiddenFinding> out;
    // The id and label are copied into strings, so the findings own their text.
    for (const auto& [kind, count] : redact::sanitize::scan(doc))
      out.push_back(HiddenFinding{kind.number(), std::string(kind.id()), std::string(kind.label()), count});
    return out;
  };
}

}  // namespace tavrel::engine
