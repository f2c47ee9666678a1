#include "standing.h"

#include <utility>

#include "engine.h"

namespace tavrel::js::xfa {

namespace {

constexpr auto kStandingIdle = std::chrono::milliseconds(250);

}  // namespace

StandingPool::StandingPool(std::string thread_name, WorkerHooks hooks, void (*release_at_exit)())
    : thread_name_(std::move(thread_name)), hooks_(hooks), release_at_exit_(release_at_exit) {}

// Tells a waiting worker to end; it is kept so that the exit waits for it.
void StandingPool::close(Standing standing) {
  {
    const std::lock_guard lock(standing.desk->mutex);
    standing.desk->closing = true;
  }
  standing.desk->wake.notify_all();
  detail::keep_worker(std::move(standing.thread), false);
}

void StandingPool::release_idle() {
  std::optional<Standing> idle;
  {
    const std::lock_guard lock(mutex_);
    idle.swap(idle_);
  }
  if (idle) close(std::move(*idle));
}

// The worker's next run, or none when it is to end.
Job StandingPool::next_job(const std::shared_ptr<Desk>& desk) {
  for (;;) {
    {
      std::unique_lock lock(desk->mutex);
      if (desk->wake.wait_for(lock, kStandingIdle, [&] { return desk->job || desk->closing; })) {
        desk->retired = desk->closing && !desk->job;
        return std::exchange(desk->job, {});
      }
    }
    std::optional<platform::Thread> self;
    {
      const std::lock_guard pool_lock(mutex_);
      const std::lock_guard lock(desk->mutex);
      if (desk->job || desk->closing) {
        desk->retired = !desk->job;
        return std::exchange(desk->job, {});
      }
      // Still waiting in the pool after a while: it leaves. Held by a run
      // instead, it waits on for that run to give it back or close it.
      if (idle_ && idle_->desk == desk) {
        self.emplace(std::move(idle_->thread));
        idle_.reset();
        desk->retired = true;
      }
    }
    if (self) {
      detail::keep_worker(std::move(*self), false);
      return {};
    }
  }
}

void StandingPool::body(const std::shared_ptr<Desk>& desk) {
  if (hooks_.start) hooks_.start(*desk);
  std::uint64_t runs = 0;
  for (;;) {
    Job job = next_job(desk);
    if (!job) break;
    bool again = false;
    try {
      again = job(*desk);
    } catch (...) {
    }
    if (!again) {
      const std::lock_guard lock(desk->mutex);
      desk->retired = true;
      break;
    }
    if (hooks_.after_run) hooks_.after_run(*desk, ++runs);
  }
  if (hooks_.end) hooks_.end(*desk);
}

// A waiting worker with `job` on its desk, or a new one.
std::expected<StandingPool::Standing, std::string> StandingPool::hire(Job job) {
  {
    std::optional<Standing> idle;
    {
      const std::lock_guard lock(mutex_);
      idle.swap(idle_);
      if (idle) {
        const std::lock_guard desk_lock(idle->desk->mutex);
        if (!idle->desk->retired) {
          idle->desk->job = std::move(job);
          idle->desk->wake.notify_all();
          return std::move(*idle);
        }
      }
    }
    if (idle) detail::keep_worker(std::move(idle->thread), false);
  }
  std::call_once(registered_, [this] { detail::at_exit_release_idle(release_at_exit_); });
  auto desk = std::make_shared<Desk>();
  desk->job = std::move(job);
  auto thread = spawn_worker(thread_name_, [this, desk] { body(desk); });
  if (!thread) return std::unexpected(thread.error().display());
  return Standing{std::move(*thread), std::move(desk)};
}

// A worker whose run ended in time waits for the next, unless one waits
// already.
void StandingPool::give_back(Standing standing) {
  {
    const std::lock_guard lock(mutex_);
    bool retired = false;
    {
      const std::lock_guard desk_lock(standing.desk->mutex);
      retired = standing.desk->retired;
    }
    if (!retired && !idle_) {
      idle_.emplace(std::move(standing));
      return;
    }
  }
  close(std::move(standing));
}

XfaOutcome StandingPool::run(
    std::chrono::nanoseconds time_limit,
    std::function<XfaOutcome(Desk&, bool& reusable, const std::function<void()>& started)> run_body,
    std::function<void()> on_abandon) {
  detail::wait_for_abandoned();
  // Shared with the worker, which may outlive this call.
  auto channel = std::make_shared<platform::Channel<Step>>();
  Job job = [channel, run_body = std::move(run_body)](Desk& desk) mutable {
    bool reusable = false;
    XfaOutcome outcome;
    try {
      outcome = run_body(desk, reusable, [&] { channel->send(Step{Step::Started{}}); });
    } catch (...) {
      // The waiting side reports the closed channel as an internal error.
      {
        const std::lock_guard lock(desk.mutex);
        desk.retired = true;
      }
      channel->close();
      return false;
    }
    // Known before Done, so that the waiting side never gives back a worker
    // that is about to end.
    {
      const std::lock_guard lock(desk.mutex);
      desk.retired = desk.retired || !reusable;
    }
    channel->send(Step{Step::Done{std::move(outcome)}});
    hold_finished_worker();
    channel->close();
    return reusable;
  };
  auto hired = hire(std::move(job));
  if (!hired) return engine_could_not_start(hired.error());
  const std::shared_ptr<Desk> desk = hired->desk;
  XfaOutcome outcome = wait_on_worker(hired->thread, *channel, time_limit, [on_abandon, desk] {
    if (on_abandon) on_abandon();
    {
      const std::lock_guard lock(desk->mutex);
      desk->closing = true;
    }
    desk->wake.notify_all();
  });
  // An abandoned worker was kept or joined by the wait.
  if (!outcome.abandoned) give_back(std::move(*hired));
  return outcome;
}

}  // namespace tavrel::js::xfa
