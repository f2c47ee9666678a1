// Saving a tab's document (always as an incremental update, written
// atomically), Save As, reverting, and closing tabs and the window when
// documents hold unsaved work: one pending close request, answered by the
// unsaved-changes prompt, tab after tab.
#include <utility>

#include "app/tavrel_app.h"
#include "files/edit_hooks.h"
#include "files/editing.h"
#include "platform/excerpt.h"
#include "ui/i18n.h"

namespace tavrel::desktop {
namespace {

namespace i18n = ui::i18n;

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

bool TavrelApp::save_doc_to(engine::DocId id, const std::string& path) {
  if (!commit_typing_in(id)) return false;
  if (flatten_fill_sign) {
    const engine::Document* before = session.get(id);
    const std::optional<std::uint64_t> revision = before ? std::optional(before->revision) : std::nullopt;
    // Straight to the engine: flattening on the way out moves no selection
    // and changes no tool.
    if (auto flat = session.apply(id, engine::Edit::FlattenFillSign{}); !flat) {
      notify_error(flat.error());
      return false;
    }
    const engine::Document* after = session.get(id);
    const auto tab = tab_of(id);
    if (after != nullptr && tab && (!revision || after->revision != *revision)) {
      tabs[*tab].document_changed(after->info.pages);
    }
  }
  const engine::Document* doc = session.get(id);
  if (doc == nullptr) {
    notify_tr("The document was closed before it could be saved.");
    return false;
  }
  auto bytes = session.save_bytes(id);
  if (!bytes) {
    notify(i18n::fmt(i18n::t("Couldn't save {name}: {e}"),
                     {{"name", platform::excerpt(doc->name)}, {"e", bytes.error().display()}}));
    return false;
  }
  // Bytes that would not reopen are never written over the file.
  auto reopened = session.reopen_saved(id, *bytes);
  if (!reopened) {
    notify(i18n::fmt(i18n::t("Couldn't save {name}: {e}"),
                     {{"name", platform::excerpt(path)}, {"e", reopened.error().display()}}));
    return false;
  }
  if (auto written = editing::write_atomically(path, **bytes); !written) {
    notify(i18n::fmt(i18n::t("Couldn't save {name}: {e}"),
                     {{"name", platform::excerpt(path)}, {"e", written.error().text()}}));
    return false;
  }
  if (auto marked = session.mark_saved(id, *bytes, path, std::move(*reopened)); !marked) {
    notify(i18n::fmt(i18n::t("Saved, but reopening failed: {e}"), {{"e", marked.error().display()}}));
    return false;
  }
  forget_recovery(id);
  if (const auto tab = tab_of(id)) {
    if (const engine::Document* saved = session.get(id)) tabs[*tab].document_changed(saved->info.pages);
  }
  notify(i18n::fmt(i18n::t("Saved {name}"), {{"name", platform::excerpt(editing::short_name(path))}}));
  return true;
}

bool TavrelApp::save_view(std::size_t tab, bool save_as) {
  if (tab >= tabs.size()) return false;
  const engine::DocId id = tabs[tab].doc_id;
  if (!commit_typing_in(id)) return false;
  const engine::Document* doc = session.get(id);
  if (doc == nullptr) return false;
  if (!save_as && doc->path) return save_doc_to(id, doc->path->string());
  save_then(id, [](TavrelApp&) {});
  return false;
}

void TavrelApp::save_then(engine::DocId id, std::function<void(TavrelApp&)> then) {
  const engine::Document* doc = session.get(id);
  if (doc == nullptr) return;
  Ask request;
  request.kind = AskKind::Save;
  request.title = i18n::t("Save as");
  request.file_name = doc->name;
  if (!ends_with_pdf(request.file_name)) request.file_name.append(".pdf");
  request.filters = {{"PDF", {"pdf"}}};
  ask_one(std::move(request), std::nullopt,
          [id, then = std::move(then)](TavrelApp& app, const std::filesystem::path& chosen) {
            if (app.save_doc_to(id, platform::utf8_lossy(chosen.native()))) then(app);
          });
}

void TavrelApp::revert_active() {
  if (!active || *active >= tabs.size()) return;
  const engine::DocId id = tabs[*active].doc_id;
  if (auto reverted = session.revert(id); !reverted) {
    notify_error(reverted.error());
    return;
  }
  if (active && *active < tabs.size() && tabs[*active].doc_id == id) {
    if (const engine::Document* doc = session.get(id)) {
      DocView& view = tabs[*active];
      view.document_changed(doc->info.pages);
      // The field being typed into goes with what was typed.
      files::edit_hooks().refocus(view, {});
      files::edit_hooks().take_restore(view);
      view.queued_edits.clear();
    }
  }
  notify_tr("Reverted to the last saved version");
}

void TavrelApp::request_close_tab(std::size_t tab) {
  if (tab >= tabs.size()) return;
  if (has_unsaved_work(tab)) {
    pending_close = pending_close::Tab{tabs[tab].doc_id};
  } else {
    close_tab(tab);
  }
}

void TavrelApp::close_all() {
  for (std::size_t i = tabs.size(); i-- > 0;) {
    if (!has_unsaved_work(i)) close_tab(i);
  }
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (has_unsaved_work(i)) {
      pending_close = pending_close::AllTabs{};
      return;
    }
  }
}

void TavrelApp::resolve_close(CloseChoice choice) {
  if (!pending_close) return;
  const PendingClose request = *std::exchange(pending_close, std::nullopt);
  const bool quit = std::holds_alternative<pending_close::Quit>(request);

  std::optional<std::size_t> tab;
  if (const auto* one = std::get_if<pending_close::Tab>(&request)) {
    tab = tab_of(one->id);
    if (!tab) return;
  } else {
    for (std::size_t i = 0; i < tabs.size() && !tab; ++i) {
      if (has_unsaved_work(i)) tab = i;
    }
    if (!tab) {
      if (quit) continue_close(std::nullopt, request);
      return;
    }
  }

  if (quit) {
    if (choice == CloseChoice::Cancel) {
      quit_session.reset();
    } else if (!quit_session) {
      quit_session = open_session();
    }
  }
  const engine::DocId id = tabs[*tab].doc_id;
  switch (choice) {
    case CloseChoice::Cancel: return;
    case CloseChoice::DontSave: return continue_close(id, request);
    case CloseChoice::Save: break;
  }
  active = *tab;
  if (!commit_typing_in(id)) return;
  const engine::Document* doc = session.get(id);
  if (doc != nullptr && doc->path) {
    if (save_doc_to(id, doc->path->string())) continue_close(id, request);
    return;
  }
  // Cancelling the picker or a failed save ends the request.
  save_then(id, [id, request](TavrelApp& app) { app.continue_close(id, request); });
}

void TavrelApp::continue_close(std::optional<engine::DocId> id, const PendingClose& request) {
  if (const auto tab = id ? tab_of(*id) : std::nullopt) close_tab(*tab);
  if (std::holds_alternative<pending_close::Tab>(request) || pending_close) return;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (has_unsaved_work(i)) {
      pending_close = request;
      return;
    }
  }
  if (std::holds_alternative<pending_close::Quit>(request)) {
    quitting = true;
    if (ctx != nullptr) ctx->send_viewport_cmd(ui::viewport::Close{});
  }
}

}  // namespace tavrel::desktop
