// The queue between a render pool and its workers: the caller's wanted list
// with each request's rank, the requests workers are busy with, and the
// finished results waiting to be collected, bounded in count and bytes.
//
// The caller never adds or cancels single requests: it replaces the whole
// wanted list, and whatever is no longer wanted disappears by itself. A
// result carries tokens (shared flags) that must all still be true when it
// is delivered; otherwise it is rendered again if still wanted.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/guarded.h"
#include "render/request.h"

namespace tavrel::render::raster::work_queue {

// A result's token: delivered only while it is true.
using Token = std::shared_ptr<std::atomic<bool>>;
Token new_token();

// Combines every field of a key; seeded randomly per process.
struct KeyHash {
  std::size_t operator()(const Key& key) const noexcept;
};

inline constexpr std::uint64_t kMaxBytes = 32 * 1024 * 1024;
inline constexpr std::uint64_t kMaxResults = 32;

// The memory a finished result holds (an estimate, saturating).
std::uint64_t cost(const RenderedPage& result);
// The memory of a failure the pool makes itself: its message and the record.
std::uint64_t failure_cost(const RenderedPage& failure);

struct Completed {
  RenderedPage result;
  std::vector<Token> tokens;
  std::uint64_t cost = 0;
};

// Invariants: every key of `pending` is in `wanted`, once, and not in
// `in_flight`; `pending` is ordered by rank, highest (least urgent) first.
struct State {
  // Not yet taken; the next request is taken from the end.
  std::vector<Key> pending;
  // The caller's latest list: key → position, 0 = most urgent.
  std::unordered_map<Key, std::uint64_t, KeyHash> wanted;
  // Taken by a worker, result not yet handed back.
  std::unordered_set<Key, KeyHash> in_flight;
  std::deque<Completed> completed;
  // Sum of the costs in `completed`.
  std::uint64_t queued_bytes = 0;
  // Once set, nothing is queued or delivered again.
  bool closed = false;
  std::uint64_t max_bytes = kMaxBytes;
  std::uint64_t max_results = kMaxResults;

  // The most urgent pending request, unless results are at their limits.
  std::optional<Key> pop();
  // True (and the key leaves `in_flight`) when the key is no longer wanted.
  bool cancel_obsolete(const Key& key);
  // The key leaves `in_flight` and is queued again at its rank if still
  // wanted and not pending already.
  void retry(const Key& key);
  // Makes `wanted` the new list (duplicates keep their first place); drops
  // the results no longer wanted or with a cleared token. Returns the busy
  // keys that are no longer wanted. A closed queue ignores the list.
  std::vector<Key> replace(const std::vector<Key>& wanted_now);
  // The finished result of the most urgent wanted request whose tokens are
  // all true; results that lost a token are queued again, unwanted ones
  // dropped.
  std::optional<RenderedPage> take();
  // Puts a failure made by the pool before every other result, evicting
  // results from the back (they are queued again) until it fits. Only while
  // open and its key is wanted.
  void push_failure_front(RenderedPage failure, std::uint64_t failure_cost);
  // Drops everything but `in_flight`, which workers empty as they report.
  void close();

 private:
  std::uint64_t rank(const Key& key) const;
  bool at_limits() const { return completed.size() >= max_results || queued_bytes >= max_bytes; }
};

class WorkQueue {
 public:
  std::optional<Key> pop();
  bool cancel_obsolete(const Key& key);
  // The key leaves `in_flight` (a request answered without a worker).
  void finish_inline(const Key& key);
  // Hands a worker's finished result to the queue, waiting in 25 ms steps
  // while the results are at their limits. Returns true when the queue is
  // closed (the worker should end); the result is then dropped.
  bool send_valid_with_tokens(RenderedPage result, std::vector<Token> tokens);

  // Waits at most `limit` until a finished result is waiting (at once when
  // one is) or the queue closes.
  void wait_for_result(std::chrono::nanoseconds limit);

  // Runs f(state) under the lock, then wakes every waiting worker.
  template <class F>
  decltype(auto) change(F&& f) {
    struct Notify {
      std::condition_variable& cv;
      ~Notify() { cv.notify_all(); }
    } notify{changed_};
    return state_.with(std::forward<F>(f));
  }
  // Runs f(state) under the lock.
  template <class F>
  decltype(auto) inspect(F&& f) {
    return state_.with(std::forward<F>(f));
  }

 private:
  platform::Guarded<State> state_;
  std::condition_variable changed_;
};

// The pool's handle on the queue: releasing it closes the queue.
class ResultReceiver {
 public:
  explicit ResultReceiver(std::shared_ptr<WorkQueue> queue) : queue_(std::move(queue)) {}
  ResultReceiver(ResultReceiver&&) = default;
  ResultReceiver& operator=(ResultReceiver&&) = delete;
  ResultReceiver(const ResultReceiver&) = delete;
  ResultReceiver& operator=(const ResultReceiver&) = delete;
  ~ResultReceiver();

 private:
  std::shared_ptr<WorkQueue> queue_;
};

}  // namespace tavrel::render::raster::work_queue
