// What a program and the module holding the script engine agree on: the
// module's one entry point, found by name when the module is loaded, so that
// a program pays for SpiderMonkey only once it runs its first script.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "js/run.h"
#include "js/xfa_host.h"

namespace tavrel::js {

// The arguments of one js::run.
struct ModuleRun {
  std::string_view script;
  const Event* event = nullptr;
  const DocInfo* doc = nullptr;
  std::span<const FieldState> fields;
  std::span<const std::string> doc_scripts;
  const Limits* limits = nullptr;
};

// Runs js::run with the arguments into `out`.
using RunEntry = void(const ModuleRun& run, Outcome& out);
inline constexpr const char* kRunEntry = "tavrel_js_run";

// A js::Session: made (nothing when it cannot be), run in as js::run runs,
// and ended, which frees it.
using SessionOpenEntry = Session*();
using SessionRunEntry = void(Session* session, const ModuleRun& run, Outcome& out);
using SessionCloseEntry = void(Session* session);
inline constexpr const char* kSessionOpenEntry = "tavrel_js_session_open";
inline constexpr const char* kSessionRunEntry = "tavrel_js_session_run";
inline constexpr const char* kSessionCloseEntry = "tavrel_js_session_close";

// The arguments of one xfa::run_xfa_within.
struct ModuleXfaRun {
  std::string_view source;
  const xfa::XfaEvent* event = nullptr;
  const xfa::XfaDocFacts* facts = nullptr;
  std::shared_ptr<const xfa::XfaNode> root;
  std::shared_ptr<const xfa::XfaTreeEdits> edits;
  std::uint64_t loop_limit = 0;
  std::uint64_t recursion_limit = 0;
  std::chrono::nanoseconds time_limit{0};
};

// Runs xfa::run_xfa_within with the arguments into `out`.
using XfaRunEntry = void(const ModuleXfaRun& run, xfa::XfaOutcome& out);
inline constexpr const char* kXfaRunEntry = "tavrel_js_xfa_run";

}  // namespace tavrel::js
