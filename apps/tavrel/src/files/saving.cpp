// Saving a tab's document (always as an incremental update, written
// atomically), Save As, reverting, and closing tabs and the window when
// documents hold unsaved work: one pending close request, answered by the
// unsaved-changes prompt, tab after tab.
#include <utility>

#include "canvas/view/doc_view.h"
#include "files/edit_hooks.h"
#include "files/editing.h"
#include "files/files_layer.h"
#include "platform/excerpt.h"
#include "ui/i18n.h"

namespace tavrel::desktop {
namespace {

namespace i18n = ui::i18n;

// Compares ASCII letters without regard to case, so "Scan.PDF" matches and gets no second ending.
bool ends_with_pdf(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view tail = name.substr(name.size() - 4);
  constexpr std::string_view pdf = ".pdf";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != pdf[i]) return false;
  }
  return true;
}

}  // namespace

// Runs in a fixed order: commit typing, flatten, produce the bytes, prove that they reopen, write,
// then tell the session. True lets a caller go on to close the tab, so it also stands for "nothing
// to save"; each failure notifies or returns before the recovery record is dropped.
bool files::Files::save_doc_to(engine::DocId id, const std::string& path) {
  if (!commit_typing_in(id)) return false;
  if (state_.flatten_fill_sign) {
    const engine::Document* before = cx_.session.get(id);
    // The revision before flattening is kept so that the tab is refreshed only when the edit
    // really changed the document.
    const std::optional<std::uint64_t> revision = before ? std::optional(before->revision) : std::nullopt;
    // Straight to the engine: flattening on the way out moves no selection
    // and changes no tool.
    if (auto flat = cx_.session.apply(id, engine::Edit::FlattenFillSign{}); !flat) {
      cx_.notify(std::string(flat.error().display()));
      return false;
    }
    const engine::Document* after = cx_.session.get(id);
    const auto tab = tab_of(id);
    if (after != nullptr && tab && (!revision || after->revision != *revision)) {
      cx_.tabs[*tab].document_changed(after->info.pages);
    }
  }
  // Looked up again because the edit above may have changed what the session holds; the earlier
  // pointers are not used past this point.
  const engine::Document* doc = cx_.session.get(id);
  if (doc == nullptr) {
    cx_.notify_tr("The document was closed before it could be saved.");
    return false;
  }
  // Saving an unchanged document over its own file would write the same
  // bytes again: say so instead of claiming a save.
  if (!doc->modified && doc->path && doc->path->string() == path) {
    // Reached only after typing and flattening, so changes made by those count as modifications.
    // The paths are compared as text: another spelling of the same file goes through a full save.
    cx_.notify_tr("No changes to save");
    return true;
  }
  auto bytes = cx_.session.save_bytes(id);
  if (!bytes) {
    cx_.notify(i18n::fmt(i18n::t("Couldn't save {name}: {e}"),
                         {{"name", platform::excerpt(doc->name)}, {"e", bytes.error().display()}}));
    return false;
  }
  // Bytes that would not reopen are never written over the file.
  auto reopened = cx_.session.reopen_saved(id, *bytes);
  if (!reopened) {
    cx_.notify(i18n::fmt(i18n::t("Couldn't save {name}: {e}"),
                         {{"name", platform::excerpt(path)}, {"e", reopened.error().display()}}));
    return false;
  }
  // The session learns of the save only after this succeeds, so after a failed write the document
  // is not marked as saved.
  if (auto written = editing::write_atomically(path, **bytes); !written) {
    cx_.notify(i18n::fmt(i18n::t("Couldn't save {name}: {e}"),
                         {{"name", platform::excerpt(path)}, {"e", written.error().text()}}));
    return false;
  }
  // Hands over the document already reopened for the check; reopened is moved from and must not be
  // used afterwards. A failure here returns false although the file has been written.
  if (auto marked = cx_.session.mark_saved(id, *bytes, path, std::move(*reopened)); !marked) {
    cx_.notify(i18n::fmt(i18n::t("Saved, but reopening failed: {e}"), {{"e", marked.error().display()}}));
    return false;
  }
  // The recovery copy goes last, once the file is written and the session has accepted it; every
  // earlier return keeps it.
  host_.forget_recovery(id);
  if (const auto tab = tab_of(id)) {
    if (const engine::Document* saved = cx_.session.get(id)) cx_.tabs[*tab].document_changed(saved->info.pages);
  }
  cx_.notify(i18n::fmt(i18n::t("Saved {name}"), {{"name", platform::excerpt(editing::short_name(path))}}));
  return true;
}

// True only when the save finished within this call. When a file has to be chosen the result is
// false, even though the save may still follow from the picker's answer.
bool files::Files::save_view(std::size_t tab, bool save_as) {
  if (tab >= cx_.tabs.size()) return false;
  const engine::DocId id = cx_.tabs[tab].doc_id;
  if (!commit_typing_in(id)) return false;
  const engine::Document* doc = cx_.session.get(id);
  if (doc == nullptr) return false;
  if (!save_as && doc->path) return save_doc_to(id, doc->path->string());
  save_then(id, [] {});
  return false;
}

// Runs `then` only after a file was chosen and save_doc_to succeeded. The callback holds the
// document's id and not its pointer, since the document may change or close before the answer
// comes; save_doc_to looks it up again.
void files::Files::save_then(engine::DocId id, std::function<void()> then) {
  const engine::Document* doc = cx_.session.get(id);
  if (doc == nullptr) return;
  Ask request;
  request.kind = AskKind::Save;
  request.title = i18n::t("Save as");
  request.file_name = doc->name;
  if (!ends_with_pdf(request.file_name)) request.file_name.append(".pdf");
  request.filters = {{"PDF", {"pdf"}}};
  ask_one(std::move(request), std::nullopt, [this, id, then = std::move(then)](const std::filesystem::path& chosen) {
    if (save_doc_to(id, platform::utf8_lossy(chosen.native()))) then();
  });
}

void files::Files::revert_active() {
  if (!cx_.active || *cx_.active >= cx_.tabs.size()) return;
  const engine::DocId id = cx_.tabs[*cx_.active].doc_id;
  if (auto reverted = cx_.session.revert(id); !reverted) {
    cx_.notify(std::string(reverted.error().display()));
    return;
  }
  // The active tab is checked again after the revert, so that the view being reset is surely the
  // one showing this document.
  if (cx_.active && *cx_.active < cx_.tabs.size() && cx_.tabs[*cx_.active].doc_id == id) {
    if (const engine::Document* doc = cx_.session.get(id)) {
      DocView& view = cx_.tabs[*cx_.active];
      view.document_changed(doc->info.pages);
      // The field being typed into goes with what was typed.
      files::edit_hooks().refocus(view, {});
      files::edit_hooks().take_restore(view);
      view.queued_edits.clear();
    }
  }
  cx_.notify_tr("Reverted to the last saved version");
}

void files::Files::request_close_tab(std::size_t tab) {
  if (tab >= cx_.tabs.size()) return;
  if (host_.has_unsaved_work(tab)) {
    // The request names the document, not the tab's index, because indices shift when other tabs
    // close while the prompt is open.
    state_.pending_close = pending_close::Tab{cx_.tabs[tab].doc_id};
  } else {
    close_tab(tab);
  }
}

void files::Files::close_all() {
  // Goes from the last tab to the first, so that closing one does not shift those still to be
  // visited.
  for (std::size_t i = cx_.tabs.size(); i-- > 0;) {
    if (!host_.has_unsaved_work(i)) close_tab(i);
  }
  for (std::size_t i = 0; i < cx_.tabs.size(); ++i) {
    if (host_.has_unsaved_work(i)) {
      state_.pending_close = pending_close::AllTabs{};
      return;
    }
  }
}

// Applies one answer of the prompt to one tab. For a single tab that is the named document; for
// all tabs or quitting it is the first tab with unsaved work, so with B and C unsaved the first
// answer is for B and the next for C.
void files::Files::resolve_close(CloseChoice choice) {
  if (!state_.pending_close) return;
  // The request is taken out before anything else happens: continue_close stops when it finds one
  // pending, and a plain return below thereby ends the whole request.
  const PendingClose request = *std::exchange(state_.pending_close, std::nullopt);
  const bool quit = std::holds_alternative<pending_close::Quit>(request);

  std::optional<std::size_t> tab;
  if (const auto* one = std::get_if<pending_close::Tab>(&request)) {
    tab = tab_of(one->id);
    if (!tab) return;
  } else {
    for (std::size_t i = 0; i < cx_.tabs.size() && !tab; ++i) {
      if (host_.has_unsaved_work(i)) tab = i;
    }
    if (!tab) {
      // The unsaved work has gone since the prompt was raised, so quitting goes straight on with
      // no tab to close.
      if (quit) continue_close(std::nullopt, request);
      return;
    }
  }

  if (quit) {
    if (choice == CloseChoice::Cancel) {
      state_.quit_session.reset();
    } else if (!state_.quit_session) {
      // Taken at the first answer, before continue_close removes a tab, and kept through the later
      // prompts; taking it again would lose the tabs closed in between. Cancel drops it, so a
      // later quit starts afresh.
      state_.quit_session = open_session();
    }
  }
  const engine::DocId id = cx_.tabs[*tab].doc_id;
  switch (choice) {
    case CloseChoice::Cancel: return;
    case CloseChoice::DontSave: return continue_close(id, request);
    case CloseChoice::Save: break;
  }
  // Brings the tab being saved to the front before its typing is committed or a picker opens.
  cx_.active = *tab;
  if (!commit_typing_in(id)) return;
  const engine::Document* doc = cx_.session.get(id);
  if (doc != nullptr && doc->path) {
    if (save_doc_to(id, doc->path->string())) continue_close(id, request);
    return;
  }
  // Cancelling the picker or a failed save ends the request.
  save_then(id, [this, id, request] { continue_close(id, request); });
}

// Closes the answered tab, if it is still there, then raises the same request again for the next
// tab with unsaved work. Quitting leaves the tabs without such work open and closes the window
// once none is left to ask about.
void files::Files::continue_close(std::optional<engine::DocId> id, const PendingClose& request) {
  if (const auto tab = id ? tab_of(*id) : std::nullopt) close_tab(*tab);
  // A request for one tab is finished here, and a newer pending request is not overwritten.
  if (std::holds_alternative<pending_close::Tab>(request) || state_.pending_close) return;
  for (std::size_t i = 0; i < cx_.tabs.size(); ++i) {
    if (host_.has_unsaved_work(i)) {
      state_.pending_close = request;
      return;
    }
  }
  if (std::holds_alternative<pending_close::Quit>(request)) {
    state_.quitting = true;
    if (cx_.host.window() != nullptr) cx_.host.window()->send_viewport_cmd(ui::viewport::Close{});
  }
}

}  // namespace tavrel::desktop
