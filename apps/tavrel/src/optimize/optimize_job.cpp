// The optimisation: prepared on the UI thread, run on its worker, polled
// once a frame; the copy saved where asked. The open document never changes.
#include <algorithm>
#include <any>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "files/editing.h"
#include "optimize/optimize_state.h"
#include "optimize/optimize_ui.h"
#include "platform/text.h"
#include "ui/context.h"
#include "ui/i18n.h"

namespace tavrel::desktop::optimize_ui {
namespace {

namespace i18n = ui::i18n;
using Stage = engine::OptimizeStage;

// Runs `use` on the record under its lock; false when the lock cannot be
// taken or the record is broken, and a throw under the lock breaks it.
template <class F>
bool with_lock(OptimizeProgress& p, F&& use) {
  // Two levels of try: the inner one catches anything `use` throws and marks the record broken
  // while the lock is still held, the outer one catches a failure to lock. Once broken, a record
  // stays so and each later call returns false, which poll_optimize takes as the end of the run.
  try {
    const std::lock_guard lock(p.mutex);
    if (p.broken) return false;
    try {
      use(p);
    } catch (...) {
      p.broken = true;
      return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The worker's whole run; the result always comes unless the record broke.
void run_job(OptimizeProgress& progress, engine::OptimizeJob& job, const Work& work) {
  // Starts as a failure so there is a value to store whichever path is taken; each branch below
  // replaces it.
  std::expected<engine::OptimizedBytes, engine::EditError> result = std::unexpected(engine::EditError::failed(""));
  try {
    auto done = work(job, [&progress](const Stage& stage) {
      // Stays false if the record cannot be used, so the work is told to stop not only after a
      // cancel but also when nobody could receive its result.
      bool go = false;
      (void)with_lock(progress, [&](OptimizeProgress& p) {
        p.stage = stage;
        go = !p.cancel;
      });
      return go;
    });
    // The work reports errors as plain text, so a cancelled run is recognized by comparing with
    // the display text of the Cancelled kind. That gives it back its own kind, which poll_optimize
    // needs to tell a cancel from a failure; any other text becomes an Optimize error.
    if (done) {
      result = std::move(*done);
    } else if (done.error() == engine::EditError(engine::EditError::Kind::Cancelled).display()) {
      result = std::unexpected(engine::EditError(engine::EditError::Kind::Cancelled));
    } else {
      result = std::unexpected(engine::EditError(engine::EditError::Kind::Optimize, std::move(done.error())));
    }
  } catch (const std::exception& e) {
    result = std::unexpected(engine::EditError::failed(e.what()));
  }
  (void)with_lock(progress, [&](OptimizeProgress& p) { p.result = std::move(result); });
}

std::string counted(std::uint64_t n, std::string_view one, std::string_view many, std::string_view verb) {
  // Picks the noun by number: 1 gives "1 image optimized", 3 gives "3 images optimized".
  return fmt::format("{} {} {}", n, n == 1 ? one : many, verb);
}

}  // namespace

std::string running_text(const Stage& stage, bool cancelling) {
  // A requested cancel hides the stage, since the work may go on until it next reports one.
  if (cancelling) return std::string(i18n::t("Cancelling…"));
  switch (stage.kind) {
    case Stage::Kind::Starting: return std::string(i18n::t("Optimizing… removing user data"));
    case Stage::Kind::Images: {
      // `done` counts finished images, so the current one is done + 1, held within the total: 4 of
      // 10 done shows "image 5 of 10", and 10 of 10 stays at 10. A total of 0 is shown as 1.
      const std::uint64_t total = std::max<std::uint64_t>(stage.total, 1);
      const std::uint64_t done = std::min(stage.done + 1, total);
      return i18n::fmt(i18n::t("Optimizing… image {d} of {t}"),
                       {{"d", std::to_string(done)}, {"t", std::to_string(total)}});
    }
    case Stage::Kind::CleanUp: return std::string(i18n::t("Optimizing… cleaning up"));
    case Stage::Kind::Merging: return std::string(i18n::t("Optimizing… merging identical objects"));
    case Stage::Kind::Writing: return std::string(i18n::t("Optimizing… writing the copy"));
  }
  return {};
}

std::string detail_text(const optimize::OptimizeCounts& counts, const std::vector<redact::sanitize::Finding>& removed) {
  std::vector<std::string> parts;
  // Resampled and recompressed images are added into one figure. With 3 and 2 of them and one item
  // removed the text is "; 5 images optimized; 1 item discarded".
  const std::uint64_t images = counts.images_resampled + counts.images_recompressed;
  if (images > 0) parts.push_back(counted(images, "image", "images", "optimized"));
  std::uint64_t items = 0;
  for (const auto& [kind, count] : removed) items += count;
  if (items > 0) parts.push_back(counted(items, "item", "items", "discarded"));
  std::string out;
  // Each part brings its own leading "; " because the text is appended to the "Saved" message;
  // with nothing to tell it is empty and the message ends cleanly.
  for (const std::string& part : parts) out += "; " + part;
  return out;
}

std::string suggested_name(std::string_view name, bool advanced) {
  // Cuts at the last dot only: "report.v2.pdf" gives "report.v2 (reduced).pdf", and "scan",
  // without a dot, gives "scan (reduced).pdf".
  const std::size_t dot = name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  return fmt::format("{} ({}).pdf", stem, advanced ? "optimized" : "reduced");
}

void optimize_with_draft(RoomContext cx) {
  const OptimizeDraft& d = cx.state<OptimizeState>().draft;
  // The settings and the discard list are passed by value, so the draft can be edited while the
  // job runs without changing it.
  start_optimize(cx, true, d.settings, d.discard);
}

// The one-step variant: default settings and nothing discarded. The false flag also picks the
// "reduced" file name, leaves out the detail text and makes save_optimized refuse a copy that is
// not smaller.
void reduce_file_size(RoomContext cx) { start_optimize(cx, false, optimize::OptimizeSettings{}, {}); }

void start_optimize(RoomContext cx, bool advanced, optimize::OptimizeSettings settings, std::vector<Hidden> discard) {
  // Comes first so that text still being typed into a form field is part of the document before
  // the job takes its copy; if it cannot be committed, nothing starts.
  if (!cx.host.commit_form_typing()) return;
  if (!cx.active || *cx.active >= cx.tabs.size()) return;
  OptimizeState& state = cx.state<OptimizeState>();
  if (state.run) {
    cx.notify_tr("Optimization is already running");
    return;
  }
  const engine::DocId doc = cx.tabs[*cx.active].doc_id;
  std::vector<std::uint8_t> kinds;
  for (const Hidden kind : discard) kinds.push_back(kind.number());
  auto job = cx.session.optimize_job(doc, engine::LibraryRecord(settings), std::move(kinds));
  if (!job) {
    // A job that cannot be prepared is reported through the same function as one that failed while
    // running, so both give the same message.
    save_optimized(cx, doc, advanced, std::unexpected(std::move(job.error())));
    return;
  }
  auto progress = std::make_shared<OptimizeProgress>();
  // The worker owns the copy of the document from here on.
  auto held = std::make_shared<engine::OptimizeJob>(std::move(*job));
  // The job sits behind a shared pointer, so copies of this closure refer to one job, and the
  // worker can change it though the closure is const.
  auto body = [progress, held, work = state.work] { run_job(*progress, *held, work); };
  std::expected<void, platform::Error> started;
  try {
    started = state.spawn("tavrel-optimize", std::move(body));
  } catch (const std::exception& e) {
    started = std::unexpected(platform::Error(platform::Error::Kind::Thread, e.what()));
  }
  // With no worker there is nobody else to store a result, so the failure is put in the record
  // here, without the lock. The run is still registered, and the poll at the end of this function
  // reports it and clears it like any finished run.
  if (!started) progress->result = std::unexpected(engine::EditError::failed(std::string(started.error().display())));
  state.run = OptimizeRun{std::move(progress), doc, advanced};
  // Installed before the first poll, because that poll removes the handler if the run is already
  // over; the other way round, a finished run would leave its handler behind.
  cx.host.on_progress_cancel([cx] { cancel_optimize(cx); });
  // The window may be idle: the repaint keeps the notice moving.
  poll_optimize(cx, cx.host.window());
}

void cancel_optimize(RoomContext cx) {
  OptimizeState& state = cx.state<OptimizeState>();
  // Only raises a flag. The worker sees it when it next reports a stage, and the run stays
  // registered until poll_optimize collects its end.
  if (state.run) (void)with_lock(*state.run->progress, [](OptimizeProgress& p) { p.cancel = true; });
}

void poll_optimize(RoomContext cx, ui::Context* ctx) {
  OptimizeState& state = cx.state<OptimizeState>();
  if (!state.run) return;
  std::optional<std::expected<engine::OptimizedBytes, engine::EditError>> result;
  Stage stage;
  bool cancel = false;
  // The result, stage and cancel flag are read under one lock, so they belong to the same moment.
  // The result is moved out, leaving the record empty.
  const bool read = with_lock(*state.run->progress, [&](OptimizeProgress& p) {
    result = std::exchange(p.result, std::nullopt);
    stage = p.stage;
    cancel = p.cancel;
  });
  // A record that could not be read is not taken for a running job: it falls through to the
  // clean-up below, or the run would stay registered and block every later one.
  if (read && !result) {
    cx.status.progress = ui::widgets::Progress{running_text(stage, cancel), stage.fraction(), !cancel};
    if (ctx != nullptr) ctx->request_repaint_after(0.05);
    return;
  }
  // The run is moved out and cleared before anything is reported, along with its progress display
  // and cancel handler, so every exit below leaves the way free for a new run.
  const OptimizeRun run = std::move(*state.run);
  state.run.reset();
  cx.status.progress.reset();
  cx.host.on_progress_cancel({});
  if (!read) {
    cx.notify_tr("Couldn't optimize the file");
    return;
  }
  // A cancel asked for before the result was taken wins, even when the run
  // had passed its last stage and finished: nothing is offered to save.
  if (cancel || (!*result && result->error().kind() == engine::EditError::Kind::Cancelled)) {
    cx.notify_tr("Optimization cancelled");
    return;
  }
  if (!*result) {
    save_optimized(cx, run.doc, run.advanced, std::unexpected(std::move(result->error())));
    return;
  }
  engine::OptimizedBytes& done = **result;
  std::string detail;
  if (run.advanced) {
    // The pointer form of any_cast gives null instead of throwing when the report holds another
    // type; empty counts then stand in, and the detail text simply has less to say.
    const auto* counts = std::any_cast<optimize::OptimizeCounts>(&done.report);
    const auto* removed = std::any_cast<std::vector<redact::sanitize::Finding>>(&done.removed);
    detail = detail_text(counts != nullptr ? *counts : optimize::OptimizeCounts{},
                         removed != nullptr ? *removed : std::vector<redact::sanitize::Finding>{});
  }
  save_optimized(cx, run.doc, run.advanced, Optimized{std::move(done.bytes), std::move(detail)});
}

void save_optimized(RoomContext cx, engine::DocId id, bool advanced, Outcome outcome) {
  // The document may have been closed while the job ran; its outcome, good or bad, is then dropped
  // without a message.
  const engine::Document* doc = cx.session.get(id);
  if (doc == nullptr) return;
  if (!outcome) {
    cx.notify_fmt("Couldn't optimize the file: {e}", {{"e", outcome.error().display()}});
    return;
  }
  const std::uint64_t before = doc->bytes ? doc->bytes->size() : 0;
  cos::SharedBuffer bytes = std::move(outcome->bytes);
  const std::uint64_t after = bytes ? bytes->size() : 0;
  // Only the one-step variant turns down a copy that is the same size or larger. An advanced copy
  // is offered at any size, since it may have been made to discard content rather than to save
  // space.
  if (!advanced && after >= before) {
    cx.notify_fmt("This file is already as small as it can be made ({size}). No copy was saved.",
                  {{"size", files::size_text(before)}});
    return;
  }
  Ask request;
  request.kind = AskKind::Save;
  request.file_name = suggested_name(doc->name, advanced);
  request.filters = {{"PDF", {"pdf"}}};
  // The answer comes later, so the callback owns the bytes, sizes and detail text and uses the
  // context it is handed then. The open document is not needed any more.
  cx.ask_one(
      std::move(request), std::nullopt,
      [bytes = std::move(bytes), before, after, detail = std::move(outcome->detail)](
          RoomContext later, const std::filesystem::path& chosen) {
        const std::string place = platform::utf8_lossy(chosen.native());
        const std::string_view text = bytes ? editing::as_text(*bytes) : std::string_view();
        if (auto written = editing::write_atomically(chosen, text); !written) {
          later.notify_fmt("Couldn't write {path}: {e}", {{"path", place}, {"e", written.error().text()}});
          return;
        }
        const std::string from = files::size_text(before);
        const std::string to = files::size_text(after);
        if (after < before) {
          // `after` is below `before` here, so `before` is above 0 and the division is sound.
          // 2,000,000 bytes reduced to 1,500,000 give 1 - 0.75, shown as "25% smaller"; the figure
          // is rounded to a whole number.
          const double pct = (1.0 - static_cast<double>(after) / static_cast<double>(before)) * 100;
          later.notify(
              i18n::fmt(i18n::t("Saved {place}: {before} → {after} ({pct}% smaller)"),
                        {{"place", place}, {"before", from}, {"after", to}, {"pct", fmt::format("{:.0f}", pct)}}) +
              detail);
        } else {
          // Reached by advanced runs only, as the one-step variant has already returned above for
          // these sizes.
          later.notify(i18n::fmt(i18n::t("Saved {place}: {before} → {after} (not smaller)"),
                                 {{"place", place}, {"before", from}, {"after", to}}) +
                       detail);
        }
      });
}

}  // namespace tavrel::desktop::optimize_ui
