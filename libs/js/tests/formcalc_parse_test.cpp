/*
 * Checks how FormCalc source becomes tokens and then a tree of statements, without running any
 * script. Small helpers turn the result of scan or parse into one line of text, errors included,
 * so that most tests are tables of source and expected text. Errors usually name the line where
 * reading stopped, while the nesting error has no line and is one of the texts is_limit knows. The
 * last tests hold the limits on string size, nesting and expression length at their edges, with
 * one input that just fits and one that just does not.
 */
#include <gtest/gtest.h>

#include <string>

#include "formcalc_show.h"
#include "js/formcalc.h"

namespace tavrel::js::formcalc {
namespace {

using testing::repeat;
using testing::show;

// The tokens as "line:description", joined by " | ", or the scanner's error.
std::string tokens(std::string_view source) {
  auto scanned = scan(source);
  if (!scanned) return "error: " + scanned.error();
  std::string out;
  // The separator goes in front of every token but the first, so the text has none at its end.
  for (const Token& t : *scanned) out += (out.empty() ? "" : " | ") + std::to_string(t.line) + ":" + describe(t);
  return out;
}

// A tree begins with a brace, so it cannot be mistaken for an error, and the tables of trees and
// of errors can share this function.
std::string parsed(std::string_view source) {
  auto stmts = parse(source);
  return stmts ? show(*stmts) : "error: " + stmts.error();
}

TEST(FormCalcScan, Table) {
  struct Case {
    std::string source;
    std::string tokens;
  };
  const Case cases[] = {
      {"", "1:end of line | 1:end of script"},
      {"a = 1 ; note \"x\"", "1:a | 1:\"=\" | 1:number 1 | 1:end of line | 1:end of script"},
      {"a = 1 // note \"x\"", "1:a | 1:\"=\" | 1:number 1 | 1:end of line | 1:end of script"},
      {"\"a;b\"", "1:string \"a;b\" | 1:end of line | 1:end of script"},
      // No line ends inside brackets; a stray closer leaves the depth at 0.
      {"f(1,\n2)\n",
       "1:f | 1:\"(\" | 1:number 1 | 1:\",\" | 2:number 2 | 2:\")\" | 3:end of line | 3:end of line | "
       "3:end of script"},
      {"a[\n1]", "1:a | 1:\"[\" | 2:number 1 | 2:\"]\" | 2:end of line | 2:end of script"},
      {")\nx", "1:\")\" | 2:end of line | 2:x | 2:end of line | 2:end of script"},
      {"1..5", "1:number 1 | 1:\"..\" | 1:number 5 | 1:end of line | 1:end of script"},
      {".5 a.b", "1:number 0.5 | 1:a | 1:\".\" | 1:b | 1:end of line | 1:end of script"},
      {"1e5 1e 2E+3 1.e2",
       "1:number 100000 | 1:number 1 | 1:e | 1:number 2000 | 1:number 100 | 1:end of line | "
       "1:end of script"},
      {"1e999", "1:number inf | 1:end of line | 1:end of script"},
      {"\"say \"\"hi\"\"\" \"\\n\"",
       "1:string \"say \\\"hi\\\"\" | 1:string \"\\\\n\" | 1:end of line | 1:end of script"},
      {"\"a\nb\" c", "2:string \"a\\nb\" | 2:c | 2:end of line | 2:end of script"},
      {"<=>=<>==..&()*+,-./< = >[]|",
       "1:\"<=\" | 1:\">=\" | 1:\"<>\" | 1:\"==\" | 1:\"..\" | 1:\"&\" | 1:\"(\" | "
       "1:\")\" | 1:\"*\" | 1:\"+\" | 1:\",\" | 1:\"-\" | 1:\".\" | 1:\"/\" | 1:\"<\" | "
       "1:\"=\" | 1:\">\" | 1:\"[\" | 1:\"]\" | 1:\"|\" | 1:end of line | 1:end of script"},
      {"!x $form _a1 größe x٣", "1:! | 1:x | 1:$form | 1:_a1 | 1:größe | 1:x٣ | 1:end of line | 1:end of script"},
      {"a\r\n\tb", "1:a | 2:end of line | 2:b | 2:end of line | 2:end of script"},
      {"1.2.3", "error: line 1: bad number 1.2.3"},
      {"\n\n1..2.3.4", "error: line 3: bad number 2.3.4"},
      {"\"abc\n\ndef", "error: line 3: unterminated string"},
      {"#", "error: line 1: unexpected character '#'"},
      {"a\n'", "error: line 2: unexpected character '\\''"},
      {"\f", "error: line 1: unexpected character '\\u{c}'"},
      {"\xC3(", "error: line 1: unexpected character '\xEF\xBF\xBD'"},
      {"٣", "error: line 1: unexpected character '٣'"},
      {"\"\xFF\"", "1:string \"\xEF\xBF\xBD\" | 1:end of line | 1:end of script"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.source), c.tokens) << c.source;
}

TEST(FormCalcScan, StringLiteralsUpToOneMebibyte) {
  const std::string longest(kMaxStringBytes, 'x');
  auto scanned = scan("\"" + longest + "\"");
  ASSERT_TRUE(scanned);
  // The quotes are not part of the stored text, so a literal of exactly the limit passes with all
  // its bytes.
  EXPECT_EQ(std::get<Tok::Text>((*scanned)[0].tok.kind).text.size(), kMaxStringBytes);
  // A message ("unexpected string …") shows its first 200 characters.
  EXPECT_EQ(describe((*scanned)[0]), "string \"" + std::string(200, 'x') + "\u2026\"");

  // Measured in UTF-8: 524,289 two-byte characters are one byte too many.
  for (const std::string& text : {"\"" + longest + "x\"", "\"" + repeat("é", kMaxStringBytes / 2 + 1) + "\""}) {
    // The second text has only about half as many characters as the limit allows, so it is refused
    // only because bytes are counted.
    auto stmts = parse(text);
    // The test has to stop here if parsing succeeds, since there would be no error to read below.
    ASSERT_FALSE(stmts);
    EXPECT_EQ(stmts.error(), "line 1: a string is too long");
  }
  // The same literal must also pass the parser, not just the scanner.
  auto parsed_longest = parse("x = \"" + longest + "\"");
  ASSERT_TRUE(parsed_longest);
  EXPECT_EQ(parsed_longest->size(), 1u);
}

TEST(FormCalcScan, LimitTexts) {
  // These texts must match exactly, because is_limit compares the message itself.
  for (const char* limit :
       {"a list is too long", "a string is too long", "the script ran too long", "the script is nested too deeply",
        "functions are nested too deeply", "the script looped too many times"})
    EXPECT_TRUE(is_limit(limit)) << limit;
  // A line number in front or a single space at the end is enough to make a text no limit.
  for (const char* other : {"line 1: a string is too long", "the script ran too long ", "division by zero",
                            "unknown function f", "the script is too long (300 KiB; the limit is 256 KiB)", ""})
    EXPECT_FALSE(is_limit(other)) << other;
}

TEST(FormCalcParse, Trees) {
  struct Case {
    std::string source;
    std::string tree;
  };
  // Operators are shown before their operands, blocks in braces. All six comparisons share one
  // level and group from the left, so a eq b ne c lt d becomes (< (<> (== a b) c) d). A do block
  // becomes an if whose condition is 1. Only a signed number within range makes an index relative:
  // a[-1] is rel-1 and a[+1.5] is cut to rel+1, but a[-1000000] and a[-b] are ordinary negations.
  // The parser does not check what stands left of an equals sign, so 1 = 2 is accepted as a tree.
  const Case cases[] = {
      {"", "{}"},
      {"IF x THEN y ENDIF", "{(if (x {y}))}"},
      {"if x then y endif", "{(if (x {y}))}"},
      {"if a then 1 elseif b then 2 elseif c then 3 else 4 endif", "{(if (a {1}) (b {2}) (c {3}) (else {4}))}"},
      {"a = 1\n+2", "{(= a 1); 2}"},
      {"do a = 1 end", "{(if (1 {(= a 1)}))}"},
      {"a < b == c", "{(== (< a b) c)}"},
      {"a + b * c", "{(+ a (* b c))}"},
      {"a - b - c", "{(- (- a b) c)}"},
      {"a or b and c | d & e", "{(| (| a (& b c)) (& d e))}"},
      {"a eq b ne c lt d le e gt f ge g", "{(>= (> (<= (< (<> (== a b) c) d) e) f) g)}"},
      {"not ! x", "{(not x)}"},
      {"!!x", "{(not (not x))}"},
      {"not not x", "{(not (not x))}"},
      {"--x", "{(neg (neg x))}"},
      {"+x", "{x}"},
      {"-a.b", "{(neg (. a b))}"},
      {"not f(1)", "{(not (call f 1))}"},
      {"a[+2] a[-1] a[+1.5] a[1] a[*] a[-1000000] a[-b]",
       "{([] a rel+2); ([] a rel-1); ([] a rel+1); ([] a 1); ([] a *); ([] a (neg 1000000)); ([] a (neg b))}"},
      {"a..b.c[0](1)", "{(call ([] (. (.. a b) c) 0) 1)}"},
      {"f(\n1,\n2\n)", "{(call f 1 2)}"},
      {"f()", "{(call f)}"},
      {"(\n1\n)", "{1}"},
      {"True FALSE NULL Infinity nAn trueish null2", "{1; 0; null; Infinity; NaN; trueish; null2}"},
      {"return\n", "{(return)}"},
      {"return 5 return", "{(return 5); (return)}"},
      {"endif", "{endif}"},
      {"var x var y = 2", "{(var x); (var y 2)}"},
      {"var if = 1", "{(var if 1)}"},
      {"while i < 3 do i = i + 1 endwhile", "{(while (< i 3) {(= i (+ i 1))})}"},
      {"for i = 1 upto 3 do endfor", "{(for i 1 upto 3 {})}"},
      {"for i = 3 downto 1 step -1 do x endfor", "{(for i 3 downto 1 step (neg 1) {x})}"},
      {"foreach v in (1, a, f(2)) do v endfor", "{(foreach v (1 a (call f 2)) {v})}"},
      {"foreach v in () do endfor", "{(foreach v () {})}"},
      {"func Add(a, b) do return a + b endfunc", "{(func Add (a b) {(return (+ a b))})}"},
      {"func f() do break continue exit endfunc", "{(func f () {break; continue; exit})}"},
      {"throw \"no\"", "{(throw \"no\")}"},
      {"a = 1 b = 2", "{(= a 1); (= b 2)}"},
      {"x.y = 1", "{(= (. x y) 1)}"},
      {"1 = 2", "{(= 1 2)}"},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.source), c.tree) << c.source;
}

TEST(FormCalcParse, Errors) {
  struct Case {
    std::string source;
    std::string error;
  };
  const Case cases[] = {
      {"if x\nthen y endif", "line 2: expected then"},
      {"if x then y", "line 1: expected endif"},
      {"if x then y else z elseif", "line 1: expected endif"},
      {"do 1", "line 1: expected end"},
      {"while 1\ndo endwhile", "line 2: expected do"},
      {"while 1 do", "line 1: expected endwhile"},
      {"for i 1 upto 2 do endfor", "line 1: expected ="},
      {"\nfor i = 1 to 2 do endfor", "line 2: expected upto or downto"},
      {"for i = 1 upto 2 do", "line 1: expected endfor"},
      {"for 5 = 1 upto 2 do endfor", "line 1: expected a variable after for"},
      {"foreach v (1) do endfor", "line 1: expected in"},
      {"foreach v in 1 do endfor", "line 1: expected ("},
      {"foreach v in (1 2) do endfor", "line 1: expected )"},
      {"foreach 1 in (1) do endfor", "line 1: expected a variable after foreach"},
      {"func f(a b) do endfunc", "line 1: expected )"},
      {"func f a do endfunc", "line 1: expected ("},
      {"func f(a, 1) do endfunc", "line 1: expected a parameter name"},
      {"func (a) do endfunc", "line 1: expected a name after func"},
      {"func f() do", "line 1: expected endfunc"},
      {"var 5", "line 1: expected a name after var"},
      {"a.(", "line 1: expected a name after ."},
      {"a..\"b\"", "line 1: expected a name after .."},
      {"a[1", "line 1: expected ]"},
      {"f(1", "line 1: expected )"},
      {"(1", "line 1: expected )"},
      {"a = b = c", "line 1: unexpected \"=\""},
      {")", "line 1: unexpected \")\""},
      {"1 +", "line 1: unexpected end of line"},
      {"a +\nb", "line 2: unexpected end of line"},
      {"x = ,", "line 1: unexpected \",\""},
      {"1 + \"a\"\"b\" * , ", "line 1: unexpected \",\""},
      {"!", "line 1: unexpected end of line"},
      // A return takes what follows on its line, even a closing word.
      {"if 1 then return endif", "line 1: expected endif"},
      {"1.2.3", "line 1: bad number 1.2.3"},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.source), "error: " + c.error) << c.source;
}

TEST(FormCalcParse, NestingAndLengthLimits) {
  // Unlike the other parse errors this one has no line number.
  constexpr const char* kDeep = "error: the script is nested too deeply";
  // Each pair of parentheses costs an expression and a prefix level, on top
  // of the statement block's level.
  EXPECT_EQ(parsed(repeat("(", 30) + "1" + repeat(")", 30)), "{1}");
  // The block takes 1 level, each pair 2 and the inner number 2 more: 30 pairs reach 63 levels, 31
  // pairs reach 65, and 64 is the most allowed.
  EXPECT_EQ(parsed(repeat("(", 31) + "1" + repeat(")", 31)), kDeep);
  // Each minus costs only one level: 1 for the block, 1 for the expression, 61 for the signs and 1
  // for the number make 64.
  EXPECT_EQ(parsed(repeat("-", 61) + "1").substr(0, 5), "{(neg");
  EXPECT_EQ(parsed(repeat("-", 62) + "1"), kDeep);
  // A condition sits two levels below its statement's block.
  EXPECT_EQ(parsed(repeat("if 1 then ", 62) + repeat(" endif", 62)).substr(0, 4), "{(if");
  // The 63rd if stands in a block at level 63, so its condition would reach 65.
  EXPECT_EQ(parsed(repeat("if 1 then ", 63) + repeat(" endif", 63)), kDeep);
  // The condition of a do is not parsed, so only blocks count: 63 of them and the script's own
  // make 64.
  EXPECT_EQ(parsed(repeat("do ", 63) + repeat(" end", 63)).substr(0, 4), "{(if");
  EXPECT_EQ(parsed(repeat("do ", 64) + repeat(" end", 64)), kDeep);

  // One thousand operators are the most an expression may have.
  const std::string thousand = "1" + repeat(" + 1", 1000);
  EXPECT_TRUE(parse(thousand));
  EXPECT_EQ(parsed(thousand + " + 1"), "error: line 1: an expression is too long");
  // The length is checked before the next operand is read, otherwise the line break after the plus
  // would be reported as unexpected.
  EXPECT_EQ(parsed(thousand + " +\n1"), "error: line 2: an expression is too long");
  // Member accesses count like operators, and the parentheses keep the line break from ending the
  // expression.
  EXPECT_EQ(parsed("(x" + repeat(".a", 1000) + "\n.b)"), "error: line 2: an expression is too long");
  // Arguments share the count of the call around them: 600 + 400 operators would just fit, and the
  // call itself is one more.
  EXPECT_EQ(parsed("f(" + repeat("1 + ", 600) + "1, " + repeat("1 * ", 400) + "1)"),
            "error: line 1: an expression is too long");
  // The count starts again with every statement and every operand a
  // statement parses.
  EXPECT_TRUE(parse("1" + repeat(" + 1", 600) + "\n1" + repeat(" + 1", 401)));
  EXPECT_TRUE(parse("x = 1" + repeat(" + 1", 1000) + " y = 1" + repeat(" + 1", 1000)));
  // The target and the value of an assignment are counted apart, so each may have the full
  // thousand.
  EXPECT_TRUE(parse("a" + repeat("+a", 1000) + " = b" + repeat("+b", 1000)));
  // Each item of a foreach list has its own count too, unlike the arguments of a call.
  EXPECT_TRUE(parse("foreach v in (" + repeat("1+", 1000) + "1, " + repeat("2*", 1000) + "2) do endfor"));
}

}  // namespace
}  // namespace tavrel::js::formcalc
