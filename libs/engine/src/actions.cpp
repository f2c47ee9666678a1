/*
 * Defines the steps an action is made of and carries out one of them on an open document.
 * apply_step first handles the kinds that need a session call of their own (text recognition, size
 * reduction, field detection, scripts); the rest become a single Edit through edit_of and go
 * through Session::apply. Each successful step adds a line to the log. The returned id is set only
 * when the step replaced the document, which reduce does, and the caller must then go on with that
 * id.
 */
#include "engine/actions.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "engine/marks.h"
#include "engine/ocr.h"
#include "engine/session.h"

namespace tavrel::engine::actions {
namespace {

// By kind, in order of declaration.
constexpr std::array<std::string_view, 12> kIds = {
    "recognize_text", "reduce_file_size",   "remove_hidden_information",
    "sanitize",       "flatten_comments",   "flatten_fields",
    "add_watermark",  "add_footer",         "add_header",
    "set_title",      "detect_form_fields", "run_javascript",
};

// Indexed by StepKind like kIds, so a new kind needs an entry at the same position in both tables.
constexpr std::array<std::string_view, 12> kLabels = {
    "Recognize text",     "Reduce file size",   "Remove hidden information",
    "Sanitize document",  "Flatten comments",   "Flatten form fields",
    "Add watermark",      "Add footer",         "Add header",
    "Set document title", "Detect form fields", "Run a JavaScript",
};

// The nine kinds of hidden information, in their order.
constexpr std::uint8_t kHiddenKinds = 9;

// Zero-based indices, so a three-page document gives 0, 1, 2. A document that is not open gives an
// empty list.
std::vector<PageIndex> every_page(const Session& session, DocId id) {
  std::vector<PageIndex> pages;
  if (const Document* doc = session.get(id)) {
    pages.resize(doc->page_count());
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;
  }
  return pages;
}

// The one edit of a document-changing step.
Edit edit_of(const Session& session, DocId id, const Step& step) {
  switch (step.kind) {
    case StepKind::RemoveHiddenInformation: {
      Edit::RemoveHiddenInfo e;
      // Selects kinds 0 to 8, that is, all of them.
      for (std::uint8_t k = 0; k < kHiddenKinds; ++k) e.kinds.push_back(k);
      return e;
    }
    case StepKind::Sanitize: return Edit::Sanitize{};
    case StepKind::FlattenComments: return Edit::Flatten{true, false};
    case StepKind::FlattenFields: return Edit::Flatten{false, true};
    case StepKind::AddWatermark: {
      WatermarkRecord record;
      record.settings.text = step.text;
      return Edit::SetWatermark{every_page(session, id), std::move(record), false};
    }
    case StepKind::AddFooter:
    case StepKind::AddHeader: {
      // The two kinds differ only in which centre slot receives the text; the other slots keep
      // their defaults.
      edit::HeaderFooter settings;
      (step.kind == StepKind::AddHeader ? settings.header_center : settings.footer_center) = step.text;
      return Edit::SetHeaderFooter{every_page(session, id), std::move(settings), false};
    }
    // From apply_step only SetTitle gets here, since the kinds without a case above return before
    // edit_of is called. A new kind without its own case would set the title.
    default: return Edit::SetInfo{"Title", step.text};
  }
}

// Replaces the document by its reduced copy: the copy is opened first, read
// as the document is, so a copy that will not open leaves the
// document as it was.
EditResult<std::optional<DocId>> reduce(Session& session, DocId id, std::vector<std::string>& log) {
  const Document* doc = session.get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  const cos::SharedBuffer& held = doc->display_bytes.get() ? doc->display_bytes.get() : doc->bytes;
  // The size is taken before the reduction, from the display bytes if there are any, otherwise
  // from the document's own bytes; no buffer counts as 0.
  const std::size_t before = held ? held->size() : 0;
  auto reduced = session.reduced_bytes(id);
  if (!reduced) return std::unexpected(reduced.error());
  const std::size_t after = reduced->first ? reduced->first->size() : 0;
  const std::string name = doc->name;
  const std::optional<std::filesystem::path> path = doc->path;
  auto opened = session.open_like(name, path, reduced->first, *doc);
  if (!opened) return std::unexpected(EditError::reopen_failed(opened.error().display()));
  // The old id is closed only now that the copy is open; from here on only the returned id is
  // valid.
  session.close(id);
  log.push_back(fmt::format("Reduce file size: {} → {} bytes", before, after));
  return *opened;
}

}  // namespace

std::optional<Step> Step::from_id(std::string_view id, std::string_view text) {
  for (std::size_t i = 0; i < kIds.size(); ++i) {
    if (kIds[i] != id) continue;
    // The position in kIds is the kind's value: "add_header" is found at index 8 and becomes the
    // kind with value 8.
    Step step{static_cast<StepKind>(i), {}};
    // Text given for a kind that takes none is dropped, so such a step always carries an empty
    // string.
    if (step.takes_text()) step.text = std::string(text);
    return step;
  }
  return std::nullopt;
}

std::string_view Step::id() const { return kIds[static_cast<std::size_t>(kind)]; }

std::string_view Step::label() const { return kLabels[static_cast<std::size_t>(kind)]; }

// Decides whether from_id keeps the text; a new kind that uses step.text must be listed here or
// its text is lost.
bool Step::takes_text() const {
  switch (kind) {
    case StepKind::AddWatermark:
    case StepKind::AddFooter:
    case StepKind::AddHeader:
    case StepKind::SetTitle:
    case StepKind::RunJavascript: return true;
    default: return false;
  }
}

std::vector<Step> Step::all() {
  using K = StepKind;
  std::vector<Step> out;
  // This order is separate from the declaration order: the header comes before the footer here,
  // but after it in kIds. Do not use a position in this list as a StepKind value.
  for (const K kind : {K::RecognizeText, K::ReduceFileSize, K::RemoveHiddenInformation, K::Sanitize, K::FlattenComments,
                       K::FlattenFields, K::AddWatermark, K::AddHeader, K::AddFooter, K::SetTitle, K::DetectFormFields,
                       K::RunJavascript})
    out.push_back(Step{kind, {}});
  return out;
}

// Order matters within an action, as the steps run one after another: the scan action recognizes
// text first and reduces the file that results.
std::vector<Action> builtin() {
  using K = StepKind;
  return {
      {"Prepare for Distribution",
       "Remove hidden information and flatten comments and form fields, so recipients see only the pages.",
       {{K::RemoveHiddenInformation, {}}, {K::FlattenComments, {}}, {K::FlattenFields, {}}},
       true},
      {"Optimize Scanned Documents",
       "Make scans searchable, then make them smaller.",
       {{K::RecognizeText, {}}, {K::ReduceFileSize, {}}},
       true},
      {"Add Page Numbers", "Number every page in the footer.", {{K::AddFooter, "Page <<1>> of <<n>>"}}, true},
      {"Mark as Confidential",
       "A diagonal CONFIDENTIAL watermark on every page.",
       {{K::AddWatermark, "CONFIDENTIAL"}},
       true},
      {"Sanitize Documents",
       "Remove hidden information, metadata, scripts and embedded content, and rewrite the files.",
       {{K::Sanitize, {}}},
       true},
  };
}

EditResult<std::optional<DocId>> apply_step(Session& session, DocId document, const Step& step,
                                            std::vector<std::string>& log) {
  // Runners that take an empty page list as "every page" would otherwise
  // report a document that is not open as one with nothing found.
  if (!session.get(document)) return std::unexpected(EditError::no_such_document());
  switch (step.kind) {
    case StepKind::RecognizeText: {
      auto pages = session.recognize_text(document, {}, OcrSettings{});
      if (!pages) return std::unexpected(EditError::failed(pages.error()));
      std::size_t words = 0;
      // The log gives one total for the document: pages with 120 and 80 words are reported as 200
      // words.
      for (const OcrPage& page : *pages) words += page.words.size();
      log.push_back(fmt::format("Recognize text: {} words", words));
      return std::nullopt;
    }
    case StepKind::ReduceFileSize: return reduce(session, document, log);
    case StepKind::DetectFormFields: {
      auto found = session.auto_detect_fields(document, {});
      if (!found) return std::unexpected(found.error());
      log.push_back(fmt::format("Detect form fields: {}", found->size()));
      return std::nullopt;
    }
    case StepKind::RunJavascript: {
      auto outcome = session.run_javascript(document, step.text, std::nullopt);
      if (!outcome) return std::unexpected(outcome.error());
      // A script can fail on two levels: the call itself, handled above, or an error reported
      // inside the outcome. Both must fail the step, or the batch would carry on after a broken
      // script.
      if (outcome->error) return std::unexpected(EditError(EditError::Kind::Message, outcome->error->display()));
      log.push_back(outcome->result ? fmt::format("Run a JavaScript: {}", *outcome->result) : "Run a JavaScript");
      return std::nullopt;
    }
    case StepKind::RemoveHiddenInformation:
    case StepKind::Sanitize:
      // A signed file is saved by appending to it, so what these steps
      // remove would stay readable in its earlier revision.
      if (session.get(document)->is_signed())
        return std::unexpected(EditError(EditError::Kind::SignedDocument, edit_of(session, document, step).label()));
      break;
    default: break;
  }
  // Kinds that left the switch by break, including the two removals on an unsigned document, are
  // applied here as one edit.
  auto applied = session.apply(document, edit_of(session, document, step));
  if (applied) {
    log.emplace_back(step.label());
    return std::nullopt;
  }
  // Nothing to remove is a report, not a failure: the file is still fine.
  if (applied.error().kind() == EditError::Kind::NothingHidden) {
    log.push_back(fmt::format("{}: {}", step.label(), applied.error().display()));
    return std::nullopt;
  }
  return std::unexpected(applied.error());
}

}  // namespace tavrel::engine::actions
