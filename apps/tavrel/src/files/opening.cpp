// Opening and closing documents: every road by which a document reaches a
// tab (a path, file contents under a name, a password typed for a protected
// file) ends here, and so does closing a tab. Problems become the status
// message; a failed open leaves the tabs, the mode and the inspector as they
// were. Everything runs on the window's thread.
#include <algorithm>
#include <utility>

#include "canvas/area/requests.h"
#include "canvas/view/doc_view.h"
#include "cos/bytes.h"
#include "create/source.h"
#include "dialogs/dialogs.h"
#include "engine/link_safety.h"
#include "files/editing.h"
#include "files/files_layer.h"
#include "inspect/inspector.h"
#include "platform/excerpt.h"
#include "platform/files.h"
#include "platform/secret.h"
#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
namespace i18n = ui::i18n;
using organize::view::InitialView;
using organize::view::Magnification;

// The name a path's document is shown under: its last component, else the
// whole path.
std::string name_of_path(const std::string& path) {
  const fs::path p(path);
  // A path ending in a separator has no last component, so "/docs/" comes back whole while
  // "/docs/a.pdf" gives "a.pdf".
  if (!p.has_filename()) return path;
  return platform::utf8_lossy(p.filename().native());
}

// A converted file's name: everything before the last full stop, then
// ".pdf".
std::string converted_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // Without a full stop, `dot` is npos and the whole name is kept: "notes" becomes "notes.pdf",
  // "scan.v2.png" becomes "scan.v2.pdf".
  return std::string(name.substr(0, dot)) + ".pdf";
}

// The layout, zoom and page a document asks to open at.
void apply_initial_view(DocView& view, const InitialView& initial) {
  using organize::Layout;
  switch (initial.layout) {
    case Layout::SinglePage: view.layout = PageLayout::Single; break;
    case Layout::SinglePageContinuous: view.layout = PageLayout::Continuous; break;
    case Layout::TwoUp:
    case Layout::TwoUpContinuous: view.layout = PageLayout::TwoUp; break;
    case Layout::TwoUpCoverPage:
    case Layout::TwoUpContinuousCoverPage:
      view.layout = PageLayout::TwoUp;
      view.two_up_cover = true;
      break;
    // The tab keeps the layout it was built with from the view defaults; the Default magnification
    // below likewise leaves zoom and fit alone.
    case Layout::Default: break;
  }
  using Kind = Magnification::Kind;
  switch (initial.magnification.kind) {
    case Kind::Default: break;
    case Kind::ActualSize: view.set_zoom(1.0f); break;
    case Kind::FitPage:
    case Kind::FitVisible: view.fit = Fit::Page; break;
    case Kind::FitWidth: view.fit = Fit::Width; break;
    case Kind::FitHeight: view.fit = Fit::Height; break;
    case Kind::Percent: view.set_zoom(static_cast<float>(initial.magnification.percent / 100.0)); break;
  }
  // Pages count from 0, so with 10 pages 9 is the last one accepted. A page beyond the end is
  // ignored rather than cut to the last.
  if (initial.page != 0 && initial.page < view.page_count) view.go_to_page(initial.page);
}

}  // namespace

// The state, the host and what `share` refers to are held by reference, so they must outlive this
// object.
files::Files::Files(RoomContext room, FileState& state, EditShare share, FilesHost& host)
    : cx_(room), state_(state), share_(share), host_(host) {}

// Reports its failures in the status and returns nothing; a caller that must know whether a tab
// appeared compares the tab count, as reopen_last_files does.
void files::Files::open_path(std::string path) {
  const std::string name = name_of_path(path);
  auto bytes = cos::map_file(path);
  if (!bytes) {
    cx_.notify(i18n::fmt(i18n::t("Couldn't read {name}: {e}"),
                         {{"name", platform::excerpt(name)}, {"e", files::read_error_text(bytes.error())}}));
    return;
  }
  // The name is copied because the message below still needs it. A protected file counts as
  // success here: its prompt has taken over, so no error is shown.
  if (auto opened = open_bytes_with_focus(name, fs::path(path), std::move(*bytes), true); !opened) {
    cx_.notify(
        i18n::fmt(i18n::t("Couldn't open {name}: {e}"), {{"name", platform::excerpt(name)}, {"e", opened.error()}}));
  }
}

// Sorts contents by kind: a PDF goes to try_open with its path, anything convertible becomes a new
// PDF first. On that second road the path is not passed on and the recent list is not touched.
std::expected<void, std::string> files::Files::open_bytes_with_focus(std::string name, std::optional<fs::path> path,
                                                                     cos::SharedBuffer bytes, bool focus) {
  const auto kind = create::source_kind(name, bytes ? bytes->span() : std::span<const std::uint8_t>());
  // Contents of no known kind are tried as a PDF too, so the refusal the user reads is the
  // session's own.
  if (!kind || *kind == create::SourceKind::Pdf) {
    return try_open(std::move(name), std::move(path), std::move(bytes), std::nullopt, focus);
  }
  // open_created_bytes brings its new tab to the front and has no focus argument, so the tab in
  // front is remembered and put back below. New tabs are appended, so the old index still names
  // the same tab.
  const std::optional<std::size_t> before = cx_.active;
  auto converted = cx_.session.convert_to_pdf(name, bytes);
  std::expected<cos::SharedBuffer, std::string> made = std::unexpected(std::string());
  if (converted) {
    made = std::move(converted->bytes);
  } else {
    made = std::unexpected(std::string(converted.error().display()));
  }
  // A failed conversion is handed on as well: open_created_bytes returns the error it was given,
  // so both failures reach the caller by the same road.
  auto opened = host_.open_created_bytes(converted_name(name), std::move(made));
  if (!focus) cx_.active = before;
  return opened;
}

// Opens bytes the program produced itself. Unlike try_open it does not ask for a password, apply
// an initial view, call the host's `opened` or touch the recent list.
std::expected<void, std::string> files::Files::open_created_bytes(std::string name,
                                                                  std::expected<cos::SharedBuffer, std::string> made) {
  if (!made) return std::unexpected(std::move(made.error()));
  auto id = cx_.session.open_new(std::move(name), std::move(*made));
  if (!id) return std::unexpected(id.error().display());
  const engine::Document* doc = cx_.session.get(*id);
  if (doc == nullptr) return std::unexpected(std::string("the new document could not be opened"));
  cx_.tabs.emplace_back(*id, doc->info.pages, share_.view_defaults);
  cx_.active = cx_.tabs.size() - 1;
  return {};
}

// An empty success means either that a tab was added or that a password prompt was made.
// submit_password and reopen_last_files tell the two apart by looking at the prompt afterwards.
std::expected<void, std::string> files::Files::try_open(std::string name, std::optional<fs::path> path,
                                                        cos::SharedBuffer bytes, std::optional<std::string> password,
                                                        bool focus) {
  // Name, path and bytes are passed without being moved, since the prompt or the recent entry
  // below still needs them.
  auto id = cx_.session.open(name, path, bytes, std::move(password));
  if (!id) {
    const auto kind = id.error().kind();
    // A password problem turns into a prompt; any other error goes back to the caller, before a
    // tab has been added.
    if (kind != render::OpenError::Kind::PasswordRequired && kind != render::OpenError::Kind::WrongPassword) {
      return std::unexpected(id.error().display());
    }
    PasswordPrompt prompt;
    prompt.name = std::move(name);
    prompt.path = std::move(path);
    prompt.bytes = std::move(bytes);
    if (kind == render::OpenError::Kind::WrongPassword)
      prompt.error = std::string(i18n::t("Incorrect password. Try again."));
    prompt.focus = focus;
    ask_for_password(std::move(prompt));
    return {};
  }
  engine::Document* doc = cx_.session.get(*id);
  if (doc == nullptr) return std::unexpected(std::string("the document could not be opened"));

  const InitialView initial = doc->initial_view();
  cx_.tabs.emplace_back(*id, doc->info.pages, share_.view_defaults);
  const std::size_t index = cx_.tabs.size() - 1;
  if (focus) cx_.active = index;
  apply_initial_view(cx_.tabs[index], initial);
  host_.opened(*doc, initial.navigation, focus, index);
  // Contents without a path, such as an opened attachment, leave no recent entry.
  if (path) {
    editing::remove_abandoned_beside(*path);
    const std::string text = path->string();
    // The old entry goes before the new one is put in front, so a path is not listed twice:
    // opening b from [a, b, c] gives [b, a, c].
    std::erase_if(state_.recent, [&](const RecentFile& entry) { return entry.path == text; });
    state_.recent.insert(state_.recent.begin(),
                         RecentFile{name, text, doc->info.pages.size(), bytes ? bytes->size() : 0});
    if (state_.recent.size() > kMaxRecentFiles) state_.recent.resize(kMaxRecentFiles);
  }
  // The exchange empties the document's output, so the same output is not handed over twice.
  // Opened without focus, the document keeps it.
  if (focus) cx_.requests.push(asks::ScriptOutput{std::exchange(doc->js_output, {}), doc->id});
  return {};
}

void files::Files::ask_for_password(PasswordPrompt prompt) {
  // While submit_password runs, a new prompt takes the shown place ahead of those waiting, so a
  // mistyped password does not send its document to the back of the queue.
  if (answering_prompt_ || !state_.password_prompt) {
    state_.password_prompt = std::move(prompt);
  } else {
    state_.waiting_prompts.push_back(std::move(prompt));
  }
}

void files::Files::next_password_prompt() {
  if (state_.password_prompt || state_.waiting_prompts.empty()) return;
  state_.password_prompt = std::move(state_.waiting_prompts.front());
  state_.waiting_prompts.pop_front();
}

// No password means the user gave up. Otherwise the document is opened again from the bytes kept
// in the prompt, without reading the file anew.
void files::Files::submit_password(std::optional<std::string> password) {
  if (!state_.password_prompt) {
    if (password) platform::wipe_secret(*password);
    return;
  }
  PasswordPrompt prompt = std::move(*state_.password_prompt);
  // Moving out of an optional leaves it engaged, so it is reset by hand. It must be empty before
  // try_open: a prompt found there afterwards is how a wrong password is recognised.
  state_.password_prompt.reset();
  platform::wipe_secret(prompt.password);
  if (!password) {
    // Given up: a recovered document stays available to recover later.
    if (prompt.recovery) state_.recovered.push_back(std::move(*prompt.recovery));
    next_password_prompt();
    return;
  }
  answering_prompt_ = true;
  auto opened = try_open(prompt.name, prompt.path, prompt.bytes, std::move(*password), prompt.focus);
  answering_prompt_ = false;
  if (password) platform::wipe_secret(*password);
  if (!opened) {
    cx_.notify(i18n::fmt(i18n::t("Couldn't open {name}: {e}"),
                         {{"name", platform::excerpt(prompt.name)}, {"e", opened.error()}}));
  } else if (state_.password_prompt) {
    // Wrong again: the prompt asks once more for the same purpose.
    state_.password_prompt->recovery = std::move(prompt.recovery);
    // try_open fills in just the name, path, bytes, error and focus, so the recovery record and
    // the command have to be carried over to the new prompt. The return leaves the waiting prompts
    // behind it.
    state_.password_prompt->command = std::move(prompt.command);
    return;
  } else {
    // finish_recovery works on the last tab, so it runs right after try_open appended that tab and
    // before the command, which might change the tabs.
    if (prompt.recovery) finish_recovery(std::move(*prompt.recovery));
    if (prompt.command) host_.execute(*prompt.command);
  }
  next_password_prompt();
}

// Brings an open tab to the front instead of opening the file twice. Paths are compared as text,
// so "a.pdf" and "./a.pdf" count as different files.
void files::Files::open_recent(std::string_view path) {
  for (std::size_t i = 0; i < cx_.tabs.size(); ++i) {
    const engine::Document* doc = cx_.session.get(cx_.tabs[i].doc_id);
    if (doc != nullptr && doc->path && doc->path->string() == path) {
      cx_.active = i;
      return;
    }
  }
  host_.open_path(std::string(path));
}

void files::Files::open_dialog() { pick(std::nullopt, open_picker(), true); }

void files::Files::open_url(std::string url) {
  // Copied before the move below, and recorded even when there is no window to send the address
  // to.
  state_.last_url = url;
  if (cx_.host.window() != nullptr) cx_.host.window()->send_viewport_cmd(ui::viewport::OpenUrl{std::move(url)});
}

// Opens nothing itself: an accepted address waits in `pending_link`, and a refused one gives a
// status message.
void files::Files::request_document_url(std::string_view address, LinkSource who) {
  auto checked = engine::links::document_url(address);
  if (!checked) {
    cx_.notify(dialogs::link_refusal(who, checked.error()));
    return;
  }
  // One address at a time: a request while one waits is dropped.
  if (!state_.pending_link) state_.pending_link = PendingLink{std::move(*checked), who};
}

// Closes at once, without asking about unsaved work; an index past the end is ignored.
void files::Files::close_tab(std::size_t index) {
  if (index >= cx_.tabs.size()) return;
  const engine::DocId id = cx_.tabs[index].doc_id;
  cx_.tabs.erase(cx_.tabs.begin() + static_cast<std::ptrdiff_t>(index));
  host_.forget_recovery(id);
  while (cx_.session.get(id) != nullptr) cx_.session.close(id);
  if (cx_.tabs.empty()) {
    cx_.active.reset();
  } else if (cx_.active) {
    // The active index follows its tab: with tabs A B C and C active (2), closing A gives 1, still
    // C. Closing the active tab keeps the index, which now names the next tab, unless it was the
    // last: closing C gives 1, which is B.
    if (*cx_.active > index) {
      --*cx_.active;
    } else if (*cx_.active >= cx_.tabs.size()) {
      cx_.active = cx_.tabs.size() - 1;
    }
  }
}

void files::Files::attachment_action(engine::DocId id, std::size_t index, bool open) {
  const engine::Document* doc = cx_.session.get(id);
  if (doc == nullptr || index >= doc->info.attachments.size()) return;
  const inspect::Attachment& attachment = doc->info.attachments[index];
  auto data = inspect::attachment_data(doc->bytes, doc->password, attachment.source);
  if (!data) {
    cx_.notify(i18n::fmt(i18n::t("Couldn't read {name}: {e}"),
                         {{"name", platform::excerpt(attachment.name)}, {"e", data.error()}}));
    return;
  }
  // Shared, because the save callback runs after this call has returned and must keep the contents
  // alive even if the document is closed meanwhile.
  auto bytes = std::make_shared<const cos::Buffer>(std::move(*data));
  if (open) {
    // No path is given, since the contents come from inside another document and not from a file
    // of their own.
    if (auto opened = open_bytes_with_focus(attachment.name, std::nullopt, bytes, true); !opened) {
      cx_.notify(i18n::fmt(i18n::t("Couldn't open {name}: {e}"),
                           {{"name", platform::excerpt(attachment.name)}, {"e", opened.error()}}));
    }
    return;
  }
  Ask request;
  request.kind = AskKind::Save;
  request.file_name = files::attachment_save_name(attachment.name);
  ask_one(std::move(request), std::nullopt, [this, bytes](fs::path chosen) {
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (auto written = editing::write_atomically(chosen, text); !written) {
      cx_.notify(i18n::fmt(i18n::t("Couldn't save: {e}"), {{"e", written.error().text()}}));
      return;
    }
    cx_.notify(
        i18n::fmt(i18n::t("Saved {name}"), {{"name", platform::excerpt(platform::utf8_lossy(chosen.native()))}}));
  });
}

std::expected<std::string, std::string> files::Files::date_text(std::optional<std::string_view> format) const {
  const engine::DateSettings& dates = cx_.session.dates();
  // Month and weekday names in the date language, else the interface's.
  const std::string language = dates.date_language.value_or(std::string(i18n::current().code()));
  return dates.today_text(format, language);
}

LastSession files::Files::open_session() const {
  LastSession last;
  // The limit counts recorded files, not tabs, so tabs without a file do not use up places.
  for (std::size_t i = 0; i < cx_.tabs.size() && last.files.size() < kMaxSessionFiles; ++i) {
    const engine::Document* doc = cx_.session.get(cx_.tabs[i].doc_id);
    // A document never saved has no file to reopen.
    if (doc == nullptr || !doc->path) continue;
    last.files.push_back({last_session::absolute(*doc->path), cx_.tabs[i].page});
  }
  // The active file may lie beyond the recorded ones.
  if (cx_.active && *cx_.active < cx_.tabs.size()) {
    const engine::Document* doc = cx_.session.get(cx_.tabs[*cx_.active].doc_id);
    if (doc != nullptr && doc->path) last.active = last_session::absolute(*doc->path);
  }
  return last;
}

// `files` are paths to leave out, along with those of documents awaiting recovery, so neither is
// opened here a second time.
void files::Files::reopen_last_files(const std::vector<std::string>& files) {
  // Taken out before the setting is checked, so the stored session is used up by the first call
  // even when reopening is off.
  const LastSession last = std::exchange(state_.pending_session, {});
  if (!state_.reopen_last_session) return;
  std::vector<std::string> skip;
  for (const std::string& file : files) skip.push_back(last_session::absolute(file));
  for (const RecoveryMeta& record : state_.recovered) {
    if (record.path) skip.push_back(last_session::absolute(*record.path));
  }
  // Looks at the tabs as they are at each call, so a path listed twice in the session is found
  // open the second time.
  const auto shown = [&](const std::string& path) {
    return std::any_of(cx_.tabs.begin(), cx_.tabs.end(), [&](const DocView& view) {
      const engine::Document* doc = cx_.session.get(view.doc_id);
      return doc != nullptr && doc->path && last_session::absolute(*doc->path) == path;
    });
  };
  // A prompt already waiting stays; of the session's protected files only
  // the first asks, so that a start does not queue a prompt per file.
  std::optional<PasswordPrompt> kept = std::exchange(state_.password_prompt, std::nullopt);
  std::optional<std::size_t> to_activate;
  for (const LastSession::File& file : last.files) {
    if (std::find(skip.begin(), skip.end(), file.path) != skip.end()) continue;
    std::error_code error;
    // The error_code form does not throw; a file that is gone or cannot be examined is passed over
    // without a message.
    if (!fs::is_regular_file(file.path, error) || shown(file.path)) continue;
    const std::size_t before = cx_.tabs.size();
    host_.open_path(file.path);
    // The shown place is emptied before the loop and again after each file, so a prompt made by
    // open_path lands there and not in the queue. The first is kept if none was waiting; later
    // ones are dropped.
    if (state_.password_prompt) {
      std::optional<PasswordPrompt> made = std::exchange(state_.password_prompt, std::nullopt);
      if (!kept) kept = std::move(made);
    }
    // A larger tab count is the sign that the file opened, as open_path returns nothing.
    if (cx_.tabs.size() > before) {
      cx_.tabs.back().go_to_page(static_cast<std::size_t>(file.page));
      if (last.active == file.path) to_activate = cx_.tabs.size() - 1;
    }
  }
  state_.password_prompt = std::move(kept);
  // Set after the loop because each file opened may take the front. If the session's active file
  // was not reopened, the front tab stays as the loop left it.
  if (to_activate) cx_.active = *to_activate;
}

}  // namespace tavrel::desktop
