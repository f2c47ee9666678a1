// What a feature room reaches of the application: the session and the
// tabs, the request queue, the dialog kinds, the one open dialog, the rooms'
// states and settings sections, the status and progress notices, and a few
// services (commands, edits, file dialogs, opening). A room takes a `RoomContext` instead of the
// application, so that it builds without the application's header and a
// change to that header does not rebuild it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "cos/bytes.h"
#include "dialogs/dialog.h"
#include "engine/edit.h"
#include "engine/session.h"
#include "files/files.h"
#include "files/pickers.h"
#include "ui/i18n.h"
#include "ui/widgets.h"

namespace tavrel::json {
class Object;
}

namespace tavrel::platform {
class Clipboard;
}

namespace tavrel::edit::added {
struct Content;
}

namespace tavrel::desktop {

class DocView;
class Requests;
struct RoomContext;
enum class RightPanel : std::uint8_t;
namespace dialogs {
class DialogKinds;
}

// What became of a command: it ran (whatever its handler then reported),
// the table has no such id, it was refused (`text`: the status message
// saying why), or its handler failed (`text`: the status message).
struct CommandOutcome {
  enum class Kind : std::uint8_t { Ran, Unknown, Refused, Failed };
  Kind kind = Kind::Ran;
  std::string text;

  static CommandOutcome ran() { return {}; }
  static CommandOutcome unknown() { return {Kind::Unknown, {}}; }
  static CommandOutcome refused(std::string text) { return {Kind::Refused, std::move(text)}; }
  static CommandOutcome failed(std::string text) { return {Kind::Failed, std::move(text)}; }
  friend bool operator==(const CommandOutcome&, const CommandOutcome&) = default;
};

// The rooms' states kept for the whole run, one per type, made on first use
// where the type is known and gone with the application.
class RoomStates {
 public:
  template <class T>
  T& get() {
    Owned& slot = slots_.try_emplace(std::type_index(typeid(T)), nullptr, nullptr).first->second;
    if (!slot) slot = Owned(new T(), [](void* p) { delete static_cast<T*>(p); });
    return *static_cast<T*>(slot.get());
  }
  // Lets go of every state (the application does so first of all, so that
  // nothing a state waits for has gone before it).
  void clear() { slots_.clear(); }

 private:
  using Owned = std::unique_ptr<void, void (*)(void*)>;
  std::map<std::type_index, Owned> slots_;
};

// A room's state as a member of the application: the application's code
// and the tests reach it by name, the room through `RoomContext::state`;
// both see the one kept in the `RoomStates`.
template <class T>
class AppState {
 public:
  explicit AppState(RoomStates& states) : states_(&states) {}
  T& operator*() const { return states_->get<T>(); }
  T* operator->() const { return &states_->get<T>(); }
  operator T&() const { return states_->get<T>(); }  // NOLINT: stands for the state itself

 private:
  RoomStates* states_;
};

// A room's keys of the settings document: written into the document with
// the application's own (each object's members are kept in byte order, so
// where a key is put does not change the text), and read back key by key: a
// missing or unusable value leaves the room's state as it is.
struct SettingsSection {
  std::function<void(json::Object&)> persist;
  std::function<void(const json::Object&)> restore;
};

// What a room may ask the application to do.
class RoomHost {
 public:
  virtual ~RoomHost() = default;
  // Runs a command of the command table by its id (TavrelApp::execute).
  virtual CommandOutcome execute(std::string_view id) = 0;
  // Applies an edit to the active tab's document; true when the engine
  // took it, a refusal said in the status.
  virtual bool apply_edit(engine::Edit edit) = 0;
  // Takes in an edit that ran as a job on another thread, on its document's
  // tab, as apply_edit takes an edit in (engine::Session::finish_job).
  virtual bool finish_edit_job(engine::EditJob& job) = 0;
  // Commits all typing of a document's tab; false (the reason in the
  // status) when something could not be committed.
  virtual bool commit_typing(engine::DocId doc) = 0;
  // Commits the active tab's queued edit and its focused field's value.
  virtual bool commit_form_typing() = 0;
  // Shows a file dialog; the callback runs in a later logic step with the
  // chosen paths, only while the target is the active, unchanged document.
  // Only one is open at a time: file_dialog_open() says whether one is.
  virtual bool file_dialog_open() const = 0;
  virtual void ask(Ask request, std::optional<engine::DocId> target,
                   std::function<void(RoomContext, Paths)> callback) = 0;
  // The open dialog with the file types of a use, and chosen files read
  // whole and put to that use (files/files.h).
  virtual void pick_files(FileUse use, bool several) = 0;
  virtual void use_paths(FileUse use, const Paths& paths) = 0;
  // Opens the tools panel on a tool of the catalogue.
  virtual void show_tool(std::string_view id) = 0;
  // Shows a page of the right panel, or (none) closes it.
  virtual void choose_right_panel(std::optional<RightPanel> page) = 0;
  // Shows the Open dialog; every chosen file opens in order.
  virtual void open_dialog() = 0;
  // Opens a file in a tab of its own, or an address in the browser.
  virtual void open_path(std::string path) = 0;
  virtual void open_url(std::string url) = 0;
  // Opens a document the program made (or says why it was not made) as a
  // new, unsaved, active tab; the error text when it cannot.
  virtual std::expected<void, std::string> open_created(std::string name,
                                                        std::expected<cos::SharedBuffer, std::string> made) = 0;
  // A document the session has just opened, in a new, active tab.
  virtual void show_document(engine::DocId id) = 0;
  // A dialog, a prompt or the update window holds the window.
  virtual bool modal_open() const = 0;
  // The command palette is open over the window.
  virtual bool palette_open() const = 0;
  // The window's context; none outside a frame (and in many tests).
  virtual ui::Context* window() const = 0;
  // The system clipboard; none when there is none.
  virtual platform::Clipboard* clipboard() = 0;
  // Asks for a folder and writes the files into it: a taken name becomes
  // "name (2).ext" and so on, and nothing is ever replaced. With
  // `delete_pages`, those pages of `doc` are then deleted when it is still
  // the active, unchanged document (else the status says why not).
  virtual void write_files(WriteList files, std::string title, engine::DocId doc,
                           std::vector<std::size_t> delete_pages) = 0;
  // The choice may still be applied; otherwise says why and gives false.
  virtual bool still_target(const PickTarget& target) = 0;
  // The folder exports are written into without a dialog, when one is set.
  virtual std::optional<std::filesystem::path> export_folder() const = 0;
  // The look of new text boxes (a text box with no text).
  virtual edit::added::Content& text_box_format() = 0;
  // What the progress notice's Cancel does from now on (the job that shows
  // the notice sets it); none: the notice has no effect.
  virtual void on_progress_cancel(std::function<void()> cancel) = 0;
};

// The context a room is handed: plain references into the application,
// valid as long as it is. Copy it freely (into a callback, a handler).
struct RoomContext {
  engine::Session& session;
  // One view per document tab, in tab order, and the active one.
  std::vector<DocView>& tabs;
  std::optional<std::size_t>& active;
  Requests& requests;
  dialogs::DialogKinds& dialog_kinds;
  // The one open dialog.
  std::optional<Dialog>& dialog;
  RoomStates& states;
  std::vector<SettingsSection>& settings;
  // The status message and the progress notice.
  ui::widgets::StatusRecord& status;
  RoomHost& host;

  // The room's state of the whole run.
  template <class T>
  T& state() const {
    return states.get<T>();
  }
  // The active tab's document, when there is one.
  std::optional<engine::DocId> active_doc() const;
  engine::Document* document() const;
  // Status messages: as it stands, an English text translated, an English
  // template translated and filled.
  void notify(std::string text) const { status.notify(std::move(text)); }
  void notify_tr(std::string_view english) const;
  void notify_fmt(std::string_view english, std::initializer_list<ui::i18n::Arg> args) const;
  // ask() whose callback takes the first chosen path.
  void ask_one(Ask request, std::optional<engine::DocId> target,
               std::function<void(RoomContext, std::filesystem::path)> callback) const;
};

}  // namespace tavrel::desktop
