#include "dialogs/result_apply.h"

#include <cmath>
#include <utility>

#include "app/tavrel_app.h"
#include "dialogs/dialog_kinds.h"
#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::desktop {
namespace dialogs {
namespace {

namespace i18n = ui::i18n;
using Kind = Dialog::Kind;
using engine::Edit;

// The active tab's document, when it is in the session.
engine::Document* active_document(TavrelApp& app) {
  if (!app.active || *app.active >= app.tabs.size()) return nullptr;
  return app.session.get(app.tabs[*app.active].doc_id);
}

void apply_confirmed(TavrelApp& app, DialogOutcome& outcome, Dialog confirmed, Dialog began) {
  if (app.dialog_kinds.confirm(confirmed.kind, outcome, began)) return;
  switch (confirmed.kind) {
    case Kind::RedactApply: {
      const engine::Document* doc = active_document(app);
      const std::size_t marks = doc != nullptr ? doc->redaction_marks() : 0;
      if (app.apply_edit(Edit::ApplyRedactions{std::nullopt})) app.notify(redactions_applied(marks));
      break;
    }
    case Kind::RemoveHidden: {
      auto [codes, items] = hidden_codes(app.hidden_categories);
      if (app.apply_edit(Edit::RemoveHiddenInfo{std::move(codes)})) app.notify(hidden_removed(items));
      break;
    }
    case Kind::Sanitize:
      if (app.apply_edit(Edit::Sanitize{})) {
        app.notify_tr("Document sanitized. Save to finish: saving rewrites the whole file.");
      }
      break;
    default: break;
  }
}

// Exporting asks for a folder first; the job goes with the request.
void request_export(TavrelApp& app, Dialog began) {
  if (!app.commit_form_typing()) return;
  const engine::Document* doc = active_document(app);
  if (doc == nullptr) return;
  ExportJob job;
  job.source = doc->export_source();
  job.base_name = export_base_name(doc->name);
  // Until the Export dialog keeps a page range, every page is exported.
  for (std::size_t i = 0; i < job.source.page_count; ++i) job.pages.push_back(i);
  job.kind = began.choice;
  job.progress = std::make_shared<ExportJob::Progress>(ExportJob::Progress{0, job.pages.size()});
  Ask request;
  request.kind = AskKind::Folder;
  request.title = std::string(i18n::t("Choose a folder for the exported files"));
  app.ask(std::move(request), std::nullopt, [job = std::move(job)](TavrelApp& a, Paths paths) mutable {
    a.requests.push(asks::ExportPages{std::move(paths.front()), std::move(job)});
  });
}

void apply_alt_text(TavrelApp& app) {
  const a11y_ui::AltDraft draft = std::exchange(app.alt_draft, a11y_ui::AltDraft{});
  std::vector<Edit> edits;
  const std::size_t n = std::min({draft.figures.size(), draft.texts.size(), draft.decorative.size()});
  for (std::size_t i = 0; i < n; ++i) {
    const a11y_ui::AltDraft::Figure& figure = draft.figures[i];
    if (draft.decorative[i]) {
      edits.emplace_back(Edit::MarkDecorative{figure.id});
    } else if (platform::trim_white_space(draft.texts[i]) !=
               platform::trim_white_space(figure.alt.value_or(std::string()))) {
      edits.emplace_back(Edit::SetAltText{draft.texts[i], figure.id});
    }
  }
  if (!edits.empty()) app.apply_edit(Edit::Batch{"Set alternate text", std::move(edits)});
}

void apply_new_stamp(TavrelApp& app) {
  stamps_ui::StampDraft draft = std::exchange(app.stamp_draft, stamps_ui::StampDraft{});
  comments::CustomStamp stamp;
  stamp.name = std::string(platform::trim_white_space(draft.name));
  stamp.category = std::string(platform::trim_white_space(draft.category));
  stamp.file = std::move(draft.file);
  stamp.data = std::move(draft.bytes);
  stamp.page = 0;
  app.custom_stamps.push_back(std::move(stamp));
  app.canvas_tool = CanvasTool{CanvasTool::Kind::CustomStamp, static_cast<std::uint32_t>(app.custom_stamps.size() - 1)};
}

}  // namespace

void apply_before_close(TavrelApp& app, DialogOutcome& outcome, Dialog began) {
  // 1. Recovery.
  if (outcome.recovery) {
    std::vector<std::string> keys;
    for (const RecoveryMeta& record : app.recovered) keys.push_back(record.key);
    if (*outcome.recovery == RecoveryAnswer::Recover) {
      app.recover(keys);
    } else {
      app.discard_recovered(keys);
    }
  }
  // 2 to 11: the page dialogs and jobs.
  const DialogKinds& kinds = app.dialog_kinds;
  if (outcome.replace_pages) kinds.confirm(Kind::ReplacePages, outcome, began);
  // Printing that did not start keeps the dialog open.
  if (outcome.print && !kinds.confirm(Kind::Print, outcome, began)) outcome.close = false;
  if (outcome.revert) app.revert_active();
  if (outcome.summarize) kinds.confirm(Kind::SummarizeComments, outcome, began);
  if (outcome.optimize) kinds.confirm(Kind::Optimize, outcome, began);
  if (outcome.duplicate_edit) kinds.confirm(Kind::DuplicateField, outcome, began);
  if (outcome.extract) kinds.confirm(Kind::Extract, outcome, began);
  // The link dialog's room takes the edit out of the outcome.
  if (outcome.link_edit) kinds.confirm(Kind::LinkProps, outcome, began);
  if (outcome.rotate) kinds.confirm(Kind::RotatePages, outcome, began);
  if (outcome.pick_word_list) app.pick_files(FileUse::WordList, false);
  // 12. A main button.
  if (outcome.confirmed) apply_confirmed(app, outcome, *outcome.confirmed, began);
  // 13 to 15: form fields and comments.
  if (outcome.bulk_fields && !kinds.confirm(Kind::BulkFieldProps, outcome, began)) outcome.close = false;
  if (outcome.field_props) kinds.confirm(Kind::FieldProps, outcome, began);
  if (outcome.comment_props) kinds.confirm(Kind::CommentProps, outcome, began);
  // 16. Export or page marks, by the dialog the frame began with.
  if (outcome.export_pages && began.kind == Kind::Export) request_export(app, began);
  if (outcome.marks && began.kind == Kind::Marks) app.apply_marks(began.choice);
  // 17 to 20.
  if (outcome.page_boxes) kinds.confirm(Kind::PageBoxes, outcome, began);
  if (outcome.protect) kinds.confirm(Kind::Protect, outcome, began);
  if (outcome.page_labels_apply && outcome.page_labels_edit) kinds.confirm(Kind::NumberPages, outcome, began);
  if (outcome.split_plan) kinds.confirm(Kind::Split, outcome, began);
  // 21. Document Properties, as one undo step.
  if (outcome.properties) {
    // Even a single change is labelled as the dialog's one step.
    std::vector<Edit> edits = draft_changes(app);
    if (!edits.empty()) app.apply_edit(Edit::Batch{"Change document properties", std::move(edits)});
  }
}

void apply_after_close(TavrelApp& app, DialogOutcome& outcome, Dialog began) {
  const DialogKinds& kinds = app.dialog_kinds;
  if (outcome.alt_text) apply_alt_text(app);
  if (outcome.create_stamp) apply_new_stamp(app);
  if (outcome.create_images_now) {
    kinds.confirm(Kind::CreateImages, outcome, began);
  } else if (!app.dialog || app.dialog->kind != began.kind) {
    kinds.closed(began.kind);
  }
  if (outcome.ocr) kinds.confirm(Kind::RecognizeText, outcome, began);
  if (outcome.compare) kinds.confirm(Kind::CompareFiles, outcome, began);
  if (outcome.accessibility) {
    app.a11y_kept_rules.clear();
    kinds.confirm(Kind::AccessibilityOptions, outcome, began);
  }
}

std::optional<Edit> one_step(std::vector<Edit> edits, std::string label) {
  if (edits.empty()) return std::nullopt;
  if (edits.size() == 1) return std::move(edits.front());
  return Edit::Batch{std::move(label), std::move(edits)};
}

std::string export_base_name(std::string_view name) {
  while (name.ends_with(".pdf")) name.remove_suffix(4);
  while (name.ends_with(".PDF")) name.remove_suffix(4);
  return std::string(name);
}

std::pair<std::vector<std::uint8_t>, std::size_t> hidden_codes(std::span<const HiddenCategory> categories) {
  std::vector<std::uint8_t> codes;
  std::size_t items = 0;
  for (const HiddenCategory& c : categories) {
    if (!c.checked) continue;
    items += c.count;
    if (c.count > 0) codes.push_back(c.code);
  }
  return {std::move(codes), items};
}

std::string redactions_applied(std::size_t marks) {
  if (marks == 1) return std::string(i18n::t("Applied 1 redaction mark. Save to remove the content from the file."));
  return i18n::fmt(i18n::t("Applied {n} redaction marks. Save to remove the content from the file."),
                   {{"n", std::to_string(marks)}});
}

std::string hidden_removed(std::size_t items) {
  if (items == 1) return std::string(i18n::t("Removed 1 hidden item. Save to remove them from the file."));
  return i18n::fmt(i18n::t("Removed {n} hidden items. Save to remove them from the file."),
                   {{"n", std::to_string(items)}});
}

}  // namespace dialogs

}  // namespace tavrel::desktop
