// The optimiser's room: the PDF Optimizer's draft (kept for the whole run,
// never saved), the last space audit, and the one running optimisation,
// shared with its worker "tavrel-optimize" under one mutex.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/batch.h"
#include "cos/bytes.h"
#include "engine/edit.h"
#include "engine/features.h"
#include "engine/session.h"
#include "optimize/audit.h"
#include "optimize/optimize.h"
#include "redact/sanitize.h"

namespace tavrel::ui {
class Context;
class Ui;
struct Tokens;
}  // namespace tavrel::ui

namespace tavrel::desktop {

struct DialogOutcome;
struct RoomContext;

namespace optimize_ui {

using redact::sanitize::Hidden;

enum class OptimizeTab : std::uint8_t { Images, DiscardObjects, DiscardUserData, CleanUp };

struct OptimizeDraft {
  // The kinds to remove, in the order their boxes were ticked.
  std::vector<Hidden> discard;
  optimize::OptimizeSettings settings;
  // "Audit space usage…" was pressed this frame.
  bool audit_requested = false;
  OptimizeTab tab = OptimizeTab::Images;
};

// Shared by the window and the worker; every access holds the mutex only to
// copy or move.
struct OptimizeProgress {
  std::mutex mutex;
  engine::OptimizeStage stage;
  // Set when the job has ended; the window takes it out.
  std::optional<std::expected<engine::OptimizedBytes, engine::EditError>> result;
  bool cancel = false;
  // A side failed while holding the lock: the record can no longer be
  // trusted, and both sides treat the job as failed.
  bool broken = false;
};

// The one running job.
struct OptimizeRun {
  std::shared_ptr<OptimizeProgress> progress;
  engine::DocId doc{};
  // From the PDF Optimizer (else Reduce File Size).
  bool advanced = false;
};

// What runs the prepared job on the worker (OptimizeJob::work in the
// program; tests put a fake in its place).
using Work = std::function<std::expected<engine::OptimizedBytes, std::string>(engine::OptimizeJob&,
                                                                              const engine::OptimizeProgress&)>;

struct OptimizeState {
  OptimizeDraft draft;
  // The rows of the last audit, one per category.
  std::vector<optimize::SpaceUse> space_audit;
  std::optional<OptimizeRun> run;
  actions_ui::Spawn spawn = actions_ui::threads();
  Work work = [](engine::OptimizeJob& job, const engine::OptimizeProgress& progress) { return job.work(progress); };
};

// An ended job as the save takes it: the bytes and the message's detail, or
// why there are none.
struct Optimized {
  cos::SharedBuffer bytes;
  std::string detail;
};
using Outcome = std::expected<Optimized, engine::EditError>;

// The quality level a JPEG quality shows as: the nearest of Minimum 25, Low
// 45, Medium 60, High 80, Maximum 95, a tie to the lower (English).
std::string_view quality_level(std::uint8_t quality);
// Ticks (appended at the end) or unticks (every occurrence) a kind.
void set_discard(std::vector<Hidden>& list, Hidden kind, bool on);
// The progress notice's text for a stage (translated).
std::string running_text(const engine::OptimizeStage& stage, bool cancelling);
// "; 1 image optimized; 3 items discarded", or empty (English).
std::string detail_text(const optimize::OptimizeCounts& counts, const std::vector<redact::sanitize::Finding>& removed);
// "report.v2 (optimized).pdf", "report (reduced).pdf".
std::string suggested_name(std::string_view name, bool advanced);

// One image class of the Images tab; `salt` keeps the two classes' widget
// ids apart.
void image_row(ui::Ui& ui, std::string_view salt, std::string_view label, optimize::ImageSettings& settings);
// A box ticked while the kind is in the list.
void discard_box(ui::Ui& ui, std::vector<Hidden>& list, Hidden kind, std::string_view label);
// The PDF Optimizer: edits the draft, sets the outcome's `optimize` and
// `close`, and switches to the Space Audit when asked.
void body(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, DialogOutcome& outcome);
// The Space Audit of `space_audit`; OK returns to the PDF Optimizer.
void audit_body(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, DialogOutcome& outcome);

// The PDF Optimizer's OK: a copy of the draft's choices.
void optimize_with_draft(RoomContext cx);
void start_optimize(RoomContext cx, bool advanced, optimize::OptimizeSettings settings, std::vector<Hidden> discard);
// Sets the running job's cancel flag; the worker stops at its next stage.
void cancel_optimize(RoomContext cx);
// Asks where the copy goes and writes it, or says why there is none.
void save_optimized(RoomContext cx, engine::DocId doc, bool advanced, Outcome outcome);

}  // namespace optimize_ui
}  // namespace tavrel::desktop
