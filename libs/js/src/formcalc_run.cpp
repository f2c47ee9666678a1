// A FormCalc run: on its own worker thread, or its work on the calling one.
#include <algorithm>
#include <expected>
#include <memory>
#include <span>
#include <utility>

#include "formcalc_interp.h"
#include "js/error.h"
#include "js/formcalc.h"
#include "kept_form.h"
#include "standing.h"

namespace tavrel::js::formcalc {

namespace {

// run_parsed clamps the caller's nesting limit into these bounds: a request for 0 becomes 8, one
// for 1000 becomes 128, and one for 50 stays 50.
constexpr std::uint64_t kMinNesting = 8;
constexpr std::uint64_t kMaxNesting = 128;

// The script parsed, or the outcome that refuses it.
std::expected<std::vector<Stmt>, xfa::XfaOutcome> parsed(std::string_view source) {
  // Both refusals travel as a finished outcome with its error set, so callers can return it as it
  // is.
  xfa::XfaOutcome outcome;
  // The size is tested before the parse, so an oversized script costs no scanning. A script of
  // exactly kMaxScriptBytes is still parsed.
  if (source.size() > kMaxScriptBytes) {
    outcome.error = Error::too_long(source.size()).display();
    return std::unexpected(std::move(outcome));
  }
  auto stmts = parse(source);
  if (!stmts) {
    outcome.error = std::move(stmts.error());
    return std::unexpected(std::move(outcome));
  }
  return std::move(*stmts);
}

// Runs statements that already parsed and gathers what the host recorded. Notes, effects and
// console lines are taken after a failed run too, so the outcome shows what happened up to the
// error. The effects and console are moved out, which leaves the host spent.
xfa::XfaOutcome run_parsed(std::span<const Stmt> stmts, xfa::XHost& host, const xfa::XfaEvent& event,
                           std::uint64_t loop_budget, std::uint64_t nesting_limit, std::chrono::nanoseconds time_limit,
                           WallClock clock, const std::atomic<bool>* cancelled) {
  xfa::XfaOutcome outcome;
  // The host and the interpreter watch the same flag, so it must outlive this call.
  host.stop = cancelled;
  // The deadline is counted from here, after the parse, so parsing takes nothing from time_limit.
  Interp interp(host, event, xfa::deadline_after(Interp::Clock::now(), time_limit), loop_budget,
                std::clamp(nesting_limit, kMinNesting, kMaxNesting), std::move(clock));
  interp.cancelled = cancelled;
  if (auto done = interp.block(stmts); !done) {
    outcome.error = std::move(done.error());
  } else {
    // A script may end on a reference to a node. It is resolved to the node's present value while
    // the host still exists.
    const Val last = interp.deref(std::move(done->last));
    outcome.result = interp.to_str(last);
    // A null result leaves result_bool unset, which keeps it apart from a false one such as 0.
    if (!interp.is_null(last)) outcome.result_bool = interp.truthy(last);
  }
  outcome.notes = host.notes();
  outcome.effects = std::move(host.effects);
  outcome.console = std::move(host.console);
  xfa::clip_result(outcome);
  return outcome;
}

// Declared ahead because pool() passes its address and its body calls pool() in turn.
void release_pool();

// FormCalc's standing workers: they need no engine, only the form their last
// run left. Never destroyed: the exit handler reads it after static
// destruction began.
xfa::StandingPool& pool() {
  // A function-local static is built once, even when several threads make the first call together.
  static auto* instance = new xfa::StandingPool("tavrel-formcalc", xfa::WorkerHooks{}, release_pool);
  return *instance;
}

void release_pool() { pool().release_idle(); }

}  // namespace

// Parses before it builds the host, so a script that is refused never touches the form. The tree
// is taken by value and consumed by the run.
xfa::XfaOutcome run_formcalc_here(std::string_view source, const xfa::XfaEvent& event, const xfa::XfaDocFacts& facts,
                                  xfa::XfaNode root, std::uint64_t loop_budget, std::uint64_t nesting_limit,
                                  std::chrono::nanoseconds time_limit, WallClock clock,
                                  const std::atomic<bool>* cancelled) {
  auto stmts = parsed(source);
  if (!stmts) return std::move(stmts.error());
  xfa::XHost host(std::move(root), event.target, facts);
  return run_parsed(*stmts, host, event, loop_budget, nesting_limit, time_limit, std::move(clock), cancelled);
}

xfa::XfaOutcome run_formcalc_within(std::string_view source, const xfa::XfaEvent& event, const xfa::XfaDocFacts& facts,
                                    xfa::XfaNode root, std::uint64_t loop_budget, std::uint64_t nesting_limit,
                                    std::chrono::nanoseconds time_limit, WallClock clock) {
  // The worker and the stop callback each hold a share of the flag, so it stays valid whichever of
  // them finishes last.
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  // The source text, event and facts are copied into the closure, since the caller's references
  // may end before the worker does.
  return xfa::run_on_worker(
      "tavrel-formcalc", time_limit,
      [source = std::string(source), event, facts, root = std::move(root), loop_budget, nesting_limit, time_limit,
       clock = std::move(clock), cancelled](platform::Channel<xfa::Step>& channel) mutable {
        // Sent before the parse, so the start is announced even for a script that is then refused.
        channel.send(xfa::Step{xfa::Step::Started{}});
        xfa::XfaOutcome outcome = run_formcalc_here(source, event, facts, std::move(root), loop_budget, nesting_limit,
                                                    time_limit, clock, cancelled.get());
        channel.send(xfa::Step{xfa::Step::Done{std::move(outcome)}});
      },
      [cancelled] { cancelled->store(true, std::memory_order_relaxed); });
}

// Works on a shared, read-only tree with optional edits, through the form kept at the worker's
// desk, where the other overload consumes a tree of its own.
xfa::XfaOutcome run_formcalc_within(std::string_view source, const xfa::XfaEvent& event, const xfa::XfaDocFacts& facts,
                                    std::shared_ptr<const xfa::XfaNode> root, std::uint64_t loop_budget,
                                    std::uint64_t nesting_limit, std::chrono::nanoseconds time_limit,
                                    std::shared_ptr<const xfa::XfaTreeEdits> edits, WallClock clock) {
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  return pool().run(
      time_limit,
      [source = std::string(source), event, facts, root = std::move(root), edits = std::move(edits), loop_budget,
       nesting_limit, time_limit, clock = std::move(clock),
       cancelled](xfa::Desk& desk, bool& reusable, const std::function<void()>& started) mutable {
        started();
        xfa::XfaOutcome outcome;
        if (auto stmts = parsed(source); !stmts) {
          outcome = std::move(stmts.error());
        } else {
          // This object is built from the tree and the edits, so its scope ends before both are
          // released below.
          xfa::KeptRun run(desk.kept, *root, edits.get(), event.target, facts);
          outcome = run_parsed(*stmts, run.host(), event, loop_budget, nesting_limit, time_limit, std::move(clock),
                               cancelled.get());
        }
        // The caller may change its tree and edits once it has the outcome.
        root.reset();
        edits.reset();
        // A run told to stop leaves its worker to end.
        reusable = !cancelled->load(std::memory_order_relaxed);
        return outcome;
      },
      [cancelled] { cancelled->store(true, std::memory_order_relaxed); });
}

}  // namespace tavrel::js::formcalc
