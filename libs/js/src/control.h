// The run-control record of one run: every limit is checked by the engine's
// interrupt callback, which re-arms itself on every call so that it runs at
// each loop back-edge and function call; returning false from it ends the run
// without any handler of the script seeing it.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "js/run.h"

struct JSContext;

namespace tavrel::js::detail {

class RunControl;

// Why a run ended early: a limit it hit, or what the script threw (taken off
// the context). The engine's own reports of exhausted memory and stack are
// the run's limits.
Error failure(JSContext* cx, const RunControl& control);

class RunControl {
 public:
  // Installs the memory callback on `cx` (whose interrupt callback must be
  // on_interrupt: new_context installs it) and joins the limits' cancel
  // request.
  RunControl(JSContext* cx, const Limits& limits);
  ~RunControl();
  RunControl(const RunControl&) = delete;
  RunControl& operator=(const RunControl&) = delete;

  // Starts the clock and the counting, before the first script. Fails when
  // the clock's thread cannot start.
  std::expected<void, std::string> start();
  // Marks the native stack position of an evaluation's start: script frames
  // are counted only once the stack has grown well beyond it.
  void mark_stack_base();

  // From any thread: ends the run at its next check with `why` (the first
  // reason given wins).
  void stop(Error::Kind why);
  std::optional<Error::Kind> stopped() const;
  std::uint64_t memory_limit() const { return limits_.memory; }

  // The engine's interrupt callback.
  static bool on_interrupt(JSContext* cx);

 private:
  bool check(JSContext* cx);
  std::uint64_t script_depth(JSContext* cx);
  std::uint64_t memory_in_use(JSContext* cx);

  JSContext* cx_;
  Limits limits_;
  // Error::Kind + 1, 0 while running.
  std::atomic<int> stopped_{0};
  std::uint64_t count_ = 0;
  // Stack positions (addresses) of the depth gate and of the last exact count.
  std::uintptr_t gate_ = 0;
  std::uintptr_t counted_at_ = 0;
  std::uint64_t counted_depth_ = 0;
  std::uint32_t measured_after_gc_ = 0;
  bool on_clock_ = false;
  bool attached_to_cancel_ = false;
};

}  // namespace tavrel::js::detail
