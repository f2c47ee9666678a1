// A render worker and the bookkeeping it shares with its pool: what each
// worker is busy with and since when (the pool's watchdog reads it), the
// pages that failed for good, and the document parsed once for all workers.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/channel.h"
#include "platform/guarded.h"
#include "render/config.h"
#include "render/interpreter.h"
#include "work_queue.h"

namespace tavrel::render::raster {

// What a busy worker is doing, and what a timeout does to its request.
enum class BusyStage : std::uint8_t {
  // Acquiring the parsed document: never timed.
  Parsing = 0,
  // Rendering with the pool's shared document: on timeout the request is
  // queued again (the next try uses a private parse).
  RenderingShared = 1,
  // Rendering with a document of its own, or without one: on timeout the
  // request fails.
  RenderingPrivate = 2,
};

struct Busy {
  work_queue::Key request;
  // When the current stage began.
  std::chrono::steady_clock::time_point started;
  // Asks the interpreter to stop this render.
  std::shared_ptr<CancelFlag> cancel;
  // The request's result token.
  work_queue::Token valid;
  BusyStage stage = BusyStage::Parsing;
};

// A page and kind that failed for good; scale, tile and generation do not
// matter.
struct RequestFailureKey {
  std::uint64_t page = 0;
  bool text = false;
  auto operator<=>(const RequestFailureKey&) const = default;
};

struct ParserState {
  enum class Kind : std::uint8_t {
    NotStarted,
    // One worker is parsing.
    Parsing,
    // `document` is the shared parse; null when parsing failed.
    Ready,
    // Retired after a parse was published: workers parse their own copies.
    Retired,
    // Retired before any parse was published: workers go without a document.
    RetiredEarly,
  };
  Kind kind = Kind::NotStarted;
  std::shared_ptr<const Document> document;
};

// The document parsed once and shared by the workers of a pool, until a
// crash or a timeout may have damaged it.
class PoolParser {
 public:
  // True until retired; the result token of every render made with the
  // shared document.
  const work_queue::Token valid = work_queue::new_token();
  platform::Guarded<ParserState> state;
  // Signalled whenever the state changes.
  std::condition_variable ready;

  // Never reverts. Workers that hold the shared document drop it at their
  // next check.
  void retire();
};

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// Shared by a pool and all its workers.
struct Shared {
  explicit Shared(std::shared_ptr<work_queue::WorkQueue> q) : queue(std::move(q)) {}

  std::shared_ptr<work_queue::WorkQueue> queue;
  // One slot per worker ever started; the index is the worker's.
  platform::Guarded<std::vector<std::optional<Busy>>> busy;
  // Never cleared while the pool lives.
  platform::Guarded<std::set<RequestFailureKey>> failures;
  // Same indices as `busy`; set to tell a worker to give up.
  platform::Guarded<std::vector<StopFlag>> stop_flags;
  PoolParser parser;
  // How many times the pool asked its workers to trim (RenderPool::trim).
  std::atomic<std::uint64_t> trims{0};
};

// Sets the stage of the worker's occupied slot (restarting its clock when
// the stage changes). False when the slot is empty or does not exist: the
// watchdog abandoned the worker.
bool set_busy_stage(Shared& shared, std::size_t index, BusyStage stage);

// A worker's wake-up; carries nothing.
struct Wake {};
using WakeChannel = platform::Channel<Wake>;

struct WorkerArgs {
  std::size_t index = 0;
  cos::SharedBuffer bytes;
  // When set, what gives the bytes instead (PoolOptions::source).
  std::function<cos::SharedBuffer()> source;
  RenderConfig config;
  std::shared_ptr<Shared> shared;
  // The pool closes it when it is released; an idle worker then ends.
  std::shared_ptr<WakeChannel> wake;
  std::shared_ptr<work_queue::WorkQueue> queue;
  StopFlag stop;
  std::shared_ptr<const Interpreter> interpreter;
};

// Takes requests from the queue and hands back their results until the
// pool is gone or abandons this worker.
void worker(WorkerArgs args);

// "page {} was skipped earlier because rendering failed or took too long"
std::string skipped_earlier_message(const work_queue::Key& request);
// The failure of a request that overran the time limit on a private
// document: "{page|text extraction for page} {} took longer than {} s and
// was skipped; …".
std::string timed_out_message(const work_queue::Key& request, std::chrono::nanoseconds limit);
// A result that holds only an error.
RenderedPage failed(const work_queue::Key& request, std::string message);

}  // namespace tavrel::render::raster
