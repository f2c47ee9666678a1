#include "dialogs/result_apply.h"

#include <utility>

#include "app/room_context.h"
#include "dialogs/dialog_kinds.h"

namespace tavrel::desktop::dialogs {

using Kind = Dialog::Kind;

void apply_before_close(RoomContext cx, DialogOutcome& outcome, Dialog began) {
  const DialogKinds& kinds = cx.dialog_kinds;
  // 1. Recovery.
  if (outcome.recovery) kinds.confirm(Kind::Recovery, outcome, began);
  // 2 to 11: the page dialogs and jobs.
  if (outcome.replace_pages) kinds.confirm(Kind::ReplacePages, outcome, began);
  // Printing that did not start keeps the dialog open.
  if (outcome.print && !kinds.confirm(Kind::Print, outcome, began)) outcome.close = false;
  if (outcome.revert) kinds.confirm(Kind::Revert, outcome, began);
  if (outcome.summarize) kinds.confirm(Kind::SummarizeComments, outcome, began);
  if (outcome.optimize) kinds.confirm(Kind::Optimize, outcome, began);
  // The duplicate and link dialogs' rooms take the edit out of the outcome.
  if (outcome.duplicate_edit) kinds.confirm(Kind::DuplicateField, outcome, began);
  if (outcome.extract) kinds.confirm(Kind::Extract, outcome, began);
  if (outcome.link_edit) kinds.confirm(Kind::LinkProps, outcome, began);
  if (outcome.rotate) kinds.confirm(Kind::RotatePages, outcome, began);
  if (outcome.pick_word_list) cx.host.pick_files(FileUse::WordList, false);
  // 12. A main button.
  if (outcome.confirmed) kinds.confirm(outcome.confirmed->kind, outcome, began);
  // 13 to 15: form fields and comments.
  if (outcome.bulk_fields && !kinds.confirm(Kind::BulkFieldProps, outcome, began)) outcome.close = false;
  if (outcome.field_props) kinds.confirm(Kind::FieldProps, outcome, began);
  if (outcome.comment_props) kinds.confirm(Kind::CommentProps, outcome, began);
  // 16. Export or page marks, by the dialog the frame began with.
  if (outcome.export_pages && began.kind == Kind::Export) kinds.confirm(Kind::Export, outcome, began);
  if (outcome.marks && began.kind == Kind::Marks) kinds.confirm(Kind::Marks, outcome, began);
  // 17 to 20; a refused page-boxes edit keeps the dialog open.
  if (outcome.page_boxes) kinds.confirm(Kind::PageBoxes, outcome, began);
  if (outcome.protect) kinds.confirm(Kind::Protect, outcome, began);
  if (outcome.page_labels_apply && outcome.page_labels_edit) kinds.confirm(Kind::NumberPages, outcome, began);
  if (outcome.split_plan) kinds.confirm(Kind::Split, outcome, began);
  // 21. Document Properties, as one undo step.
  if (outcome.properties) kinds.confirm(Kind::Properties, outcome, began);
}

void apply_after_close(RoomContext cx, DialogOutcome& outcome, Dialog began) {
  const DialogKinds& kinds = cx.dialog_kinds;
  if (outcome.alt_text) kinds.confirm(Kind::AltText, outcome, began);
  if (outcome.create_stamp) kinds.confirm(Kind::CreateStamp, outcome, began);
  if (outcome.create_images_now) {
    kinds.confirm(Kind::CreateImages, outcome, began);
  } else if (!cx.dialog || cx.dialog->kind != began.kind) {
    kinds.closed(began.kind);
  }
  if (outcome.ocr) kinds.confirm(Kind::RecognizeText, outcome, began);
  if (outcome.compare) kinds.confirm(Kind::CompareFiles, outcome, began);
  if (outcome.accessibility) kinds.confirm(Kind::AccessibilityOptions, outcome, began);
}

std::optional<engine::Edit> one_step(std::vector<engine::Edit> edits, std::string label) {
  if (edits.empty()) return std::nullopt;
  if (edits.size() == 1) return std::move(edits.front());
  return engine::Edit::Batch{std::move(label), std::move(edits)};
}

}  // namespace tavrel::desktop::dialogs
