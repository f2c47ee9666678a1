/*
 * Evaluates a document's scripts and then the event's script in a SpiderMonkey context, and turns
 * what they leave behind into an Outcome. A one-off run makes a thread and a context for itself,
 * while a session hands its runs to one thread that keeps its context between them. Both refuse
 * unsuitable texts on the caller's thread first, then meet in run_in, which owns the host state,
 * and run_scripts, which talks to the engine. Failures travel as an error inside the Outcome,
 * together with the event's own value and change.
 */
#include "js/run.h"

#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/GCAPI.h>
#include <js/SourceText.h>
#include <jsapi.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

#include "context.h"
#include "control.h"
#include "convert.h"
#include "engine.h"
#include "host.h"
#include "platform/thread.h"

namespace tavrel::js {

// The flag is stored before the list is locked, so a run that takes the lock afterwards can
// already see it; runs found in the list are stopped directly.
void Cancel::cancel() {
  requested_.store(true);
  auto runs = runs_.lock();
  for (detail::RunControl* run : *runs) run->stop(Error::Kind::Cancelled);
}

namespace {

// 1 GiB of address space; the system commits only the pages a run touches.
constexpr std::size_t kWorkerStack = std::size_t{1} << 30;

// The event's value and change go back as they came, so a caller that applies the outcome alters
// nothing.
Outcome refusal(const Event& event, Error error) {
  Outcome outcome;
  outcome.value = event.value;
  outcome.change = event.change;
  outcome.error = std::move(error);
  return outcome;
}

// The engine borrows the source without copying it, so the text must outlive the call. On false
// the caller asks failure() for the reason.
bool evaluate(JSContext* cx, detail::RunControl& control, std::string_view source, JS::MutableHandleValue result) {
  JS::CompileOptions options(cx);
  options.setFileAndLine("script", 1);
  JS::SourceText<mozilla::Utf8Unit> text;
  if (!text.init(cx, source.data(), source.size(), JS::SourceOwnership::Borrowed)) return false;
  control.mark_stack_base();
  return JS::Evaluate(cx, options, text, result);
}

// Runs the scripts in the context; the outcome's event members and error
// are filled in, the host keeps what the scripts recorded.
void run_scripts(JSContext* cx, detail::Host& host, std::string_view script, const Event& event,
                 std::span<const std::string> doc_scripts, const Limits& limits, Outcome& outcome) {
  detail::RunControl control(cx, limits);
  detail::ContextData data{&host, &control};
  JS_SetContextPrivate(cx, &data);
  // In a session the context outlives this call, while `data` lives in this frame. Declared after
  // `data`, the guard clears the pointer on every return before `data` goes.
  struct Unset {
    JSContext* cx;
    ~Unset() { JS_SetContextPrivate(cx, nullptr); }
  } unset{cx};

  // A fresh global for each run keeps variables of an earlier run in the same context out of
  // reach.
  JS::RootedObject global(cx, detail::new_global(cx));
  if (!global) {
    outcome.error = detail::failure(cx, control);
    return;
  }
  JSAutoRealm realm(cx, global);
  JS::RootedObject event_object(cx);
  if (!detail::install(cx, global, host, event, &event_object)) {
    outcome.error = detail::failure(cx, control);
    return;
  }
  if (auto started = control.start(); !started) {
    outcome.error = Error(Error::Kind::EngineCouldNotStart, started.error());
    return;
  }
  JS::RootedValue completion(cx);
  // Document scripts share the global with the main script, so functions they define can be called
  // from it. The first one to fail ends the run, and the main script is then not evaluated.
  for (const std::string& doc_script : doc_scripts) {
    if (!evaluate(cx, control, doc_script, &completion)) {
      outcome.error = detail::failure(cx, control);
      return;
    }
  }
  if (!evaluate(cx, control, script, &completion)) {
    outcome.error = detail::failure(cx, control);
    return;
  }
  // Read back from the event object the run made, whatever the global
  // "event" names now.
  std::optional<std::string> result;
  // A script such as `var a = 1;` completes with undefined and leaves no result, rather than the
  // text "undefined".
  if (!completion.isUndefined()) {
    result = detail::text(cx, completion);
    if (!result) {
      outcome.error = detail::failure(cx, control);
      return;
    }
  }
  JS::RootedValue property(cx);
  if (!JS_GetProperty(cx, event_object, "rc", &property)) {
    outcome.error = detail::failure(cx, control);
    return;
  }
  // JavaScript truthiness decides: `event.rc = 0` gives false, but `event.rc = "false"` gives
  // true, being a non-empty string.
  const bool rc = JS::ToBoolean(property);
  std::optional<std::string> value;
  std::optional<std::string> change;
  // `property` is reused, so the value must be turned into text before the read of "change"
  // overwrites it.
  if (!JS_GetProperty(cx, event_object, "value", &property) || !(value = detail::text(cx, property)) ||
      !JS_GetProperty(cx, event_object, "change", &property) || !(change = detail::text(cx, property))) {
    outcome.error = detail::failure(cx, control);
    return;
  }
  // Stored only after every read and conversion has succeeded, so a failure above leaves no
  // half-filled outcome.
  outcome.result = std::move(result);
  outcome.rc = rc;
  outcome.value = std::move(*value);
  outcome.change = std::move(*change);
}

// One run in `cx`, with a host of its own.
Outcome run_in(JSContext* cx, std::string_view script, const Event& event, const DocInfo& doc,
               std::span<const FieldState> fields, std::span<const std::string> doc_scripts, const Limits& limits) {
  Outcome outcome;
  outcome.value = event.value;
  outcome.change = event.change;
  detail::Host host;
  host.fields.assign(fields.begin(), fields.end());
  host.doc = doc;
  run_scripts(cx, host, script, event, doc_scripts, limits, outcome);
  // A failed run reports the event unchanged and accepted. What the host recorded before the
  // failure, such as field changes and alerts, is still handed over below.
  if (outcome.error) {
    outcome.value = event.value;
    outcome.change = event.change;
    outcome.result.reset();
    outcome.rc = true;
  }
  // The set yields each index once and in ascending order: changes to fields 5, 2 and 5 again
  // return fields 2 and 5.
  for (std::size_t index : host.changed) outcome.fields.push_back(host.fields[index].clone());
  outcome.alerts = std::move(host.alerts);
  outcome.console = std::move(host.console);
  outcome.requests = std::move(host.requests);
  outcome.dropped = host.dropped;
  return outcome;
}

// The pre-check of a run's scripts.
std::optional<Error> refused(std::string_view script, std::span<const std::string> doc_scripts) {
  // Texts are checked one by one, so their sizes and nesting do not add up: two scripts nested 40
  // deep both pass the limit of 64.
  if (auto refused = refuse(script)) return refused;
  for (const std::string& doc_script : doc_scripts)
    if (auto refused = refuse(doc_script)) return refused;
  return std::nullopt;
}

}  // namespace

namespace detail {

// The stop reason is asked for first, because a stopped script may leave no exception pending and
// would otherwise count as Internal.
Error failure(JSContext* cx, const RunControl& control) {
  if (auto why = control.stopped()) return Error(*why);
  if (!JS_IsExceptionPending(cx)) return Error(Error::Kind::Internal);
  Thrown thrown = take_exception(cx);
  // Asked again, so that a stop arriving while the exception was being taken wins over what was
  // thrown.
  if (auto why = control.stopped()) return Error(*why);
  if (thrown.engine_message == "JSMSG_OUT_OF_MEMORY" || thrown.engine_message == "JSMSG_ALLOC_OVERFLOW")
    return Error(Error::Kind::MemoryLimit);
  if (thrown.engine_message == "JSMSG_OVER_RECURSED") return Error(Error::Kind::DepthLimit);
  return Error(Error::Kind::Thrown, std::move(thrown.text));
}

}  // namespace detail

// Works on the calling thread and makes no pre-check; run() does that beforehand and also catches
// the exceptions that may escape from here.
Outcome run_here(std::string_view script, const Event& event, const DocInfo& doc, std::span<const FieldState> fields,
                 std::span<const std::string> doc_scripts, const Limits& limits) {
  auto cx = detail::new_context(limits.memory);
  if (!cx) return refusal(event, Error(Error::Kind::EngineCouldNotStart, cx.error()));
  // The context goes on the thread that made it, also when a failure
  // escapes the run.
  struct Destroy {
    JSContext* cx;
    ~Destroy() { detail::destroy_context(cx); }
  } destroy{*cx};
  return run_in(*cx, script, event, doc, fields, doc_scripts, limits);
}

Outcome run(std::string_view script, const Event& event, const DocInfo& doc, std::span<const FieldState> fields,
            std::span<const std::string> doc_scripts, const Limits& limits) {
  if (auto refusing = refused(script, doc_scripts)) return refusal(event, std::move(*refusing));

  std::optional<Outcome> outcome;
  auto worker = platform::Thread::spawn("tavrel-js",
                                        [&] {
                                          // An exception must not leave the thread's function, as
                                          // that would end the process. The emptied outcome
                                          // becomes an Internal error after the join.
                                          try {
                                            outcome = run_here(script, event, doc, fields, doc_scripts, limits);
                                          } catch (const std::exception&) {
                                            outcome.reset();
                                          }
                                        },
                                        {.stack_size = kWorkerStack});
  if (!worker) return refusal(event, Error(Error::Kind::EngineCouldNotStart, worker.error().display()));
  // The worker uses this call's arguments and `outcome` by reference, so nothing may return before
  // it has ended.
  worker->join();
  if (!outcome) return refusal(event, Error(Error::Kind::Internal));
  return std::move(*outcome);
}

}  // namespace tavrel::js

namespace tavrel::js {

// The session's thread and what it is asked to do: one job at a time, handed
// over under the lock; the context lives on the thread alone.
struct Session::Worker {
  std::mutex mutex;
  // Signals both ways, a job handed over and a job finished, hence the predicates on both waits.
  std::condition_variable changed;
  // Takes the thread's context by reference, so a job can create, replace or drop it. Being empty
  // again tells the caller that the job is done.
  std::function<void(JSContext*&)> job;
  bool stopping = false;
  std::atomic<std::uint64_t> contexts{0};
  // The memory limit the thread's context was made with.
  std::uint64_t context_memory = 0;
  std::optional<platform::Thread> thread;

  void loop() {
    JSContext* cx = nullptr;
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [this] { return job || stopping; });
      // Reached without a job only when stopping; a job still pending at that moment is run first.
      if (!job) break;
      // The job runs unlocked; `job` itself stays set meanwhile, which keeps the caller waiting.
      lock.unlock();
      job(cx);
      lock.lock();
      job = nullptr;
      changed.notify_all();
    }
    if (cx) detail::destroy_context(cx);
  }
};

Session::Session() : worker_(std::make_unique<Worker>()) {}

// The loop uses the Worker by reference, so the thread is joined before the Worker is freed.
Session::~Session() {
  if (!worker_->thread) return;
  {
    std::lock_guard lock(worker_->mutex);
    worker_->stopping = true;
  }
  worker_->changed.notify_all();
  worker_->thread->join();
}

std::uint64_t Session::contexts_made() const { return worker_->contexts.load(); }

// Calls on one session must follow one another: the thread is started without the lock, and there
// is room for a single job.
Outcome Session::run(std::string_view script, const Event& event, const DocInfo& doc,
                     std::span<const FieldState> fields, std::span<const std::string> doc_scripts,
                     const Limits& limits) {
  if (auto refusing = refused(script, doc_scripts)) return refusal(event, std::move(*refusing));
  Worker& w = *worker_;
  // Started by the first run that passes the pre-check. A failed start leaves `thread` empty, so
  // the next run tries again.
  if (!w.thread) {
    auto thread = platform::Thread::spawn("tavrel-js", [&w] { w.loop(); }, {.stack_size = kWorkerStack});
    if (!thread) return refusal(event, Error(Error::Kind::EngineCouldNotStart, thread.error().display()));
    w.thread.emplace(std::move(*thread));
  }
  std::optional<Outcome> outcome;
  // Captures this call's locals by reference, which holds because the call waits below until the
  // job has been cleared.
  auto job = [&](JSContext*& cx) {
    try {
      // A context made for another memory limit is not this run's.
      if (cx && w.context_memory != limits.memory) {
        detail::destroy_context(cx);
        cx = nullptr;
      }
      if (!cx) {
        auto made = detail::new_context(limits.memory);
        if (!made) {
          outcome = refusal(event, Error(Error::Kind::EngineCouldNotStart, made.error()));
          return;
        }
        cx = *made;
        w.context_memory = limits.memory;
        ++w.contexts;
      }
      outcome = run_in(cx, script, event, doc, fields, doc_scripts, limits);
      // A run that ended early may leave the context in any state; a sound
      // one leaves nothing that a later run could reach.
      if (outcome->error || JS_IsExceptionPending(cx)) {
        detail::destroy_context(cx);
        cx = nullptr;
      } else {
        // Releases the objects the engine keeps alive for WeakRef until the host says a job has
        // ended.
        JS::ClearKeptObjects(cx);
        if (detail::kCollectEachRun) JS_GC(cx);
      }
    } catch (const std::exception&) {
      // Where the exception struck is unknown, so the context is given up and the next run makes a
      // new one.
      outcome.reset();
      if (cx) detail::destroy_context(cx);
      cx = nullptr;
    }
  };
  {
    std::unique_lock lock(w.mutex);
    w.job = job;
    w.changed.notify_all();
    w.changed.wait(lock, [&w] { return !w.job; });
  }
  if (!outcome) return refusal(event, Error(Error::Kind::Internal));
  return std::move(*outcome);
}

}  // namespace tavrel::js
