// The script engine's module: js::run behind one C entry point.
#include <exception>
#include <utility>

#include "js/module.h"
#include "js/xfa_run.h"

namespace {

// The outcome of a run that failed inside the module.
void internal_failure(const tavrel::js::ModuleRun& run, tavrel::js::Outcome& out) {
  // A throw leaves `out` as the caller passed it, so it is emptied first. The event's own value
  // and change then go back with the error.
  out = tavrel::js::Outcome{};
  out.value = run.event->value;
  out.change = run.event->change;
  out.error = tavrel::js::Error(tavrel::js::Error::Kind::Internal);
}

}  // namespace

// Only the name follows C: the parameters are C++ types, so the caller must be built with the same
// definitions of them.
extern "C" __attribute__((visibility("default"))) void tavrel_js_run(const tavrel::js::ModuleRun& run,
                                                                     tavrel::js::Outcome& out) {
  try {
    out = tavrel::js::run(run.script, *run.event, *run.doc, run.fields, run.doc_scripts, *run.limits);
  } catch (const std::exception&) {
    internal_failure(run, out);
  }
}

// Null means the session could not be made. The caller owns any other result and hands it to
// tavrel_js_session_close, so that the module that allocated it also frees it.
extern "C" __attribute__((visibility("default"))) tavrel::js::Session* tavrel_js_session_open() {
  try {
    return new tavrel::js::Session();
  } catch (const std::exception&) {
    return nullptr;
  }
}

// `session` must be a non-null result of tavrel_js_session_open that has not been closed yet,
// since it is used without a check.
extern "C" __attribute__((visibility("default"))) void tavrel_js_session_run(tavrel::js::Session* session,
                                                                             const tavrel::js::ModuleRun& run,
                                                                             tavrel::js::Outcome& out) {
  try {
    out = session->run(run.script, *run.event, *run.doc, run.fields, run.doc_scripts, *run.limits);
  } catch (const std::exception&) {
    internal_failure(run, out);
  }
}

extern "C" __attribute__((visibility("default"))) void tavrel_js_session_close(tavrel::js::Session* session) {
  // Deleting null does nothing, so the result of a failed open may be passed here too.
  delete session;
}

extern "C" __attribute__((visibility("default"))) void tavrel_js_xfa_run(const tavrel::js::ModuleXfaRun& run,
                                                                         tavrel::js::xfa::XfaOutcome& out) {
  try {
    // Passing the edits selects the overload over a shared tree, which the caller can keep for
    // later runs.
    out = tavrel::js::xfa::run_xfa_within(run.source, *run.event, *run.facts, run.root, run.loop_limit,
                                          run.recursion_limit, run.time_limit, run.edits);
  } catch (const std::exception&) {
    out = tavrel::js::xfa::XfaOutcome{};
    // An XfaOutcome carries its error as text, hence display().
    out.error = tavrel::js::Error(tavrel::js::Error::Kind::Internal).display();
  }
}
