#include "js/run.h"

#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/SourceText.h>
#include <jsapi.h>

#include <exception>
#include <optional>

#include "context.h"
#include "control.h"
#include "convert.h"
#include "engine.h"
#include "host.h"
#include "platform/thread.h"

namespace tavrel::js {

void Cancel::cancel() {
  requested_.store(true);
  auto runs = runs_.lock();
  for (detail::RunControl* run : *runs) run->stop(Error::Kind::Cancelled);
}

namespace {

// 1 GiB of address space; the system commits only the pages a run touches.
constexpr std::size_t kWorkerStack = std::size_t{1} << 30;

Outcome refusal(const Event& event, Error error) {
  Outcome outcome;
  outcome.value = event.value;
  outcome.change = event.change;
  outcome.error = std::move(error);
  return outcome;
}

bool evaluate(JSContext* cx, detail::RunControl& control, std::string_view source, JS::MutableHandleValue result) {
  JS::CompileOptions options(cx);
  options.setFileAndLine("script", 1);
  JS::SourceText<mozilla::Utf8Unit> text;
  if (!text.init(cx, source.data(), source.size(), JS::SourceOwnership::Borrowed)) return false;
  control.mark_stack_base();
  return JS::Evaluate(cx, options, text, result);
}

// Why the run ended early: a limit it hit, or what the script threw. The
// engine's own reports of exhausted memory and stack are the run's limits.
Error failure(JSContext* cx, const detail::RunControl& control) {
  if (auto why = control.stopped()) return Error(*why);
  if (!JS_IsExceptionPending(cx)) return Error(Error::Kind::Internal);
  detail::Thrown thrown = detail::take_exception(cx);
  if (auto why = control.stopped()) return Error(*why);
  if (thrown.engine_message == "JSMSG_OUT_OF_MEMORY" || thrown.engine_message == "JSMSG_ALLOC_OVERFLOW")
    return Error(Error::Kind::MemoryLimit);
  if (thrown.engine_message == "JSMSG_OVER_RECURSED") return Error(Error::Kind::DepthLimit);
  return Error(Error::Kind::Thrown, std::move(thrown.text));
}

// Runs the scripts in the context; the outcome's event members and error
// are filled in, the host keeps what the scripts recorded.
void run_scripts(JSContext* cx, detail::Host& host, std::string_view script, const Event& event,
                 std::span<const std::string> doc_scripts, const Limits& limits, Outcome& outcome) {
  detail::RunControl control(cx, limits);
  detail::ContextData data{&host, &control};
  JS_SetContextPrivate(cx, &data);
  struct Unset {
    JSContext* cx;
    ~Unset() { JS_SetContextPrivate(cx, nullptr); }
  } unset{cx};

  static const JSClass kGlobalClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps};
  JS::RealmOptions realm_options;
  JS::RootedObject global(cx, JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, realm_options));
  if (!global) {
    outcome.error = failure(cx, control);
    return;
  }
  JSAutoRealm realm(cx, global);
  JS::RootedObject event_object(cx);
  if (!detail::install(cx, global, host, event, &event_object)) {
    outcome.error = failure(cx, control);
    return;
  }
  if (auto started = control.start(); !started) {
    outcome.error = Error(Error::Kind::EngineCouldNotStart, started.error());
    return;
  }
  JS::RootedValue completion(cx);
  for (const std::string& doc_script : doc_scripts) {
    if (!evaluate(cx, control, doc_script, &completion)) {
      outcome.error = failure(cx, control);
      return;
    }
  }
  if (!evaluate(cx, control, script, &completion)) {
    outcome.error = failure(cx, control);
    return;
  }
  // Read back from the event object the run made, whatever the global
  // "event" names now.
  std::optional<std::string> result;
  if (!completion.isUndefined()) {
    result = detail::text(cx, completion);
    if (!result) {
      outcome.error = failure(cx, control);
      return;
    }
  }
  JS::RootedValue property(cx);
  if (!JS_GetProperty(cx, event_object, "rc", &property)) {
    outcome.error = failure(cx, control);
    return;
  }
  const bool rc = JS::ToBoolean(property);
  std::optional<std::string> value;
  std::optional<std::string> change;
  if (!JS_GetProperty(cx, event_object, "value", &property) || !(value = detail::text(cx, property)) ||
      !JS_GetProperty(cx, event_object, "change", &property) || !(change = detail::text(cx, property))) {
    outcome.error = failure(cx, control);
    return;
  }
  outcome.result = std::move(result);
  outcome.rc = rc;
  outcome.value = std::move(*value);
  outcome.change = std::move(*change);
}

}  // namespace

Outcome run_here(std::string_view script, const Event& event, const DocInfo& doc, std::span<const FieldState> fields,
                 std::span<const std::string> doc_scripts, const Limits& limits) {
  Outcome outcome;
  outcome.value = event.value;
  outcome.change = event.change;
  auto cx = detail::new_context(limits.memory);
  if (!cx) {
    outcome.error = Error(Error::Kind::EngineCouldNotStart, cx.error());
    return outcome;
  }
  detail::Host host;
  {
    // The context goes on the thread that made it, also when a failure
    // escapes the run.
    struct Destroy {
      JSContext* cx;
      ~Destroy() { detail::destroy_context(cx); }
    } destroy{*cx};
    host.fields.assign(fields.begin(), fields.end());
    host.doc = doc;
    run_scripts(*cx, host, script, event, doc_scripts, limits, outcome);
  }
  if (outcome.error) {
    outcome.value = event.value;
    outcome.change = event.change;
    outcome.result.reset();
    outcome.rc = true;
  }
  for (std::size_t index : host.changed) outcome.fields.push_back(host.fields[index].clone());
  outcome.alerts = std::move(host.alerts);
  outcome.console = std::move(host.console);
  outcome.requests = std::move(host.requests);
  outcome.dropped = host.dropped;
  return outcome;
}

Outcome run(std::string_view script, const Event& event, const DocInfo& doc, std::span<const FieldState> fields,
            std::span<const std::string> doc_scripts, const Limits& limits) {
  if (auto refused = refuse(script)) return refusal(event, std::move(*refused));
  for (const std::string& doc_script : doc_scripts)
    if (auto refused = refuse(doc_script)) return refusal(event, std::move(*refused));

  std::optional<Outcome> outcome;
  auto worker = platform::Thread::spawn("tavrel-js",
                                        [&] {
                                          try {
                                            outcome = run_here(script, event, doc, fields, doc_scripts, limits);
                                          } catch (const std::exception&) {
                                            outcome.reset();
                                          }
                                        },
                                        {.stack_size = kWorkerStack});
  if (!worker) return refusal(event, Error(Error::Kind::EngineCouldNotStart, worker.error().display()));
  worker->join();
  if (!outcome) return refusal(event, Error(Error::Kind::Internal));
  return std::move(*outcome);
}

}  // namespace tavrel::js
