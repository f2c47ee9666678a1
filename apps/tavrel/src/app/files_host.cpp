// The application's side of the files layer: what the layer asks of the
// application, and the application's members that hand their work to it.
#include <memory>
#include <utility>

#include "app/tavrel_app.h"
#include "files/files_layer.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using organize::view::Navigation;

// Maps a document's navigation setting to a panel. PageOnly gives none, which makes opened() leave
// the current panel alone. With no default label, compilers that check enum switches can point out
// a value that is not handled.
std::optional<RightPanel> panel_of(Navigation navigation) {
  switch (navigation) {
    case Navigation::Bookmarks: return RightPanel::Bookmarks;
    case Navigation::Pages: return RightPanel::Pages;
    case Navigation::Attachments: return RightPanel::Attachments;
    case Navigation::Layers: return RightPanel::Layers;
    case Navigation::PageOnly: break;
  }
  return std::nullopt;
}

// The layer's way back into the application. Some calls make a round trip: open_path here goes to
// TavrelApp::open_path, which hands it to file_layer again, so the layer's own open_path would
// recurse if it called this one.
class AppFilesHost final : public files::FilesHost {
 public:
  explicit AppFilesHost(TavrelApp& app) : app_(app) {}

  void open_path(std::string path) override { app_.open_path(std::move(path)); }
  std::expected<void, std::string> open_created_bytes(std::string name,
                                                      std::expected<cos::SharedBuffer, std::string> made) override {
    return app_.open_created_bytes(std::move(name), std::move(made));
  }
  void forget_recovery(engine::DocId id) override { app_.forget_recovery(id); }
  bool has_unsaved_work(std::size_t tab) const override { return app_.has_unsaved_work(tab); }
  CommandOutcome execute(std::string_view id) override { return app_.execute(id); }

  // Settles the panel and mode for an opened document, in this order: a panel suggested by the
  // content, the document's own navigation, which overrides it, then the mode. With focus, no
  // panel open, a mode other than Read, annotations present and navigation Bookmarks, the active
  // tab gets Comments and then Bookmarks; with PageOnly it keeps Comments.
  void opened(const engine::Document& doc, Navigation navigation, bool focus, std::size_t tab) override {
    if (focus) {
      // The mode this call is about to settle on; app_.mode still holds the previous one until the
      // end.
      const Mode effective = app_.requested_mode.value_or(app_.default_mode);
      // A panel already open is left as it is here, and Read mode opens none on account of the
      // content.
      if (!app_.right_panel && effective != Mode::Read) {
        if (!doc.info.annotations.empty()) {
          app_.right_panel = RightPanel::Comments;
        } else if (!doc.info.outline.empty()) {
          app_.right_panel = RightPanel::Bookmarks;
        }
      }
    }
    // Depends on the tab being active, not on `focus`, and unlike the step above it replaces a
    // panel that is already open.
    if (app_.active == tab) {
      if (const auto page = panel_of(navigation)) app_.right_panel = page;
    }
    if (!focus) return;
    // A requested mode is set directly and leaves the panels as settled above; the default goes
    // through select_mode, and only when it differs from the current mode.
    if (app_.requested_mode) {
      app_.mode = *app_.requested_mode;
    } else if (app_.mode != app_.default_mode) {
      // The left dock's state is put back after select_mode, so that opening a document neither
      // opens nor closes it.
      const bool left_open = app_.docking_left_open;
      app_.select_mode(app_.default_mode);
      app_.docking_left_open = left_open;
    }
  }
  bool combine_showing() const override { return app_.combine_showing(); }
  bool combine_in_front() const override { return app_.combine_in_front(); }
  // Callbacks are written against TavrelApp, so the host supplies it along with the paths, which
  // it moves on.
  void answer(const PickCallback& callback, Paths paths) override { callback(app_, std::move(paths)); }
  void after(const AfterWrite& after) override { after(app_); }

 private:
  TavrelApp& app_;
};

}  // namespace

files::FilesHost& TavrelApp::files_host() {
  if (!files_host_) files_host_ = std::make_unique<AppFilesHost>(*this);
  return *files_host_;
}

// --- Opening and closing ---

void TavrelApp::open_path(std::string path) { file_layer.open_path(std::move(path)); }
std::expected<void, std::string> TavrelApp::open_bytes_with_focus(std::string name, std::optional<fs::path> path,
                                                                  cos::SharedBuffer bytes, bool focus) {
  return file_layer.open_bytes_with_focus(std::move(name), std::move(path), std::move(bytes), focus);
}
std::expected<void, std::string> TavrelApp::try_open(std::string name, std::optional<fs::path> path,
                                                     cos::SharedBuffer bytes, std::optional<std::string> password,
                                                     bool focus) {
  return file_layer.try_open(std::move(name), std::move(path), std::move(bytes), std::move(password), focus);
}
// `made` may already hold an error instead of bytes; it is passed on as it is, so callers need not
// test it first.
std::expected<void, std::string> TavrelApp::open_created_bytes(std::string name,
                                                               std::expected<cos::SharedBuffer, std::string> made) {
  return file_layer.open_created_bytes(std::move(name), std::move(made));
}
void TavrelApp::submit_password(std::optional<std::string> password) {
  file_layer.submit_password(std::move(password));
}
void TavrelApp::open_recent(std::string_view path) { file_layer.open_recent(path); }
void TavrelApp::open_dialog() { file_layer.open_dialog(); }
void TavrelApp::open_url(std::string url) { file_layer.open_url(std::move(url)); }
void TavrelApp::request_document_url(std::string_view address, LinkSource who) {
  file_layer.request_document_url(address, who);
}
void TavrelApp::close_tab(std::size_t index) { file_layer.close_tab(index); }
void TavrelApp::attachment_action(engine::DocId id, std::size_t index, bool open) {
  file_layer.attachment_action(id, index, open);
}
std::expected<std::string, std::string> TavrelApp::date_text(std::optional<std::string_view> format) const {
  return file_layer.date_text(format);
}
void TavrelApp::reopen_last_files(const std::vector<std::string>& paths) { file_layer.reopen_last_files(paths); }
LastSession TavrelApp::open_session() const { return file_layer.open_session(); }

// --- Crash recovery ---

void TavrelApp::autosave_now() { file_layer.autosave_now(); }
void TavrelApp::shutdown_recovery() { file_layer.shutdown_recovery(); }
void TavrelApp::forget_recovery(engine::DocId id) { file_layer.forget_recovery(id); }
void TavrelApp::enable_recovery(RecoveryStore store) { file_layer.enable_recovery(std::move(store)); }
// The Recovery dialog calls this or discard_recovered with the keys of every record in
// `recovered`, so one answer covers them all.
void TavrelApp::recover(const std::vector<std::string>& keys) { file_layer.recover(keys); }
void TavrelApp::discard_recovered(const std::vector<std::string>& keys) { file_layer.discard_recovered(keys); }

// --- File dialogs and chosen files ---

void TavrelApp::pick(std::optional<FileUse> use, Ask settings, bool many) {
  file_layer.pick(use, std::move(settings), many);
}
void TavrelApp::ask(Ask request, std::optional<engine::DocId> target, PickCallback callback) {
  file_layer.ask(std::move(request), target, std::move(callback));
}
// Adapts ask() for callers that want one file: the first path is moved out and any others are
// dropped. The layer must call back with at least one path, since front() on an empty list is
// undefined. The callback is moved into the lambda, because it has to outlive this call.
void TavrelApp::ask_one(Ask request, std::optional<engine::DocId> target,
                        std::function<void(TavrelApp&, fs::path)> callback) {
  file_layer.ask(std::move(request), target, [callback = std::move(callback)](TavrelApp& app, Paths paths) {
    callback(app, std::move(paths.front()));
  });
}
void TavrelApp::pick_files(FileUse use, bool several) { file_layer.pick_files(use, several); }
void TavrelApp::insert_from_file_at(std::optional<std::size_t> position) { file_layer.insert_from_file_at(position); }
void TavrelApp::use_paths(FileUse use, const Paths& paths) { file_layer.use_paths(use, paths); }
void TavrelApp::use_files(FileUse use, FileBatch batch) { file_layer.use_files(use, std::move(batch)); }
void TavrelApp::open_created(std::string name, cos::SharedBuffer bytes, std::string_view message) {
  file_layer.open_created(std::move(name), std::move(bytes), message);
}
// The same as write_files_then with a follow-up that does nothing, so both take one path through
// the layer.
void TavrelApp::write_files(WriteList list, std::string title) {
  file_layer.write_files_then(std::move(list), std::move(title), [](TavrelApp&) {});
}
void TavrelApp::write_files_then(WriteList list, std::string title, AfterWrite after) {
  file_layer.write_files_then(std::move(list), std::move(title), std::move(after));
}
// The result has the type that write_files_then takes as `after`, so it can be chained to a write.
// The document is named by id, which does not depend on tab positions.
AfterWrite TavrelApp::delete_after_extracting(std::vector<std::size_t> pages, engine::DocId doc, bool delete_pages) {
  return file_layer.delete_after_extracting(std::move(pages), doc, delete_pages);
}
void TavrelApp::file_dialogs_step(ui::Context&) { file_layer.take_file_dialogs(); }

// --- Editing, undo and redo ---

bool TavrelApp::apply_edit(engine::Edit edit) { return file_layer.apply_edit(std::move(edit)); }
void TavrelApp::history_step(bool back) { file_layer.history_step(back); }
void TavrelApp::undo() { file_layer.undo(); }
void TavrelApp::redo() { file_layer.redo(); }
bool TavrelApp::apply_queued_edit(std::size_t tab) { return file_layer.apply_queued_edit(tab); }
bool TavrelApp::commit_form_typing() { return file_layer.commit_form_typing(); }
bool TavrelApp::has_unsaved_work(std::size_t tab) const { return file_layer.has_unsaved_work(tab); }
// Links the two keys used in this part: has_unsaved_work and save_view take a tab index,
// save_doc_to a DocId. The result is optional, so callers must handle a document with no tab.
std::optional<std::size_t> TavrelApp::tab_of(engine::DocId doc) const { return file_layer.tab_of(doc); }

// --- Saving, reverting and closing ---

bool TavrelApp::save_doc_to(engine::DocId doc, const std::string& path) { return file_layer.save_doc_to(doc, path); }
bool TavrelApp::save_view(std::size_t tab, bool save_as) { return file_layer.save_view(tab, save_as); }
// Runs when the Revert dialog is confirmed; plug_in_app_dialogs connects the two.
void TavrelApp::revert_active() { file_layer.revert_active(); }
void TavrelApp::request_close_tab(std::size_t tab) { file_layer.request_close_tab(tab); }
void TavrelApp::close_all() { file_layer.close_all(); }
void TavrelApp::resolve_close(CloseChoice choice) { file_layer.resolve_close(choice); }

// --- The page clipboard ---

void TavrelApp::copy_pages(bool cut) { file_layer.copy_pages(cut); }
void TavrelApp::paste_pages() { file_layer.paste_pages(); }

}  // namespace tavrel::desktop
