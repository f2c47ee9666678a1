// The application as a room sees it: the references of its context and the
// services behind them.
#include <memory>

#include "app/room_context.h"
#include "app/tavrel_app.h"

namespace tavrel::desktop {
namespace {

// Carries a room's requests to the application, mostly by plain forwarding. It holds the
// application by reference, so it must not outlive it; TavrelApp::room makes the instance and the
// application owns it.
class AppHost final : public RoomHost {
 public:
  explicit AppHost(TavrelApp& app) : app_(app) {}

  CommandOutcome execute(std::string_view id) override { return app_.execute(id); }
  bool apply_edit(engine::Edit edit) override { return app_.apply_edit(std::move(edit)); }
  bool finish_edit_job(engine::EditJob& job) override { return app_.file_layer.finish_edit_job(job); }
  bool commit_typing(engine::DocId doc) override { return app_.file_layer.commit_typing_in(doc); }
  bool commit_form_typing() override { return app_.commit_form_typing(); }
  void ask(Ask request, std::optional<engine::DocId> target,
           std::function<void(RoomContext, Paths)> callback) override {
    // The application's callback is given a TavrelApp, the room's a RoomContext. The wrapper asks
    // for the context when the answer arrives, so nothing but the room's own callback is stored
    // while the dialog is open.
    app_.ask(std::move(request), target,
             [callback = std::move(callback)](TavrelApp& app, Paths paths) { callback(app.room(), std::move(paths)); });
  }
  bool file_dialog_open() const override { return app_.pickers.open->load(); }
  void show_tool(std::string_view id) override {
    // The tool is selected and the left panel opened together, so the choice shows even when the
    // panel was closed. The id is stored as it is given.
    app_.selected_tool = LeftPanel{std::string(id)};
    app_.docking_left_open = true;
  }
  void choose_right_panel(std::optional<RightPanel> page) override { app_.choose_right_panel(page); }
  void open_dialog() override { app_.open_dialog(); }
  void pick_files(FileUse use, bool several) override { app_.pick_files(use, several); }
  void use_paths(FileUse use, const Paths& paths) override { app_.use_paths(use, paths); }
  void open_path(std::string path) override { app_.open_path(std::move(path)); }
  void open_url(std::string url) override { app_.open_url(std::move(url)); }
  std::expected<void, std::string> open_created(std::string name,
                                                std::expected<cos::SharedBuffer, std::string> made) override {
    return app_.open_created_bytes(std::move(name), std::move(made));
  }
  void show_document(engine::DocId id) override {
    // An id the session does not know adds no tab and leaves the active one as it was.
    if (const engine::Document* doc = app_.session.get(id)) {
      // Growing the vector may move every view, so a DocView reference taken before this call must
      // not be used after it. The active index is set afterwards: with three tabs open, the new
      // one is 3.
      app_.tabs.emplace_back(id, doc->info.pages, app_.view_defaults);
      app_.active = app_.tabs.size() - 1;
    }
  }
  bool modal_open() const override { return app_.modal_open(); }
  bool palette_open() const override { return app_.palette_open; }
  ui::Context* window() const override { return app_.ctx; }
  platform::Clipboard* clipboard() override { return app_.clipboard.get(); }
  void write_files(WriteList files, std::string title, engine::DocId doc,
                   std::vector<std::size_t> delete_pages) override {
    // Noted before the list is moved: the arguments below are evaluated in no fixed order, so an
    // empty() among them could see a list already moved from.
    const bool deleting = !delete_pages.empty();
    app_.write_files_then(std::move(files), std::move(title),
                          app_.delete_after_extracting(std::move(delete_pages), doc, deleting));
  }
  bool still_target(const PickTarget& target) override { return app_.file_layer.still_pick_target(target); }
  std::optional<std::filesystem::path> export_folder() const override { return app_.export_folder; }
  edit::added::Content& text_box_format() override { return app_.text_box_format; }
  void on_progress_cancel(std::function<void()> cancel) override { app_.progress_cancel = std::move(cancel); }

 private:
  TavrelApp& app_;
};

}  // namespace

RoomContext TavrelApp::room() {
  // Made on the first call and kept, because every context holds a reference to it; a host local
  // to this call would leave that reference dangling.
  if (!room_host_) room_host_ = std::make_unique<AppHost>(*this);
  // The values follow the order of RoomContext's fields, so a field added there needs its value at
  // the same place here. The application itself serves as the status record.
  return RoomContext{session,           tabs,  active,     requests, dialog_kinds, dialog, room_states,
                     settings_sections, *this, *room_host_};
}

}  // namespace tavrel::desktop
