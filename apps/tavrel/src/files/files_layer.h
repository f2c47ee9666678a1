// The files layer of the window: opening documents into tabs, the password
// prompts, saving and closing, crash recovery, dropped files, the file
// dialogs and what chosen files are for, the one edit path with undo and
// redo, and the page clipboard. It works over the rooms' context and the
// state below, and asks the application for the little else it needs
// through `FilesHost`, so that it builds without the application's header.
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/room_context.h"
#include "canvas/area/canvas_tool.h"
#include "canvas/view/view_defaults.h"
#include "dialogs/prompts.h"
#include "files/files.h"
#include "files/page_clipboard.h"
#include "files/pickers.h"
#include "files/recovery.h"
#include "files/remembered_files.h"
#include "organize/view.h"

namespace tavrel::ui {
class Context;
}

namespace tavrel::desktop::files {

// What the files layer keeps for the whole run; the application holds it
// (its members are the application's by name) and saves the preferences
// among it.
struct FileState {
  // Most recent first.
  std::vector<RecentFile> recent;
  bool reopen_last_session = false;
  // The session read at start, for reopening.
  LastSession pending_session;
  // The tabs open when closing the window had to ask about unsaved work.
  std::optional<LastSession> quit_session;
  // Saving flattens the document's Fill & Sign content first.
  bool flatten_fill_sign = false;

  // Crash recovery: the store (none: off), each document's record key, the
  // clock that dates the records (none: the system's; tests set one), and
  // the records not yet recovered.
  std::optional<RecoveryStore> recovery_store;
  std::map<engine::DocId, std::string> recovery_keys;
  std::function<std::uint64_t()> recovery_clock;
  std::vector<RecoveryMeta> recovered;

  std::optional<PendingClose> pending_close;
  bool quitting = false;
  // The password prompt the window shows, and those waiting behind it for
  // other documents, in the order they were asked for.
  std::optional<PasswordPrompt> password_prompt;
  std::deque<PasswordPrompt> waiting_prompts;
  std::optional<PendingLink> pending_link;
  std::optional<std::string> last_url;
  // Files dropped on the page organiser, waiting for their place.
  std::optional<GridDrop> grid_drop;
  std::optional<PageClip> page_clip;

  // A document asked for by a command, waiting to be shown by the pickers.
  std::optional<FileDialogRequest> file_dialog;
  // The file dialogs, and what wakes the window when one is answered (set
  // by the logic step).
  Pickers pickers;
  std::shared_ptr<ui::RepaintSignal> waker;
};

// What the files layer asks of the application. The application's own
// members behind these may be replaced (by tests), so the layer goes
// through them rather than its own.
class FilesHost {
 public:
  virtual ~FilesHost() = default;
  virtual void open_path(std::string path) = 0;
  virtual std::expected<void, std::string> open_created_bytes(std::string name,
                                                              std::expected<cos::SharedBuffer, std::string> made) = 0;
  virtual void forget_recovery(engine::DocId id) = 0;
  virtual bool has_unsaved_work(std::size_t tab) const = 0;
  virtual CommandOutcome execute(std::string_view id) = 0;
  // A document was opened into the tab `tab`: with `focus`, the inspector
  // page and the mode follow it as a first look at the document wants;
  // `navigation` is the page the document asks to open with.
  virtual void opened(const engine::Document& doc, organize::view::Navigation navigation, bool focus,
                      std::size_t tab) = 0;
  // The combine page fills the document area; it is in front of the tabs.
  virtual bool combine_showing() const = 0;
  virtual bool combine_in_front() const = 0;
  // Runs what a file dialog or a write asked to run afterwards.
  virtual void answer(const PickCallback& callback, Paths paths) = 0;
  virtual void after(const AfterWrite& after) = 0;
};

// The application's state that the edit path follows besides the tabs.
struct EditShare {
  ViewDefaults& view_defaults;
  CanvasTool& canvas_tool;
  const bool& keep_tool_selected;
  // The author new comments and typed text are signed with.
  const std::string& author;
};

// Each member does what the application's member of the same name is
// documented to do; those the application forwards to are its own.
class Files {
 public:
  Files(RoomContext room, FileState& state, EditShare share, FilesHost& host);

  // --- Opening and closing documents (opening.cpp) ---
  void open_path(std::string path);
  std::expected<void, std::string> open_bytes_with_focus(std::string name, std::optional<std::filesystem::path> path,
                                                         cos::SharedBuffer bytes, bool focus);
  std::expected<void, std::string> try_open(std::string name, std::optional<std::filesystem::path> path,
                                            cos::SharedBuffer bytes, std::optional<std::string> password, bool focus);
  std::expected<void, std::string> open_created_bytes(std::string name,
                                                      std::expected<cos::SharedBuffer, std::string> made);
  void submit_password(std::optional<std::string> password);
  void open_recent(std::string_view path);
  void open_dialog();
  void open_url(std::string url);
  void request_document_url(std::string_view address, LinkSource who);
  void close_tab(std::size_t index);
  void attachment_action(engine::DocId id, std::size_t index, bool open);
  std::expected<std::string, std::string> date_text(std::optional<std::string_view> format) const;
  void reopen_last_files(const std::vector<std::string>& files);
  // The open tabs as a session to reopen.
  LastSession open_session() const;

  // --- Crash recovery (crash_recovery.cpp) ---
  void autosave_now();
  void shutdown_recovery();
  // The document of the last tab came from the record: it takes the
  // record's file, counts as changed but already copied, and keeps the
  // record's key.
  void finish_recovery(RecoveryMeta record);
  void forget_recovery(engine::DocId id);
  void enable_recovery(RecoveryStore store);
  void recover(const std::vector<std::string>& keys);
  void discard_recovered(const std::vector<std::string>& keys);
  // Seconds since 1970 by the recovery clock (0 before 1970).
  std::uint64_t recovery_now() const;

  // --- Dropped files (dropped_files.cpp) ---
  // The logic step's part: an earlier organiser drop inserted at its gap
  // (or at the end once it waited long enough), then this frame's files.
  void insert_grid_drop(ui::Context& ctx);
  void take_dropped_files(ui::Context& ctx);

  // --- File dialogs and chosen files (pickers.cpp, files.cpp) ---
  void pick(std::optional<FileUse> use, Ask settings, bool many);
  void ask(Ask request, std::optional<engine::DocId> target, PickCallback callback);
  // ask() whose callback takes the first chosen path.
  void ask_one(Ask request, std::optional<engine::DocId> target, std::function<void(std::filesystem::path)> callback);
  // The choice may still be applied; otherwise says why and gives false.
  bool still_pick_target(const PickTarget& target);
  void pick_files(FileUse use, bool several);
  // The Open dialog's settings: one file, a PDF or an image or text file.
  static Ask open_picker();
  void insert_from_file_at(std::optional<std::size_t> position);
  void use_paths(FileUse use, const Paths& paths);
  void use_files(FileUse use, FileBatch files);
  // Inserts each file's pages into the active document, one undo step each,
  // and selects what was inserted; the same at a page index (cut to the
  // page count).
  void insert_files(FileBatch files);
  void insert_files_at(FileBatch files, std::size_t position);
  void open_created(std::string name, cos::SharedBuffer bytes, std::string_view message);
  void write_files_then(WriteList files, std::string title, AfterWrite after);
  AfterWrite delete_after_extracting(std::vector<std::size_t> pages, engine::DocId doc, bool delete_pages);
  // The last part of the logic step: a document asked for by a command is
  // shown as a dialog, then what the dialogs chose is taken.
  void take_file_dialogs();

  // --- Editing, undo and redo (edit_path.cpp) ---
  bool apply_edit(engine::Edit edit);
  bool apply_edit_in(std::size_t tab, engine::Edit edit);
  bool finish_edit_job(engine::EditJob& job);
  void history_step(bool back);
  void undo();
  void redo();
  bool apply_queued_edit(std::size_t tab);
  bool commit_form_typing();
  // Commits all typing of a document's tab (queued edit, focused field,
  // every pending-typing source); false when something could not be
  // committed, with the reason in the status.
  bool commit_typing_in(engine::DocId doc);
  bool has_unsaved_work(std::size_t tab) const;
  std::optional<std::size_t> tab_of(engine::DocId doc) const;

  // --- Saving, reverting and closing (saving.cpp) ---
  bool save_doc_to(engine::DocId doc, const std::string& path);
  bool save_view(std::size_t tab, bool save_as);
  // Asks where to save the document, saves it there and then runs `then`.
  void save_then(engine::DocId doc, std::function<void()> then);
  void revert_active();
  void request_close_tab(std::size_t tab);
  void close_all();
  void resolve_close(CloseChoice choice);

  // --- The page clipboard (page_clipboard.cpp) ---
  void copy_pages(bool cut);
  void paste_pages();
  // Runs the active view's page command when it is the clipboard's (copy,
  // cut, paste), taking it out of the view.
  void page_clipboard_command();

 private:
  // What follows an edit the session applied (or refused) on the tab.
  bool took(std::size_t tab, const engine::Edit& edit, engine::EditResult<> applied);
  // A prompt for a protected document: shown at once when none is, else
  // queued behind the one shown (while a prompt is being answered, it
  // replaces that one).
  void ask_for_password(PasswordPrompt prompt);
  // The next waiting prompt, once none is shown.
  void next_password_prompt();
  // Files may be dropped on the active tab's page organiser: it shows the
  // organiser, no dialog is open, and its document is loaded and allows
  // page changes.
  bool organizer_accepts_drop() const;
  // The choice's document is the active tab's and has not changed.
  bool pick_target_current(const PickTarget& target) const;
  // Writes the files into the chosen folder.
  void write_into(const std::filesystem::path& folder, const WriteList& files, AfterWrite after);
  // One queued edit: whether it was accepted; `result` turns false when it
  // was the focused field's refused value.
  bool apply_one_queued(std::size_t tab, engine::Edit edit, const std::any& restore, bool& result);
  // After a tab was saved or closed without saving: closes it (none: no
  // tab) and goes on with the close request.
  void continue_close(std::optional<engine::DocId> doc, const PendingClose& request);

  RoomContext cx_;
  FileState& state_;
  EditShare share_;
  FilesHost& host_;
  // A password prompt is being answered: a prompt made now takes its place.
  bool answering_prompt_ = false;
};

}  // namespace tavrel::desktop::files
