/*
 * Runs short scripts and compares their outcome texts, to fix what statements, loops, functions
 * and assignments give. The tables go through ran, which builds a new form and interpreter for
 * each row, so rows share no variables or functions and their order does not matter. Two tests
 * look at limits: the loop budget across a whole run, and the length of thrown texts. The last one
 * parses a script itself and drives Interp directly, because it has to read the counters that
 * remain after the failure.
 */
#include <gtest/gtest.h>

#include <string>

#include "formcalc_interp.h"
#include "formcalc_show.h"

namespace tavrel::js::formcalc {
namespace {

using testing::ran;
using testing::repeat;

// Many rows end in a bare name such as n or s: the script's result is the last value given, so
// that name brings out what the loop before it did.
TEST(FormCalcStatements, Table) {
  struct Case {
    std::string source;
    std::string outcome;
  };
  // Some rows worked through: continue skips n = 2, so s is 1 + 3 + 4 + 5 = 13. The foreach over
  // (1, null, 3) leaves the null out: s is 1, then 1 * 10 + 3 = 13, where a round for null would
  // end at 103. A step of 0.25 from 0 to 1 takes five rounds, as the end counts. Setting i = 10 in
  // the body does not shorten the loop, and "a" as a start reads as 0. A loop with no rounds still
  // sets its variable.
  const Case cases[] = {
      // The result is the value of the last statement that gave one.
      {"var x x = 5", "=5 true"},
      {"var i = 0 7 while i < 3 do i = i + 1 endwhile", "=7 true"},
      {"var x", "= none"},
      {"var x = 2 var y", "= none"},
      {"do 1 2 end", "=2 true"},
      {"do end", "= none"},
      {"if 0 then 1 endif", "= none"},
      {"5 if 0 then 1 endif", "=5 true"},
      {"if 0 then 1 elseif \"2x\" then 2 else 3 endif", "=2 true"},
      {"if null then 1 else 3 endif", "=3 true"},
      {"if 1 then var inner = 4 endif inner", "=4 true"},
      {"var a = 1 A", "error: unknown name A"},
      // Loops.
      {"var n = 0 for i = 1 upto 3 do n = n * 10 + i endfor n", "=123 true"},
      {"for i = 1 upto 3 do endfor i", "=3 true"},
      {"for i = 1 upto 0 do 99 endfor i", "=1 true"},
      {"var n = 0 for i = 3 downto 1 step -1 do n = n * 10 + i endfor n", "=321 true"},
      {"var n = 0 for i = 0 upto 1 step 0.25 do n = n + 1 endfor n", "=5 true"},
      {"var n = 0 for i = 1 upto 3 do i = 10 n = n + 1 endfor n", "=3 true"},
      {"for i = 1 upto 3 step 0 do endfor", "error: bad for loop bounds"},
      {"for i = 1 upto 3 step nan do endfor", "error: bad for loop bounds"},
      {"for i = 1 upto infinity do endfor", "error: bad for loop bounds"},
      {"for i = \"a\" upto \"3\" do endfor i", "=3 true"},
      {"var n = 0 while 1 do n = n + 1 if n == 4 then break endif endwhile n", "=4 true"},
      {"var n = 0 var s = 0 while n < 5 do n = n + 1 if n == 2 then continue endif s = s + n endwhile s", "=13 true"},
      {"var s = 0 foreach v in (1, null, 3) do s = s * 10 + v endfor s", "=13 true"},
      {"var s = 0 foreach v in () do s = 1 endfor s", "=0 false"},
      {"var s = \"\" foreach v in (\"a\", 2) do s = v endfor s", "=2 true"},
      {"foreach v in (1, 2) do endfor v", "=2 true"},
      // Return, exit and throw.
      {"var a = 1 return 5 a = 2", "=1 true"},
      {"var a = 1 if 1 then return\nendif a = 2", "=1 true"},
      {"var a = 1 exit a = 2", "=1 true"},
      {"var a = 1 break a = 2", "=1 true"},
      {"func f() do exit endfunc var a = 1 a = f() + 1 a = 100", "=1 true"},
      {"throw \"stop here\"", "error: stop here"},
      {"throw 1 / 4", "error: 0.25"},
      {"throw null", "error: "},
      // Assignments.
      {"x = 1", "error: unknown name x"},
      {"x.y = 1", "error: unknown name x"},
      {"var x = 5 x.y = 1 x", "=5 true"},
      {"var x = 5 x[0] = 1 x", "=5 true"},
      {"1 = 2", "error: cannot assign to that"},
      {"var f = 1 f() = 2", "error: cannot assign to that"},
      {"-a = 2", "error: cannot assign to that"},
      // Names, members, indexes and calls on values that are not of the form.
      {"$form", "= none"},
      {"var x = 5 x.y", "error: 5 has no property y"},
      {"\"ab\".y", "error: ab has no property y"},
      {"null.y", "error: no object to take y from"},
      {"var x = 5 x.m()", "error: 5 has no method m"},
      {"(1/2).m(1)", "error: 0.5 has no method m"},
      {"null.m()", "error: no object to call m on"},
      {"(1)(2)", "error: not a function"},
      {"var x = 1 x[0]", "= none"},
      {"var x = 1 x[*]", "= none"},
      {"var x = 1 x[1/0]", "error: division by zero"},
      {"var x = 1 x..y", "= none"},
      {"y[0]", "= none"},
      {"y", "error: unknown name y"},
      {"sum(1, 2)", "=3 true"},
  };
  for (const Case& c : cases) EXPECT_EQ(ran(c.source), c.outcome) << c.source;
}

// A function exists once its definition has run: calling add before that fails, while f may name g
// early, since g is defined by the time f is called.
TEST(FormCalcStatements, Functions) {
  struct Case {
    std::string source;
    std::string outcome;
  };
  // Function names ignore case, so F replaces f, although variables a and A differ. A missing
  // argument is null, an extra one is dropped, and of two equal parameters the later wins. Names
  // are looked up through the callers: g finds the x of f and gives 3. In f() * 10 + f() the first
  // call gives 1 while it redefines f, and the second runs the new body: 1 * 10 + 2 = 12.
  const Case cases[] = {
      {"func Add(a, b) do a + b endfunc add(1, 2)", "=3 true"},
      {"func Add(a, b) do a + b endfunc ADD(1, 2)", "=3 true"},
      {"func Add(a, b) do a + b endfunc Add(1, 2)", "=3 true"},
      {"func Add(a, b) do b endfunc add(1)", "= none"},
      {"func Add(a, b) do b == null endfunc add(1)", "=1 true"},
      {"func f(a, a) do a endfunc f(1, 2)", "=2 true"},
      {"func f(a) do a endfunc f(1, 2, 3)", "=1 true"},
      {"var a = 10 func f(a) do a = a + 1 endfunc f(1) a", "=10 true"},
      {"add(1) func add(a) do a endfunc", "error: unknown function add"},
      {"func f() do g() endfunc func g() do 7 endfunc f()", "=7 true"},
      {"func f() do 1 endfunc func F() do 2 endfunc f()", "=2 true"},
      {"func f() do return 5 99 endfunc f()", "=5 true"},
      {"func f() do 4 while 0 do endwhile endfunc f()", "=4 true"},
      {"func f() do var i = 0 6 while i < 2 do i = i + 1 endwhile endfunc f()", "=6 true"},
      {"func f() do 3 break 4 endfunc f()", "=3 true"},
      // The caller's variables are visible and assignable; var hides them.
      {"var x = 1 func f() do x = 2 endfunc f() x", "=2 true"},
      {"var x = 1 func f() do var x = 5 x endfunc f() + x * 10", "=15 true"},
      {"func f() do var local = 1 endfunc f() local", "error: unknown name local"},
      {"func g() do x endfunc func f() do var x = 3 g() endfunc f()", "=3 true"},
      // A running call keeps the body it started with.
      {"func f() do func f() do 2 endfunc 1 endfunc f() * 10 + f()", "=12 true"},
      {"func f(n) do if n <= 1 then return 1 endif n * f(n - 1) endfunc f(10)", "=3628800 true"},
      {"func f(x) do throw x endfunc f(\"out\")", "error: out"},
  };
  for (const Case& c : cases) EXPECT_EQ(ran(c.source), c.outcome) << c.source;
}

TEST(FormCalcStatements, LoopBudgetCountsEveryLoopOfTheRun) {
  // The rounds are 5 in the while, 2 in the foreach and 3 in the for inside f, 10 in all. n ends
  // at 5 + 1 + 2 + 3 = 11.
  const std::string ten =
      "var n = 0 while n < 5 do n = n + 1 endwhile foreach v in (1, 2) do endfor "
      "func f() do for i = 1 upto 3 do n = n + i endfor endfunc f() n";
  EXPECT_EQ(ran(ten, 10), "=11 true");
  // One short: the tenth round, inside the function, is refused, so a call gets no budget of its
  // own.
  EXPECT_EQ(ran(ten, 9), "error: the script looped too many times");
  EXPECT_EQ(ran("while 1 do endwhile", 10), "error: the script looped too many times");
  // The budget counts rounds and not loops, so a loop whose condition fails at once passes even
  // with a budget of 0.
  EXPECT_EQ(ran("while 0 do endwhile 1", 0), "=1 true");
}

TEST(FormCalcStatements, ThrownTextsAreClipped) {
  // Each "é" takes two bytes, which shows that the limit counts characters: a cut at 4096 bytes
  // would keep 2048 of them.
  const auto out = testing::run_here("throw \"" + repeat("é", 5000) + "\"");
  ASSERT_TRUE(out.error);
  EXPECT_EQ(*out.error, repeat("é", 4096) + "\u2026");
  // A text of exactly the limit stays whole and gets no ellipsis.
  EXPECT_EQ(ran("throw \"" + repeat("x", 4096) + "\""), "error: " + repeat("x", 4096));
}

TEST(FormCalcStatements, NestedCallsAtTheSmallestLimit) {
  // Each call holds two levels (the call and its body) below the script's
  // one. Every body that starts runs one loop round (a level deeper), so the
  // rounds used count the calls: at the limit 8 three nested calls run and
  // the fourth is refused.
  for (auto [limit, calls] : {std::pair{8u, 3u}, {10u, 4u}, {12u, 5u}}) {
    // f calls itself without a condition, so the run can end only at a limit; 1000 rounds are far
    // more than the nesting allows.
    auto stmts = parse("func f() do foreach x in (1) do endfor f() endfunc f()");
    ASSERT_TRUE(stmts);
    xfa::XHost host(xfa::XfaNode{}, "", {});
    Interp in(host, {}, std::nullopt, 1000, limit);
    auto done = in.block(*stmts);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "the script is nested too deeply") << limit;
    // The script takes one level, each call two and the loop round one more. Three calls need 1 +
    // 6 + 1 = 8 levels, four need 10.
    EXPECT_EQ(1000 - in.loops_left, calls) << limit;
    // The failure passes through several open calls, and each must give back its levels and its
    // scope; just the outermost scope remains.
    EXPECT_EQ(in.depth, 0u);
    EXPECT_EQ(in.scopes.size(), 1u);
  }
}

}  // namespace
}  // namespace tavrel::js::formcalc
