#include "worker.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "platform/log.h"
#include "platform/memory.h"
#include "platform/thread.h"
#include "render/raster.h"

namespace tavrel::render::raster {
namespace {

using work_queue::Key;
using work_queue::Token;
using Clock = std::chrono::steady_clock;

constexpr auto kParseWaitStep = std::chrono::milliseconds(50);

// The worker's document: shared by the pool's parser or its own.
struct Held {
  // Null when parsing failed.
  std::shared_ptr<const Document> document;
  std::unique_ptr<RenderCache> cache;
  bool from_shared = false;
};

Held hold(std::shared_ptr<const Document> document, bool from_shared) {
  Held held;
  held.cache = document ? document->new_cache() : nullptr;
  held.document = std::move(document);
  held.from_shared = from_shared && held.document;
  return held;
}

class Worker {
 public:
  explicit Worker(WorkerArgs args)
      : args_(std::move(args)),
        shared_(*args_.shared),
        queue_(*args_.queue),
        base_settings_(RenderConfig::settings(args_.config.layers, args_.config.hide_comments)),
        warnings_(std::make_shared<platform::Guarded<std::vector<RenderWarning>>>()) {}

  void run();

 private:
  enum class Step : std::uint8_t { Next, End };

  Step serve(const Key& request);
  Held acquire(const std::shared_ptr<CancelFlag>& cancel);
  Held parse_private(const std::shared_ptr<CancelFlag>& cancel);
  // Waits while another worker parses; false when it gave up.
  bool wait_for_parse(platform::Guarded<ParserState>::Lock& lock, const std::shared_ptr<CancelFlag>& cancel);
  std::shared_ptr<const Document> parse() const {
    return raster::parse(args_.source ? args_.source() : args_.bytes, args_.config.password.get(),
                         args_.config.encryption, *args_.interpreter);
  }
  // Empties this worker's slot; false when it was empty already.
  bool leave_slot();
  bool stopping(const std::shared_ptr<CancelFlag>& cancel) const {
    return cancel->is_set() || args_.stop->load(std::memory_order_acquire);
  }
  bool shared_valid() const { return shared_.parser.valid->load(std::memory_order_acquire); }
  // Between renders only: this thread is the one that renders with the cache.
  void trim_if_asked();

  WorkerArgs args_;
  Shared& shared_;
  work_queue::WorkQueue& queue_;
  const InterpreterSettings base_settings_;
  const WarningList warnings_;
  std::optional<Held> held_;
  std::uint64_t trims_seen_ = 0;
};

void Worker::trim_if_asked() {
  const std::uint64_t asked = shared_.trims.load(std::memory_order_acquire);
  if (asked == trims_seen_) return;
  trims_seen_ = asked;
  if (!held_ || !held_->document) return;
  if (held_->cache) held_->cache->trim();
  held_->document->trim();
  platform::give_back_freed();
}

void Worker::run() {
  for (;;) {
    if (held_ && held_->from_shared && !shared_valid()) held_.reset();
    std::optional<Key> request = queue_.pop();
    if (!request) {
      trim_if_asked();
      if (!args_.wake->recv()) return;
      continue;
    }
    if (serve(*request) == Step::End) return;
  }
}

Worker::Step Worker::serve(const Key& request) {
  if (queue_.cancel_obsolete(request)) return Step::Next;
  const auto cancel = std::make_shared<CancelFlag>();
  const Token valid = work_queue::new_token();

  const bool failed_before = shared_.failures.with([&](const std::set<RequestFailureKey>& failures) {
    return failures.contains({request.page, request.text});
  });
  if (failed_before) {
    return queue_.send_valid_with_tokens(failed(request, skipped_earlier_message(request)), {}) ? Step::End
                                                                                                : Step::Next;
  }

  const auto start = Clock::now();
  const BusyStage first_stage = !held_               ? BusyStage::Parsing
                                : held_->from_shared ? BusyStage::RenderingShared
                                                     : BusyStage::RenderingPrivate;
  shared_.busy.with([&](std::vector<std::optional<Busy>>& busy) {
    if (args_.index < busy.size()) busy[args_.index] = Busy{request, Clock::now(), cancel, valid, first_stage};
  });
  // The caller may have changed its list meanwhile.
  if (queue_.cancel_obsolete(request)) return leave_slot() ? Step::Next : Step::End;

  if (!held_) {
    Held acquired = acquire(cancel);
    if (stopping(cancel)) return leave_slot() ? Step::Next : Step::End;
    held_ = std::move(acquired);
  }
  const bool from_shared = held_->from_shared;
  if (!set_busy_stage(shared_, args_.index, from_shared ? BusyStage::RenderingShared : BusyStage::RenderingPrivate)) {
    return Step::End;
  }
  if (queue_.cancel_obsolete(request)) return leave_slot() ? Step::Next : Step::End;

  if (from_shared && !shared_valid()) {
    // The shared parse was retired while this worker held it: the request
    // is rendered again (its second token is false), with a fresh document.
    if (!leave_slot()) return Step::End;
    held_.reset();
    return queue_.send_valid_with_tokens(failed(request, "the shared parser was retired"),
                                         {valid, shared_.parser.valid})
               ? Step::End
               : Step::Next;
  }

  InterpreterSettings settings = base_settings_;
  settings.cancel = cancel;
  settings = warning_settings(std::move(settings), warnings_);
  warnings_->with([](std::vector<RenderWarning>& list) { list.clear(); });

  PageOutcome outcome = std::unexpected(PageError{"the document could not be parsed"});
  if (held_->document) {
    try {
      outcome = render_page(*held_->document, *held_->cache, settings, args_.config.strict_scale, request);
    } catch (...) {
      outcome = std::unexpected(PageError{fmt::format("renderer crashed on page {}: {}", page_number(request.page),
                                                      panic_message(std::current_exception())),
                                          true});
    }
  }

  std::vector<RenderWarning> warnings =
      warnings_->with([](std::vector<RenderWarning>& list) { return std::exchange(list, {}); });
  // An empty slot means the watchdog gave up on this worker: its request
  // has been answered or queued again already.
  if (!leave_slot()) return Step::End;

  std::vector<Token> tokens{valid};
  // A render stopped because nobody wants it any more says nothing about
  // the page: the failure is not remembered (the queue drops the result, or
  // asks again for a request wanted anew).
  const bool cancelled = !outcome && stopping(cancel);
  const auto remember_failure = [&] {
    shared_.failures.with([&](std::set<RequestFailureKey>& failures) {
      failures.insert({request.page, request.text});
    });
  };
  if (!outcome && outcome.error().reparse) {
    // The interpreter crashed: the document may be damaged, and the page
    // is not tried again.
    shared_.parser.retire();
    if (!cancelled) remember_failure();
    held_.reset();
  } else if (from_shared) {
    tokens.push_back(shared_.parser.valid);
    if (!shared_valid()) held_.reset();
  }
  // A page beyond the memory bound would cost as much again: it fails at
  // once from now on. The document is sound, so the parse is kept.
  if (!cancelled && !outcome && outcome.error().lasting) remember_failure();
  RenderedPage result = finish(request, start, std::move(outcome), std::move(warnings));
  return queue_.send_valid_with_tokens(std::move(result), std::move(tokens)) ? Step::End : Step::Next;
}

bool Worker::leave_slot() {
  return shared_.busy.with([&](std::vector<std::optional<Busy>>& busy) {
    if (args_.index >= busy.size() || !busy[args_.index]) return false;
    busy[args_.index].reset();
    return true;
  });
}

Held Worker::acquire(const std::shared_ptr<CancelFlag>& cancel) {
  for (;;) {
    std::shared_ptr<const Document> ready;
    bool retired = false;
    {
      auto lock = shared_.parser.state.lock();
      switch (lock->kind) {
        case ParserState::Kind::NotStarted: lock->kind = ParserState::Kind::Parsing; break;
        case ParserState::Kind::Parsing:
          if (!wait_for_parse(lock, cancel)) return Held{};
          continue;
        case ParserState::Kind::Ready:
          ready = lock->document;
          if (!ready) return Held{};
          break;
        case ParserState::Kind::Retired: retired = true; break;
        case ParserState::Kind::RetiredEarly: return Held{};
      }
    }
    if (retired) return parse_private(cancel);
    if (ready) return hold(std::move(ready), true);

    // This worker parses for all of them.
    std::shared_ptr<const Document> document = parse();
    const ParserState::Kind now = shared_.parser.state.with([&](ParserState& state) {
      const ParserState::Kind kind = state.kind;
      if (kind == ParserState::Kind::Parsing) {
        state.kind = ParserState::Kind::Ready;
        state.document = document;
      }
      return kind;
    });
    shared_.parser.ready.notify_all();
    if (now == ParserState::Kind::Parsing) return hold(std::move(document), true);
    if (now == ParserState::Kind::Retired) return parse_private(cancel);
    return Held{};
  }
}

bool Worker::wait_for_parse(platform::Guarded<ParserState>::Lock& lock, const std::shared_ptr<CancelFlag>& cancel) {
  while (lock->kind == ParserState::Kind::Parsing) {
    if (stopping(cancel) || args_.wake->closed()) return false;
    // This loop looks at the queue again after the request anyway.
    args_.wake->drain();
    lock.wait_for(shared_.parser.ready, kParseWaitStep);
  }
  return true;
}

Held Worker::parse_private(const std::shared_ptr<CancelFlag>& cancel) {
  if (stopping(cancel)) return Held{};
  if (!set_busy_stage(shared_, args_.index, BusyStage::Parsing)) return Held{};
  return hold(parse(), false);
}

}  // namespace

void PoolParser::retire() {
  state.with([&](ParserState& s) {
    valid->store(false, std::memory_order_release);
    const bool published = s.kind == ParserState::Kind::Ready || s.kind == ParserState::Kind::Retired;
    s.document.reset();
    s.kind = published ? ParserState::Kind::Retired : ParserState::Kind::RetiredEarly;
  });
  ready.notify_all();
}

bool set_busy_stage(Shared& shared, std::size_t index, BusyStage stage) {
  return shared.busy.with([&](std::vector<std::optional<Busy>>& busy) {
    if (index >= busy.size() || !busy[index]) return false;
    if (busy[index]->stage != stage) {
      busy[index]->stage = stage;
      busy[index]->started = Clock::now();
    }
    return true;
  });
}

void worker(WorkerArgs args) {
  const std::size_t index = args.index;
  try {
    Worker(std::move(args)).run();
  } catch (const std::exception& e) {
    // Outside the guarded render (a failed allocation, say): the worker
    // ends; a request it held is answered by the watchdog.
    platform::log(platform::LogLevel::Error, "tavrel::render::raster",
                  fmt::format("render worker {} failed unexpectedly ({})", index, e.what()));
  }
}

std::string skipped_earlier_message(const Key& request) {
  return fmt::format("page {} was skipped earlier because rendering failed or took too long",
                     page_number(request.page));
}

std::string timed_out_message(const Key& request, std::chrono::nanoseconds limit) {
  const float seconds = std::max(std::chrono::duration<float>(limit).count(), 1.0f);
  return fmt::format("{} {} took longer than {:.0f} s and was skipped; the page may be damaged or extremely complex",
                     request.text ? "text extraction for page" : "page", page_number(request.page), seconds);
}

RenderedPage failed(const Key& request, std::string message) {
  RenderedPage page;
  page.key = request;
  page.error = std::move(message);
  return page;
}

}  // namespace tavrel::render::raster
