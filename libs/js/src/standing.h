// Script workers that stay for the next run, whatever the language, so that
// a batch of short scripts (a form's opening scripts) does not make a thread
// for each, and each run finds the form its worker's last run left (see
// KeptRun). A worker waits a moment for its next run and then ends; one
// whose run was abandoned, or that may not serve another, ends after it. At
// most one waits at a time in each pool; the others end when their run has.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "js/xfa_host.h"
#include "kept_form.h"
#include "platform/channel.h"
#include "platform/thread.h"

namespace tavrel::js::xfa {

struct Desk;
// One run on a worker: false when the worker may not serve another.
using Job = std::function<bool(Desk&)>;

struct Desk {
  std::mutex mutex;
  std::condition_variable wake;
  Job job;
  bool closing = false;
  bool retired = false;
  // Only the worker's runs touch these: the form its last run left, and
  // what the pool's start made for its runs (the JavaScript engine's
  // context), null without one.
  KeptForm kept;
  void* context = nullptr;
};

// What a pool's workers do around their runs; each may be null.
struct WorkerHooks {
  // Before the first run: may set the desk's context.
  void (*start)(Desk&) = nullptr;
  // After each run that leaves the worker serving (`runs` counts them).
  void (*after_run)(Desk&, std::uint64_t runs) = nullptr;
  // Before the worker ends.
  void (*end)(Desk&) = nullptr;
};

class StandingPool {
 public:
  // `release_at_exit` lets this pool's waiting worker go at the process's
  // exit (it calls release_idle on the pool, which is never destroyed).
  StandingPool(std::string thread_name, WorkerHooks hooks, void (*release_at_exit)());

  // Runs `body` on a waiting worker, or a new one, and waits for it as
  // run_on_worker does: `started` is to be called once the run is ready,
  // `reusable` set when the worker may serve another run. A worker that
  // overran is abandoned (`on_abandon` called, then the worker closed);
  // one whose run ended in time waits for the next.
  XfaOutcome run(std::chrono::nanoseconds time_limit,
                 std::function<XfaOutcome(Desk&, bool& reusable, const std::function<void()>& started)> body,
                 std::function<void()> on_abandon = {});

  // Tells the waiting worker to end.
  void release_idle();

 private:
  struct Standing {
    platform::Thread thread;
    std::shared_ptr<Desk> desk;
  };
  std::expected<Standing, std::string> hire(Job job);
  void give_back(Standing standing);
  void close(Standing standing);
  Job next_job(const std::shared_ptr<Desk>& desk);
  void body(const std::shared_ptr<Desk>& desk);

  std::string thread_name_;
  WorkerHooks hooks_;
  void (*release_at_exit_)();
  std::once_flag registered_;
  std::mutex mutex_;
  std::optional<Standing> idle_;
};

}  // namespace tavrel::js::xfa
