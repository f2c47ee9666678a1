/*
 * Runs an action over several files on a worker thread while the window follows along.
 * start_action gathers the files and the folder, start_batch launches the worker, and run_batch
 * processes and writes one file after another, noting failures without stopping. Worker and window
 * meet in RunProgress, under its mutex. Its message marks the end: poll_batch takes it, clears the
 * batch and shows it, and until then no other batch can start.
 */
#include "actions/batch.h"

#include <cerrno>
#include <exception>
#include <utility>

#include "app/room_context.h"
#include "engine/action_run.h"
#include "files/editing.h"
#include "files/files.h"
#include "platform/error.h"
#include "platform/excerpt.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "ui/context.h"
#include "ui/widgets.h"

namespace tavrel::desktop::actions_ui {
namespace {

namespace fs = std::filesystem;
namespace i18n = ui::i18n;

// Both fields change under one lock, so the window never sees the count at its end without the
// message.
void finish(RunProgress& progress, std::string message) {
  const std::lock_guard lock(progress.mutex);
  progress.done = progress.total;
  progress.message = std::move(message);
}

// Also tells the user why nothing happens, so callers simply return on true.
bool running(const Batch& batch, ui::widgets::StatusRecord& status) {
  if (!batch.run) return false;
  status.notify(std::string(i18n::t("An action is already running")));
  return true;
}

}  // namespace

// The thread object is dropped when the call returns, so nobody joins the worker and `body` has to
// own all it uses.
Spawn threads() {
  return [](std::string name, std::function<void()> body) -> std::expected<void, platform::Error> {
    auto thread = platform::Thread::spawn(std::move(name), std::move(body));
    if (!thread) return std::unexpected(thread.error());
    return {};
  };
}

std::expected<fs::path, std::string> write_result(const fs::path& folder, const std::string& name,
                                                  const cos::SharedBuffer& bytes) {
  // Checked before joining: appending an absolute path with `/` would replace the folder
  // altogether.
  if (!files::is_plain_file_name(name)) return std::unexpected(std::string("invalid input parameter"));
  // A null buffer is written as an empty file.
  const std::string_view text = bytes ? editing::as_text(*bytes) : std::string_view();
  // A name taken at the moment of writing, even one taken since it was
  // looked at, moves on to the next number.
  constexpr std::size_t kMostNumbers = 10000;
  for (std::size_t n = 1; n <= kMostNumbers; ++n) {
    const fs::path target = folder / (n == 1 ? name : files::numbered_name(name, n));
    // False without an error means the name is taken, so the loop goes on: first the plain name,
    // then numbers from 2. A real error ends the search at once.
    auto written = editing::write_new(target, text);
    if (!written) return std::unexpected(written.error().text());
    if (*written) return target;
  }
  return std::unexpected(platform::os_error_text(EEXIST));
}

void run_batch(RunProgress& progress, const std::string& action, const std::vector<InputFile>& files,
               const fs::path& folder, const FileRun& run) {
  std::size_t done = 0;
  std::string failures;
  for (std::size_t i = 0; i < files.size(); ++i) {
    {
      // Held just for the store and not while the file runs, so the window's polling never waits
      // for a whole file.
      const std::lock_guard lock(progress.mutex);
      progress.done = i;
    }
    const InputFile& file = files[i];
    auto result = run(file);
    // A failed action and a failed write end up in the same error, so both are listed alike below.
    std::expected<fs::path, std::string> written =
        result ? write_result(folder, file.name, *result) : std::unexpected(std::move(result.error()));
    if (written) {
      ++done;
      continue;
    }
    if (!failures.empty()) failures += "; ";
    failures += file.name + ": " + written.error();
  }
  // With three files of which b.pdf fails, the message reads "{action}: 2 files done; failed:
  // b.pdf: {reason}". Zero takes the plural form.
  std::string message = action + ": " +
                        (done == 1 ? std::string(i18n::t("1 file done"))
                                   : i18n::fmt(i18n::t("{n} files done"), {{"n", std::to_string(done)}}));
  if (!failures.empty()) message += i18n::fmt(i18n::t("; failed: {list}"), {{"list", failures}});
  finish(progress, std::move(message));
}

void start_batch(Batch& batch, ui::widgets::StatusRecord& status, const std::string& action,
                 std::vector<InputFile> files, fs::path folder, FileRun run, i18n::Lang lang, const Spawn& spawn) {
  if (running(batch, status)) return;
  auto progress = std::make_shared<RunProgress>();
  // No lock is needed yet, as the worker does not exist.
  progress->total = files.size();
  // The worker may outlive this call, so it gets its own copies or takes over the arguments, and
  // shares ownership of the progress.
  auto body = [progress, action, files = std::move(files), folder = std::move(folder), run = std::move(run), lang] {
    // The summary is composed on the worker, so the window's language is handed over and set
    // there.
    i18n::set_current(lang);
    // The summary always comes, so the window never waits for ever.
    try {
      run_batch(*progress, action, files, folder, run);
    } catch (const std::exception& e) {
      finish(*progress, action + ": stopped: " + e.what());
    } catch (...) {
      finish(*progress, action + ": stopped: unknown error");
    }
  };
  std::expected<void, platform::Error> started;
  try {
    // A starter that throws is turned into an error, so both kinds of failure reach the same
    // message.
    started = spawn("tavrel-action", std::move(body));
  } catch (const std::exception& e) {
    started = std::unexpected(platform::Error(platform::Error::Kind::Thread, e.what()));
  }
  if (!started) {
    status.notify(
        i18n::fmt(i18n::t("Couldn't start the action: {e}"), {{"e", std::string(started.error().display())}}));
    return;
  }
  // Set only once the worker has started; after a failed start the batch stays empty and another
  // can begin.
  batch.run = std::move(progress);
  // Shows the first text without waiting for a frame. If the worker has already ended, this call
  // shows the summary and clears the batch.
  poll_batch(batch, status, nullptr);
}

void poll_batch(Batch& batch, ui::widgets::StatusRecord& status, ui::Context* ctx, std::string_view running) {
  if (!batch.run) return;
  std::optional<std::string> message;
  std::size_t done = 0;
  std::size_t total = 0;
  {
    const std::lock_guard lock(batch.run->mutex);
    // Taken out under the lock, then shown after it is released.
    message = std::exchange(batch.run->message, std::nullopt);
    done = batch.run->done;
    total = batch.run->total;
  }
  if (message) {
    batch.run.reset();
    status.notify(std::move(*message));
    return;
  }
  // `done` counts from 0 and the text from 1: of 3 files, 0 reads as 1 of 3 and 2 as 3 of 3. An
  // empty batch reads 1 of 1.
  const std::size_t t = total == 0 ? 1 : total;
  const std::size_t d = std::min(done + 1, t);
  std::string text = i18n::fmt(running.empty() ? i18n::t("Running action… file {d} of {t}") : running,
                               {{"d", std::to_string(d)}, {"t", std::to_string(t)}});
  // This runs each frame, so an unchanged text is not announced again.
  if (status.status != text) status.notify(std::move(text));
  // Keeps the progress moving when no input wakes the window.
  if (ctx != nullptr) ctx->request_repaint_after(0.2);
}

void start_action(RoomContext cx, engine::actions::Action action) {
  Ask request;
  request.kind = AskKind::OpenMany;
  request.title = i18n::fmt(i18n::t("Files for {name}"), {{"name", action.name}});
  request.filters = {{"PDF", {"pdf"}}};
  cx.host.ask(std::move(request), std::nullopt, [action = std::move(action)](RoomContext cx, Paths paths) mutable {
    std::vector<InputFile> files;
    for (const fs::path& path : paths) {
      const std::string name = platform::utf8_lossy(path.filename().native());
      // All files are read before the folder is asked for; one that cannot be read ends the whole
      // request.
      auto bytes = platform::read_file_bytes(path);
      if (!bytes) {
        cx.notify_fmt("Couldn't read {name}: {e}",
                      {{"name", platform::excerpt(name)}, {"e", files::read_error_text(bytes.error())}});
        return;
      }
      files.push_back({name, std::make_shared<const cos::Buffer>(std::move(*bytes))});
    }
    if (files.empty()) return;
    // Asked here to spare the user a pointless folder choice; start_batch asks again, since a
    // batch may have begun while the dialog was open.
    if (running(cx.state<Batch>(), cx.status)) return;
    Ask folder;
    folder.kind = AskKind::Folder;
    folder.title = std::string(i18n::t("Choose a folder for the results"));
    cx.ask_one(std::move(folder), std::nullopt,
               [action = std::move(action), files = std::move(files)](RoomContext cx, fs::path chosen) mutable {
                 // Each file's session switches scripts as the window does;
                 // the window's own session stays with the window.
                 FileRun run = [features = cx.session.features(), off = cx.session.scripts_off,
                                action](const InputFile& file) -> std::expected<cos::SharedBuffer, std::string> {
                   auto ran = engine::actions::run_file(features, off, action, file.name, file.bytes);
                   if (!ran) return std::unexpected(std::move(ran.error()));
                   return std::move(ran->bytes);
                 };
                 // The run holds a copy of `action`, so its name is still intact here.
                 start_batch(cx.state<Batch>(), cx.status, action.name, std::move(files), std::move(chosen),
                             std::move(run), i18n::current(), threads());
               });
  });
}

}  // namespace tavrel::desktop::actions_ui
