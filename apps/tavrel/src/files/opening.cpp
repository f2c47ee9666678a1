// Opening and closing documents: every road by which a document reaches a
// tab (a path, file contents under a name, a password typed for a protected
// file) ends here, and so does closing a tab. Problems become the status
// message; a failed open leaves the tabs, the mode and the inspector as they
// were. Everything runs on the window's thread.
#include <algorithm>
#include <utility>

#include "app/tavrel_app.h"
#include "cos/bytes.h"
#include "create/source.h"
#include "engine/link_safety.h"
#include "files/editing.h"
#include "inspect/inspector.h"
#include "platform/excerpt.h"
#include "platform/files.h"
#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
namespace i18n = ui::i18n;
using organize::view::InitialView;
using organize::view::Magnification;
using organize::view::Navigation;

// The name a path's document is shown under: its last component, else the
// whole path.
std::string name_of_path(const std::string& path) {
  const fs::path p(path);
  if (!p.has_filename()) return path;
  return platform::utf8_lossy(p.filename().native());
}

// A converted file's name: everything before the last full stop, then
// ".pdf".
std::string converted_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return std::string(name.substr(0, dot)) + ".pdf";
}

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
  if (initial.page != 0 && initial.page < view.page_count) view.go_to_page(initial.page);
}

}  // namespace

void TavrelApp::open_path(std::string path) {
  const std::string name = name_of_path(path);
  auto bytes = cos::map_file(path);
  if (!bytes) {
    notify(i18n::fmt(i18n::t("Couldn't read {name}: {e}"),
                     {{"name", platform::excerpt(name)}, {"e", files::read_error_text(bytes.error())}}));
    return;
  }
  if (auto opened = open_bytes_with_focus(name, fs::path(path), std::move(*bytes), true); !opened) {
    notify(i18n::fmt(i18n::t("Couldn't open {name}: {e}"), {{"name", platform::excerpt(name)}, {"e", opened.error()}}));
  }
}

std::expected<void, std::string> TavrelApp::open_bytes_with_focus(std::string name, std::optional<fs::path> path,
                                                                  cos::SharedBuffer bytes, bool focus) {
  const auto kind = create::source_kind(name, bytes ? bytes->span() : std::span<const std::uint8_t>());
  if (!kind || *kind == create::SourceKind::Pdf) {
    return try_open(std::move(name), std::move(path), std::move(bytes), std::nullopt, focus);
  }
  const std::optional<std::size_t> before = active;
  auto converted = session.convert_to_pdf(name, bytes);
  std::expected<cos::SharedBuffer, std::string> made = std::unexpected(std::string());
  if (converted) {
    made = std::move(converted->bytes);
  } else {
    made = std::unexpected(std::string(converted.error().display()));
  }
  auto opened = open_created_bytes(converted_name(name), std::move(made));
  if (!focus) active = before;
  return opened;
}

std::expected<void, std::string> TavrelApp::open_created_bytes(std::string name,
                                                               std::expected<cos::SharedBuffer, std::string> made) {
  if (!made) return std::unexpected(std::move(made.error()));
  auto id = session.open_new(std::move(name), std::move(*made));
  if (!id) return std::unexpected(id.error().display());
  const engine::Document* doc = session.get(*id);
  if (doc == nullptr) return std::unexpected(std::string("the new document could not be opened"));
  tabs.emplace_back(*id, doc->info.pages, view_defaults);
  active = tabs.size() - 1;
  return {};
}

std::expected<void, std::string> TavrelApp::try_open(std::string name, std::optional<fs::path> path,
                                                     cos::SharedBuffer bytes, std::optional<std::string> password,
                                                     bool focus) {
  auto id = session.open(name, path, bytes, std::move(password));
  if (!id) {
    const auto kind = id.error().kind();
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
  engine::Document* doc = session.get(*id);
  if (doc == nullptr) return std::unexpected(std::string("the document could not be opened"));

  if (focus) {
    const Mode effective = requested_mode.value_or(default_mode);
    if (!right_panel && effective != Mode::Read) {
      if (!doc->info.annotations.empty()) {
        right_panel = RightPanel::Comments;
      } else if (!doc->info.outline.empty()) {
        right_panel = RightPanel::Bookmarks;
      }
    }
  }
  const InitialView initial = doc->initial_view();
  tabs.emplace_back(*id, doc->info.pages, view_defaults);
  const std::size_t index = tabs.size() - 1;
  if (focus) active = index;
  if (active == index) {
    if (const auto page = panel_of(initial.navigation)) right_panel = page;
  }
  apply_initial_view(tabs[index], initial);
  if (focus) {
    if (requested_mode) {
      mode = *requested_mode;
    } else if (mode != default_mode) {
      const bool left_open = docking_left_open;
      select_mode(default_mode);
      docking_left_open = left_open;
    }
  }
  if (path) {
    editing::remove_abandoned_beside(*path);
    const std::string text = path->string();
    std::erase_if(recent, [&](const RecentFile& entry) { return entry.path == text; });
    recent.insert(recent.begin(), RecentFile{name, text, doc->info.pages.size(), bytes ? bytes->size() : 0});
    if (recent.size() > kMaxRecentFiles) recent.resize(kMaxRecentFiles);
  }
  if (focus) requests.push(asks::ScriptOutput{std::exchange(doc->js_output, {})});
  return {};
}

void TavrelApp::ask_for_password(PasswordPrompt prompt) {
  if (answering_prompt_ || !password_prompt) {
    password_prompt = std::move(prompt);
  } else {
    waiting_prompts.push_back(std::move(prompt));
  }
}

void TavrelApp::next_password_prompt() {
  if (password_prompt || waiting_prompts.empty()) return;
  password_prompt = std::move(waiting_prompts.front());
  waiting_prompts.pop_front();
}

void TavrelApp::submit_password(std::optional<std::string> password) {
  if (!password_prompt) {
    if (password) wipe(*password);
    return;
  }
  PasswordPrompt prompt = std::move(*password_prompt);
  password_prompt.reset();
  wipe(prompt.password);
  if (!password) {
    // Given up: a recovered document stays available to recover later.
    if (prompt.recovery) recovered.push_back(std::move(*prompt.recovery));
    next_password_prompt();
    return;
  }
  answering_prompt_ = true;
  auto opened = try_open(prompt.name, prompt.path, prompt.bytes, std::move(*password), prompt.focus);
  answering_prompt_ = false;
  if (password) wipe(*password);
  if (!opened) {
    notify(i18n::fmt(i18n::t("Couldn't open {name}: {e}"),
                     {{"name", platform::excerpt(prompt.name)}, {"e", opened.error()}}));
  } else if (password_prompt) {
    // Wrong again: the prompt asks once more for the same purpose.
    password_prompt->recovery = std::move(prompt.recovery);
    password_prompt->command = std::move(prompt.command);
    return;
  } else {
    if (prompt.recovery) finish_recovery(std::move(*prompt.recovery));
    if (prompt.command) execute(*prompt.command);
  }
  next_password_prompt();
}

void TavrelApp::open_recent(std::string_view path) {
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const engine::Document* doc = session.get(tabs[i].doc_id);
    if (doc != nullptr && doc->path && doc->path->string() == path) {
      active = i;
      return;
    }
  }
  open_path(std::string(path));
}

void TavrelApp::open_dialog() { pick(std::nullopt, open_picker(), true); }

void TavrelApp::open_url(std::string url) {
  last_url = url;
  if (ctx != nullptr) ctx->send_viewport_cmd(ui::viewport::OpenUrl{std::move(url)});
}

void TavrelApp::request_document_url(std::string_view address, LinkSource who) {
  auto checked = engine::links::document_url(address);
  if (!checked) {
    notify(dialogs::link_refusal(who, checked.error()));
    return;
  }
  // One address at a time: a request while one waits is dropped.
  if (!pending_link) pending_link = PendingLink{std::move(*checked), who};
}

void TavrelApp::close_tab(std::size_t index) {
  if (index >= tabs.size()) return;
  const engine::DocId id = tabs[index].doc_id;
  tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(index));
  forget_recovery(id);
  while (session.get(id) != nullptr) session.close(id);
  if (tabs.empty()) {
    active.reset();
  } else if (active) {
    if (*active > index) {
      --*active;
    } else if (*active >= tabs.size()) {
      active = tabs.size() - 1;
    }
  }
}

void TavrelApp::attachment_action(engine::DocId id, std::size_t index, bool open) {
  const engine::Document* doc = session.get(id);
  if (doc == nullptr || index >= doc->info.attachments.size()) return;
  const inspect::Attachment& attachment = doc->info.attachments[index];
  auto data = inspect::attachment_data(doc->bytes, doc->password, attachment.source);
  if (!data) {
    notify(i18n::fmt(i18n::t("Couldn't read {name}: {e}"),
                     {{"name", platform::excerpt(attachment.name)}, {"e", data.error()}}));
    return;
  }
  auto bytes = std::make_shared<const cos::Buffer>(std::move(*data));
  if (open) {
    if (auto opened = open_bytes_with_focus(attachment.name, std::nullopt, bytes, true); !opened) {
      notify(i18n::fmt(i18n::t("Couldn't open {name}: {e}"),
                       {{"name", platform::excerpt(attachment.name)}, {"e", opened.error()}}));
    }
    return;
  }
  Ask request;
  request.kind = AskKind::Save;
  request.file_name = files::attachment_save_name(attachment.name);
  ask_one(std::move(request), std::nullopt, [bytes](TavrelApp& app, fs::path chosen) {
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (auto written = editing::write_atomically(chosen, text); !written) {
      app.notify(i18n::fmt(i18n::t("Couldn't save: {e}"), {{"e", written.error().text()}}));
      return;
    }
    app.notify(
        i18n::fmt(i18n::t("Saved {name}"), {{"name", platform::excerpt(platform::utf8_lossy(chosen.native()))}}));
  });
}

std::expected<std::string, std::string> TavrelApp::date_text(std::optional<std::string_view> format) const {
  const engine::DateSettings& dates = session.dates();
  // Month and weekday names in the date language, else the interface's.
  const std::string language = dates.date_language.value_or(std::string(i18n::current().code()));
  return dates.today_text(format, language);
}

void TavrelApp::reopen_last_files(const std::vector<std::string>& files) {
  const LastSession last = std::exchange(pending_session, {});
  if (!reopen_last_session) return;
  std::vector<std::string> skip;
  for (const std::string& file : files) skip.push_back(last_session::absolute(file));
  for (const RecoveryMeta& record : recovered) {
    if (record.path) skip.push_back(last_session::absolute(*record.path));
  }
  const auto shown = [&](const std::string& path) {
    return std::any_of(tabs.begin(), tabs.end(), [&](const DocView& view) {
      const engine::Document* doc = session.get(view.doc_id);
      return doc != nullptr && doc->path && last_session::absolute(*doc->path) == path;
    });
  };
  // A prompt already waiting stays; of the session's protected files only
  // the first asks, so that a start does not queue a prompt per file.
  std::optional<PasswordPrompt> kept = std::exchange(password_prompt, std::nullopt);
  std::optional<std::size_t> to_activate;
  for (const LastSession::File& file : last.files) {
    if (std::find(skip.begin(), skip.end(), file.path) != skip.end()) continue;
    std::error_code error;
    if (!fs::is_regular_file(file.path, error) || shown(file.path)) continue;
    const std::size_t before = tabs.size();
    open_path(file.path);
    if (password_prompt) {
      std::optional<PasswordPrompt> made = std::exchange(password_prompt, std::nullopt);
      if (!kept) kept = std::move(made);
    }
    if (tabs.size() > before) {
      tabs.back().go_to_page(static_cast<std::size_t>(file.page));
      if (last.active == file.path) to_activate = tabs.size() - 1;
    }
  }
  password_prompt = std::move(kept);
  if (to_activate) active = *to_activate;
}

}  // namespace tavrel::desktop
