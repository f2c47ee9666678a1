// XFA JavaScript event scripts: one run in a fresh engine context on a
// worker thread of its own, under the caller's loop, recursion and time
// limits. What a script asks for comes back as the outcome's effects.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "js/xfa_host.h"

namespace tavrel::js::xfa {

// Engine memory of one run, strings, arrays and the texts the host keeps
// included.
inline constexpr std::uint64_t kXfaMemory = std::uint64_t{256} << 20;
// How long after the time limit an abandoned run stops itself, should the
// stop request of the waiting side not reach it.
inline constexpr std::chrono::seconds kBackstop{1};

// Pre-checks `source` (js::refuse; a refused text starts no thread), runs it
// on a new thread "tavrel-xfa-js" and waits for it: 10 s to start, then
// `time_limit`. A run that overruns is abandoned and asked to stop; it
// stops itself at the latest 1 s after the time limit. Never fails as a
// call: every problem comes back in the outcome.
XfaOutcome run_xfa_within(std::string_view source, const XfaEvent& event, const XfaDocFacts& facts, XfaNode root,
                          std::uint64_t loop_limit, std::uint64_t recursion_limit, std::chrono::nanoseconds time_limit);
// The same over a tree the caller keeps for later runs: the run reads it
// before it starts the script and lets go of it before it reports. With
// edits, the run reads the tree with their values; the runs of one version
// of a tree each apply only the edits made since the last, on the list the
// worker kept of it.
XfaOutcome run_xfa_within(std::string_view source, const XfaEvent& event, const XfaDocFacts& facts,
                          std::shared_ptr<const XfaNode> root, std::uint64_t loop_limit, std::uint64_t recursion_limit,
                          std::chrono::nanoseconds time_limit, std::shared_ptr<const XfaTreeEdits> edits = nullptr);

// The same run's work on the calling thread, without the pre-check; the
// engine's own time limit is `time_limit` itself.
XfaOutcome run_xfa_here(std::string_view source, const XfaEvent& event, const XfaDocFacts& facts, XfaNode root,
                        std::uint64_t loop_limit, std::uint64_t recursion_limit, std::chrono::nanoseconds time_limit);

// Once a process: a throwaway context that evaluates one small script, so
// that the first run does not pay for the engine's start.
void warm_up();

}  // namespace tavrel::js::xfa
