/*
 * Spreads page requests over worker threads fed from one queue and hands the results to a caller
 * who polls. set_queue replaces the wanted list and cancels work that is no longer on it. try_recv
 * takes one result and also runs the watchdog, so time limits are enforced only while the caller
 * keeps receiving. A worker that overruns is not waited for: it is told to stop, its slot is
 * emptied and a replacement may start. Without any thread, the caller's own thread renders inside
 * try_recv. A retired or moved-from pool has no impl_, and its methods then do nothing.
 */
#include "render/pool.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/log.h"
#include "platform/thread.h"
#include "render/page_renderer.h"
#include "render/raster.h"
#include "work_queue.h"
#include "worker.h"

namespace tavrel::render::raster {
namespace {

using work_queue::Key;
using work_queue::State;
using Clock = std::chrono::steady_clock;

constexpr const char* kLogTarget = "tavrel::render::raster";

}  // namespace

struct RenderPool::Impl {
  // Released in this order by ~Impl, after every render is cancelled.
  std::shared_ptr<Shared> shared;
  // One per worker that really started, like handles; busy and stop_flags in shared also keep the
  // slots of failed starts, so positions in the two pairs need not match.
  platform::Guarded<std::vector<std::shared_ptr<WakeChannel>>> wakers;
  std::optional<work_queue::ResultReceiver> results;
  std::shared_ptr<work_queue::WorkQueue> queue;
  cos::SharedBuffer bytes;
  std::function<cos::SharedBuffer()> source;
  RenderConfig config;
  // Every worker started and not retired, replacements included.
  platform::Guarded<std::vector<platform::Thread>> handles;
  // Only when the pool has no thread at all.
  std::optional<PageRenderer> inline_renderer;
  bool inline_busy = false;

  std::chrono::nanoseconds time_limit{};
  std::shared_ptr<const Interpreter> interpreter;
  // How many abandoned workers may still be replaced.
  platform::Guarded<unsigned> replacements;
  // How many workers were declared stuck; only grows.
  platform::Guarded<std::uint64_t> abandoned;

  ~Impl();
  bool spawn_worker();
  void wake_workers();
  void watchdog();
  std::optional<RenderedPage> render_inline();
  cos::SharedBuffer drawn_bytes() const { return source ? source() : bytes; }
};

RenderPool::Impl::~Impl() {
  if (shared) {
    shared->busy.with([](std::vector<std::optional<Busy>>& busy) {
      for (std::optional<Busy>& slot : busy) {
        if (!slot) continue;
        slot->cancel->set();
        slot->valid->store(false, std::memory_order_release);
      }
    });
    shared->stop_flags.with([](std::vector<StopFlag>& flags) {
      for (const StopFlag& flag : flags) flag->store(true, std::memory_order_release);
    });
  }
  shared.reset();
  // An idle worker sees its wake channel closed and ends.
  wakers.with([](std::vector<std::shared_ptr<WakeChannel>>& list) {
    for (const auto& wake : list) wake->close();
    list.clear();
  });
  // Closes the queue: a worker about to deliver sees it closed and ends.
  results.reset();
  queue.reset();
  bytes.reset();
  source = nullptr;
  config = RenderConfig{};
  // Never waits: the threads end on their own.
  handles.with([](std::vector<platform::Thread>& list) { list.clear(); });
  inline_renderer.reset();
}

// Adds the slot and the stop flag under one hold of busy, so that both lists share the index given
// to the worker. The locks nest as in watchdog, busy outside stop_flags; the reverse order could
// deadlock.
bool RenderPool::Impl::spawn_worker() {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  const std::size_t index = shared->busy.with([&](std::vector<std::optional<Busy>>& busy) {
    busy.emplace_back();
    shared->stop_flags.with([&](std::vector<StopFlag>& flags) { flags.push_back(stop); });
    return busy.size() - 1;
  });
  auto wake = std::make_shared<WakeChannel>();
  WorkerArgs args{index, bytes, source, config, shared, wake, queue, stop, interpreter};
  auto thread = platform::Thread::spawn(fmt::format("tavrel-render-{}", index),
                                        [args = std::move(args)]() mutable { worker(std::move(args)); });
  if (!thread) {
    // The slot and the stop flag stay, never used.
    platform::log(platform::LogLevel::Error, kLogTarget,
                  fmt::format("could not spawn render worker {}: {}", index, thread.error().display()));
    return false;
  }
  wakers.with([&](std::vector<std::shared_ptr<WakeChannel>>& list) { list.push_back(std::move(wake)); });
  handles.with([&](std::vector<platform::Thread>& list) { list.push_back(std::move(*thread)); });
  return true;
}

void RenderPool::Impl::wake_workers() {
  wakers.with([](std::vector<std::shared_ptr<WakeChannel>>& list) {
    // One pending wake is enough; a closed channel refuses it.
    for (const auto& wake : list) {
      if (wake->size() == 0) wake->send(Wake{});
    }
  });
}

void RenderPool::Impl::watchdog() {
  // Overdue entries are moved out first and handled after the locks are released, because
  // spawn_worker below takes busy and stop_flags itself.
  std::vector<Busy> expired;
  const auto now = Clock::now();
  shared->busy.with([&](std::vector<std::optional<Busy>>& busy) {
    shared->stop_flags.with([&](std::vector<StopFlag>& flags) {
      for (std::size_t i = 0; i < busy.size(); ++i) {
        std::optional<Busy>& slot = busy[i];
        // Parsing is exempt from the time limit; only the other stages are measured.
        if (!slot || slot->stage == BusyStage::Parsing) continue;
        const auto running = std::max(now - slot->started, Clock::duration::zero());
        if (running <= time_limit) continue;
        slot->cancel->set();
        slot->valid->store(false, std::memory_order_release);
        if (i < flags.size()) flags[i]->store(true, std::memory_order_release);
        expired.push_back(std::move(*slot));
        // Empties the slot, so that the next call does not count the same worker as stuck again.
        slot.reset();
      }
    });
  });
  if (expired.empty()) return;
  abandoned.with([&](std::uint64_t& count) {
    count = expired.size() > std::numeric_limits<std::uint64_t>::max() - count
                ? std::numeric_limits<std::uint64_t>::max()
                : count + expired.size();
  });

  for (const Busy& entry : expired) {
    // The stuck worker may have left the shared document damaged.
    shared->parser.retire();
    // A request that got stuck while drawing from the shared document is tried again; one stuck at
    // another measured stage is answered with a failure.
    if (entry.stage == BusyStage::RenderingShared) {
      // A fresh parse may manage it.
      queue->change([&](State& s) { s.retry(entry.request); });
    } else {
      shared->failures.with([&](std::set<RequestFailureKey>& failures) {
        failures.insert({entry.request.page, entry.request.text});
      });
      RenderedPage failure = failed(entry.request, timed_out_message(entry.request, time_limit));
      const std::uint64_t failure_cost = work_queue::failure_cost(failure);
      queue->change([&](State& s) {
        // The stuck worker never reports back: left in flight, the request
        // would never be taken again if the caller asked for it anew.
        s.in_flight.erase(entry.request);
        s.push_failure_front(std::move(failure), failure_cost);
      });
    }
    replacements.with([&](unsigned& left) {
      // A failed start leaves the count alone, so the replacement is still available for the next
      // stuck worker.
      if (left != 0 && spawn_worker()) --left;
    });
  }
}

// Takes one request and renders it before returning, so the call lasts as long as the page does.
// finish_inline follows a contained crash just as it follows a success.
std::optional<RenderedPage> RenderPool::Impl::render_inline() {
  const std::optional<Key> request = queue->pop();
  if (!request) return std::nullopt;
  // The renderer is only ever used here, on the caller's thread.
  if (inline_busy) std::abort();
  inline_busy = true;
  RenderedPage result;
  try {
    result = inline_renderer->render(*request);
  } catch (...) {
    // Crashes are contained per page here too; the document may be
    // damaged, so it is parsed again.
    result = failed(*request, fmt::format("renderer crashed on page {}: {}", page_number(request->page),
                                          panic_message(std::current_exception())));
    inline_renderer.emplace(drawn_bytes(), config, interpreter);
  }
  inline_busy = false;
  queue->finish_inline(*request);
  return result;
}

RenderPool::RenderPool(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

RenderPool::RenderPool(cos::SharedBuffer bytes, unsigned workers, RenderConfig config)
    : RenderPool(with_mode(std::move(bytes), workers, std::move(config), false)) {}

// The order of the steps matters: the queue comes before results and shared, which take it, and
// the fields that WorkerArgs copies are set before the first spawn_worker.
RenderPool RenderPool::with_mode(cos::SharedBuffer bytes, unsigned workers, RenderConfig config, bool inline_mode,
                                 PoolOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->queue = std::make_shared<work_queue::WorkQueue>();
  impl->results.emplace(impl->queue);
  impl->shared = std::make_shared<Shared>(impl->queue);
  if (options.parsed) {
    impl->shared->parser.state.with([&](ParserState& state) {
      state.kind = ParserState::Kind::Ready;
      state.document = std::move(options.parsed);
    });
  }
  impl->bytes = std::move(bytes);
  impl->source = std::move(options.source);
  impl->config = std::move(config);
  impl->time_limit = options.time_limit;
  impl->interpreter = options.interpreter ? std::move(options.interpreter) : pdf_interpreter();
  // At least one worker unless inline mode is asked for. The same number of replacements is
  // allowed, so 4 workers can lead to 8 threads over the pool's life.
  const unsigned count = inline_mode ? 0 : std::max(workers, 1u);
  impl->replacements.with([&](unsigned& left) { left = count; });
  for (unsigned i = 0; i < count; ++i) impl->spawn_worker();
  // Also true when no spawn succeeded: the pool then works on the caller's thread.
  if (impl->handles.with([](std::vector<platform::Thread>& list) { return list.empty(); })) {
    impl->inline_renderer.emplace(impl->drawn_bytes(), impl->config, impl->interpreter);
  }
  return RenderPool(std::move(impl));
}

RenderPool::RenderPool(RenderPool&&) noexcept = default;
RenderPool& RenderPool::operator=(RenderPool&&) noexcept = default;
RenderPool::~RenderPool() = default;

// A worker busy on a request that replace reports as obsolete is cancelled and its result marked
// invalid. Unlike in watchdog, its stop flag and slot are left alone, since the worker itself is
// still wanted.
void RenderPool::set_queue(const std::vector<Key>& wanted) {
  if (!impl_) return;
  const std::vector<Key> obsolete = impl_->queue->change([&](State& s) { return s.replace(wanted); });
  if (!obsolete.empty()) {
    impl_->shared->busy.with([&](std::vector<std::optional<Busy>>& busy) {
      for (std::optional<Busy>& slot : busy) {
        if (!slot || std::find(obsolete.begin(), obsolete.end(), slot->request) == obsolete.end()) continue;
        slot->cancel->set();
        slot->valid->store(false, std::memory_order_release);
      }
    });
  }
  impl_->wake_workers();
}

// The count goes up before the wake, so that a worker woken by it can find the new value.
void RenderPool::trim() {
  if (!impl_ || !impl_->shared) return;
  impl_->shared->trims.fetch_add(1, std::memory_order_release);
  impl_->wake_workers();
}

std::optional<RenderedPage> RenderPool::try_recv() {
  if (!impl_) return std::nullopt;
  Impl& pool = *impl_;
  if (pool.inline_renderer) return pool.render_inline();

  // Runs before take, so that a failure it queues can be handed out by this same call.
  pool.watchdog();
  std::optional<RenderedPage> result = pool.queue->change([](State& s) { return s.take(); });
  pool.wake_workers();
  if (result) return result;

  // With every worker ever started stuck, pending requests are answered
  // one per call, so that the caller learns why nothing comes.
  const std::size_t started = pool.handles.with([](std::vector<platform::Thread>& list) { return list.size(); });
  const std::uint64_t stuck = pool.abandoned.with([](std::uint64_t& count) { return count; });
  // handles keeps ended threads too and grows with each replacement: with 2 workers that were both
  // replaced, stuck must reach 4 before pending requests are answered here.
  if (started == 0 || stuck < started) return std::nullopt;
  const std::optional<Key> request = pool.queue->pop();
  if (!request) return std::nullopt;
  pool.queue->finish_inline(*request);
  return failed(*request, "all render workers exceeded their time limits; close and reopen the document to try again");
}

// Tries at least once, even with a limit of zero. With no result, a limit of 120 ms is waited out
// in steps of at most 50, 50 and 20 ms, with try_recv and its watchdog run in between. An inline
// render under way is not cut short by the limit.
std::optional<RenderedPage> RenderPool::recv_for(std::chrono::nanoseconds limit) {
  // The watchdog's checks are this far apart at most.
  constexpr auto kStep = std::chrono::milliseconds(50);
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (std::optional<RenderedPage> result = try_recv()) return result;
    const auto now = Clock::now();
    if (!impl_ || now >= deadline) return std::nullopt;
    impl_->queue->wait_for_result(std::min<std::chrono::nanoseconds>(deadline - now, kStep));
  }
}

bool RenderPool::renders_inline() const { return impl_ && impl_->inline_renderer.has_value(); }

// Counts the threads that still run, stuck ones included.
std::size_t RenderPool::threads() const {
  if (!impl_) return 0;
  return impl_->handles.with([](std::vector<platform::Thread>& list) {
    return static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [](platform::Thread& thread) { return !thread.finished(); }));
  });
}

// Workers that get stuck from now on are not replaced; those already running stay.
RenderPool RenderPool::without_replacements() && {
  if (impl_) impl_->replacements.with([](unsigned& left) { left = 0; });
  return std::move(*this);
}

// Takes the thread handles out before the reset, since ~Impl would clear them. The reset cancels
// running renders and closes the queue without waiting; the returned object is there to watch the
// threads end.
Retiring RenderPool::retire() && {
  Retiring retiring;
  if (impl_) {
    retiring.threads_ =
        impl_->handles.with([](std::vector<platform::Thread>& list) { return std::exchange(list, {}); });
    impl_.reset();
  }
  return retiring;
}

Retiring::Retiring() = default;
Retiring::Retiring(Retiring&&) noexcept = default;
Retiring& Retiring::operator=(Retiring&&) noexcept = default;
Retiring::~Retiring() = default;

// Forgets the threads that have ended, so a caller can poll until the count is zero.
std::size_t Retiring::running() {
  std::erase_if(threads_, [](platform::Thread& thread) { return thread.finished(); });
  return threads_.size();
}

}  // namespace tavrel::render::raster
