#include "files/pickers.h"

#include "app/tavrel_app.h"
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
  std::shared_ptr<PickInbox> inbox;
  std::shared_ptr<std::atomic<bool>> open;
  std::shared_ptr<ui::RepaintSignal> waker;
};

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

void TavrelApp::ask(Ask request, std::optional<engine::DocId> target, PickCallback callback) {
  if (pickers.open->exchange(true)) {
    notify(std::string(i18n::t("Another file dialog is still open. Finish with it first.")));
    return;
  }
  PickTarget pick_target;
  if (target) {
    pick_target.doc = *target;
    if (const engine::Document* doc = session.get(*target)) pick_target.revision = doc->revision;
  }
  if (!pickers.spawn_worker(std::move(request), std::move(pick_target), std::move(callback), waker)) {
    pickers.open->store(false);
    notify(std::string(i18n::t("Couldn't show the file picker. Please try again.")));
  }
}

void TavrelApp::ask_one(Ask request, std::optional<engine::DocId> target,
                        std::function<void(TavrelApp&, std::filesystem::path)> callback) {
  ask(std::move(request), target, [callback = std::move(callback)](TavrelApp& app, Paths paths) mutable {
    callback(app, std::move(paths.front()));
  });
}

void TavrelApp::pick(std::optional<FileUse> use, Ask settings, bool many) {
  settings.kind = many ? AskKind::OpenMany : AskKind::OpenOne;
  // Only an insertion or a replacement is meant for the document on show.
  std::optional<engine::DocId> target;
  if (use && (*use == FileUse::Insert || *use == FileUse::Replace) && active && *active < tabs.size())
    target = tabs[*active].doc_id;
  ask(std::move(settings), target, [use](TavrelApp& app, Paths paths) {
    if (use) {
      app.use_paths(*use, paths);
      return;
    }
    for (const std::filesystem::path& path : paths) app.open_path(path.string());
  });
}

bool TavrelApp::pick_target_current(const PickTarget& target) const {
  if (!target.doc) return true;
  std::optional<std::uint64_t> now;
  if (const engine::Document* doc = session.get(*target.doc)) now = doc->revision;
  return active && *active < tabs.size() && tabs[*active].doc_id == *target.doc && now == target.revision;
}

bool TavrelApp::still_pick_target(const PickTarget& target) {
  if (pick_target_current(target)) return true;
  notify(std::string(i18n::t("The document changed while you were choosing a file, so nothing was changed.")));
  return false;
}

Ask TavrelApp::open_picker() {
  Ask settings;
  settings.kind = AskKind::OpenOne;
  settings.filters.push_back({"PDF", {"pdf"}});
  settings.filters.push_back({std::string(i18n::t("Images and text (converted to PDF)")),
                              {"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx", "txt", "text"}});
  return settings;
}

// The last part of the logic step: a document asked for by a command is
// shown as a dialog, then what the dialogs chose is taken.
void TavrelApp::file_dialogs_step(ui::Context&) {
  if (file_dialog) {
    FileDialogRequest request = *std::exchange(file_dialog, std::nullopt);
    Ask settings = open_picker();
    settings.title = std::move(request.title);
    ask(std::move(settings), std::nullopt, [id = std::move(request.then_run)](TavrelApp& app, Paths paths) {
      const std::size_t before = app.tabs.size();
      const std::string path = platform::utf8_lossy(paths.front().native());
      app.open_path(path);
      // A protected document runs the command once its password is in.
      PasswordPrompt* newest = app.waiting_prompts.empty() ? (app.password_prompt ? &*app.password_prompt : nullptr)
                                                           : &app.waiting_prompts.back();
      if (newest != nullptr && newest->path && newest->path->native() == path) {
        newest->command = id;
      } else if (app.tabs.size() > before && app.active) {
        app.execute(id);
      }
    });
  }
  std::vector<Picked> arrived = pickers.inbox->with([](std::vector<Picked>& list) { return std::exchange(list, {}); });
  for (Picked& picked : arrived) {
    pickers.open->store(false);
    if (picked.paths.empty()) continue;
    if (!still_pick_target(picked.target)) continue;
    picked.callback(*this, std::move(picked.paths));
  }
}

}  // namespace tavrel::desktop
