#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "formcalc_show.h"
#include "js/formcalc.h"
#include "threads.h"

namespace tavrel::js::formcalc {
namespace {

using namespace std::chrono_literals;
using testing::outcome_text;
using testing::ran;
using testing::repeat;

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

std::atomic<bool> stop_told{false};

xfa::XfaOutcome run_within(std::string_view source, std::uint64_t loop_budget, std::chrono::nanoseconds limit) {
  xfa::XfaNode root;
  root.name = "form1";
  root.som = "form1[0]";
  root.kind = 1;
  return run_formcalc_within(source, xfa::XfaEvent{"click", "form1[0]", "", ""}, {}, std::move(root), loop_budget, 256,
                             limit);
}

// Whether no FormCalc worker is left at `deadline`, looking until then.
bool workers_gone_by(std::chrono::steady_clock::time_point deadline) {
  return js::testing::threads_gone_by("tavrel-formcalc", deadline);
}

// A script that needs exactly `depth` levels of nesting: calls of declared
// functions, two levels each, then a number or a negated number.
std::string needing(std::uint64_t depth) {
  const std::uint64_t calls = (depth - 2) / 2;
  std::string script;
  for (std::uint64_t i = 1; i <= calls; ++i)
    script += "func g" + std::to_string(i) + "() do " + (i < calls ? "g" + std::to_string(i + 1) + "()" : "") +
              (i == calls ? (depth % 2 ? "-1" : "1") : "") + " endfunc\n";
  return script + (calls > 0 ? "g1()" : (depth % 2 ? "-1" : "1"));
}

TEST(FormCalcRun, Table) {
  struct Case {
    std::string source;
    std::string outcome;
  };
  const Case cases[] = {
      {"", "= none"},
      {"\n\n; nothing\n", "= none"},
      {"null", "= none"},
      {"0", "=0 false"},
      {"\"\"", "= false"},
      {"var x = \"0.0\" x", "=0.0 false"},
      {"1 + 1", "=2 true"},
      {"1" + std::string(kMaxScriptBytes - 1, ' '), "=1 true"},
      {"1" + std::string(kMaxScriptBytes, ' '), "error: the script is too long (256 KiB; the limit is 256 KiB)"},
      {std::string(kMaxScriptBytes + 1024 * 10, ' '), "error: the script is too long (266 KiB; the limit is 256 KiB)"},
      {"x = \n", "error: line 2: unexpected end of line"},
  };
  for (const Case& c : cases) EXPECT_EQ(ran(c.source), c.outcome) << c.source.substr(0, 40);

  // Through the worker, also a parse error, which leaves everything else
  // empty.
  EXPECT_EQ(outcome_text(run_within("1 + 2", 1'000'000, 3s)), "=3 true");
  const xfa::XfaOutcome failed = run_within("if x", 1'000'000, 3s);
  EXPECT_EQ(outcome_text(failed), "error: line 1: expected then");
  EXPECT_TRUE(failed.effects.empty() && failed.console.empty() && failed.notes.empty());
  EXPECT_FALSE(failed.abandoned);
  EXPECT_EQ(outcome_text(run_within("1" + std::string(kMaxScriptBytes, ' '), 1'000'000, 3s)),
            "error: the script is too long (256 KiB; the limit is 256 KiB)");
}

TEST(FormCalcRun, NestingLimitIsClamped) {
  for (std::uint64_t depth : {8u, 9u, 12u, 41u}) {
    EXPECT_TRUE(ran(needing(depth), 1000, depth).starts_with("=")) << depth;
    EXPECT_EQ(ran(needing(depth + 1), 1000, depth), "error: the script is nested too deeply") << depth;
  }
  // (requested, in force)
  for (auto [requested, used] : {std::pair<std::uint64_t, std::uint64_t>{0, 8},
                                 {2, 8},
                                 {8, 8},
                                 {9, 9},
                                 {127, 127},
                                 {128, 128},
                                 {256, 128},
                                 {kUnlimited, 128}}) {
    EXPECT_TRUE(ran(needing(used), 1000, requested).starts_with("=")) << requested;
    EXPECT_EQ(ran(needing(used + 1), 1000, requested), "error: the script is nested too deeply") << requested;
  }
}

TEST(FormCalcRun, DeadlineIsReadAtBlocksOf256Units) {
  EXPECT_EQ(outcome_text(testing::run_here("while 1 do endwhile", kUnlimited, 128, 1ns)),
            "error: the script ran too long");
  EXPECT_EQ(outcome_text(testing::run_here("1 + 1", kUnlimited, 128, 1ns)), "=2 true");
}

TEST(FormCalcRun, EndlessLoopsStopThemselves) {
  // The cost cap, with neither a deadline nor a loop budget.
  EXPECT_EQ(outcome_text(testing::run_here("while 1 do endwhile", kUnlimited, 128, std::chrono::nanoseconds::max())),
            "error: the script ran too long");
  // A loop with an empty body is charged for its rounds.
  EXPECT_EQ(outcome_text(
                testing::run_here("for i = 1 upto 1e300 do endfor", kUnlimited, 128, std::chrono::nanoseconds::max())),
            "error: the script ran too long");
  EXPECT_EQ(outcome_text(run_within("while 1 do endwhile", 1'000'000, 10s)), "error: the script looped too many times");
}

TEST(FormCalcRun, RunawaysEndAndLeaveNoWorker) {
  static constexpr auto kSlack = 5s;
  // The runs end at their 1 s deadline; the bound leaves room for a busy
  // machine's late wake-ups and still shows that nothing runs on.
  const auto check = [](const xfa::XfaOutcome& out, std::chrono::steady_clock::time_point began) {
    EXPECT_LE(std::chrono::steady_clock::now() - began, kSlack);
    ASSERT_TRUE(out.error);
    EXPECT_TRUE(*out.error == "the script ran longer than 1.0 s and was abandoned" ||
                *out.error == "the script ran too long")
        << *out.error;
    EXPECT_EQ(out.abandoned, *out.error != "the script ran too long");
  };

  auto began = std::chrono::steady_clock::now();
  check(run_within("while 1 do endwhile", kUnlimited, 1s), began);
  EXPECT_TRUE(workers_gone_by(began + kSlack));

  // Eight at once, alike; then eight under a loop budget (with time to use
  // it up on a busy machine).
  for (std::uint64_t budget : {kUnlimited, std::uint64_t{1'000'000}}) {
    began = std::chrono::steady_clock::now();
    std::vector<xfa::XfaOutcome> outs(8);
    std::vector<std::thread> callers;
    for (std::size_t i = 0; i < outs.size(); ++i)
      callers.emplace_back(
          [&outs, i, budget] { outs[i] = run_within("while 1 do endwhile", budget, budget == kUnlimited ? 1s : 60s); });
    for (std::thread& t : callers) t.join();
    for (const xfa::XfaOutcome& out : outs) {
      if (budget == kUnlimited) {
        check(out, began);
      } else {
        EXPECT_EQ(outcome_text(out), "error: the script looped too many times");
      }
    }
    if (budget == kUnlimited) {
      EXPECT_TRUE(workers_gone_by(began + kSlack));
    }
  }
  // A worker hands over its result before its thread has quite ended.
  EXPECT_TRUE(workers_gone_by(std::chrono::steady_clock::now() + kSlack));
}

// An abandoned worker is told to stop and waited for: one that stops when
// told has ended when the call returns, one that does not has ended before
// the next run starts; a told FormCalc run stops at once.
TEST(FormCalcRun, AbandonedWorkersDoNotOutliveTheirRun) {
  stop_told.store(false);  // so that the test can be repeated
  auto out = xfa::run_on_worker(
      "tavrel-told", 50ms,
      [](platform::Channel<xfa::Step>& channel) {
        channel.send(xfa::Step{xfa::Step::Started{}});
        while (!stop_told.load()) std::this_thread::sleep_for(1ms);
      },
      [] { stop_told.store(true); });
  EXPECT_TRUE(out.abandoned);
  EXPECT_EQ(js::testing::threads_named("tavrel-told"), 0);

  out = xfa::run_on_worker("tavrel-deaf", 50ms, [](platform::Channel<xfa::Step>& channel) {
    channel.send(xfa::Step{xfa::Step::Started{}});
    std::this_thread::sleep_for(3s);
  });
  EXPECT_TRUE(out.abandoned);
  EXPECT_EQ(js::testing::threads_named("tavrel-deaf"), 1);
  out = xfa::run_on_worker("tavrel-next", 10s, [](platform::Channel<xfa::Step>& channel) {
    channel.send(xfa::Step{xfa::Step::Started{}});
    xfa::XfaOutcome done;
    done.result = js::testing::threads_named("tavrel-deaf") == 0 ? "alone" : "beside an abandoned run";
    channel.send(xfa::Step{xfa::Step::Done{std::move(done)}});
  });
  EXPECT_EQ(out.result, "alone");

  const std::atomic<bool> told{true};
  xfa::XfaNode root;
  EXPECT_EQ(
      outcome_text(run_formcalc_here("while 1 do endwhile", xfa::XfaEvent{"click", "form1[0]", "", ""}, {},
                                     std::move(root), kUnlimited, 128, std::chrono::nanoseconds::max(), {}, &told)),
      "error: the script ran too long");
}

// Instance operations on a form of nearly the most nodes a run takes: each
// call's work grows with the instances, so a run abandoned in the middle of
// one must still end at once when told.
TEST(FormCalcRun, AbandonedRunsOnALargeFormLeaveNoThread) {
  const auto large_form = [] {
    xfa::XfaNode root;
    root.name = "form1";
    root.som = "form1[0]";
    root.kind = 1;
    for (std::uint64_t i = 0; i + 1 < xfa::kMaxNodes - 1; ++i) {
      xfa::XfaNode row;
      row.name = "row";
      row.som = "form1[0].row[" + std::to_string(i) + "]";
      row.index = i;
      row.repeatable = true;
      row.kind = 1;
      root.children.push_back(std::move(row));
    }
    return root;
  };
  for (const char* script :
       {"while 1 do form1._row.setInstances(1) endwhile", "while 1 do form1._row.removeInstance(1) endwhile"}) {
    const xfa::XfaOutcome out = run_formcalc_within(script, xfa::XfaEvent{"click", "form1[0]", "", ""}, {},
                                                    large_form(), kUnlimited, 256, 300ms);
    EXPECT_TRUE(out.abandoned) << script;
    EXPECT_EQ(js::testing::threads_named("tavrel-formcalc"), 0) << script;
  }
}

TEST(FormCalcRun, WaitingForTheWorker) {
  // A worker that overruns is abandoned; its late result goes nowhere.
  auto out = xfa::run_on_worker("tavrel-test", 100ms, [](platform::Channel<xfa::Step>& channel) {
    channel.send(xfa::Step{xfa::Step::Started{}});
    std::this_thread::sleep_for(400ms);
    channel.send(xfa::Step{xfa::Step::Done{}});
  });
  EXPECT_EQ(out.error, "the script ran longer than 0.1 s and was abandoned");
  EXPECT_TRUE(out.abandoned);

  // An exception in the worker, before or after it started, and a worker
  // that ends without a result.
  for (bool started : {false, true}) {
    out = xfa::run_on_worker("tavrel-test", 10s, [started](platform::Channel<xfa::Step>& channel) {
      if (started) channel.send(xfa::Step{xfa::Step::Started{}});
      throw std::runtime_error("broken");
    });
    EXPECT_EQ(out.error, "the script stopped with an internal error");
    EXPECT_FALSE(out.abandoned);
  }
  out = xfa::run_on_worker("tavrel-test", 10s, [](platform::Channel<xfa::Step>&) {});
  EXPECT_EQ(out.error, "the script stopped with an internal error");

  // A worker that reports at once, without starting first.
  out = xfa::run_on_worker("tavrel-test", 10s, [](platform::Channel<xfa::Step>& channel) {
    xfa::XfaOutcome done;
    done.result = "early";
    channel.send(xfa::Step{xfa::Step::Done{std::move(done)}});
  });
  EXPECT_EQ(out.result, "early");
  EXPECT_FALSE(out.error);
}

}  // namespace
}  // namespace tavrel::js::formcalc
