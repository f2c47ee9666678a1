/*
 * Asks the user for files or a folder and returns the chosen paths, none when cancelled. show()
 * tries scripted answers named by an environment variable, then zenity, then kdialog, and last a
 * dialog drawn in the window, moving on only when a step gives no answer. For the two programs a
 * request becomes an argument list and the output is split back into paths. The window dialog
 * spans two threads: ask() blocks its caller while InWindow::show() draws the question on another
 * thread and passes the result back through answer(). Calling ask() on the drawing thread would
 * therefore wait forever.
 */
#include "ui/file_dialog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "platform/process.h"
#include "platform/text.h"
#include "ui/context.h"
#include "ui/i18n.h"

namespace tavrel::ui::file_dialog {
namespace {

namespace fs = std::filesystem;

// zenity joins several chosen files with this; no file name holds it.
constexpr char kZenitySeparator = '\x1f';

// Changes only the bytes a to z, whatever the locale, so UTF-8 sequences pass through intact.
std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// "*.pdf *.PDF" for the extensions of a filter.
std::vector<std::string> patterns(const Filter& filter) {
  std::vector<std::string> out;
  for (const std::string& ext : filter.extensions) {
    for (std::string form : {platform::ascii_lowercase(ext), ascii_upper(ext)}) {
      std::string pattern = "*." + form;
      // An extension without letters, such as "001", has the same two forms and is added once.
      if (std::find(out.begin(), out.end(), pattern) == out.end()) out.push_back(std::move(pattern));
    }
  }
  return out;
}

std::string joined(const std::vector<std::string>& parts, char between) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += between;
    out += p;
  }
  return out;
}

// Drops one closing line end and skips empty pieces, so empty output gives no paths. With ',' as
// the separator, "a,,b\n" gives a and b.
Paths split_paths(std::string_view out, char separator) {
  if (out.ends_with('\n')) out.remove_suffix(1);
  Paths paths;
  while (!out.empty()) {
    const std::size_t end = std::min(out.find(separator), out.size());
    if (end > 0) paths.emplace_back(std::string(out.substr(0, end)));
    // Clamped because the last piece has no separator after it: for "b", end is 1 and end + 1
    // would pass the size of 1, which remove_prefix does not allow.
    out.remove_prefix(std::min(end + 1, out.size()));
  }
  return paths;
}

// Where the dialog starts: the folder and the suggested name when given.
std::string start_path(const Request& r) {
  if (!r.file_name.empty()) return (r.folder.empty() ? fs::path(r.file_name) : r.folder / r.file_name).string();
  // The closing slash marks the path as a folder to start in, not as a name to suggest inside its
  // parent.
  if (!r.folder.empty()) return r.folder.string() + "/";
  return {};
}

// Shared by the whole process, so successive dialogs take successive lines of the answers file.
std::atomic<std::size_t> test_answers_taken{0};

// Returns nullopt when the program yields no exit status, which lets the caller try another way. A
// non-zero exit code, as zenity gives on Cancel, becomes an empty list instead, which is a final
// answer. argv must already hold a first element, since the found path overwrites it.
std::optional<Paths> run_program(const fs::path& program, std::vector<std::string> argv,
                                 Paths (*parse)(std::string_view)) {
  argv[0] = program.string();
  // A dialog waits for the user as long as it takes.
  const auto run = platform::run_captured(argv, {});
  if (!run || !run->exit) return std::nullopt;
  if (run->exit->code != 0) return Paths{};
  return parse(run->out);
}

}  // namespace

std::vector<std::string> zenity_args(const Request& r) {
  std::vector<std::string> argv{"zenity", "--file-selection"};
  switch (r.kind) {
    case Kind::OpenOne: break;
    case Kind::OpenMany:
      argv.emplace_back("--multiple");
      // Must stay the separator parse_zenity splits on, or several chosen files would come back as
      // one path.
      argv.emplace_back(std::string("--separator=") + kZenitySeparator);
      break;
    case Kind::Folder: argv.emplace_back("--directory"); break;
    case Kind::Save:
      argv.emplace_back("--save");
      argv.emplace_back("--confirm-overwrite");
      break;
  }
  if (!r.title.empty()) argv.push_back("--title=" + r.title);
  if (const std::string start = start_path(r); !start.empty()) argv.push_back("--filename=" + start);
  if (r.kind != Kind::Folder) {
    // A filter "Documents" with the extension pdf becomes "Documents | *.pdf *.PDF"; both cases
    // are listed because the patterns may be matched by case.
    for (const Filter& f : r.filters) argv.push_back("--file-filter=" + f.name + " | " + joined(patterns(f), ' '));
  }
  return argv;
}

std::vector<std::string> kdialog_args(const Request& r) {
  std::vector<std::string> argv{"kdialog"};
  if (!r.title.empty()) {
    argv.emplace_back("--title");
    argv.push_back(r.title);
  }
  std::string start = start_path(r);
  // The filter follows the start path by position, so the path can't be left out: the filter would
  // be read in its place.
  if (start.empty()) start = ".";
  std::vector<std::string> filters;
  // kdialog wants the patterns before the name, as in "*.pdf *.PDF|Documents", with one filter to
  // a line.
  for (const Filter& f : r.filters) filters.push_back(joined(patterns(f), ' ') + "|" + f.name);
  switch (r.kind) {
    case Kind::OpenOne:
    case Kind::OpenMany: argv.emplace_back("--getopenfilename"); break;
    case Kind::Folder: argv.emplace_back("--getexistingdirectory"); break;
    case Kind::Save: argv.emplace_back("--getsavefilename"); break;
  }
  argv.push_back(start);
  if (r.kind != Kind::Folder && !filters.empty()) argv.push_back(joined(filters, '\n'));
  if (r.kind == Kind::OpenMany) {
    argv.emplace_back("--multiple");
    // Prints each path on its own line, which is what parse_kdialog splits on.
    argv.emplace_back("--separate-output");
  }
  return argv;
}

Paths parse_zenity(std::string_view out) { return split_paths(out, kZenitySeparator); }

Paths parse_kdialog(std::string_view out) { return split_paths(out, '\n'); }

// Gives nullopt when the variable is unset or empty, so the real dialogs are used. Otherwise each
// call takes the next line, with tabs between its paths. A blank line, a file that can't be read
// or a line past the end counts as a cancelled dialog.
std::optional<Paths> next_test_answer() {
  const char* file = std::getenv("TAVREL_PICKER_ANSWERS");
  if (file == nullptr || *file == 0) return std::nullopt;
  const std::size_t wanted = test_answers_taken++;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  // Reads from the top each time: the third call has wanted == 2 and keeps the last of three lines
  // read.
  for (std::size_t i = 0; i <= wanted; ++i) {
    if (!std::getline(in, line)) return Paths{};
  }
  if (line.ends_with('\r')) line.pop_back();
  return split_paths(line, '\t');
}

// An empty list from zenity is returned at once, so a user who cancels isn't asked again by
// kdialog. Throws when no program gave an answer and in_window is null.
Paths show(const Request& request, InWindow* in_window) {
  if (auto answer = next_test_answer()) return *answer;
  if (auto zenity = find_program("zenity")) {
    if (auto chosen = run_program(*zenity, zenity_args(request), parse_zenity)) return *chosen;
  }
  if (auto kdialog = find_program("kdialog")) {
    if (auto chosen = run_program(*kdialog, kdialog_args(request), parse_kdialog)) return *chosen;
  }
  if (in_window != nullptr) return in_window->ask(request);
  throw std::runtime_error("no way to show a file dialog");
}

// --- The dialog in the window ---

struct InWindow::State {
  std::mutex mutex;
  // Serves both the worker waiting for its answer and those queued to ask, so it is signalled with
  // notify_all: a single wake-up could go to a thread whose condition is still false.
  std::condition_variable answered;
  // The question waiting, and its answer once given.
  std::optional<Request> request;
  std::optional<Paths> answer;
  bool closed = false;
  // What the window shows of the question (window thread only).
  std::uint64_t shown = 0;
  std::uint64_t asked = 0;
  fs::path folder;
  std::string name;
  std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
  // Bare names within folder, which is why list_folder() clears them whenever the folder changes.
  std::vector<std::string> chosen;
  // The name whose replacement the user was asked about.
  std::string replacing;
};

InWindow::InWindow() : state_(std::make_shared<State>()) {}

// Wakes every blocked ask(); those without an answer return an empty list, as if cancelled.
InWindow::~InWindow() {
  std::lock_guard lock(state_->mutex);
  state_->closed = true;
  state_->answered.notify_all();
}

Paths InWindow::ask(const Request& request) {
  // The state outlives the window when a worker still waits on it.
  const std::shared_ptr<State> state = state_;
  std::unique_lock lock(state->mutex);
  // One question at a time: a later one waits for the earlier to be answered.
  state->answered.wait(lock, [&] { return state->closed || !state->request; });
  if (state->closed) return {};
  state->request = request;
  state->answer.reset();
  // Lets show() tell a new question from the last one even when both requests are equal.
  ++state->asked;
  state->answered.wait(lock, [&] { return state->closed || state->answer.has_value(); });
  Paths paths = state->answer.value_or(Paths{});
  // Clearing the request only after the answer is taken admits the next queued question; doing it
  // earlier could let that one overwrite the answer.
  state->request.reset();
  state->answer.reset();
  state->answered.notify_all();
  return paths;
}

// False again as soon as an answer is given, even if the worker hasn't collected it yet.
bool InWindow::waiting() const {
  std::lock_guard lock(state_->mutex);
  return state_->request.has_value() && !state_->answer;
}

void InWindow::answer(Paths paths) {
  std::lock_guard lock(state_->mutex);
  // The first answer stands; one that comes late or without a question is dropped.
  if (!state_->request || state_->answer) return;
  state_->answer = std::move(paths);
  state_->answered.notify_all();
}

namespace {

void list_folder(InWindow::State& s) {
  s.entries.clear();
  s.chosen.clear();
  std::error_code ec;
  // A folder that can't be opened gives an empty list, and an error midway ends the listing with
  // the entries read so far.
  for (fs::directory_iterator it(s.folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().native();
    if (name.starts_with('.')) continue;
    std::error_code kind;
    s.entries.emplace_back(name, it->is_directory(kind));
  }
  // Folders come first, then names in byte order, so "Zoo" sorts before "apple".
  std::sort(s.entries.begin(), s.entries.end(),
            [](const auto& a, const auto& b) { return a.second != b.second ? a.second : a.first < b.first; });
}

// Compares in lower case and with the dot: for the extension pdf, "A.PDF" matches but "mypdf" does
// not. Without filters every name matches.
bool matches(const Request& r, std::string_view name) {
  if (r.filters.empty()) return true;
  for (const Filter& f : r.filters) {
    for (const std::string& ext : f.extensions) {
      const std::string dotted = "." + platform::ascii_lowercase(ext);
      if (platform::ascii_lowercase(std::string(name)).ends_with(dotted)) return true;
    }
  }
  return false;
}

}  // namespace

void InWindow::show(Context& ctx) {
  State& s = *state_;
  std::optional<Request> request;
  {
    // The request is copied so that the lock is free while drawing; answer() at the end locks the
    // same mutex and would deadlock otherwise.
    std::lock_guard lock(s.mutex);
    if (!s.request || s.answer) return;
    request = s.request;
  }
  const Request& r = *request;
  // A new question resets folder, name and listing once; later frames keep what the user has done
  // since.
  if (s.shown != s.asked) {
    s.shown = s.asked;
    std::error_code ec;
    s.folder = !r.folder.empty() ? r.folder : fs::current_path(ec);
    s.name = r.file_name;
    s.replacing.clear();
    list_folder(s);
  }
  std::optional<Paths> result;
  const Visuals& v = ctx.style().visuals;
  FrameStyle frame;
  frame.inner_margin = Margin::same(12);
  frame.fill = v.window_fill;
  frame.stroke = v.window_stroke;
  frame.shadow = v.window_shadow;
  frame.corner_radius = CornerRadius::same(12);
  const Rect content = ctx.content_rect();
  ctx.top_layer_area(Id::from("tavrel-file-dialog"), content.center(), {0.5f, 0.5f}, [&](Ui& ui) {
    ui.frame(frame, 560.0f, [&](Ui& inner) {
      std::string heading = r.title;
      if (heading.empty()) {
        switch (r.kind) {
          case Kind::OpenOne:
          case Kind::OpenMany: heading = i18n::t("Open"); break;
          case Kind::Folder: heading = i18n::t("Choose a folder"); break;
          case Kind::Save: heading = i18n::t("Save"); break;
        }
      }
      inner.label(heading);
      inner.label(platform::utf8_lossy(s.folder.native()));
      inner.scroll_area(Id::from("tavrel-file-dialog-list"), 320.0f, [&](Ui& list) {
        // The parent of "/" is "/" itself, so the root is ruled out by the second test; a relative
        // path such as "docs" has no parent and gets no ".." row either.
        if (s.folder.has_parent_path() && s.folder != s.folder.root_path()) {
          if (list.selectable(false, "..").clicked) {
            s.folder = s.folder.parent_path();
            list_folder(s);
            return;
          }
        }
        for (const auto& [name, is_folder] : s.entries) {
          if (!is_folder && (r.kind == Kind::Folder || !matches(r, name))) continue;
          const bool selected = std::find(s.chosen.begin(), s.chosen.end(), name) != s.chosen.end();
          const std::string shown = is_folder ? name + "/" : name;
          if (!list.selectable(selected, platform::utf8_lossy(shown)).clicked) continue;
          if (is_folder) {
            s.folder /= name;
            // This clears the entries being looped over and leaves name dangling, so the folder is
            // extended first and the loop is left right after.
            list_folder(s);
            return;
          }
          if (r.kind == Kind::OpenMany && list.ctx().input().modifiers.command) {
            if (selected)
              std::erase(s.chosen, name);
            else
              s.chosen.push_back(name);
          } else {
            s.chosen = {name};
            // Puts the clicked file's name in the field shown when saving.
            s.name = name;
          }
        }
      });
      if (r.kind == Kind::Save) {
        inner.text_field(s.name, i18n::t("File name"));
        if (!s.replacing.empty() && s.replacing == s.name)
          inner.label(i18n::fmt(i18n::t("{name} already exists. Click Save again to replace it."),
                                {{"name", platform::utf8_lossy(s.name)}}));
      }
      inner.horizontal([&](Ui& row) {
        const std::string_view ok = r.kind == Kind::Save     ? i18n::t("Save")
                                    : r.kind == Kind::Folder ? i18n::t("Choose")
                                                             : i18n::t("Open");
        if (row.button(ok).clicked) {
          Paths paths;
          if (r.kind == Kind::Folder) {
            paths.push_back(s.folder);
          } else if (r.kind == Kind::Save) {
            // An existing file is replaced only after a second click.
            std::error_code ec;
            const fs::path target = s.folder / s.name;
            // An empty name or one with a slash adds no path, so the click does nothing and the
            // dialog stays open.
            if (s.name.empty() || s.name.find('/') != std::string::npos) {
            } else if (s.replacing != s.name && fs::exists(target, ec)) {
              // No path is added on this click; the notice under the name field appears when the
              // dialog is next drawn.
              s.replacing = s.name;
            } else {
              paths.push_back(target);
            }
          } else {
            for (const std::string& name : s.chosen) paths.push_back(s.folder / name);
          }
          // Confirming with nothing chosen leaves the question open, while Cancel sets an empty
          // list, which does answer it.
          if (!paths.empty()) result = std::move(paths);
        }
        if (row.button(i18n::t("Cancel")).clicked) result = Paths{};
      });
    });
  });
  if (result) answer(std::move(*result));
}

}  // namespace tavrel::ui::file_dialog
