// The desktop program's one application object: the engine session, the
// document tabs, the panel workspace and every preference and list kept
// between runs, saved as one JSON document and read back key by key at
// start; and the window's frame: the logic step, which takes in what
// arrived, then the drawing step.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/room_context.h"
#include "app/saved_signatures.h"
#include "canvas/area/area_context.h"
#include "canvas/area/canvas_tool.h"
#include "canvas/area/requests.h"
#include "canvas/view/doc_view.h"
#include "canvas/view/view_defaults.h"
#include "canvas/view/zoom_snap.h"
#include "control/control.h"
#include "dialogs/dialog.h"
#include "dialogs/dialog_kinds.h"
#include "dialogs/dialogs.h"
#include "dialogs/prompts.h"
#include "engine/actions.h"
#include "engine/data_files.h"
#include "engine/session.h"
#include "files/files.h"
#include "files/files_layer.h"
#include "files/page_clipboard.h"
#include "files/pickers.h"
#include "files/recovery.h"
#include "files/remembered_files.h"
#include "panels/inspector/bookmarks.h"
#include "panels/tools/pane_widgets.h"
#include "panels/workspace/panel_choice.h"
#include "panels/workspace/panel_context.h"
#include "panels/workspace/workspace.h"
#include "platform/clipboard.h"
#include "platform/desktop_theme.h"
#include "shell/single_instance.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/scroll_speed.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop {

namespace a11y_ui {
struct A11yState;
struct A11yOptions;
struct AltDraft;
}  // namespace a11y_ui
namespace actions_ui {
struct ActionWizardState;
}
namespace comments {
struct CommentPrefs;
struct CustomStamp;
}  // namespace comments
namespace dialogs {
struct PropertiesDrafts;
}
namespace fill_sign {
struct FillSign;
}
namespace forms_ui {
struct FieldDrafts;
struct Focus;
}  // namespace forms_ui
namespace marks_ui {
struct MarksDraft;
}
namespace pdfa_ui {
struct PdfaState;
}
namespace protect_ui {
struct ProtectDraft;
}
namespace redact_ui {
struct Drafts;
struct SearchDraft;
}  // namespace redact_ui
namespace stamps_ui {
struct StampDraft;
}
struct CombineColumns;
struct CombineLook;
struct CombineTab;
namespace create_ui {
struct Creation;
}  // namespace create_ui
namespace page_dialogs {
struct Drafts;
}
namespace updates {
struct Updates;
}

// The tool as the option "quick" names it: "select", "measure-area",
// "stamp-approved", "custom-stamp-2", …
std::string quick_tool_text(const CanvasTool& tool);
// The dialog as the control channel's state names it: "Print",
// "Export(Text)", "Properties(Fonts)", …
std::string dialog_name(const Dialog& dialog);

// A shortcut held back until an in-place edit is committed: the command,
// whether a document tab was active, and that document.
using QueuedShortcut = std::tuple<std::string, bool, engine::DocId>;

// The settings storage key of the document, and the one an earlier release
// kept it under.
inline constexpr std::string_view kSettingsKey = "tavrel";
inline constexpr std::string_view kEarlierSettingsKey = "lumvandrel";

// The status message and progress notice are the toast's record, and the
// files layer's state is the application's; the control channel reaches the
// window through its host operations.
class TavrelApp : public ui::App, public ui::widgets::StatusRecord, public files::FileState, public control::Host {
 public:
  // The defaults; starts the desktop-theme watcher.
  TavrelApp();
  // The defaults with the given watcher (tests give one without a thread).
  explicit TavrelApp(platform::DesktopTheme watcher);
  ~TavrelApp() override;

  // --- The settings document ---

  // The settings as compact JSON, every object's members in byte order.
  std::string persist() const;
  // Applies a settings document key by key: a missing or unusable value
  // leaves its state, a few are always replaced, nothing is reported.
  // False (and nothing changed) when the text is not JSON.
  bool restore(std::string_view text);

  // Stores the theme choice and resolves it to `dark`: with a GUI context
  // the window's light or dark report, else the watcher's last answer, then
  // the look is applied; without a context only Light and Dark change
  // `dark`.
  void set_theme_preference(ui::ThemePreference preference);

  // The open tabs as a session to reopen: each saved document's absolute
  // path with its current page, and the active one.
  LastSession open_session() const;

  // --- Commands, and what other features fill in ---
  // Those marked "until …" keep their place in the frame and do what is
  // said until their feature comes.

  // Runs one command of the command table by its id, whoever asks: looks the
  // row up, refuses it with its rule's status message when it cannot run now,
  // and otherwise runs its handler behind a guard. An exception escaping the
  // handler undoes the edits it applied and becomes the status "That didn't
  // work: an internal error stopped it (…). Your documents are unchanged."
  virtual CommandOutcome execute(std::string_view id);
  // The lookup, the checks and the handlers without the guard.
  virtual CommandOutcome execute_unguarded(std::string_view id);
  // A command or tool-catalogue item chosen in the palette, a panel or a
  // script: a command, or a catalogue tool that runs as one, runs (after
  // asking for a document when the tool needs one); any other item says
  // what it is.
  virtual void run_command(std::string_view id);
  // Asks for a document with the Open dialog titled by the command's label,
  // then runs the command on it.
  void open_then_run(std::string_view id, std::string_view label);
  // A document opened in its default mode: the tools panel opens on the
  // mode's tool.
  void select_mode(Mode mode);
  // Enters Read mode (hiding the inspector) or leaves it (showing the page
  // Read mode hid, unless another page is shown by then).
  void switch_mode(Mode mode);
  // A mode tab's choice: the mode with its tool in the tools panel, shown
  // (also for the mode already chosen), and Read mode entered or left as
  // switch_mode does.
  void choose_mode(Mode mode);
  // Shows a page of the inspector, or none.
  void choose_right_panel(std::optional<RightPanel> page);
  // Opens the tools panel on `selected_tool`.
  void reveal_tools();
  // Status messages: an error's display text as it stands, an English
  // template translated and filled, an English text translated.
  template <class E>
  void notify_error(const E& error) {
    notify(std::string(error.display()));
  }
  void notify_error(std::string_view text) { notify(std::string(text)); }
  void notify_fmt(std::string_view english, std::initializer_list<ui::i18n::Arg> args);
  void notify_tr(std::string_view english);
  // Sets one named option ("--name value" of the command line, "ui.set" of
  // the control channel); the option's error text, and nothing changed,
  // when it cannot.
  std::expected<void, std::string> set_option(std::string_view key, std::string_view value);
  // Asks for signing the active document (asks::SignAt): a new signature
  // on a page, in a box or invisible, or into an existing field; certifying
  // at a permission level.
  void start_signing(std::size_t page, std::optional<std::array<double, 4>> placement, std::optional<std::string> field,
                     bool certify, std::uint8_t mdp_level);

  // What a feature room is handed instead of the application
  // (room_context.h).
  RoomContext room();
  // What the document area and the panels are handed instead of the
  // application (canvas/area/area_context.h, panels/workspace/panel_context.h;
  // area_hosts.cpp).
  canvas::AreaContext canvas_area();
  panels::PanelContext panel_context();
  // What the canvas, the panels and the commands ask of the features'
  // rooms, drained by the drawing step once the document area is drawn;
  // each room registers its handlers from its `plug_in` (plug_ins.cpp).
  Requests requests;
  // The dialog kinds the rooms fill in, from their `plug_in` (dialog_kinds.h).
  dialogs::DialogKinds dialog_kinds;

  // Settles the pending close with the unsaved-changes answer: Save saves
  // the tab it asks about (asking where for a document never saved), Don't
  // save closes it, Cancel ends the close; then the next tab with unsaved
  // work is asked about, or the window closes when it was quitting.
  virtual void resolve_close(CloseChoice choice);
  // Applies the edit the active tab's canvas or panels queued while the
  // frame drew; false when a queued field value was refused, and then the
  // shortcuts queued in this frame are dropped. Until in-place editing
  // comes, its edit is committed as soon as a shortcut waits for it.
  virtual bool process_pending_edits();
  // The tab's document has changes not saved, or the tab holds a queued
  // edit or typing that would change it.
  virtual bool has_unsaved_work(std::size_t tab) const;
  // Writes a recovery copy of each document changed since its last copy
  // (files/crash_recovery.cpp); a copy that cannot be written is logged as
  // "autosave failed: …" and tried again after the document's next change.
  virtual void autosave_now();
  // At a clean exit, removes this run's recovery records when nothing is
  // unsaved; with unsaved work every record stays for the next start.
  void shutdown_recovery();
  // Renders an area of a page (displayed-page points: left, top, right,
  // bottom) at the screen's resolution and the view's zoom, onto the
  // clipboard or, with `use_clipboard` off, into `last_snapshot`; its size
  // in pixels, or an error text.
  std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> snapshot(std::size_t tab, std::size_t page,
                                                                               const std::array<float, 4>& area);
  // The render pool of a document as the views use it; none when it has
  // none. Valid until the next call.
  virtual RenderSource* render_source(engine::Document& doc);
  // The last step of a drawn frame: the active view's requests become its
  // pool's work list (handed over only when it changed) and finished renders
  // come in; the other views give up their images and queued work.
  void finish_render_frame(ui::Context& ctx);
  // --- Opening and closing documents (opening.cpp) ---

  // Reads a file and opens it in a new, active tab; what goes wrong
  // becomes the status message.
  virtual void open_path(std::string path);
  // Opens file contents under a display name: a PDF in a tab of its own,
  // an image or text file converted first into a new, unsaved document.
  // Without `focus` the active tab stays. The error text when it cannot.
  std::expected<void, std::string> open_bytes_with_focus(std::string name, std::optional<std::filesystem::path> path,
                                                         cos::SharedBuffer bytes, bool focus);
  // Opens bytes as a PDF and makes its tab, applying the document's own
  // initial view; a protected document waits for its password in a prompt
  // instead (which counts as success). The error text when it cannot.
  std::expected<void, std::string> try_open(std::string name, std::optional<std::filesystem::path> path,
                                            cos::SharedBuffer bytes, std::optional<std::string> password, bool focus);
  // Opens a document the program made (or the error text of making it) as
  // a new, unsaved, active tab without a file.
  virtual std::expected<void, std::string> open_created_bytes(std::string name,
                                                              std::expected<cos::SharedBuffer, std::string> made);
  // Answers the password prompt: with a password the protected document is
  // opened with it, with none the open is given up. Then the next waiting
  // prompt, if any, is shown.
  virtual void submit_password(std::optional<std::string> password);
  // A recent file: its tab when one shows that file, else opened again.
  void open_recent(std::string_view path);
  // Shows the Open dialog; every chosen file opens in order.
  void open_dialog();
  // Opens an address in the browser or e-mail program and remembers it.
  virtual void open_url(std::string url);
  // An address a document's link, button or script asked to open: checked,
  // then put to the user in the link prompt, or refused in the status.
  void request_document_url(std::string_view address, LinkSource who);
  // Removes a tab and its document, without asking about unsaved work (the
  // unsaved-changes check runs before it); an index past the end does
  // nothing.
  void close_tab(std::size_t index);
  // An attachment of a document, by its place in the document's list:
  // opened in a tab of its own, or saved where the user chooses.
  void attachment_action(engine::DocId id, std::size_t index, bool open);
  // Today in the given date format (else the session's, else "m/d/yyyy")
  // and the date language (else the interface language); the format's
  // error text when it is refused.
  std::expected<std::string, std::string> date_text(std::optional<std::string_view> format) const;
  // --- Crash recovery (files/crash_recovery.cpp) ---
  // Drops the document's record, removing its files.
  virtual void forget_recovery(engine::DocId id);
  // Turns crash recovery on: the store's leftovers become the recoverable
  // records, offered in the Recovery dialog when there are any.
  void enable_recovery(RecoveryStore store);
  // The Recovery dialog's answers, for the given keys: each record opened
  // as an unsaved tab (newest first, the last one active), or deleted.
  void recover(const std::vector<std::string>& keys);
  void discard_recovered(const std::vector<std::string>& keys);
  // Takes the session read at start and, when reopening is on, opens its
  // files at their pages, except those among `files` (the launch's own),
  // those with recovery records and those a tab shows, then makes its
  // active file's tab active; of its protected files only the first asks
  // for a password, and only when no prompt was waiting.
  void reopen_last_files(const std::vector<std::string>& files);
  // Draws the open dialog's body (`dialogs::body`) into the frame's outcome;
  // the frame acts on what it asks for after the modal.
  virtual void dialog_body(ui::Ui& ui, Dialog dialog, const ui::Tokens& colours, DialogOutcome& outcome);
  // Form preparation is active: the tools panel shows the form tool, or the
  // field placement tool is on the canvas, and the form preview is off.
  bool is_preparing() const;
  // A dialog, the password prompt, the link prompt or a room's window
  // holds the window.
  bool modal_open() const;
  // The document of the active tab.
  std::optional<engine::DocId> active_doc() const;
  // The progress notice of the running job.
  void show_progress(ui::Context& ctx);

  // The logic step's parts, by name, in the order they run.
  static std::span<const std::string_view> logic_step_names();

  // Registers the control channel's plug-in on the window and keeps its
  // `Control` (dropping an earlier one); the client is the endpoint's.
  control::ControlClient attach_control(ui::Context& ctx);
  // Whether the command of the row may run now: on the combine page Undo and
  // Redo follow its own history; otherwise the row's rule for the active
  // document, and the cover page needs the two-page layout.
  bool command_enabled(const engine::commands::CommandSpec& row) const;
  // The same with the active document's facts already read (none: no
  // document), for callers that judge many rows at once.
  bool command_enabled(const engine::commands::CommandSpec& row, const engine::commands::DocumentFacts* facts) const;
  // The combine page fills the document area: no tab is active and the page
  // is the one in front.
  bool combine_showing() const;
  // The combine page is open and in front of the document tabs.
  bool combine_in_front() const;

  // --- The control channel's operations (control_host.cpp) ---

  json::Value state() const override;
  // {"ran": id}; the rule's refusal, or the status text of a command that
  // was refused or failed, as the error.
  control::Reply command(std::string_view id) override;
  json::Value commands() const override;
  control::Reply set(std::string_view name, std::string_view value) override;
  control::Reply open(std::string_view path) override;
  bool quit(ui::Context& ctx) override;
  control::Reply dock(bool reset, const json::Value& params) override;

  // --- File dialogs and chosen files (pickers.cpp, files.cpp) ---

  // Shows an open dialog for one file or several; the chosen files are
  // opened in a tab each (no use), else handed to use_paths.
  void pick(std::optional<FileUse> use, Ask settings, bool many);
  // Shows the dialog the request names, one at a time; the callback runs in
  // a later logic step with the chosen paths (never with none), and only
  // while the target document is the active, unchanged one.
  void ask(Ask request, std::optional<engine::DocId> target, PickCallback callback);
  // ask() whose callback takes the first chosen path.
  void ask_one(Ask request, std::optional<engine::DocId> target,
               std::function<void(TavrelApp&, std::filesystem::path)> callback);
  // The open dialog with the file types of a use.
  void pick_files(FileUse use, bool several);
  // Inserts the pages of chosen files at `position`, or after the selection
  // (the current page) when there is none.
  void insert_from_file_at(std::optional<std::size_t> position);
  // Reads the files whole and applies the use; one that cannot be read drops
  // the whole batch, except on the combine page, which lists it as unreadable.
  void use_paths(FileUse use, const Paths& paths);
  void use_files(FileUse use, FileBatch files);
  // Opens a PDF the program has just made as a new, unsaved tab.
  void open_created(std::string name, cos::SharedBuffer bytes, std::string_view message);
  // Asks for a folder and writes the files into it; a taken name becomes
  // "name (2).ext" and so on, and nothing is ever replaced.
  void write_files(WriteList files, std::string title);
  // The same, then `after` once every file was written.
  void write_files_then(WriteList files, std::string title, AfterWrite after);
  // The step after writing extracted pages: with `delete_pages`, deletes
  // them when the document is still the active, unchanged one.
  AfterWrite delete_after_extracting(std::vector<std::size_t> pages, engine::DocId doc, bool delete_pages);

  // --- Editing, undo and redo (edit_path.cpp) ---

  // Applies an edit to the active tab's document: a refusal is said in the
  // status ("{label} failed: {e}"), a success brings the view up to date
  // (pages, selection, tool) and hands the scripts' requests on. True when
  // the engine took it; the edit is used up either way.
  bool apply_edit(engine::Edit edit);
  // Undo (back) or redo of the active tab's document, said in the status.
  void history_step(bool back);
  // The commands: the combine page's own history while it is shown without
  // a document tab, else the active document's.
  void undo();
  void redo();
  // Applies the tab's queued edits in order; after a refused one, or one
  // that moved, deleted or inserted pages, the rest are dropped and the
  // status says so. False only when a queued field value was refused (the
  // field keeps its focus and text).
  bool apply_queued_edit(std::size_t tab);
  // Commits the active tab's queued edit and its focused field's value.
  bool commit_form_typing();

  // --- Saving, reverting and closing (saving.cpp) ---

  // Commits the typing, then writes the document to `path` as an
  // incremental update and takes the written file as its new base; true
  // only when it was written and read back.
  bool save_doc_to(engine::DocId doc, const std::string& path);
  // Save (to the document's own file; a document never saved asks where)
  // or Save As of a tab; true only when it was saved now.
  bool save_view(std::size_t tab, bool save_as);
  // The active document back to its last saved state.
  virtual void revert_active();
  // Closes the tab, or asks first when it holds unsaved work.
  void request_close_tab(std::size_t tab);
  // Closes every tab without unsaved work, then asks about the others.
  void close_all();
  // The tab showing the document.
  std::optional<std::size_t> tab_of(engine::DocId doc) const;

  // --- The framework's application interface ---

  void raw_input_hook(ui::Context& ctx, ui::RawInput& input) override;
  void logic(ui::Context& ctx) override;
  void ui(ui::Context& ctx) override;
  // Stores persist() under "tavrel".
  void save(ui::Storage& storage) override;
  double auto_save_interval() const override { return 30.0; }
  void idle() override;
  std::array<float, 4> clear_color() const override;
  bool keeps_toolkit_memory() const override { return true; }

  // A. Engine, tabs and view defaults
  engine::Session session;
  // The rooms' states (`AppState` members name some of them) and their
  // sections of the settings document.
  RoomStates room_states;
  std::vector<SettingsSection> settings_sections;
  // One view per document tab, in tab order.
  std::vector<DocView> tabs;
  // The active document tab; none shows the home screen.
  std::optional<std::size_t> active;
  ViewDefaults view_defaults;

  // B. Workspace, mode and dialog
  Workspace workspace = Workspace::make_default();
  // Panels to show on the next frame.
  std::vector<Panel> reveals;
  bool docking_left_open = true;
  bool comments_panel_closed = false;
  Mode mode = Mode::AllTools;
  Mode default_mode = Mode::AllTools;
  // Asked for by the `mode` option; never cleared.
  std::optional<Mode> requested_mode;
  std::optional<RightPanel> right_panel;
  // The inspector page Read mode hides, kept for its end.
  std::optional<RightPanel> mode_right_panel;
  LeftPanel selected_tool;
  CanvasTool canvas_tool;
  // The tool to restore when the space bar that switched to Hand is let go.
  std::optional<CanvasTool> tool_before_pan;
  // The form is shown as people filling it in see it: preparation pauses.
  bool form_preview = false;
  std::optional<Dialog> dialog;
  // Document Properties' drafts (dialogs/properties.h).
  AppState<dialogs::PropertiesDrafts> properties_drafts{room_states};
  // The dialog the previous logic step saw, and how often the open dialog
  // changed: a file chosen from a dialog applies only while it is open.
  std::optional<Dialog> last_dialog;
  std::uint64_t dialog_generation = 0;
  bool palette_open = false;
  std::string palette_query;
  bool full_screen = false;
  std::string window_title;

  // C. Preferences and their working state
  // "auto" or a language code.
  std::string language = "auto";
  // A fixed interface scale; none: automatic.
  std::optional<float> ui_scale;
  std::optional<float> ui_scale_state;
  // The scale used while the interface scale is automatic; not saved.
  float auto_scale = 1.0f;
  ui::ThemePreference theme = ui::ThemePreference::Light;
  // The dark look is in effect.
  bool dark = false;
  // The desktop-theme watcher's last answer: 0 light, 1 dark, 2 unknown.
  std::uint8_t desktop_theme_dark = 2;
  ui::ScrollSpeed scroll_speed = ui::ScrollSpeed::Normal;
  // A comment tool stays chosen after its comment is added; not saved yet.
  bool keep_tool_selected = false;
  AppState<PinnedFolders> pinned{room_states};
  // The comment tools' preferences (comments/comment_prefs.h), kept among the
  // rooms' states from the defaults on.
  comments::CommentPrefs& comment_prefs;
  // Their author, written into new comments, marks and signatures.
  std::string& comment_author();
  // The saved signature and initials, and the signature pad's draft.
  AppState<fill_sign::FillSign> signatures{room_states};
  std::vector<DigitalIdEntry> digital_ids;
  // The user's custom stamps (comments/stamps/custom_stamp.h), kept among
  // the rooms' states.
  std::vector<comments::CustomStamp>& custom_stamps;
  std::vector<engine::actions::Action> actions;
  // Where exports go without asking; nothing sets it yet but the tests.
  std::optional<std::filesystem::path> export_folder;
  AppState<CombineColumns> combine_columns{room_states};
  AppState<CombineLook> combine_look{room_states};

  // D. Handles shared with threads and the framework
  // The framework's context, set by the logic step.
  ui::Context* ctx = nullptr;
  platform::DesktopTheme desktop_theme;
  // The hand-over hook: paths from later launches, taken once a frame.
  single_instance::OsEventsHook os_events;
  // The control channel, when the window was started with a control file.
  std::optional<control::Control> control;
  // The GUI-clock seconds of the last autosave.
  double last_autosave = 0.0;
  std::vector<QueuedShortcut> queued_shortcuts;
  bool fonts_installed = false;
  bool can_draw = false;
  // The memory of released rasters kept for reuse, set from the window's size.
  std::size_t recycled_raster_bytes = 0;
  // The Han forms the installed fonts were chosen for.
  ui::theme::HanForms han_forms = ui::theme::HanForms::Japanese;
  // Signing also lists the identities of the system's certificate store.
  bool use_system_store = false;

  // E. Status, progress and feature state (status and progress: the
  // StatusRecord base)
  // What the progress notice's Cancel does (RoomHost::on_progress_cancel).
  std::function<void()> progress_cancel;
  // The signed fields a click on the canvas showed in the Signatures page,
  // by page.
  std::map<std::size_t, std::vector<std::string>> shown_signature_fields;
  // The image files waiting for the "Create PDF from images" dialog
  // (creation/create_ui.h).
  AppState<create_ui::Creation> creation{room_states};
  // The system clipboard (tests put a fake here).
  std::unique_ptr<platform::Clipboard> clipboard;
  // Snapshots go to the system clipboard; off: into `last_snapshot` (the
  // last one taken so).
  bool use_clipboard = true;
  std::optional<Snapshot> last_snapshot;

  // --- The combine page (combine/list/list.h): the list, history and adding
  // are the combine room's; the files and the edit path ask it with
  // `asks::CombineFiles`, `asks::CombineFolder` and `asks::CombineHistory`
  // ---
  // The combine tab with its files (combine/list/combine_tab.h).
  AppState<CombineTab> combine{room_states};
  // The signature fields whose details the Signatures page shows.
  std::vector<std::string> expanded_signatures;

  // The page list of the command being run: the active view's selected
  // pages in ascending order, else its current page; empty without a tab.
  std::vector<std::size_t> pages;

  // The drafts of the dialogs the document commands open, prepared by the
  // command that opens each one, each in its room's header:
  // marks/marks_draft.h, redaction/redaction.h, protect/protect_draft.h,
  // actions/wizard_state.h, pdfa/pdfa_state.h, a11y/a11y_drafts.h.
  AppState<marks_ui::MarksDraft> marks_draft{room_states};
  // The redaction search's draft (redaction/redaction.h).
  AppState<redact_ui::SearchDraft> redact_search{room_states};
  AppState<redact_ui::Drafts> redact_drafts{room_states};
  AppState<protect_ui::ProtectDraft> protect_draft{room_states};
  AppState<actions_ui::ActionWizardState> action_wizard{room_states};
  AppState<pdfa_ui::PdfaState> pdfa{room_states};
  AppState<a11y_ui::A11yState> a11y{room_states};
  AppState<a11y_ui::A11yOptions> a11y_options{room_states};

  // The tools panel: the full list of groups shown, the format new text
  // boxes start with (not saved), and the widgets of other features that its
  // panes host.
  bool all_tools_expanded = false;
  edit::added::Content text_box_format;
  std::unique_ptr<panels::PaneWidgets> pane_widgets = std::make_unique<panels::PaneWidgets>();

  // --- The page clipboard (files/page_clipboard.cpp) ---
  // Copies (or cuts) the active view's selected pages, else its current
  // page, onto the page clipboard; cutting every page is refused.
  void copy_pages(bool cut);
  // Inserts the clipboard's pages after the active view's last selected
  // page (else its current page) and selects them.
  void paste_pages();
  // The page organiser's commands (app/organizer_commands.cpp): runs
  // the active view's page command when it is one of the organiser's files
  // and dialogs (pages from a file after the picked pages or at a gap, Save
  // As, Extract pages, Split document), taking it out of the view.
  void organizer_page_command();
  // The bookmark being renamed in the Bookmarks page.
  std::optional<panels::BookmarkRename> renaming_bookmark;

  // --- The page dialogs' drafts (page_dialogs/page_drafts.h); their steps
  // are the room's (page_dialogs/page_actions.h) ---
  AppState<page_dialogs::Drafts> page_drafts{room_states};
  // The Field Properties drafts (forms/fields/field_drafts.h).
  AppState<forms_ui::FieldDrafts> field_drafts{room_states};
  // Set Alternate Text's and Create Custom Stamp's drafts
  // (a11y/a11y_drafts.h, comments/stamps/stamp_draft.h).
  AppState<a11y_ui::AltDraft> alt_draft{room_states};
  AppState<stamps_ui::StampDraft> stamp_draft{room_states};

  // --- The update check (updates/) ---
  // The update check's state, the fetcher it asks and its window
  // (updates/updates.h).
  AppState<updates::Updates> updates{room_states};

 private:
  // The window's light or dark report, else the watcher's last answer.
  std::optional<bool> system_dark() const;
  // Each room's handlers of the request queue (plug_ins.cpp).
  void plug_in_rooms();
  // The confirmations that are the application's own operations
  // (app_dialogs.cpp).
  void plug_in_app_dialogs();
  // Hides the inspector page on entering Read mode from `before`, brings it
  // back on leaving Read mode.
  void settle_read_mode(Mode before);

  // The logic step, part by part (frame_logic.cpp).
  struct LogicStep;
  static std::span<const LogicStep> logic_steps();
  void context_step(ui::Context& ctx);
  void dialog_step(ui::Context& ctx);
  void language_step(ui::Context& ctx);
  void fonts_step(ui::Context& ctx);
  void look_step(ui::Context& ctx);
  void scale_step(ui::Context& ctx);
  void wheel_step(ui::Context& ctx);
  void dropped_files_step(ui::Context& ctx);
  void hand_over_step(ui::Context& ctx);
  void script_output_step(ui::Context& ctx);
  void control_step(ui::Context& ctx);
  void close_step(ui::Context& ctx);
  void autosave_step(ui::Context& ctx);
  void update_check_step(ui::Context& ctx);
  void printers_step(ui::Context& ctx);
  void print_results_step(ui::Context& ctx);
  void keyboard_step(ui::Context& ctx);
  void canvas_input_step(ui::Context& ctx);
  void queued_work_step(ui::Context& ctx);
  void export_progress_step(ui::Context& ctx);
  void jobs_step(ui::Context& ctx);
  void file_dialogs_step(ui::Context& ctx);

  // The keyboard's parts (keyboard.cpp).
  void close_prompt_keys(ui::InputState& in);
  void command_shortcuts(ui::Context& ctx);
  void view_keys(ui::Context& ctx);

  // The drawing step's parts (frame_draw.cpp).
  void update_title(ui::Context& ctx);
  void full_screen_layout(ui::Context& ctx);
  void normal_layout(ui::Context& ctx);
  void palette_step(ui::Context& ctx);
  // The prompts, then the dialog host's modals (modals.cpp).
  void modals_step(ui::Context& ctx);

  // The shortcuts that waited for an edit, taken at the keyboard step and
  // run (or dropped) after the canvas hand-off.
  std::vector<QueuedShortcut> taken_shortcuts_;
  // What render_source hands out for a document's own pool.
  PoolSource pool_source_;
  // The services a room's context reaches (room_host.cpp), those of the
  // canvas's and the panels' contexts (area_hosts.cpp) and those the files
  // layer reaches (files_host.cpp).
  std::unique_ptr<RoomHost> room_host_;
  std::unique_ptr<canvas::AreaHost> area_host_;
  std::unique_ptr<panels::PanelHost> panel_host_;
  std::unique_ptr<files::FilesHost> files_host_;
  files::FilesHost& files_host();

 public:
  // The files layer (files/files_layer.h), made last: it holds references
  // into everything above.
  files::Files file_layer{
      room(), *this, {view_defaults, canvas_tool, keep_tool_selected, comment_author()}, files_host()};
};

}  // namespace tavrel::desktop
