// The one path of every change the window makes to a document: the engine
// applies the edit, a refusal is said in plain words, and the tab's view,
// selection and tool follow a success. Undo and redo; the edits the canvas
// and panels queue while they draw; typing that is not an edit yet, which is
// committed before anything that needs a settled document.
#include <algorithm>
#include <any>
#include <set>
#include <utility>

#include "annot/model.h"
#include "canvas/area/requests.h"
#include "canvas/view/doc_view.h"
#include "engine/edit_job.h"
#include "engine/secrets.h"
#include "files/edit_hooks.h"
#include "files/files_layer.h"
#include "ui/i18n.h"

namespace tavrel::desktop {
namespace {

namespace i18n = ui::i18n;
using engine::Edit;

// The page of an edit that changes one comment; none for every other edit.
std::optional<std::size_t> comment_page(const Edit& edit) {
  if (const auto* add = edit.as<Edit::AddAnnotation>()) {
    const auto* request = std::any_cast<annot::NewAnnotation>(&add->annotation);
    if (request == nullptr) return std::nullopt;
    return static_cast<std::size_t>(request->page);
  }
  return std::visit(
      [](const auto& e) -> std::optional<std::size_t> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, Edit::DeleteAnnotation> || std::is_same_v<E, Edit::EditAnnotationText> ||
                      std::is_same_v<E, Edit::Reply> || std::is_same_v<E, Edit::SetReviewState> ||
                      std::is_same_v<E, Edit::MoveAnnotation> || std::is_same_v<E, Edit::ResizeAnnotation> ||
                      std::is_same_v<E, Edit::SetAnnotationStyle> || std::is_same_v<E, Edit::SetAnnotationFill> ||
                      std::is_same_v<E, Edit::SetAnnotationInfo>) {
          return e.annotation.page;
        } else {
          return std::nullopt;
        }
      },
      edit.value);
}

// The engine's refusal of a group move in words a user can act on.
std::string group_move_failure(const std::string& text) {
  if (text == "vertical text cannot be moved in a group") {
    return std::string(i18n::t("Vertical text cannot be moved with this selection."));
  }
  if (text == "text used as a clipping path cannot be moved in a group") {
    return std::string(i18n::t("Text used as a clipping path cannot be moved with this selection."));
  }
  return std::string(i18n::t("These objects could not be moved. Select them again and try a smaller move."));
}

// The pages an edit leaves selected: the moved pages at their new place, a
// new blank page; a deletion selects nothing. None: the selection stays.
std::optional<std::vector<std::size_t>> pages_to_select(const Edit& edit, std::size_t count) {
  if (edit.as<Edit::DeletePages>()) return std::vector<std::size_t>{};
  if (const auto* move = edit.as<Edit::MovePages>()) {
    const std::size_t n = std::set<std::size_t>(move->pages.begin(), move->pages.end()).size();
    const std::size_t start = std::min(count - std::min(n, count), static_cast<std::size_t>(move->to));
    std::vector<std::size_t> moved(n);
    for (std::size_t i = 0; i < n; ++i) moved[i] = start + i;
    return moved;
  }
  if (const auto* insert = edit.as<Edit::InsertBlankPage>()) {
    if (count == 0) return std::vector<std::size_t>{};
    return std::vector<std::size_t>{std::min(count - 1, static_cast<std::size_t>(insert->at))};
  }
  return std::nullopt;
}

// Edits after which the pages of a frame's other edits may name other pages.
bool moves_pages(const Edit& edit) {
  if (const auto* batch = edit.as<Edit::Batch>()) return std::ranges::any_of(batch->edits, moves_pages);
  return edit.as<Edit::MovePages>() || edit.as<Edit::DeletePages>() || edit.as<Edit::InsertBlankPage>() ||
         edit.as<Edit::InsertPagesFrom>() || edit.as<Edit::DuplicatePages>() || edit.as<Edit::ReplacePages>();
}

}  // namespace

namespace files {

EditHooks& edit_hooks() {
  static EditHooks hooks;
  return hooks;
}

}  // namespace files

std::optional<std::size_t> files::Files::tab_of(engine::DocId doc) const {
  for (std::size_t i = 0; i < cx_.tabs.size(); ++i) {
    if (cx_.tabs[i].doc_id == doc) return i;
  }
  return std::nullopt;
}

bool files::Files::apply_edit(engine::Edit edit) {
  if (!cx_.active || *cx_.active >= cx_.tabs.size()) return false;
  return apply_edit_in(*cx_.active, std::move(edit));
}

bool files::Files::apply_edit_in(std::size_t tab, engine::Edit edit) {
  // The session took its own copy: the passwords of this one go when the
  // edit has been followed.
  const engine::ForgetSecrets forget{edit};
  const engine::DocId id = cx_.tabs[tab].doc_id;
  return took(tab, edit, cx_.session.apply(id, edit));
}

bool files::Files::finish_edit_job(engine::EditJob& job) {
  const std::optional<std::size_t> tab = tab_of(job.doc());
  if (!tab || job.edit() == nullptr) return false;
  auto finished = cx_.session.finish_job(job);
  return took(*tab, *job.edit(), std::move(finished));
}

bool files::Files::took(std::size_t tab, const engine::Edit& edit, engine::EditResult<> applied) {
  const engine::DocId id = cx_.tabs[tab].doc_id;
  const std::string label = edit.label();
  if (!applied) {
    std::string e = applied.error().display();
    if (edit.as<Edit::MoveObjects>()) e = group_move_failure(e);
    cx_.notify(i18n::fmt(i18n::t("{label} failed: {e}"), {{"label", i18n::action_label(label)}, {"e", e}}));
    return false;
  }
  engine::Document* doc = cx_.session.get(id);
  if (doc == nullptr) return true;
  DocView& view = cx_.tabs[tab];

  const std::optional<std::size_t> page = comment_page(edit);
  if (page) {
    view.page_changed(*page);
  } else {
    // A filled value moves no page: Tab's jump to the next field's page,
    // asked for as the value was committed, still holds.
    const std::optional<ScrollTarget> jump = edit.as<Edit::FillField>() ? view.scroll_to : std::nullopt;
    view.document_changed(doc->info.pages);
    if (jump && jump->page < view.page_count) view.scroll_to = jump;
  }
  view.signature_drag.applied(edit, doc->revision);

  if (auto pages = pages_to_select(edit, doc->page_count())) view.select_pages(*pages);
  files::edit_hooks().applied(view, *doc, edit, page, share_.canvas_tool);

  if (std::exchange(view.return_to_default_tool, false) && !share_.keep_tool_selected)
    share_.canvas_tool = CanvasTool::select();

  cx_.requests.push(asks::ScriptOutput{std::exchange(doc->js_output, {}), doc->id});
  return true;
}

void files::Files::history_step(bool back) {
  if (!cx_.active || *cx_.active >= cx_.tabs.size()) return;
  const engine::DocId id = cx_.tabs[*cx_.active].doc_id;
  auto label = back ? cx_.session.undo(id) : cx_.session.redo(id);
  if (!label) {
    cx_.notify(std::string(label.error().display()));
    return;
  }
  DocView& view = cx_.tabs[*cx_.active];
  if (const engine::Document* doc = cx_.session.get(id)) view.document_changed(doc->info.pages);
  files::edit_hooks().stepped(view);
  cx_.notify(
      i18n::fmt(back ? i18n::t("Undid {label}") : i18n::t("Redid {label}"), {{"label", i18n::action_label(*label)}}));
}

void files::Files::undo() {
  if (host_.combine_showing()) {
    cx_.requests.call(asks::CombineHistory{true});
    return;
  }
  history_step(true);
}

void files::Files::redo() {
  if (host_.combine_showing()) {
    cx_.requests.call(asks::CombineHistory{false});
    return;
  }
  history_step(false);
}

bool files::Files::apply_queued_edit(std::size_t tab) {
  if (tab >= cx_.tabs.size() || cx_.tabs[tab].queued_edits.empty()) return true;
  DocView& view = cx_.tabs[tab];
  const engine::DocId id = view.doc_id;
  std::vector<engine::Edit> edits = std::exchange(view.queued_edits, {});
  const std::optional<std::size_t> remembered_page = std::exchange(view.comment_page, std::nullopt);
  const std::any restore = files::edit_hooks().take_restore(view);
  bool result = true;
  bool accepted = false;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const auto now = tab_of(id);
    if (!now) return result;
    const bool moved = moves_pages(edits[i]);
    accepted = apply_one_queued(*now, std::move(edits[i]), restore, result);
    if (i + 1 < edits.size() && (!accepted || moved)) {
      // The later edits were made against the document as it was: they may
      // name pages or objects that are no longer where they were.
      cx_.notify(i18n::fmt(i18n::t("{label} wasn't applied: the document changed at the same moment. Try again."),
                           {{"label", i18n::action_label(edits[i + 1].label())}}));
      return result;
    }
  }
  const auto now = tab_of(id);
  const engine::Document* doc = cx_.session.get(id);
  if (accepted && remembered_page && now && doc != nullptr) {
    files::edit_hooks().comment_made(cx_.tabs[*now], *doc, *remembered_page);
    share_.canvas_tool = CanvasTool::select();
  }
  return result;
}

bool files::Files::apply_one_queued(std::size_t tab, engine::Edit edit, const std::any& restore, bool& result) {
  const files::EditHooks& hooks = files::edit_hooks();
  const engine::DocId id = cx_.tabs[tab].doc_id;
  const auto* fill = edit.as<Edit::FillField>();
  const std::optional<std::string> field =
      fill != nullptr && restore.has_value() && fill->name == hooks.field_of(restore) ? std::optional(fill->name)
                                                                                      : std::nullopt;

  const bool accepted = apply_edit_in(tab, std::move(edit));
  const auto now = tab_of(id);
  const engine::Document* doc = cx_.session.get(id);
  if (!now || doc == nullptr) {
    if (!accepted && field) result = false;
    return accepted;
  }
  DocView& after = cx_.tabs[*now];
  if (!accepted) {
    if (!field) return false;
    // The user stays in the field with the text that was refused.
    hooks.refocus(after, restore);
    result = false;
    return false;
  }
  if (field) hooks.stored(after, *field, *doc);
  return true;
}

bool files::Files::commit_form_typing() {
  if (!cx_.active || *cx_.active >= cx_.tabs.size()) return true;
  if (!apply_queued_edit(*cx_.active)) return false;
  const files::EditHooks& hooks = files::edit_hooks();
  const engine::DocId id = cx_.tabs[*cx_.active].doc_id;
  const std::any focus = hooks.focus(cx_.tabs[*cx_.active]);
  if (!focus.has_value()) return true;
  const engine::Document* doc = cx_.session.get(id);
  if (doc == nullptr) return true;
  std::optional<engine::Edit> edit = hooks.typed(focus, *doc);
  if (!edit) return true;
  hooks.refocus(cx_.tabs[*cx_.active], {});
  if (apply_edit(std::move(*edit))) return true;
  if (const auto tab = tab_of(id)) hooks.refocus(cx_.tabs[*tab], focus);
  return false;
}

bool files::Files::commit_typing_in(engine::DocId id) {
  std::optional<std::size_t> tab = tab_of(id);
  if (!tab) return true;
  const engine::Document* doc = cx_.session.get(id);

  // Typing that cannot become an edit holds everything up, and the user is
  // taken to it.
  for (const auto& source : cx_.tabs[*tab].typing) {
    if (auto why = source->refusal(cx_.tabs[*tab])) {
      cx_.active = *tab;
      cx_.notify(std::move(*why));
      return false;
    }
  }

  const DocView& view = cx_.tabs[*tab];
  const bool pending = !view.queued_edits.empty() || files::edit_hooks().focus(view).has_value() ||
                       std::ranges::any_of(view.typing, [&](const auto& s) { return doc && s->holds_work(*doc); });
  if (cx_.active != *tab) {
    if (!pending) return true;
    // The form's commit works on the active tab.
    cx_.active = *tab;
  }
  if (!commit_form_typing()) return false;

  for (std::size_t i = 0;; ++i) {
    tab = tab_of(id);
    doc = cx_.session.get(id);
    if (!tab || doc == nullptr || i >= cx_.tabs[*tab].typing.size()) break;
    PendingTyping& source = *cx_.tabs[*tab].typing[i];
    std::optional<engine::Edit> edit = source.take_edit(*doc, share_.author);
    if (!edit) continue;
    const bool accepted = apply_edit_in(*tab, std::move(*edit));
    // The tab is looked up again: what the edit ran may have moved it.
    tab = tab_of(id);
    if (tab && i < cx_.tabs[*tab].typing.size()) cx_.tabs[*tab].typing[i]->settle(accepted);
    if (!accepted) return false;
  }
  if (tab) std::erase_if(cx_.tabs[*tab].typing, [](const auto& s) { return s->finished(); });
  return true;
}

bool files::Files::has_unsaved_work(std::size_t tab) const {
  if (tab >= cx_.tabs.size()) return false;
  const DocView& view = cx_.tabs[tab];
  const engine::Document* doc = cx_.session.get(view.doc_id);
  if (doc == nullptr) return false;
  if (doc->modified || !view.queued_edits.empty()) return true;
  const files::EditHooks& hooks = files::edit_hooks();
  if (const std::any focus = hooks.focus(view); focus.has_value() && hooks.typed(focus, *doc)) return true;
  if (std::ranges::any_of(view.typing, [&](const auto& s) { return s->holds_work(*doc); })) return true;
  // The keyboard's record of an in-place edit that is not committed yet.
  return view.pending_edit.has_value();
}

}  // namespace tavrel::desktop
