// A FormCalc run: on its own worker thread, or its work on the calling one.
#include <algorithm>

#include "formcalc_interp.h"
#include "js/error.h"
#include "js/formcalc.h"

namespace tavrel::js::formcalc {

namespace {

constexpr std::uint64_t kMinNesting = 8;
constexpr std::uint64_t kMaxNesting = 128;

}  // namespace

xfa::XfaOutcome run_formcalc_here(std::string_view source, const xfa::XfaEvent& event, const xfa::XfaDocFacts& facts,
                                  xfa::XfaNode root, std::uint64_t loop_budget, std::uint64_t nesting_limit,
                                  std::chrono::nanoseconds time_limit, WallClock clock,
                                  const std::atomic<bool>* cancelled) {
  xfa::XfaOutcome outcome;
  if (source.size() > kMaxScriptBytes) {
    outcome.error = Error::too_long(source.size()).display();
    return outcome;
  }
  auto stmts = parse(source);
  if (!stmts) {
    outcome.error = std::move(stmts.error());
    return outcome;
  }
  xfa::XHost host(std::move(root), event.target, facts);
  host.stop = cancelled;
  Interp interp(host, event, xfa::deadline_after(Interp::Clock::now(), time_limit), loop_budget,
                std::clamp(nesting_limit, kMinNesting, kMaxNesting), std::move(clock));
  interp.cancelled = cancelled;
  if (auto done = interp.block(*stmts); !done) {
    outcome.error = std::move(done.error());
  } else {
    const Val last = interp.deref(std::move(done->last));
    outcome.result = interp.to_str(last);
    if (!interp.is_null(last)) outcome.result_bool = interp.truthy(last);
  }
  outcome.notes = host.notes();
  outcome.effects = std::move(host.effects);
  outcome.console = std::move(host.console);
  xfa::clip_result(outcome);
  return outcome;
}

xfa::XfaOutcome run_formcalc_within(std::string_view source, const xfa::XfaEvent& event, const xfa::XfaDocFacts& facts,
                                    xfa::XfaNode root, std::uint64_t loop_budget, std::uint64_t nesting_limit,
                                    std::chrono::nanoseconds time_limit, WallClock clock) {
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  return xfa::run_on_worker(
      "tavrel-formcalc", time_limit,
      [source = std::string(source), event, facts, root = std::move(root), loop_budget, nesting_limit, time_limit,
       clock = std::move(clock), cancelled](platform::Channel<xfa::Step>& channel) mutable {
        channel.send(xfa::Step{xfa::Step::Started{}});
        xfa::XfaOutcome outcome = run_formcalc_here(source, event, facts, std::move(root), loop_budget, nesting_limit,
                                                    time_limit, clock, cancelled.get());
        channel.send(xfa::Step{xfa::Step::Done{std::move(outcome)}});
      },
      [cancelled] { cancelled->store(true, std::memory_order_relaxed); });
}

}  // namespace tavrel::js::formcalc
