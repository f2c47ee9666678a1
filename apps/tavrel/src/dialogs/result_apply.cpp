#include "dialogs/result_apply.h"

#include <cmath>
#include <utility>

#include "app/tavrel_app.h"
#include "dialogs/dialog_kinds.h"
#include "forms/prepare.h"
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

bool colour_differs(const std::optional<annot::Rgb>& opened, const std::optional<annot::Rgb>& edited) {
  return edited && (!opened || *opened != *edited);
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

// Several fields' properties: none on success, else the error text.
std::optional<std::string> bulk_error(TavrelApp& app, const bulk_fields::Draft& draft) {
  if (!app.active || *app.active >= app.tabs.size() || app.tabs[*app.active].doc_id != draft.doc) {
    return std::string(i18n::t("The document changed while you were editing field properties."));
  }
  const engine::Document* doc = app.session.get(draft.doc);
  if (doc == nullptr) return std::string(i18n::t("The document is no longer open."));
  auto edits = draft.edits(*doc);
  if (!edits) return std::move(edits.error());
  if (edits->empty()) return std::nullopt;
  if (app.apply_edit(Edit::Batch{"Change field properties", std::move(*edits)})) return std::nullopt;
  if (app.status) return *app.status;
  return std::string(i18n::t("The field properties could not be changed."));
}

void apply_bulk_fields(TavrelApp& app, DialogOutcome& outcome) {
  if (!app.bulk_fields_draft) {
    // The dialog is gone: nothing to show the error in.
    outcome.close = false;
    return;
  }
  if (auto error = bulk_error(app, *app.bulk_fields_draft)) {
    // The draft may have gone with its document's tab.
    if (app.bulk_fields_draft) app.bulk_fields_draft->error = std::move(*error);
    outcome.close = false;
  } else {
    outcome.close = true;
  }
}

void apply_field_props(TavrelApp& app) {
  std::optional<prepare::FieldDraft> draft = std::exchange(app.field_draft, std::nullopt);
  if (!draft) return;
  std::optional<forms::author::FieldProps> props = draft->props();
  if (!props) return;
  if (!app.apply_edit(Edit::SetFieldProps{draft->full_name, std::move(*props)})) return;
  if (app.active && *app.active < app.tabs.size()) {
    app.tabs[*app.active].prepare->primary = FieldPick{draft->renamed(), draft->widget};
  }
}

void apply_comment_props(TavrelApp& app) {
  std::optional<comment_props::PropsDraft> draft = std::exchange(app.comment_props_draft, std::nullopt);
  if (!draft) return;
  if (auto edit = one_step(comment_prop_edits(*draft), "Change comment properties")) app.apply_edit(std::move(*edit));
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
  if (outcome.replace_pages) app.replace_with_draft();
  const DialogKinds& kinds = app.dialog_kinds;
  // Printing that did not start keeps the dialog open.
  if (outcome.print && !kinds.confirm(Kind::Print, outcome, began)) outcome.close = false;
  if (outcome.revert) app.revert_active();
  if (outcome.summarize) app.summarize_comments();
  if (outcome.optimize) kinds.confirm(Kind::Optimize, outcome, began);
  if (outcome.duplicate_edit) app.duplicate_field_with(std::move(*outcome.duplicate_edit));
  if (outcome.extract) app.extract_selection();
  // The link dialog's room takes the edit out of the outcome.
  if (outcome.link_edit) kinds.confirm(Kind::LinkProps, outcome, began);
  if (outcome.rotate) app.rotate_with_draft();
  if (outcome.pick_word_list) app.pick_files(FileUse::WordList, false);
  // 12. A main button.
  if (outcome.confirmed) apply_confirmed(app, outcome, *outcome.confirmed, began);
  // 13 to 15: form fields and comments.
  if (outcome.bulk_fields) apply_bulk_fields(app, outcome);
  if (outcome.field_props) apply_field_props(app);
  if (outcome.comment_props) apply_comment_props(app);
  // 16. Export or page marks, by the dialog the frame began with.
  if (outcome.export_pages && began.kind == Kind::Export) request_export(app, began);
  if (outcome.marks && began.kind == Kind::Marks) app.apply_marks(began.choice);
  // 17 to 20.
  if (outcome.page_boxes && !app.apply_page_boxes()) outcome.close = false;
  if (outcome.protect) kinds.confirm(Kind::Protect, outcome, began);
  if (outcome.page_labels_apply && outcome.page_labels_edit)
    app.apply_page_labels(std::move(*outcome.page_labels_edit));
  if (outcome.split_plan) app.split_active(std::move(*outcome.split_plan));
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

std::vector<Edit> comment_prop_edits(const comment_props::PropsDraft& draft) {
  const annot::Props& was = draft.opened;
  const annot::Props& now = draft.edited;
  const engine::AnnotRef ref{draft.page, draft.index};
  std::vector<Edit> edits;
  if (was.locked && !now.locked) edits.emplace_back(Edit::SetLocked{ref, false});
  if (now.restylable) {
    Edit::SetAnnotationStyle style;
    style.annotation = ref;
    bool changed = false;
    if (colour_differs(was.color, now.color)) {
      style.colour = now.color;
      changed = true;
    }
    if (std::abs(now.opacity - was.opacity) > 1e-6) {
      style.opacity = now.opacity;
      changed = true;
    }
    if (now.width && (!was.width || *was.width != *now.width)) {
      style.width = now.width;
      changed = true;
    }
    if (now.line_endings && (!was.line_endings || *was.line_endings != *now.line_endings)) {
      style.line_endings = now.line_endings;
      changed = true;
    }
    if (changed) edits.emplace_back(std::move(style));
    if (now.fillable && now.fill != was.fill) edits.emplace_back(Edit::SetAnnotationFill{now.fill, ref});
  }
  Edit::SetAnnotationInfo info;
  info.annotation = ref;
  bool info_changed = false;
  if (now.author != was.author) {
    info.author = now.author;
    info_changed = true;
  }
  if (now.subject != was.subject) {
    info.subject = now.subject;
    info_changed = true;
  }
  if (now.icon && (!was.icon || *was.icon != *now.icon)) {
    info.icon = static_cast<std::uint8_t>(now.icon->value());
    info_changed = true;
  }
  if (info_changed) edits.emplace_back(std::move(info));
  if (!was.locked && now.locked) edits.emplace_back(Edit::SetLocked{ref, true});
  return edits;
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

std::optional<forms::author::FieldProps> prepare::FieldDraft::props() const {
  forms::author::FieldProps props = changes;
  const std::string_view typed = platform::trim_white_space(name);
  const std::size_t dot = full_name.rfind('.');
  const std::string_view own =
      dot == std::string::npos ? std::string_view(full_name) : std::string_view(full_name).substr(dot + 1);
  if (!typed.empty() && typed != own) props.name = std::string(typed);
  if (props.empty()) return std::nullopt;
  return props;
}

std::string prepare::FieldDraft::renamed() const {
  const std::size_t dot = full_name.rfind('.');
  const std::string parent = dot == std::string::npos ? std::string() : full_name.substr(0, dot + 1);
  return parent + std::string(platform::trim_white_space(name));
}

std::expected<std::vector<engine::Edit>, std::string> bulk_fields::Draft::edits(const engine::Document& doc) const {
  std::vector<engine::Edit> edits;
  if (changes.empty()) return edits;
  for (const std::string& name : names) {
    const bool present = std::any_of(doc.info.fields.begin(), doc.info.fields.end(),
                                     [&](const inspect::Field& f) { return f.name == name; });
    if (!present) {
      return std::unexpected(
          ui::i18n::fmt(ui::i18n::t("The field “{name}” is no longer in the document."), {{"name", name}}));
    }
    edits.emplace_back(engine::Edit::SetFieldProps{name, changes});
  }
  return edits;
}

}  // namespace tavrel::desktop
