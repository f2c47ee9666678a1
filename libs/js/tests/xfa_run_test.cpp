/*
 * Runs scripts from source to outcome, through the JavaScript and FormCalc entry points and the
 * xfa-script program, and compares the errors, results, effects, console lines and notes that come
 * back. Several tests walk a table of scripts, each run on a form of its own. Others press on the
 * machinery around a script: trees shared between runs, time limits with worker threads that must
 * end, and the exit of the process while a worker is held. Threads are counted by name across the
 * whole process, so a worker left by an earlier test in it would count as well.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "js/formcalc.h"
#include "js/xfa_run.h"
#include "threads.h"
#include "xfa_form.h"

namespace tavrel::js::xfa {
namespace {

using namespace std::chrono_literals;
using E = XfaEffect;

// With this loop budget the time limit is what ends a run that never finishes.
constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// Runs on the small form, with a click on form1 that carries "new" and "old" as the event's texts.
// The default loop budget ends an empty endless loop before the three seconds are up.
XfaOutcome run(std::string_view source, std::uint64_t loops = 1'000'000, std::chrono::nanoseconds limit = 3s) {
  return run_xfa_within(source, XfaEvent{"click", "form1[0]", "new", "old"}, XfaDocFacts{"Title", 0, 1},
                        testing::small_form(), loops, 256, limit);
}

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// Runs over one version of a tree share the list a worker kept of it, in
// either language: each sees the tree as given with the edits so far (the
// latest value of each), never what an earlier run changed in its own copy
// (values, presence, instances added or removed).
TEST(XfaRun, RunsOfOneTreeVersionSeeItWithTheEditsOnly) {
  using Run = XfaOutcome (*)(std::string_view, std::shared_ptr<const XfaNode>, std::shared_ptr<const XfaTreeEdits>);
  struct Language {
    std::string_view name;
    Run run;
    std::string look;
    std::string change;
  };
  // Static, so that the lambdas below can use both without capturing them; only a lambda that
  // captures nothing converts to the plain function pointer in Run.
  static const XfaEvent event{"click", "form1[0]", "", ""};
  static const XfaDocFacts facts{"Title", 0, 1};
  const Language languages[] = {
      {"JavaScript",
       [](std::string_view source, std::shared_ptr<const XfaNode> root, std::shared_ptr<const XfaTreeEdits> edits) {
         return run_xfa_within(source, event, facts, std::move(root), 1'000'000, 256, 3s, std::move(edits));
       },
       "total.rawValue + ' ' + row.all.length + ' ' + label.presence + ' ' + sub.code.rawValue",
       "total.rawValue = 'x'; label.presence = 'hidden'; _row.addInstance(); _row.removeInstance(0); "
       "sub.code.rawValue = 'y'; "},
      {"FormCalc",
       [](std::string_view source, std::shared_ptr<const XfaNode> root, std::shared_ptr<const XfaTreeEdits> edits) {
         return formcalc::run_formcalc_within(source, event, facts, std::move(root), 1'000'000, 256, 3s,
                                              std::move(edits));
       },
       "Concat(total, \" \", _row.count, \" \", label.presence, \" \", sub.code)",
       "total = \"x\"\nlabel.presence = \"hidden\"\n_row.addInstance()\n_row.removeInstance(0)\nsub.code = \"y\"\n"},
  };
  std::uint64_t version = 0x5eed'0000;
  for (const Language& language : languages) {
    SCOPED_TRACE(language.name);
    const auto root = std::make_shared<const XfaNode>(testing::small_form());
    auto edits = std::make_shared<XfaTreeEdits>();
    // A version stands for one tree, and each language builds a tree of its own, so each takes a
    // number not used before.
    edits->version = ++version;
    // Hands over a copy of the edits, so the entries added between runs leave alone the list an
    // earlier run was given.
    const auto run_once = [&](const std::string& source) {
      return language.run(source, root, std::make_shared<const XfaTreeEdits>(*edits)).result;
    };
    EXPECT_EQ(run_once(language.look), "10 3 visible 007");
    // Adding a row and removing the first takes the count from 3 to 4 and back to 3, so only the
    // texts and the presence show the changes.
    EXPECT_EQ(run_once(language.change + language.look), "x 3 hidden y");
    EXPECT_EQ(run_once(language.look), "10 3 visible 007");
    edits->values.emplace_back("form1[0].sub[0].code[0]", "from an edit");
    // An edit whose SOM names no node is passed over without an error.
    edits->values.emplace_back("form1[0].nothing[0]", "none");
    EXPECT_EQ(run_once(language.look), "10 3 visible from an edit");
    edits->values.emplace_back("form1[0].total[0]", "12");
    edits->values.emplace_back("form1[0].sub[0].code[0]", "later");
    EXPECT_EQ(run_once(language.look), "12 3 visible later");
    // Without a version each run reads the tree afresh, with the edits.
    edits->version = 0;
    EXPECT_EQ(run_once(language.look), "12 3 visible later");
  }
}

TEST(XfaRun, ResultsErrorsAndLimits) {
  const std::string cut = repeat('x', 4096) + "\u2026";
  // A truth value is expected only of a script whose value is a boolean. An undefined value gives
  // no result at all, while null, or an object whose toString throws, gives an empty one.
  struct Case {
    std::string script;
    std::optional<std::string> error;
    std::optional<std::string> result;
    std::optional<bool> truth;
  };
  // Two limits have to do with nesting. Brackets are counted before the script runs: 64 pass and
  // 65 are refused. Endless recursion gets past that check and is stopped at run time, with the
  // shorter message.
  const Case cases[] = {
      {repeat('(', 65) + "1" + repeat(')', 65), "the script is nested too deeply to run safely", {}, {}},
      {repeat('(', 64) + "1" + repeat(')', 64), {}, "1", {}},
      {"true", {}, "true", true},
      {"1 > 2", {}, "false", false},
      {"null", {}, "", {}},
      {"undefined", {}, {}, {}},
      {"var a = 1; a + 2", {}, "3", {}},
      {"({toString: function () { throw 1; }})", {}, "", {}},
      {"throw new Error('boom')", "Error: boom", {}, {}},
      {"for (;;) {}", "the script looped too many times", {}, {}},
      {"function f() { return f(); } f()", "the script is nested too deeply", {}, {}},
  };
  for (const Case& c : cases) {
    const XfaOutcome out = run(c.script);
    EXPECT_EQ(out.error, c.error) << c.script;
    EXPECT_EQ(out.result, c.result) << c.script;
    EXPECT_EQ(out.result_bool, c.truth) << c.script;
    // A script stopped by its loop or nesting limit ends inside the engine and reports an ordinary
    // error; abandoned is kept for runs that outlast their time.
    EXPECT_FALSE(out.abandoned) << c.script;
  }
  const XfaOutcome syntax = run("1 +");
  ASSERT_TRUE(syntax.error);
  EXPECT_NE(syntax.error->find("SyntaxError"), std::string::npos) << *syntax.error;

  // What came before a throw stays.
  XfaOutcome out = run("console.println('a'); xfa.host.beep(); throw 'x'");
  EXPECT_EQ(out.console, std::vector<std::string>{"a"});
  EXPECT_EQ(out.effects, std::vector<E>{E{E::Beep{}}});
  EXPECT_EQ(out.error, "uncaught exception: x");

  out = run("for (var i = 0; i < 1001; i++) console.println(i); console.println('y'.repeat(10))");
  // The loop prints 1,001 lines and one more follows, so 1,002 less the 1,000 kept leaves the 2 of
  // the note.
  EXPECT_EQ(out.console.size(), 1000u);
  EXPECT_EQ(out.notes,
            std::vector<std::string>{"the script printed more than 1000 console lines; 2 more were left out"});
  out = run("console.println('x'.repeat(4097)); console.println('x'.repeat(4096))");
  EXPECT_EQ(out.console, (std::vector<std::string>{cut, repeat('x', 4096)}));

  out = run("for (var i = 0; i < 10001; i++) xfa.host.beep()");
  EXPECT_EQ(out.effects.size(), 10'000u);
  EXPECT_EQ(out.notes, std::vector<std::string>{"the script made more than 10000 changes; 1 more were left out"});
  out = run("for (var i = 0; i < 101; i++) xfa.host.messageBox('m' + i); xfa.host.beep()");
  // The 100 messages kept are m0 to m99, and the beep after the refused one is still recorded:
  // reaching the limit on messages does not stop other effects.
  EXPECT_EQ(out.effects.size(), 101u);
  EXPECT_EQ(out.effects[99], E{E::Message{"m99"}});
  EXPECT_EQ(out.effects[100], E{E::Beep{}});
  EXPECT_EQ(out.notes, std::vector<std::string>{"the script showed more than 100 messages; 1 more were left out"});

  // Results are cut like values.
  out = run("'r'.repeat(70000)");
  EXPECT_EQ(out.result, repeat('r', 65'536));
  EXPECT_EQ(out.notes, std::vector<std::string>{"the script's result was longer than 65536 characters; it was cut"});
}

TEST(XfaRun, HostFunctions) {
  struct Case {
    std::string script;
    std::vector<E> effects;
    std::optional<std::string> result;
  };
  const std::string address = "http://e.example/" + repeat('a', 5000);
  // resetData splits its text at commas, trims each name and drops the empty ones, so ' a , ,b'
  // names two fields. setFocus passes on the SOM of the node it finds, or the given text where it
  // finds none. Menu item names match by exact case, and SaveAs is recorded as Save. Page numbers
  // start at 0 in the document facts, but layout.page() counts from 1. Setting currentPage to 2 on
  // this one-page document leaves it at 0 and records no effect. Members read from xfa.template
  // lead nowhere, yet a longer path through them does not throw.
  const Case cases[] = {
      {"xfa.host.messageBox('x', 'title', 3, 2)", {E{E::Message{"x"}}}, "1"},
      {"app.alert('y')", {E{E::Message{"y"}}}, "1"},
      {"xfa.host.resetData()", {E{E::ResetData{}}}, {}},
      {"xfa.host.resetData(' a , ,b')", {E{E::ResetData{{"a", "b"}}}}, {}},
      {"app.execMenuItem('print')", {}, {}},
      {"app.execMenuItem('Print'); app.execMenuItem('SaveAs'); app.execMenuItem('Save')",
       {E{E::Print{}}, E{E::Save{}}, E{E::Save{}}},
       {}},
      {"xfa.host.print(1, 2)", {E{E::Print{}}}, {}},
      {"xfa.host.setFocus('nowhere')", {E{E::SetFocus{"nowhere"}}}, {}},
      {"xfa.host.setFocus('total')", {E{E::SetFocus{"form1[0].total[0]"}}}, {}},
      {"xfa.host.setFocus('$form.form1.row[1].amount')", {E{E::SetFocus{"form1[0].row[1].amount[0]"}}}, {}},
      {"xfa.host.setFocus('$record.form1.row[1].amount')", {E{E::SetFocus{"form1[0].row[1].amount[0]"}}}, {}},
      {"xfa.host.gotoURL('http://e.example/')", {E{E::GotoUrl{"http://e.example/"}}}, {}},
      {"app.launchURL('" + address + "')", {E{E::GotoUrl{address.substr(0, 4096) + "\u2026"}}}, {}},
      {"xfa.host.beep(); app.beep(1)", {E{E::Beep{}}, E{E::Beep{}}}, {}},
      {"xfa.recalculate(1); xfa.remerge(); xfa.layout.relayout(); xfa.layout.relayoutPageArea()",
       {E{E::Recalculate{}}, E{E::Relayout{}}, E{E::Relayout{}}, E{E::Relayout{}}},
       {}},
      {"[xfa.layout.page(7), xfa.layout.absPage('x'), xfa.layout.pageCount(), xfa.layout.absPageCount(), "
       "xfa.layout.h(1, 'in'), xfa.layout.pageSpan(), xfa.layout.ready].join()",
       {},
       "1,0,1,1,0,0,true"},
      {"xfa.host.currentPage = 2; xfa.host.currentPage", {}, "0"},
      {"[xfa.host.numPages, xfa.host.title, xfa.host.name, xfa.host.appType, xfa.host.version, xfa.host.variation, "
       "xfa.host.language, xfa.host.platform, xfa.host.calculationsEnabled, xfa.host.response('q')].join()",
       {},
       "1,Title,Acrobat,Exchange-Pro,11,Full,en,WIN,true,"},
      {"[app.viewerType, app.viewerVariation, app.viewerVersion, app.platform, app.language, app.response()].join()",
       {},
       "Exchange-Pro,Full,24,WIN,ENU,"},
      {"event.cancelAction = true; event.cancelAction", {}, "true"},
      {"[event.name, event.newText, event.fullText, event.prevText, event.change, event.selStart, event.shift, "
       "xfa.event === event].join()",
       {},
       "click,new,new,old,,0,false,true"},
      {"String(xfa.template.a.b)", {}, ""},
      {"xfa.template.a.b = 1; xfa.template.c.d.value + typeof xfa.template[Symbol.iterator]", {}, "undefined"},
      {"util.printf('%03d', 7)", {}, "007"},
      {"console.show(); console.clear(); xfa.host.getFocus(); app.setTimeOut('x', 1)", {}, {}},
      {"typeof xfa.form + typeof xfa.record + typeof xfa.datasets.data", {}, "objectobjectobject"},
  };
  for (const Case& c : cases) {
    const XfaOutcome out = run(c.script);
    EXPECT_EQ(out.error, std::nullopt) << c.script;
    EXPECT_EQ(out.effects, c.effects) << c.script;
    EXPECT_EQ(out.result, c.result) << c.script;
  }
  // Argument conversions throw back to the script unchanged.
  EXPECT_EQ(run("xfa.host.messageBox({toString: function () { throw 'no'; }})").error, "uncaught exception: no");
}

TEST(XfaRun, MemberAttributes) {
  // w: writable, e: enumerable, c: configurable.
  const std::pair<const char*, const char*> cases[] = {
      {"globalThis, 'xfa'", "--c"},
      {"globalThis, 'event'", "--c"},
      {"globalThis, 'app'", "--c"},
      {"globalThis, 'console'", "--c"},
      {"globalThis, 'util'", "--c"},
      {"globalThis, '__xfa_src'", "--c"},
      {"globalThis, '__xfa_this'", "--c"},
      {"xfa, 'host'", "--c"},
      {"xfa, 'template'", "--c"},
      {"xfa, 'datasets'", "--c"},
      {"xfa, 'form'", "--c"},
      {"xfa, 'record'", "--c"},
      {"xfa.datasets, 'data'", "--c"},
      {"xfa, 'resolveNode'", "w-c"},
      {"xfa, 'resolveNodes'", "w-c"},
      {"event, 'target'", "wec"},
      {"xfa, 'recalculate'", "w-c"},
      {"xfa.host, 'messageBox'", "w-c"},
      {"xfa.host, 'currentPage'", "--c"},
      {"xfa.host, 'title'", "--c"},
      {"xfa.host, 'calculationsEnabled'", "--c"},
      {"xfa.host, 'name'", "---"},
      {"xfa.host, 'platform'", "---"},
      {"app, 'viewerVersion'", "---"},
      {"app, 'alert'", "w-c"},
      {"xfa.layout, 'ready'", "---"},
      {"xfa.layout, 'page'", "w-c"},
      {"event, 'name'", "wec"},
      {"event, 'cancelAction'", "wec"},
      {"event, 'emit'", "w-c"},
      {"console, 'println'", "w-c"},
      {"util, 'printd'", "w-c"},
  };
  for (const auto& [where, flags] : cases) {
    // An accessor's descriptor has no writable entry, so it reads as '-' just like a read-only
    // value. A member that does not exist makes d undefined; the script then throws, has no result
    // and fails the comparison.
    const std::string script = std::string("var d = Object.getOwnPropertyDescriptor(") + where +
                               "); (d.writable ? 'w' : '-') + (d.enumerable ? 'e' : '-') + "
                               "(d.configurable ? 'c' : '-')";
    EXPECT_EQ(run(script).result, flags) << where;
  }
  // Declared argument counts.
  EXPECT_EQ(
      run("[xfa.host.messageBox.length, xfa.host.print.length, xfa.layout.h.length, app.alert.length].join()").result,
      "4,8,2,4");
}

TEST(XfaRun, RunawaysAreAbandonedAndStopped) {
  // Generous against the limit of one second, to allow for a loaded machine; a call that waited
  // for an endless script to finish by itself would still miss it.
  static constexpr auto kSlack = 5s;
  const auto check = [](const XfaOutcome& out, std::chrono::steady_clock::time_point began, const std::string& what) {
    EXPECT_LE(std::chrono::steady_clock::now() - began, kSlack) << what;
    EXPECT_EQ(out.error, "the script ran longer than 1.0 s and was abandoned") << what;
    EXPECT_TRUE(out.abandoned) << what;
  };
  // Each keeps the engine busy in another way: a bare loop, one regular expression match that
  // backtracks, since 40 letters without a b can be split between the two plus signs in
  // exponentially many ways, and string growth that catches its own failures.
  const char* runaways[] = {
      "for (;;) {}",
      "/(a+)+b/.test('a'.repeat(40))",
      // Grows to the engine's longest string and starts again.
      "var s = 'ab'; for (;;) { try { s += s; } catch (e) { s = 'ab'; } }",
  };
  for (const char* script : runaways) {
    const auto began = std::chrono::steady_clock::now();
    // The caller gets its answer once the second is up, while the worker may still be stopping;
    // that is why the threads are checked separately.
    check(run(script, kUnlimited, 1s), began, script);
    // Asked to stop, the worker ends well within a second.
    EXPECT_TRUE(js::testing::threads_gone_by("tavrel-xfa-js", std::chrono::steady_clock::now() + 1s)) << script;
  }

  // Eight calls at once, each with its own second, are measured from one common start: calls that
  // queued behind one another would take eight seconds and exceed the slack.
  const auto began = std::chrono::steady_clock::now();
  // Sized before the threads start, so each writes its own element without a lock and nothing
  // moves under them.
  std::vector<XfaOutcome> outs(8);
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < outs.size(); ++i)
    callers.emplace_back([&outs, i, &runaways] { outs[i] = run(runaways[i % 3], kUnlimited, 1s); });
  for (std::thread& t : callers) t.join();
  for (std::size_t i = 0; i < outs.size(); ++i) check(outs[i], began, runaways[i % 3]);
  EXPECT_TRUE(js::testing::threads_gone_by("tavrel-xfa-js", std::chrono::steady_clock::now() + 1s));
  // The peak is that of the whole process from its start, so a short surge in a worker counts even
  // after its memory is gone. The bound is 1,536 MiB, with up to eight runaways alive at once.
  EXPECT_LT(js::testing::peak_resident_bytes(), std::uint64_t{1536} << 20);
}

// A worker that cannot end in time, as one starved of processor time on a
// loaded machine, neither keeps the process from exiting nor crashes it on
// the way out; the exit status is the one the program gave.
TEST(XfaRunDeathTest, WorkersThatStayLetTheProcessExit) {
  // In this style the child process starts the test program anew and runs up to the statement,
  // instead of going on from a fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The status is both the exit code to expect and the choice of check in the child: 3 goes with
  // an abandoned run, 4 with one that ended.
  const struct {
    const char* script;
    std::chrono::milliseconds limit;
    int status;
  } cases[] = {
      {"for (;;) {}", 200ms, 3},  // abandoned, then held
      {"1 + 1", 5s, 4},           // ended, then held
  };
  for (const auto& c : cases) {
    const auto began = std::chrono::steady_clock::now();
    // The block runs in the child. Its worker is held for 20 seconds, so it is still there when
    // exit is called. For the endless loop, abandoned is true and status is 3, so the child exits
    // with 3; for 1 + 1 both sides of the comparison are false, so it exits with 4. A mismatch
    // exits with 1 and fails the test.
    EXPECT_EXIT(
        {
          hold_workers_for_testing(20s);
          const XfaOutcome out = run(c.script, kUnlimited, c.limit);
          std::exit(out.abandoned == (c.status == 3) ? c.status : 1);
        },
        ::testing::ExitedWithCode(c.status), "")
        << c.script;
    // Below the 20 seconds of the hold, so an exit that waited for the worker would be noticed.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 12s) << c.script;
  }
}

TEST(XfaRun, EmptyFormAndTargets) {
  // No form at all: the host still answers.
  const XfaOutcome out = run_xfa_within("xfa.host.setFocus('a'); xfa.layout.page()", XfaEvent{"calculate", "", "", ""},
                                        XfaDocFacts{"", 4, 9}, XfaNode{}, 100'000, 64, 1s);
  EXPECT_EQ(out.error, std::nullopt);
  // With no node to find, setFocus passes on the bare name.
  EXPECT_EQ(out.effects, std::vector<E>{E{E::SetFocus{"a"}}});
  // Page 4 of the facts, counted from 0, is page 5 for the layout functions.
  EXPECT_EQ(out.result, "5");
  // The same work on the calling thread.
  EXPECT_EQ(run_xfa_here("xfa.host.beep(); 2", XfaEvent{}, {}, XfaNode{}, 1000, 32, 1s).result, "2");
}

TEST(XfaRun, ScriptObjectsOfTheFormVariables) {
  // form1 holds "util" and "shared"; its subform sub holds another "shared"
  // and a field; a sibling subform "other" holds "hidden".
  XfaNode root = testing::small_form();
  // The object deep has 70 brackets, more than the 64 the check allows, while broken is valid
  // source that throws when it runs, so the two fail at different points.
  root.scripts = {{"util", "function twice(x) { return 2 * x; } var rate = 3;"},
                  {"shared", "function who() { return 'form1'; }"},
                  {"broken", "throw new Error('in the object')"},
                  {"deep", std::string(70, '(') + "1" + std::string(70, ')')}};
  // small_form adds sub last. The reference has to be done with before other is pushed below,
  // since growing the vector may move its elements.
  XfaNode& sub = root.children.back();
  sub.scripts = {{"shared", "function who() { return 'sub'; } function me() { return this === shared; }"}};
  XfaNode other = testing::node("other", "form1[0].other[0]", 1);
  other.scripts = {{"hidden", "var x = 1;"}};
  root.children.push_back(std::move(other));
  const auto run_on = [&](std::string_view target, std::string_view source) {
    return run_xfa_within(source, XfaEvent{"calculate", std::string(target), "", ""}, XfaDocFacts{"Title", 0, 1}, root,
                          1'000'000, 256, 3s);
  };
  // Each case expects either a result or an error. The field code holds "007", which counts as 7
  // in the product, so the first is 2 * 7 + 3 = 17; in the case with extra, true counts as 1 and
  // gives 5 + 1 = 6.
  const struct {
    const char* target;
    const char* script;
    std::optional<std::string> result;
    std::optional<std::string> error;
  } cases[] = {
      {"form1[0].sub[0].code[0]", "util.twice(code.rawValue) + util.rate", "17", {}},
      // The nearest object of a name wins; a function's this is its object.
      {"form1[0].sub[0].code[0]", "shared.who() + ' ' + shared.me()", "sub true", {}},
      {"form1[0].total[0]", "shared.who()", "form1", {}},
      // A form's own util keeps the formatting functions it lacks.
      {"form1[0].total[0]", "util.printf('%d', util.twice(21))", "42", {}},
      // Undeclared members, words of the language and the maker's own names
      // read as undefined; members set by a script stay.
      {"form1[0].total[0]",
       "[typeof util.nothing, typeof util['if'], typeof util.__xfa_own].join()",
       "undefined,undefined,undefined",
       {}},
      {"form1[0].total[0]", "util.extra = 5; util.extra + ('twice' in util)", "6", {}},
      // An object of another subform is out of reach.
      {"form1[0].total[0]", "typeof hidden", "undefined", {}},
      // What the object's source throws reaches the script when it is read.
      {"form1[0].total[0]", "broken.anything", {}, "Error: in the object"},
      // A source the pre-check refuses is not defined.
      {"form1[0].total[0]", "typeof deep", "undefined", {}},
  };
  for (const auto& c : cases) {
    const XfaOutcome out = run_on(c.target, c.script);
    EXPECT_EQ(out.result, c.result) << c.script << " " << out.error.value_or("");
    EXPECT_EQ(out.error, c.error) << c.script;
  }
}

// What xfa-script prints for `arguments` (each quoted for the shell).
std::string xfa_script(std::initializer_list<std::string_view> arguments) {
  std::string command = TAVREL_XFA_SCRIPT;
  for (std::string_view a : arguments) {
    command += " '";
    // Nothing is special to the shell between single quotes but the quote itself, so each one in
    // the text closes the string, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    for (char c : a) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += '\'';
  }
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // Waits for the program to end; its exit status is dropped, so the tests judge it by its output
  // alone.
  pclose(pipe);
  return out;
}

TEST(XfaScriptProgram, PrintsTheOutcome) {
  // The outcome is one line of JSON with its keys in alphabetical order. Each effect is an array
  // that starts with its name, in the order the script caused them.
  EXPECT_EQ(xfa_script({"xfa.host.resetData('a, b'); app.alert('m'); console.println('c'); true"}),
            R"({"abandoned":false,"console":["c"],"effects":[["ResetData",["a","b"]],["Message","m"]],)"
            R"("error":null,"notes":[],"result":"true","result_bool":true})"
            "\n");
  const std::string dir = ::testing::TempDir();
  const std::string tree = dir + "/xfa_script_tree.json";
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the program opens it.
  std::ofstream(tree) << R"({"name":"form1","som":"form1[0]","kind":1,"children":[)"
                         R"({"name":"a","som":"form1[0].a[0]","kind":2,"value":"5"}]})";
  // FormCalc gives a truth value for the number 6, where the JavaScript runs below leave
  // result_bool null for theirs.
  EXPECT_EQ(xfa_script({"--formcalc", "--tree", tree, "--event", "calculate", "a + 1"}),
            R"({"abandoned":false,"console":[],"effects":[],"error":null,"notes":[],"result":"6","result_bool":true})"
            "\n");
  EXPECT_EQ(xfa_script({"--tree", tree, "--target", "form1[0]", "xfa.host.setFocus('a')"}),
            R"({"abandoned":false,"console":[],"effects":[["SetFocus","form1[0].a[0]"]],"error":null,"notes":[],)"
            R"("result":null,"result_bool":null})"
            "\n");
  // A form of 10,000 rows summed through a list within a second: a slower
  // run is abandoned at its limit.
  std::string rows = R"({"name":"form1","som":"form1[0]","kind":1,"children":[)";
  for (int i = 0; i < 10'000; ++i)
    rows += fmt::format(R"({}{{"name":"row","som":"form1[0].row[{}]","kind":1,"repeatable":true,"min":1,)"
                        R"("index":{},"children":[{{"name":"a","som":"form1[0].row[{}].a[0]","kind":2,)"
                        R"("numeric":true,"value":"1"}}]}})",
                        i ? "," : "", i, i, i);
  const std::string big = dir + "/xfa_script_rows.json";
  std::ofstream(big) << rows << "]}";
  // The limits open with one second. The fields are numeric, so s adds up 10,000 ones; read as
  // text they would be strung together.
  EXPECT_EQ(xfa_script({"--tree", big, "--limits", "1,1000000,256",
                        "var l = xfa.resolveNodes('form1.row[*].a'), s = 0; "
                        "for (var i = 0; i < l.length; i++) s += l.item(i).rawValue; s"}),
            R"({"abandoned":false,"console":[],"effects":[],"error":null,"notes":[],"result":"10000",)"
            R"("result_bool":null})"
            "\n");
  // A field's calculation calling a function of a script object of its
  // subform.
  const std::string with_object = dir + "/xfa_script_objects.json";
  std::ofstream(with_object) << R"({"name":"form1","som":"form1[0]","kind":1,)"
                                R"("scripts":[{"name":"util","source":"function total(a) { return a * 3; }"}],)"
                                R"("children":[{"name":"a","som":"form1[0].a[0]","kind":2,"numeric":true,"value":"5"},)"
                                R"({"name":"b","som":"form1[0].b[0]","kind":2}]})";
  // The 15 appears twice: in the effect, as the text stored in b, and as the result, since an
  // assignment's value is the value assigned.
  EXPECT_EQ(xfa_script({"--tree", with_object, "--target", "form1[0].b[0]", "--event", "calculate",
                        "this.rawValue = util.total(a.rawValue)"}),
            R"({"abandoned":false,"console":[],"effects":[["SetValue","form1[0].b[0]","15"]],"error":null,)"
            R"("notes":[],"result":"15","result_bool":null})"
            "\n");
  // A runaway is abandoned, and stopped: no worker lives on.
  EXPECT_EQ(xfa_script({"--limits", "1,100000000000,256", "--linger", "1000", "for (;;) {}"}),
            R"({"abandoned":true,"console":[],"effects":[],)"
            R"("error":"the script ran longer than 1.0 s and was abandoned","notes":[],"result":null,)"
            R"("result_bool":null,"threads_left":0})"
            "\n");
}

}  // namespace
}  // namespace tavrel::js::xfa
