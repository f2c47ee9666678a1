// The document job and the batch: started on the UI thread, run on their
// workers, polled once a frame.
#include <algorithm>
#include <exception>
#include <utility>

#include "actions/batch.h"
#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "engine/ocr_files.h"
#include "ocr/ocr.h"
#include "ocr/ocr_state.h"
#include "ui/context.h"
#include "ui/i18n.h"
#include "ui/widgets.h"

namespace tavrel::desktop::ocr_ui {
namespace {

namespace fs = std::filesystem;
namespace i18n = ui::i18n;

// Only one job of a kind runs at a time.
void already_running(RoomContext cx) { cx.notify(std::string(i18n::t("Text recognition is already running"))); }

// The running text, replaced only when it changed, and a repaint ahead so
// the progress moves without input.
void show_running(RoomContext cx, ui::Context* ctx, std::string text) {
  if (cx.status.status != text) cx.notify(std::move(text));
  // ctx is null when a start function polls once right after its spawn; then the text is set and
  // no repaint is asked for.
  if (ctx != nullptr) ctx->request_repaint_after(0.2);
}

// Starts a worker; a thread that cannot start (or a spawner that throws)
// says why and leaves nothing registered.
bool spawn_worker(RoomContext cx, const Spawn& spawn, std::string name, std::function<void()> body) {
  // Starts out as success with no value and is overwritten by the spawner's answer or by the catch
  // below. Exceptions derived from std::exception become a Thread error, so a refused start and a
  // throwing spawner end in the same notice. Both callers store their progress in the state only
  // after a true result, so a failed start does not block the next attempt as "already running".
  std::expected<void, platform::Error> started;
  try {
    started = spawn(std::move(name), std::move(body));
  } catch (const std::exception& e) {
    started = std::unexpected(platform::Error(platform::Error::Kind::Thread, e.what()));
  }
  if (started) return true;
  cx.notify(
      i18n::fmt(i18n::t("Couldn't start text recognition: {e}"), {{"e", std::string(started.error().display())}}));
  return false;
}

std::string words_in_files(std::size_t words, std::size_t files) {
  if (files == 1) return i18n::fmt(i18n::t("Recognized {w} words in 1 file"), {{"w", std::to_string(words)}});
  return i18n::fmt(i18n::t("Recognized {w} words in {n} files"),
                   {{"w", std::to_string(words)}, {"n", std::to_string(files)}});
}

// The worker's whole batch: each file in a session of its own, every
// output a new file of the folder, then the summary.
void run_batch(actions_ui::RunProgress& progress, const engine::Features& features, const Engine& engine,
               const FileBatch& files, const engine::OcrSettings& settings, const fs::path& folder) {
  // Counts only files whose output was written; a file that was recognized but could not be saved
  // adds neither to the files nor to the words.
  std::size_t written = 0;
  std::size_t words = 0;
  std::vector<std::string> failures;
  // The engine is obtained once for the whole batch, here on the worker, so a slow load does not
  // hold up the window. If it fails, no file is tried and the engine's error is the single failure
  // entry, without a file name.
  auto recognize = engine();
  if (!recognize) {
    failures.push_back(std::move(recognize.error()));
  } else {
    for (std::size_t i = 0; i < files.size(); ++i) {
      {
        // The lock covers just the counter, not the recognition, so the UI thread's poll does not
        // wait for a file to finish. `done` is the number of files already handled: 0 while the
        // first one is being read.
        const std::lock_guard lock(progress.mutex);
        progress.done = i;
      }
      const NamedFile& file = files[i];
      auto result = engine::recognize_file(features, file.bytes, file.name, settings, *recognize);
      // A placeholder error, as each branch below assigns the real outcome: the engine's error,
      // the reason the result counts as unreadable, or the path write_result gives back. Nothing
      // is written for the first two.
      std::expected<fs::path, std::string> output = std::unexpected(std::string());
      if (!result) {
        output = std::unexpected(std::move(result.error()));
      } else if (auto unreadable = engine::unreadable(*result)) {
        output = std::unexpected(std::move(*unreadable));
      } else {
        output = actions_ui::write_result(folder, file.name, result->bytes);
      }
      if (!output) {
        // One bad file does not stop the batch: its name and reason are kept for the summary and
        // the loop goes on. An exception is different, as it leaves this function and is reported
        // by the catch in ocr_files_into; files written before it stay in the folder.
        failures.push_back(file.name + ": " + output.error());
        continue;
      }
      ++written;
      words += result->words();
    }
  }
  std::string message = words_in_files(words, written);
  if (!failures.empty()) {
    std::string list;
    // Joined with "; ", with no separator before the first: two entries give "a.pdf: reason;
    // b.pdf: reason".
    for (const std::string& entry : failures) list += (list.empty() ? "" : "; ") + entry;
    message += i18n::fmt(i18n::t("; failed: {list}"), {{"list", list}});
  }
  // The text is built before the lock is taken, and both fields are set under one lock, so a poll
  // cannot see the last count without the message.
  const std::lock_guard lock(progress.mutex);
  progress.done = progress.total;
  progress.message = std::move(message);
}

// Moves the document job on by one frame: while there is no result it shows the page count, and
// once there is one it ends the task and places the words. Runs on the UI thread, the only place
// here where the session and the tabs are touched for a finished job.
void poll_document(RoomContext cx, OcrState& state, ui::Context* ctx, bool running_shown) {
  if (!state.task) return;
  std::optional<std::expected<std::vector<engine::OcrPage>, std::string>> result;
  std::size_t done = 0;
  std::size_t total = 0;
  {
    const std::lock_guard lock(state.task->progress->mutex);
    // The result is moved out under the lock and handled after it, so applying the words does not
    // hold the mutex. The outer optional says whether the worker has finished, the expected inside
    // it whether pages could be read.
    result = std::exchange(state.task->progress->result, std::nullopt);
    done = state.task->progress->done;
    total = state.task->progress->total;
  }
  if (!result) {
    // Another message has to stay on show, so the running text is left out, but the repaint is
    // still requested: without it an idle window would not poll again and the finished job would
    // go unnoticed.
    if (!running_shown) {
      if (ctx != nullptr) ctx->request_repaint_after(0.2);
      return;
    }
    // `done` counts finished pages, so the one being read is done + 1, capped for the moment after
    // the last page. With 10 pages, done = 3 shows "page 4 of 10" and done = 10 shows "page 10 of
    // 10"; a total of 0 shows "page 1 of 1".
    const std::size_t t = std::max<std::size_t>(total, 1);
    const std::size_t d = std::min(done + 1, t);
    show_running(
        cx, ctx,
        i18n::fmt(i18n::t("Recognizing text… page {d} of {t}"), {{"d", std::to_string(d)}, {"t", std::to_string(t)}}));
    return;
  }
  // The id is copied out before the task is dropped. The task goes first so that each way out
  // below, errors included, leaves the state free for a new job.
  const engine::DocId doc = state.task->doc;
  state.task.reset();
  if (!*result) {
    cx.notify(std::move(result->error()));
    return;
  }
  auto words = cx.session.apply_ocr(doc, **result);
  if (!words) {
    cx.notify(std::string(words.error().display()));
    return;
  }
  // The tab is looked up again by document id, because tabs may have been closed or moved while
  // the worker ran. With no such tab there is no view to refresh, but the summary is still shown.
  const auto tab = std::ranges::find(cx.tabs, doc, &DocView::doc_id);
  const engine::Document* now = cx.session.get(doc);
  if (tab != cx.tabs.end() && now != nullptr) tab->document_changed(now->info.pages);
  cx.notify(document_summary(**result, *words));
}

}  // namespace

// Sets the program's own engine, spawner and model lookup; all three are plain function members
// that can be replaced after construction. The engine function does its loading when it is called,
// which both jobs do on their worker, not when the state is built.
OcrState::OcrState()
    : engine([]() -> std::expected<engine::RecognizeImage, std::string> {
        auto loaded = engine::ocr::engine();
        if (!loaded) return std::unexpected(std::move(loaded.error()));
        // The returned function captures the loaded engine, so a job can call it for page after
        // page without going back to the loader.
        return [held = *loaded](std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                                float dpi) { return held->recognize(pixels, width, height, dpi); };
      }),
      spawn(actions_ui::threads()),
      find_models([] { return ::tavrel::ocr::Models::find().has_value(); }) {}

OcrState::~OcrState() = default;

// Returns a value of its own, so a job keeps the choices it was started with even if the dialog's
// are changed while it runs. Pages that already have text are skipped whatever the dialog says;
// document_summary counts them apart from real failures.
engine::OcrSettings settings_of(const OcrState& state) {
  engine::OcrSettings settings;
  settings.language = state.language;
  settings.dpi = static_cast<float>(state.dpi);
  settings.skip_text_pages = true;
  return settings;
}

std::vector<std::size_t> job_pages(const OcrState& state, std::size_t current) {
  switch (state.pages) {
    case OcrPages::All: return {};
    case OcrPages::Current: return {current};
    case OcrPages::Range: break;
  }
  std::vector<std::size_t> pages;
  // Turns the 1-based range into 0-based indices: from 3 to 5 gives 2, 3, 4. An empty list stands
  // for every page, so the range must satisfy from <= to, which clamp_range ensures; the page
  // count is not checked here.
  for (std::size_t p = std::max<std::size_t>(state.from, 1) - 1; p < state.to; ++p) pages.push_back(p);
  return pages;
}

void clamp_range(OcrState& state, std::size_t page_count) {
  const std::size_t n = std::max<std::size_t>(page_count, 1);
  // `to` is settled first because `from` is then limited by the new `to`. With 5 pages, 8..12
  // becomes 5..5 and 2..12 becomes 2..5; a `to` of 0 becomes 1 and pulls `from` down to 1 as well.
  state.to = state.to == 0 ? 1 : std::min(state.to, n);
  state.from = state.from == 0 ? 1 : std::min(state.from, state.to);
}

std::string document_summary(const std::vector<engine::OcrPage>& pages, std::size_t words) {
  // Each page lands in exactly one of three counts: read, skipped because it had text, or failed.
  // Seven read, two with text and one failed give, for 120 words, "Recognized 120 words on 7
  // pages; 2 pages already had text; 1 page could not be read: " and the note.
  std::size_t read = 0;
  std::size_t had_text = 0;
  std::size_t failed = 0;
  const engine::OcrPage* first_failure = nullptr;
  for (const engine::OcrPage& page : pages) {
    if (!page.error) {
      ++read;
    } else if (engine::had_text(page)) {
      ++had_text;
    } else {
      ++failed;
      // Only the first failure's note is quoted, however many there are. The pointer is set
      // whenever `failed` is above 0, which is what makes the dereferences further down valid.
      if (first_failure == nullptr) first_failure = &page;
    }
  }
  const std::string words_part = words == 1
                                     ? std::string(i18n::t("Recognized 1 word"))
                                     : i18n::fmt(i18n::t("Recognized {n} words"), {{"n", std::to_string(words)}});
  const std::string pages_part =
      read == 1 ? std::string(i18n::t("1 page")) : i18n::fmt(i18n::t("{n} pages"), {{"n", std::to_string(read)}});
  std::string out = i18n::fmt(i18n::t("{words} on {pages}"), {{"words", words_part}, {"pages", pages_part}});
  if (had_text == 1) out += i18n::t("; 1 page already had text");
  if (had_text > 1) out += i18n::fmt(i18n::t("; {n} pages already had text"), {{"n", std::to_string(had_text)}});
  if (failed == 1) out += i18n::fmt(i18n::t("; 1 page could not be read: {note}"), {{"note", *first_failure->error}});
  if (failed > 1)
    out += i18n::fmt(i18n::t("; {n} pages could not be read: {note}"),
                     {{"n", std::to_string(failed)}, {"note", *first_failure->error}});
  return out;
}

void start_ocr(RoomContext cx) {
  // `active` is an index that may be empty or lie past the last tab, so both are ruled out before
  // it is used.
  if (!cx.active || *cx.active >= cx.tabs.size()) return;
  OcrState& state = cx.state<OcrState>();
  if (state.task) {
    already_running(cx);
    return;
  }
  const DocView& view = cx.tabs[*cx.active];
  const engine::Document* doc = cx.session.get(view.doc_id);
  if (doc == nullptr) return;
  if (doc->unreadable || !doc->editor) {
    cx.notify(doc->unreadable.value_or(""));
    return;
  }
  auto job = cx.session.ocr_job(view.doc_id, job_pages(state, view.page), settings_of(state));
  if (!job) return;
  auto progress = std::make_shared<OcrProgress>();
  // Set without the lock, as no worker shares the record yet; the first poll then has a total to
  // show.
  progress->total = job->pages.size();
  // The worker gets the job by move and copies of the engine function and the progress pointer. It
  // holds no reference to the room or its state, so those stay with the UI thread and `progress`
  // is the one thing both sides touch.
  auto body = [progress, job = std::move(*job), engine = state.engine] {
    std::expected<std::vector<engine::OcrPage>, std::string> result = std::unexpected(std::string());
    // The result always comes, so the window never waits for ever.
    try {
      auto recognize = engine();
      if (!recognize) {
        result = std::unexpected(std::move(recognize.error()));
      } else {
        // Called by the job as it advances. The constant true is the answer that lets it go on;
        // this job has no cancel of its own.
        result = job.run_with(*recognize, [&progress](std::size_t done, std::size_t total) {
          const std::lock_guard lock(progress->mutex);
          progress->done = done;
          progress->total = total;
          return true;
        });
      }
    } catch (const std::exception& e) {
      result = std::unexpected(std::string(e.what()));
    }
    // Storing the result is the worker's last step, and its presence is what poll_document takes
    // as the end of the job.
    const std::lock_guard lock(progress->mutex);
    progress->result = std::move(result);
  };
  if (!spawn_worker(cx, state.spawn, "tavrel-ocr", std::move(body))) return;
  // Registered only after the worker has started. The worker may already have finished by now,
  // which does no harm: its result waits in the shared record for the next poll.
  state.task = OcrTask{std::move(progress), view.doc_id};
  poll_ocr(cx, nullptr);
}

void ocr_files(RoomContext cx, FileBatch files) {
  OcrState& state = cx.state<OcrState>();
  if (state.batch.run) {
    already_running(cx);
    return;
  }
  Ask folder;
  folder.kind = AskKind::Folder;
  folder.title = std::string(i18n::t("Choose a folder for the searchable files"));
  // The settings are taken now, when the user confirms, and travel with the files, so changes made
  // while the folder is being chosen do not reach this batch.
  cx.ask_one(std::move(folder), std::nullopt,
             [files = std::move(files), settings = settings_of(state)](RoomContext cx, fs::path chosen) mutable {
               ocr_files_into(cx, std::move(files), std::move(settings), std::move(chosen));
             });
}

void ocr_files_into(RoomContext cx, FileBatch files, engine::OcrSettings settings, fs::path folder) {
  OcrState& state = cx.state<OcrState>();
  // Checked a second time because another batch may have started while the folder question was
  // open; `run` holds a single batch and would be overwritten.
  if (state.batch.run) {
    already_running(cx);
    return;
  }
  auto progress = std::make_shared<actions_ui::RunProgress>();
  progress->total = files.size();
  // The features and the language are read on the UI thread and carried over by value, since the
  // worker must not reach into the session.
  auto body = [progress, features = cx.session.features(), engine = state.engine, files = std::move(files),
               settings = std::move(settings), folder = std::move(folder), lang = i18n::current()] {
    // The summary and the error text are translated on the worker, so the window's language is set
    // there before any text is made.
    i18n::set_current(lang);
    try {
      run_batch(*progress, features, engine, files, settings, folder);
    } catch (const std::exception& e) {
      const std::lock_guard lock(progress->mutex);
      // Sets the same two fields as the normal end of run_batch, so a batch stopped by an
      // exception finishes for the poll like any other.
      progress->done = progress->total;
      progress->message = i18n::fmt(i18n::t("Text recognition stopped: {e}"), {{"e", e.what()}});
    }
  };
  if (!spawn_worker(cx, state.spawn, "tavrel-ocr-files", std::move(body))) return;
  state.batch.run = std::move(progress);
  poll_ocr(cx, nullptr);
}

void poll_ocr(RoomContext cx, ui::Context* ctx) {
  OcrState& state = cx.state<OcrState>();
  // Noted before polling, because the calls below may clear the run or the task. Had been there
  // and is now gone means the job ended in this very call.
  const bool batch_ran = state.batch.run != nullptr;
  const bool task_ran = state.task.has_value();
  // While a job's end message is still on show, the other job's running
  // text waits (the batch writes it aside); its own end message does not.
  const double since = cx.status.status_since;
  // The end message holds only while the status still shows that exact text; a newer notice from
  // elsewhere releases it. `ended` is tested first because two empty optionals would compare
  // equal. A status_since of 0 counts as still on show; otherwise the time from ctx is needed, so
  // a poll without a ctx does not hold.
  const bool holding = state.ended && cx.status.status == state.ended &&
                       (since == 0 || (ctx != nullptr && ctx->input().time - since < ui::widgets::kToastSeconds));
  ui::widgets::StatusRecord aside;
  ui::widgets::StatusRecord& batch_status = holding ? aside : cx.status;
  actions_ui::poll_batch(state.batch, batch_status, ctx, i18n::t("Recognizing text… file {d} of {t}"));
  if (batch_ran && !state.batch.run) {
    // The batch ended while its output went to the side record, so its end message is carried over
    // to the real status line here.
    if (holding && aside.status) cx.notify(std::move(*aside.status));
    state.ended = cx.status.status;
  }
  poll_document(cx, state, ctx, !holding);
  // Failures count as ends too: whatever poll_document left on the status line, summary or error,
  // is the message to hold.
  if (task_ran && !state.task) state.ended = cx.status.status;
}

}  // namespace tavrel::desktop::ocr_ui
