/*
 * Runs whole scripts, alone, in a Session and from several threads, and checks the Outcome that
 * comes back. Document scripts run first and the event script last, in one global scope;
 * afterwards the event's rc, value and change are read back. Other tests drive scripts into the
 * limits on loops, depth, memory and time or cancel them, and check that the error is the expected
 * one. The last group watches the process's threads by name and compares concurrent runs with
 * serial ones.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "js/run.h"
#include "threads.h"

namespace tavrel::js {
namespace {

using namespace std::chrono_literals;

// The default event carries the value "given", so a test can tell an untouched value from one the
// script wrote or emptied.
Outcome run_script(std::string_view script, const std::vector<std::string>& doc_scripts = {},
                   const Event& event = Event::field("Validate", "total", "given"), Limits limits = {}) {
  return run(script, event, DocInfo{}, {}, doc_scripts, limits);
}

std::string error_text(const Outcome& outcome) { return outcome.error ? outcome.error->display() : "(none)"; }

TEST(Run, EventReadBack) {
  struct Case {
    const char* script;
    bool rc;
    std::optional<std::string> result;
    std::string value;
  };
  // rc is read once, after the script, by the language's truth rules: 0, '' and null give false,
  // and a later 'yes' overrides an earlier false. The result is the script's completion value as
  // text. undefined means no result, while null gives an empty one. For event.value both null and
  // undefined give an empty text.
  const Case cases[] = {
      {"event.rc = 0", false, "0", "given"},
      {"event.rc = ''", false, "", "given"},
      {"event.rc = null", false, "", "given"},
      {"event.rc = false; event.rc = 'yes'", true, "yes", "given"},
      {"var unused = 1", true, std::nullopt, "given"},
      {"undefined", true, std::nullopt, "given"},
      {"null", true, "", "given"},
      {"'a' + 'b'", true, "ab", "given"},
      {"({})", true, "[object Object]", "given"},
      {"event.value = null", true, "", ""},
      {"event.value = undefined; 7", true, "7", ""},
      {"event.value = 12.5", true, "12.5", "12.5"},
      // The read-back uses the event object the run made.
      {"event = {rc: false, value: 'other'}; 1", true, "1", "given"},
      {"this.event.rc = false; 1", false, "1", "given"},
  };
  for (const Case& c : cases) {
    const Outcome out = run_script(c.script);
    EXPECT_FALSE(out.error) << c.script << ": " << error_text(out);
    EXPECT_EQ(out.rc, c.rc) << c.script;
    EXPECT_EQ(out.result, c.result) << c.script;
    EXPECT_EQ(out.value, c.value) << c.script;
  }
}

TEST(Run, ChangeIsReadBackAndEventPropertiesStartFromTheEvent) {
  Event event = Event::field("Keystroke", "name.first", "Ann");
  event.change = "x";
  // The assignment to change sits after the join, and its comma expression adds an empty string.
  // The joined text thus shows the starting values, while the Outcome shows the written "y".
  const Outcome out = run_script(
      "[event.name, event.type, event.value, event.change, event.changeEx, event.willCommit, event.rc,"
      " event.target, event.targetName, event.selStart, event.selEnd, event.commitKey, event.modifier,"
      " event.shift].join('|') + (event.change = 'y', '')",
      {}, event);
  ASSERT_FALSE(out.error) << error_text(out);
  EXPECT_EQ(out.result, "Keystroke|Field|Ann|x|x|true|true|[object Object]|name.first|0|0|0|false|false");
  EXPECT_EQ(out.change, "y");

  // A document event has no field behind it: target is null rather than undefined, and targetName
  // is an empty string.
  const Outcome doc =
      run_script("[event.type, event.willCommit, event.target === null, event.targetName === ''].join()", {},
                 Event::doc("Console"));
  EXPECT_EQ(doc.result, "Doc,false,true,true");
}

TEST(Run, DocumentScriptsShareTheGlobalScopeAndAThrowStopsTheRun) {
  // Both document scripts run before the event script, which sees their variables: 2 * 21 is 42.
  const Outcome shared = run_script("base * factor", {"var base = 2;", "var factor = 21;"});
  EXPECT_EQ(shared.result, "42");

  // The second document script throws, so neither the third nor the event script runs. What the
  // first recorded is kept, and value and rc remain those of the event.
  const Outcome out =
      run_script("app.alert('event'); event.value = 'changed'; event.rc = false",
                 {"app.alert('first'); console.println('line')", "throw new Error('doc')", "app.alert('third')"});
  EXPECT_EQ(error_text(out), "Error: doc");
  EXPECT_EQ(out.alerts, std::vector<std::string>{"first"});
  EXPECT_EQ(out.console, std::vector<std::string>{"line"});
  EXPECT_EQ(out.value, "given");
  EXPECT_TRUE(out.rc);
  EXPECT_FALSE(out.result);
}

TEST(Run, ThrownValuesAndReadBackFailuresKeepWhatWasRecorded) {
  // The third and fourth scripts run to their end and fail only when event.value or the result is
  // turned into text. They are reported like a throw in the script, and the event's own value is
  // returned.
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"app.alert('kept'); throw new TypeError('bad')", "TypeError: bad"},
      {"app.alert('kept'); throw 'plain'", "uncaught exception: plain"},
      {"app.alert('kept'); event.value = {toString: function() { throw new Error('no text') }}", "Error: no text"},
      {"app.alert('kept'); ({toString: function() { throw new RangeError('no result') }})", "RangeError: no result"},
      {"app.alert('kept'); syntax error here", "SyntaxError: unexpected token: identifier"},
  };
  for (const auto& c : cases) {
    const Outcome out = run_script(c.script);
    EXPECT_EQ(error_text(out), c.error) << c.script;
    // Only the SyntaxError text begins with S. That script fails to compile, so its alert does not
    // run; the others alert once before they fail.
    EXPECT_EQ(out.alerts.size(), c.error[0] == 'S' ? 0u : 1u) << c.script;
    EXPECT_EQ(out.value, "given");
    EXPECT_TRUE(out.rc);
  }
}

TEST(Run, ARefusedScriptFailsTheRunBeforeAnythingRuns) {
  // One bracket more than the 64 that may be open. The script before it in the list is acceptable,
  // yet its alert is missing too: every text is checked before the first one runs.
  const std::string deep(65, '[');
  const Outcome doc = run_script("app.alert('event')", {"app.alert('doc')", deep});
  EXPECT_EQ(error_text(doc), "the script is nested too deeply to run safely");
  EXPECT_TRUE(doc.alerts.empty());
  EXPECT_EQ(doc.value, "given");
  EXPECT_TRUE(doc.rc);

  const Outcome event = run_script(std::string(262'145, ' '));
  EXPECT_EQ(error_text(event), "the script is too long (256 KiB; the limit is 256 KiB)");
}

// Peak resident memory of this process, from the kernel's account.
std::uint64_t peak_resident_bytes() {
  // The number follows the six characters of "VmHWM:" and is in kB, hence the factor of 1024. It
  // is the peak of the whole process since its start, so earlier tests run in the same process
  // count too. The result is 0 if the line is not found.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

TEST(Run, HostileScriptsEndWithTheirLimit) {
  struct Case {
    const char* script;
    const char* error;
  };
  // A script cannot outlive a limit by catching it: neither catch nor finally runs once loops or
  // time are used up, or 'finally ran' would be among the alerts. The regular expression
  // backtracks inside a single call, where no script loop is counted, so only the clock stops it.
  // A failed string doubling can be caught, and that script goes on until its loops run out.
  const Case cases[] = {
      {"for(;;){}", "the script looped too many times"},
      {"while(1){try{for(;;){}}catch(e){}}", "the script looped too many times"},
      {"try { for(;;){} } finally { app.alert('finally ran') }", "the script looped too many times"},
      {"function f(){f()}f()", "the script is nested too deeply"},
      {"function f(){try{f()}catch(e){f()}}f()", "the script is nested too deeply"},
      {"/(a+)+$/.test('a'.repeat(40)+'b')", "the script ran too long"},
      {"try { /(a+)+$/.test('a'.repeat(40)+'b') } catch (e) {} for(;;){}", "the script ran too long"},
      {"var s='x';for(;;)s+=s", "the script used too much memory"},
      {"var s='x'; for(;;) try { s += s } catch (e) { s = 'x' }", "the script looped too many times"},
      // A new flat string of 1 MiB each time round.
      {"var a = [], big = 'x'.repeat(1 << 20); for(;;) { var s = a.length + big; s.indexOf('#'); a.push(s) }",
       "the script used too much memory"},
      {"var a = []; for(;;) a.push({n: a.length, list: [1, 2, 3]})", "the script looped too many times"},
  };
  for (const Case& c : cases) {
    Limits limits;
    // A second for the scripts that only time stops; the others end by their
    // own limit well before, however busy the machine.
    limits.time = std::string_view(c.error) == "the script ran too long" ? 1s : 60s;
    const Outcome out = run_script(c.script, {}, Event::field("Validate", "total", "given"), limits);
    EXPECT_EQ(error_text(out), c.error) << c.script;
    EXPECT_TRUE(out.rc) << c.script;
    // A stopped run reports the event's own value and rc, as if the script had changed nothing.
    EXPECT_EQ(out.value, "given") << c.script;
    EXPECT_FALSE(out.result) << c.script;
    EXPECT_TRUE(out.alerts.empty()) << c.script;
  }
  // Each run stayed near its cap of 256 MiB.
  EXPECT_LT(peak_resident_bytes(), std::uint64_t{1} << 30);
}

TEST(Run, FloodsKeepTheirBoundsAndCountTheRest) {
  // The first 100 alerts are kept and the rest only counted, so a flood costs no memory for texts
  // nobody will see.
  const Outcome alerts = run_script("for(;;) app.alert('again')");
  EXPECT_EQ(error_text(alerts), "the script looped too many times");
  EXPECT_EQ(alerts.alerts.size(), 100u);
  EXPECT_GT(alerts.dropped.alerts, 999'000u);

  const Outcome urls = run_script("for(;;) app.launchURL('http://a')");
  EXPECT_EQ(error_text(urls), "the script looped too many times");
  // Repeated launches of the same address leave a single request; the others count as dropped.
  // Beeps, further down, are kept one by one.
  EXPECT_EQ(urls.requests, std::vector<Request>{{Request::OpenUrl{"http://a"}}});
  EXPECT_GT(urls.dropped.requests, 999'000u);

  const Outcome lines = run_script("for (var i = 0; i < 1500; i++) console.println(i)");
  ASSERT_FALSE(lines.error) << error_text(lines);
  ASSERT_EQ(lines.console.size(), 1000u);
  EXPECT_EQ(lines.console.back(), "999");
  EXPECT_EQ(lines.dropped.console_lines, 500u);

  const Outcome requests = run_script("for (var i = 0; i < 10005; i++) app.beep(); print(); print()");
  ASSERT_FALSE(requests.error) << error_text(requests);
  EXPECT_EQ(requests.requests.size(), 10'000u);
  // 10,005 beeps and two prints make 10,007 requests, of which 10,000 are kept.
  EXPECT_EQ(requests.dropped.requests, 7u);
}

// What counts is the nesting of the script's own functions together, not of each one alone. f(200)
// nests 201 calls and passes, f(300) nests 301 and stops. With two functions, f(120) nests 121
// calls of f and 120 of g, 241 in all, while f(150) reaches 301. The map case also nests 241
// script functions; counting map itself would take it to 361.
TEST(Run, RecursionDepthTable) {
  const struct {
    const char* script;
    bool stops;
  } cases[] = {
      {"function f(n){return n ? f(n-1) + 1 : 0} f(200)", false},
      {"function f(n){return n ? f(n-1) + 1 : 0} f(300)", true},
      {"function f(n){return n ? g(n-1) + 1 : 0} function g(n){return f(n)} f(120)", false},
      {"function f(n){return n ? g(n-1) + 1 : 0} function g(n){return f(n)} f(150)", true},
      // Library functions between the script's own do not count.
      {"function f(n){return n ? [n].map(function(){return f(n-1)})[0] : 0} f(120)", false},
      // A warmed-up function nests as deep as a cold one.
      {"function f(n){return n ? f(n-1) + 1 : 0} for (var i = 0; i < 5000; i++) f(10); f(300)", true},
  };
  for (const auto& c : cases) {
    const Outcome out = run_script(c.script);
    if (c.stops) {
      EXPECT_EQ(error_text(out), "the script is nested too deeply") << c.script;
    } else {
      EXPECT_FALSE(out.error) << c.script << ": " << error_text(out);
    }
  }
}

TEST(Run, TheLoopLimitCountsBackEdgesAndCallsOfTheWholeRun) {
  Limits limits;
  limits.loops = 1000;
  const auto run_with = [&](const char* script, const std::vector<std::string>& docs = {}) {
    return error_text(run_script(script, docs, Event::doc("Console"), limits));
  };
  EXPECT_EQ(run_with("for (var i = 0; i < 900; i++) {}"), "(none)");
  EXPECT_EQ(run_with("for (var i = 0; i < 1100; i++) {}"), "the script looped too many times");
  // 600 rounds and 600 calls make 1200, over the limit of 1000, though neither would exceed it
  // alone.
  EXPECT_EQ(run_with("function f(){} for (var i = 0; i < 600; i++) f()"), "the script looped too many times");
  // The document script's 600 rounds are added to the event script's 600, because the count runs
  // on from one script to the next.
  EXPECT_EQ(run_with("for (var i = 0; i < 600; i++) {}", {"for (var i = 0; i < 600; i++) {}"}),
            "the script looped too many times");
}

// A session's runs share its context and nothing else: what one run left
// in its global, in the built-ins' prototypes or in the document scripts'
// scope is gone in the next, and each outcome is a fresh run's.
TEST(Session, RunsShareTheContextAndNothingElse) {
  Session session;
  const Event event = Event::field("Calculate", "total", "given");
  // In a fresh global both variables are still undefined when their own initialisers read them,
  // giving "undefined" and "undefined!". A value left by an earlier run would make them "string"
  // and "string!".
  const std::vector<std::string> doc_scripts{"var seen = typeof seen; var counter = (typeof counter) + '!'"};
  // Leaves a trace of every kind: a global property, a variable, changed prototypes, a replaced
  // built-in function and a promise callback that writes a global after the script's own code has
  // ended.
  const char* leaving =
      "globalThis.left = 1; var v = 2; Object.prototype.x = 3; Array.prototype.push = null; "
      "String.prototype.trim = function(){ return 'patched' }; Math.random = () => 4; "
      "new Promise(r => r()).then(() => { globalThis.late = 1 }); event.value = 'first'";
  const char* looking =
      "[typeof left, typeof v, ({}).x, typeof [].push, ' a '.trim(), Math.random() === 4, typeof late, seen, "
      "counter].join(',')";
  // The empty third entry is ({}).x, which is undefined and which join writes as nothing.
  const std::string clean = "undefined,undefined,,function,a,false,undefined,undefined,undefined!";
  const FieldState field{.name = "total", .value = {"1"}};
  const std::vector<FieldState> fields{field};
  Outcome first = session.run(leaving, event, DocInfo{}, fields, doc_scripts, Limits{});
  EXPECT_EQ(error_text(first), "(none)");
  EXPECT_EQ(first.value, "first");
  for (int round = 0; round < 3; ++round) {
    const Outcome later = session.run(looking, event, DocInfo{}, fields, doc_scripts, Limits{});
    // Compares the whole Outcome with that of a run outside the session, so a difference in any
    // compared field shows, not just in the result.
    EXPECT_EQ(later, run(looking, event, DocInfo{}, fields, doc_scripts, Limits{}));
    EXPECT_EQ(later.result, clean);
    EXPECT_EQ(later.value, "given");
  }
  EXPECT_EQ(session.contexts_made(), 1u);
}

// A run that fails or hits a limit leaves no context for the next run, nor
// does one made for another memory limit serve; a refused script makes none.
TEST(Session, AFailedRunLeavesNoContextBehind) {
  Session session;
  const Event event = Event::doc("Console");
  // A limit low enough to be reached quickly. The three closing runs of 900 rounds make 2700
  // together, so they pass only if the count starts from zero for each run.
  Limits few;
  few.loops = 1000;
  const auto run_in = [&](const char* script, const Limits& limits = {}) {
    return session.run(script, event, DocInfo{}, {}, {}, limits);
  };
  EXPECT_EQ(run_in("1 + 1").result, "2");
  EXPECT_EQ(session.contexts_made(), 1u);
  EXPECT_EQ(error_text(run_in("for(;;){}", few)), "the script looped too many times");
  EXPECT_EQ(run_in("'after the limit'").result, "after the limit");
  // The run that hit its limit had reused the first context, which was then dropped; the next run
  // had to make the second. The throw below does the same to that one.
  EXPECT_EQ(session.contexts_made(), 2u);
  EXPECT_EQ(error_text(run_in("throw 1")), "uncaught exception: 1");
  EXPECT_EQ(run_in("typeof left").result, "undefined");
  EXPECT_EQ(session.contexts_made(), 3u);
  Limits smaller;
  // 64 MiB. The context left by the run before was made for the default memory limit, so this run
  // needs one of its own.
  smaller.memory = std::uint64_t{64} << 20;
  EXPECT_EQ(run_in("'other memory'", smaller).result, "other memory");
  EXPECT_EQ(session.contexts_made(), 4u);
  const std::string deep(65, '[');
  EXPECT_EQ(error_text(run_in(deep.c_str())), "the script is nested too deeply to run safely");
  EXPECT_EQ(session.contexts_made(), 4u) << "refused before it ran";
  // Each run is counted by its own limit from zero.
  for (int round = 0; round < 3; ++round)
    EXPECT_EQ(error_text(run_in("for (var i = 0; i < 900; i++) {}", few)), "(none)");
}

TEST(Run, CancelFromAnotherThread) {
  // The two scripts spend their time in different places, one in a script loop and one inside a
  // single regular expression match. Cancelling has to reach both.
  for (const char* script : {"for(;;){}", "/(a+)+$/.test('a'.repeat(40)+'b')"}) {
    Limits limits;
    // With no practical limit on loops and an hour of time, only the cancel request can end the
    // run within the 30 seconds allowed below.
    limits.loops = UINT64_MAX;
    limits.time = 1h;
    limits.cancel = std::make_shared<Cancel>();
    // The capture copies the shared pointer, so the Cancel object stays alive for this thread
    // whatever happens to limits.
    std::thread canceller([cancel = limits.cancel] {
      std::this_thread::sleep_for(100ms);
      cancel->cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    const Outcome out = run_script(script, {}, Event::doc("Console"), limits);
    canceller.join();
    EXPECT_EQ(error_text(out), "the script was cancelled") << script;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    // A run given a cancelled request stops at once.
    EXPECT_EQ(error_text(run_script(script, {}, Event::doc("Console"), limits)), "the script was cancelled");
  }
}

// Runaway scripts stopped by their clock, one after another, in a session
// and from several threads at once: once the runs have returned, no worker
// or clock thread of theirs is left.
TEST(Run, NoThreadOfARunOutlivesIt) {
  Limits limits;
  limits.loops = UINT64_MAX;
  limits.time = 20ms;
  for (int i = 0; i < 64; ++i)
    ASSERT_EQ(error_text(run_script("while(1){}", {}, Event::doc("Console"), limits)), "the script ran too long");
  {
    // The inner block ends the session before the threads are looked for, so a worker it keeps
    // between runs has to be gone as well.
    Session session;
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(error_text(session.run("while(1){}", Event::doc("Console"), DocInfo{}, {}, {}, limits)),
                "the script ran too long");
  }
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i)
    callers.emplace_back([&] { EXPECT_TRUE(run_script("while(1){}", {}, Event::doc("Console"), limits).error); });
  for (std::thread& t : callers) t.join();
  // Waits up to a second for each name, because the clock's thread lingers for a moment after the
  // last run before it ends.
  for (const char* name : {"tavrel-js-clock", "tavrel-js"})
    EXPECT_TRUE(testing::threads_gone_by(name, std::chrono::steady_clock::now() + 1s)) << name;
}

// Runs one after another share the clock's thread: it waits a moment for
// the next run rather than being started and waited out for each (a batch
// of short runs would wait on the system to start a thread every time),
// then ends by itself.
TEST(Run, RunsInTurnShareOneClockThread) {
  ASSERT_FALSE(run_script("1 + 1").error);
  // A thread takes its name once it runs.
  std::set<std::string> first;
  // Polls every millisecond for up to a second until the name shows up, since looking just once
  // could come too early.
  for (const auto until = std::chrono::steady_clock::now() + 1s;
       first.empty() && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(1ms))
    first = testing::thread_ids_named("tavrel-js-clock");
  ASSERT_EQ(first.size(), 1u);
  for (int i = 0; i < 20; ++i) {
    ASSERT_FALSE(run_script("1 + 1").error);
    // Comparing thread ids, not their number, catches a thread that ended and was replaced by
    // another of the same name.
    EXPECT_EQ(testing::thread_ids_named("tavrel-js-clock"), first) << i;
  }
  EXPECT_TRUE(testing::threads_gone_by("tavrel-js-clock", std::chrono::steady_clock::now() + 1s));
}

TEST(Run, ConcurrentRunsEqualSerialOnes) {
  // The mix covers plain results, alerts, a changed rc, console lines, a page request, a thrown
  // error and two limits. None of the scripts reads the time or random numbers, so two runs of one
  // script can be compared for equality.
  const std::vector<std::string> scripts = {
      "var n = 0; for (var i = 0; i < 20000; i++) n += i; n",
      "app.alert('one'); app.alert({cMsg: 'two'}); event.rc = false",
      "for(;;){}",
      "function f(){f()}f()",
      "console.println(JSON.stringify({a: [1, 2, {b: 'c'}]})); pageNum = 3",
      "'x'.repeat(1000).replace(/x/g, 'yz').length",
      "throw new Error('boom')",
      "var s = ''; for (var i = 0; i < 2000; i++) s += String.fromCharCode(65 + i % 26); s.slice(0, 30)",
  };
  DocInfo doc;
  // Gives the script that sets pageNum to 3 a page to go to; without pages it would be held at 0.
  doc.page_count = 5;
  const Event event = Event::field("Calculate", "sum", "1");
  const std::vector<std::string> doc_scripts = {"var shared = 1;"};
  std::vector<Outcome> serial;
  for (const auto& script : scripts) serial.push_back(run(script, event, doc, {}, doc_scripts, Limits{}));
  // Sized in advance so that each thread writes only its own element. Growing the vector from the
  // threads would be a data race and could move elements while others write.
  std::vector<Outcome> concurrent(scripts.size());
  std::vector<std::thread> threads;
  // The index is captured by value because the loop changes it while the threads run; everything
  // else is shared by reference and only read, apart from the thread's own slot.
  for (std::size_t i = 0; i < scripts.size(); ++i)
    threads.emplace_back([&, i] { concurrent[i] = run(scripts[i], event, doc, {}, doc_scripts, Limits{}); });
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < scripts.size(); ++i) EXPECT_EQ(concurrent[i], serial[i]) << scripts[i];
}

}  // namespace
}  // namespace tavrel::js
