/*
 * Shows a file dialog on a worker thread and brings the answer back to the window's thread. ask
 * raises the shared open flag, notes the target document's revision and starts the worker, which
 * puts its result in the inbox and requests a repaint. take_file_dialogs later empties the inbox,
 * lowers the flag and runs the callback, unless the dialog was cancelled or its target changed
 * meanwhile.
 */
#include "files/pickers.h"

#include "canvas/view/doc_view.h"
#include "files/files_layer.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "ui/i18n.h"

namespace tavrel::desktop {

namespace i18n = ui::i18n;

namespace {

// What a worker holds: the dialog, its answer's way back, and the flag it
// lowers when it fails before delivering.
struct Job {
  Ask ask;
  PickTarget target;
  PickCallback callback;
  std::function<Paths(const Ask&)> show;
  // Shared, since the worker is never joined and may still use these after the Pickers that
  // started it is gone.
  std::shared_ptr<PickInbox> inbox;
  std::shared_ptr<std::atomic<bool>> open;
  std::shared_ptr<ui::RepaintSignal> waker;
};

// After a delivery the flag stays up until take_file_dialogs lowers it. The failure path lowers it
// here, as no result will arrive to do so.
void run_job(Job& job) {
  try {
    Paths paths = job.show(job.ask);
    Pickers::deliver(*job.inbox, std::move(job.target), std::move(paths), std::move(job.callback));
  } catch (...) {
    // A dialog that failed never blocks the next one; nothing is reported.
    job.open->store(false);
    return;
  }
  if (job.waker) job.waker->request_repaint();
}

}  // namespace

void Pickers::deliver(PickInbox& inbox, PickTarget target, Paths paths, PickCallback callback) {
  inbox.with([&](std::vector<Picked>& list) {
    list.push_back(Picked{std::move(target), std::move(paths), std::move(callback)});
  });
}

bool Pickers::spawn_worker(Ask ask, PickTarget target, PickCallback callback,
                           std::shared_ptr<ui::RepaintSignal> waker) {
  auto job = std::make_shared<Job>();
  job->ask = std::move(ask);
  job->target = std::move(target);
  job->callback = std::move(callback);
  // Captures the shared in-window dialog rather than this, which may be gone while the worker
  // waits.
  job->show = show ? show : [window = in_window](const Ask& a) { return ui::file_dialog::show(a, window.get()); };
  job->inbox = inbox;
  job->open = open;
  job->waker = std::move(waker);
  std::function<void()> body = [job] { run_job(*job); };
  if (start) return start(std::move(body));
  // The handle is dropped at once: the worker is never joined.
  return platform::Thread::spawn("file-picker", std::move(body)).has_value();
}

// --- The application's side ---

void files::Files::ask(Ask request, std::optional<engine::DocId> target, PickCallback callback) {
  // Tests and raises the flag in one step. A second request gets a notice and its callback is
  // dropped.
  if (state_.pickers.open->exchange(true)) {
    cx_.notify(std::string(i18n::t("Another file dialog is still open. Finish with it first.")));
    return;
  }
  PickTarget pick_target;
  if (target) {
    pick_target.doc = *target;
    if (const engine::Document* doc = cx_.session.get(*target)) pick_target.revision = doc->revision;
  }
  // Without a worker no result would ever lower the flag, and every later dialog would be refused.
  if (!state_.pickers.spawn_worker(std::move(request), std::move(pick_target), std::move(callback), state_.waker)) {
    state_.pickers.open->store(false);
    cx_.notify(std::string(i18n::t("Couldn't show the file picker. Please try again.")));
  }
}

void files::Files::ask_one(Ask request, std::optional<engine::DocId> target,
                           std::function<void(std::filesystem::path)> callback) {
  // front() relies on take_file_dialogs skipping an empty list before it runs a callback.
  ask(std::move(request), target,
      [callback = std::move(callback)](TavrelApp&, Paths paths) mutable { callback(std::move(paths.front())); });
}

void files::Files::pick(std::optional<FileUse> use, Ask settings, bool many) {
  settings.kind = many ? AskKind::OpenMany : AskKind::OpenOne;
  // Only an insertion or a replacement is meant for the document on show.
  std::optional<engine::DocId> target;
  if (use && (*use == FileUse::Insert || *use == FileUse::Replace) && cx_.active && *cx_.active < cx_.tabs.size())
    target = cx_.tabs[*cx_.active].doc_id;
  ask(std::move(settings), target, [this, use](TavrelApp&, Paths paths) {
    if (use) {
      use_paths(*use, paths);
      return;
    }
    for (const std::filesystem::path& path : paths) host_.open_path(path.string());
  });
}

// The document must still be the active one, at the revision noted when the dialog was asked for:
// noted at 7 and now at 8 is refused. A choice without a target is always current.
bool files::Files::pick_target_current(const PickTarget& target) const {
  if (!target.doc) return true;
  std::optional<std::uint64_t> now;
  if (const engine::Document* doc = cx_.session.get(*target.doc)) now = doc->revision;
  return cx_.active && *cx_.active < cx_.tabs.size() && cx_.tabs[*cx_.active].doc_id == *target.doc &&
         now == target.revision;
}

bool files::Files::still_pick_target(const PickTarget& target) {
  if (pick_target_current(target)) return true;
  cx_.notify(std::string(i18n::t("The document changed while you were choosing a file, so nothing was changed.")));
  return false;
}

Ask files::Files::open_picker() {
  Ask settings;
  settings.kind = AskKind::OpenOne;
  settings.filters.push_back({"PDF", {"pdf"}});
  settings.filters.push_back({std::string(i18n::t("Images and text (converted to PDF)")),
                              {"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx", "txt", "text"}});
  return settings;
}

// The last part of the logic step: a document asked for by a command is
// shown as a dialog, then what the dialogs chose is taken.
void files::Files::take_file_dialogs() {
  if (state_.file_dialog) {
    // Emptied before asking, so a request is shown at most once, even when ask refuses it because
    // another dialog is open.
    FileDialogRequest request = *std::exchange(state_.file_dialog, std::nullopt);
    Ask settings = open_picker();
    settings.title = std::move(request.title);
    ask(std::move(settings), std::nullopt, [this, id = std::move(request.then_run)](TavrelApp&, Paths paths) {
      const std::size_t before = cx_.tabs.size();
      const std::string path = platform::utf8_lossy(paths.front().native());
      host_.open_path(path);
      // A protected document runs the command once its password is in.
      PasswordPrompt* newest = state_.waiting_prompts.empty()
                                   ? (state_.password_prompt ? &*state_.password_prompt : nullptr)
                                   : &state_.waiting_prompts.back();
      // Compares with the same converted string that open_path was given, so a prompt left from
      // another file does not receive the command.
      if (newest != nullptr && newest->path && newest->path->native() == path) {
        newest->command = id;
      } else if (cx_.tabs.size() > before && cx_.active) {
        // Runs only when a tab was added, say from 3 to 4; otherwise the command would act on
        // whichever tab was active before.
        host_.execute(id);
      }
    });
  }
  // Takes the whole list out under the guard, so the callbacks run without holding it.
  std::vector<Picked> arrived =
      state_.pickers.inbox->with([](std::vector<Picked>& list) { return std::exchange(list, {}); });
  for (Picked& picked : arrived) {
    // Lowered before the callback, which may then ask for a dialog of its own.
    state_.pickers.open->store(false);
    if (picked.paths.empty()) continue;
    if (!still_pick_target(picked.target)) continue;
    host_.answer(picked.callback, std::move(picked.paths));
  }
}

}  // namespace tavrel::desktop
