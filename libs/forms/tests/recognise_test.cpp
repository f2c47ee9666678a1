/*
 * Pairs script texts with the value that parse_format, parse_validate or parse_calculate should
 * make of them, then drives call, Parser, Arg and hex4 on their own. Each row holds an optional:
 * an empty one means the script is not recognised, which differs from a recognised call that
 * carries nothing. The tables share no state, and the input streamed into each check names the row
 * that failed.
 */
#include <gtest/gtest.h>

#include <string>

#include "forms/af.h"

namespace tavrel::forms::af {
namespace {

// Takes five values for a call of six arguments: the fourth script argument has no counterpart, so
// (2,1,2,0,'€',false) is expected as number(2, 1, 2, "€", false).
Format number(std::uint8_t d, std::uint8_t s, std::uint8_t n, std::string currency, bool before) {
  return Format{Format::Number{d, s, n, std::move(currency), before}};
}

// Arguments left out fall back to 0, an empty currency and true. Numbers are cut to the range of a
// byte, so (-3, 300) gives 0 and 255, and '2.9' is read as a number and truncated to 2. The two
// kinds of index differ: AFSpecial_Format(4) is pulled back to 3, while AFDate_Format(14) and
// AFTime_Format(4) are refused.
TEST(Recognise, Formats) {
  struct Case {
    std::string script;
    std::optional<Format> format;
  } cases[] = {
      {"AFNumber_Format(2, 0, 0, 0, '$', true);", number(2, 0, 0, "$", true)},
      {"AFNumber_Format(2,1,2,0,'\u20AC',false)", number(2, 1, 2, "\u20AC", false)},
      {"AFNumber_Format(2)", number(2, 0, 0, "", true)},
      {"AFNumber_Format (2)", std::nullopt},
      {"AFNumber_Format(-3, 300)", number(0, 255, 0, "", true)},
      {"AFNumber_Format('2.9', true, [], 0, 5, 0)", number(2, 1, 0, "5", false)},
      {"AFNumber_Format(2", std::nullopt},
      {"MyAFNumber_Format(2, 0, 0, 0, '', true)", std::nullopt},
      // The rejected name inside a literal does not stop the later names.
      {"AFSpecial_KeystrokeEx('MyAFNumber_Format(2)')", Format{Format::Mask{"MyAFNumber_Format(2)"}}},
      {"AFPercent_Format(1, 4)", Format{Format::Percent{1, 4}}},
      {"AFDate_FormatEx(\"mm/dd/yyyy\")", Format{Format::Date{"mm/dd/yyyy"}}},
      {"AFDate_FormatEx()", std::nullopt},
      {"AFDate_FormatEx(true)", std::nullopt},
      {"AFDate_Format(14)", std::nullopt},
      {"AFDate_Format()", Format{Format::Date{"m/d"}}},
      {"AFDate_Format(12)", Format{Format::Date{"m/d/yy h:MM tt"}}},
      {"AFTime_FormatEx('h:MM')", Format{Format::Time{"h:MM"}}},
      {"AFTime_Format(3)", Format{Format::Time{"h:MM:ss tt"}}},
      {"AFTime_Format(4)", std::nullopt},
      {"AFSpecial_Format(4)", Format{Format::Special{3}}},
      {"AFSpecial_Format()", Format{Format::Special{0}}},
      {"AFSpecial_KeystrokeEx('')", Format{Format::Mask{""}}},
      {"AFSpecial_KeystrokeEx()", std::nullopt},
      {"event.value = 1;", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_format(c.script), c.format) << c.script;
}

// Only a script that is the one call, apart from white space, comments and
// trailing semicolons, is recognised; anything more stays a script.
TEST(Recognise, OnlyAWholeScriptOfOneCall) {
  // The short and the full spelling of the call must give this same value, because the arguments
  // left out take the defaults.
  const std::optional<Format> two = number(2, 0, 0, "", true);
  struct Case {
    std::string script;
    std::optional<Format> format;
  } cases[] = {
      {"AFNumber_Format(2,0,0,0,\"\",true); app.alert(\"x\")", std::nullopt},
      {"// AFNumber_Format(2,0,0,0,\"\",true)", std::nullopt},
      {"/* AFNumber_Format(1) */ AFNumber_Format(2,0,0,0,\"\",true)", two},
      {" \n\t// set up\nAFNumber_Format(2) ;; // done\n /* x */ ;", two},
      {"\u3000AFNumber_Format(2)\u00A0", two},
      {"AFNumber_Format(2); /* unclosed", std::nullopt},
      {"x = AFNumber_Format(2)", std::nullopt},
      {"AFNumber_Format(2) / 3", std::nullopt},
      {";AFNumber_Format(2)", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_format(c.script), c.format) << c.script;
  // The other two parsers keep the same rule: a second statement after a good call makes the whole
  // script unrecognised.
  EXPECT_FALSE(parse_validate("AFRange_Validate(true, 0, true, 10); event.rc = true;"));
  EXPECT_FALSE(parse_calculate("AFSimple_Calculate('SUM', 'A'); app.beep()"));
  // The finder itself takes the first call anywhere.
  ASSERT_TRUE(call("var a; AFNumber_Format(2); app.alert(1)", "AFNumber_Format"));
  EXPECT_FALSE(call("x = MyAFNumber_Format(2)", "AFNumber_Format"));
  // The bytes C3 A9 are the letter é, which makes the name the tail of a longer identifier. The
  // literal is split because a hex escape would otherwise swallow the A and F that follow.
  EXPECT_FALSE(
      call("x = \xC3\xA9"
           "AFNumber_Format(2)",
           "AFNumber_Format"));
  // The search gives up at the rejected first occurrence and does not go on to the good call
  // behind it.
  EXPECT_FALSE(call("_AFNumber_Format(2); AFNumber_Format(3)", "AFNumber_Format"));
  // The bytes E2 82 AC are the euro sign, which is no letter, so the name counts as starting
  // afresh after it.
  EXPECT_TRUE(
      call("x=\xE2\x82\xAC"
           "AFNumber_Format(2)",
           "AFNumber_Format"));
}

// The first and third arguments switch the bounds on, the second and fourth give them. A bound
// that is switched off, left out or not a number is absent, yet the call still counts as
// recognised: Validate{} is not the same as an empty optional.
TEST(Recognise, Validations) {
  struct Case {
    std::string script;
    std::optional<Validate> validate;
  } cases[] = {
      {"AFRange_Validate(true, 0, false, 100)", Validate{0, std::nullopt}},
      {"AFRange_Validate(true, 'x', true, '5')", Validate{std::nullopt, 5}},
      {"AFRange_Validate(true, -2.5, 1, ' 1e3 ');", Validate{-2.5, 1000}},
      {"AFRange_Validate()", Validate{}},
      {"AFRange_Validate(true)", Validate{}},
      {"AFRange_Validate(true, 0, true)", Validate{0, std::nullopt}},
      {"AFRange_Validate(true, 0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_validate(c.script), c.validate) << c.script;
}

TEST(Recognise, Calculations) {
  const auto simple = [](Operation op, std::vector<std::string> names) {
    return Calculate{Calculate::Simple{std::move(names), op}};
  };
  // A string of names is split at commas, trimmed and rid of empty parts, so 'A, B,,C' gives three
  // names. Array elements are kept as they are, ' C ' with its blanks, and those without a string
  // form are dropped. A BVCALC notation wins over a call after it, and markers in the wrong order
  // spoil the script even when a good call follows.
  struct Case {
    std::string script;
    std::optional<Calculate> calculate;
  } cases[] = {
      {"AFSimple_Calculate('SUM', new Array('A', 'B'));", simple(Operation::Sum, {"A", "B"})},
      {"AFSimple_Calculate('SUM', 'A, B,,C')", simple(Operation::Sum, {"A", "B", "C"})},
      {"AFSimple_Calculate(\"AVG\", [1.5, 'B', true, [], ' C '])", simple(Operation::Average, {"1.5", "B", " C "})},
      {"AFSimple_Calculate('PRD', 'X')", simple(Operation::Product, {"X"})},
      {"AFSimple_Calculate('MAX', '')", simple(Operation::Max, {})},
      {"AFSimple_Calculate('sum', 'A')", std::nullopt},
      {"AFSimple_Calculate('SUM')", std::nullopt},
      {"AFSimple_Calculate('SUM', 5)", std::nullopt},
      {"/** BVCALC A+B EVCALC **/ event.value = 0;", Calculate{Calculate::Notation{"A+B"}}},
      {"/** BVCALC A+B EVCALC **/ AFSimple_Calculate('SUM', 'C');", Calculate{Calculate::Notation{"A+B"}}},
      {"/** BVCALCEVCALC **/", Calculate{Calculate::Notation{""}}},
      {"/** EVCALC A BVCALC **/ AFSimple_Calculate('SUM', 'C');", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_calculate(c.script), c.calculate) << c.script;
}

TEST(Recognise, StringLiterals) {
  // A surrogate pair joins into one character: D83D and DE00 give 0x10000 + 0x3D * 0x400 + 0x200 =
  // 0x1F600. Each half without its partner becomes U+FFFD, and the text after it is kept.
  struct Case {
    std::string literal;
    std::optional<std::string> text;
  } cases[] = {
      {R"('\u00e9')", "\u00E9"},
      {R"("\uD83D\uDE00")", "\U0001F600"},
      {R"("\uD83D")", "\uFFFD"},
      {R"("\uD83Dx")", "\uFFFDx"},
      {R"("\uDE00\uD83D")", "\uFFFD\uFFFD"},
      {R"("\uD83D\u0041")", "\uFFFDA"},
      {R"("a\n\r\t\q\\\"'")", "a\n\r\tq\\\"'"},
      {R"('it\'s')", "it's"},
      {"'\xFF'", "\uFFFD"},
      {R"("\u00g9")", std::nullopt},
      {R"("abc)", std::nullopt},
      {R"("\)", std::nullopt},
  };
  for (const auto& c : cases) {
    // The list reader starts behind the opening parenthesis and needs the closing one to finish.
    const std::string text = c.literal + ")";
    const auto args = Parser{text}.list(')');
    if (!c.text) {
      EXPECT_FALSE(args) << c.literal;
      continue;
    }
    ASSERT_TRUE(args && args->size() == 1) << c.literal;
    EXPECT_EQ((*args)[0], Arg{Arg::Str{*c.text}}) << c.literal;
  }
  // Fewer than six bytes from the backslash fail the list.
  EXPECT_FALSE((Parser{R"('\u12)"}.list(')')));
}

TEST(Recognise, ArgumentLists) {
  const auto num = [](double v) { return Arg{Arg::Num{v}}; };
  // The comma before the parenthesis adds no seventh argument, and reading stops just behind the
  // parenthesis, which leaves " rest".
  Parser parser{" 1 , -2.5e1,true , false, [], new Array ( 'a' ), ) rest"};
  const auto args = parser.list(')');
  ASSERT_TRUE(args);
  const std::vector<Arg> want = {num(1),
                                 num(-25),
                                 Arg{Arg::Bool{true}},
                                 Arg{Arg::Bool{false}},
                                 Arg{Arg::List{}},
                                 Arg{Arg::List{{Arg{Arg::Str{"a"}}}}}};
  EXPECT_EQ(*args, want);
  EXPECT_EQ(parser.text.substr(parser.pos), " rest");

  for (const char* bad : {"1 2)", "x)", "1e400)", "new Array 1)", "truex)", "1,", "--1)", "[1)"}) {
    EXPECT_FALSE(Parser{bad}.list(')')) << bad;
  }
  // Sixty-four nested lists read; a sixty-fifth fails the whole list.
  const auto nested = [](int n) { return std::string(n, '[') + std::string(n, ']') + ")"; };
  EXPECT_TRUE(Parser{nested(64)}.list(')'));
  EXPECT_FALSE(Parser{nested(65)}.list(')'));
  // Input this deep has to fail at the nesting limit rather than use up the stack.
  EXPECT_FALSE(Parser{std::string(100000, '[')}.list(')'));
}

// A boolean has a number but no string, a list has neither. Large numbers are written out in full
// digits, and "inf" is refused although the C library's number reader takes it.
TEST(Recognise, ArgumentConversions) {
  EXPECT_EQ(Arg{Arg::Num{2}}.string(), "2");
  EXPECT_EQ(Arg{Arg::Num{1e21}}.string(), "1000000000000000000000");
  EXPECT_EQ(Arg{Arg::Bool{true}}.string(), std::nullopt);
  EXPECT_EQ(Arg{Arg::Str{"\u3000 7.5 "}}.num(), 7.5);
  EXPECT_EQ(Arg{Arg::Str{"inf"}}.num(), std::nullopt);
  EXPECT_EQ(Arg{Arg::Bool{true}}.num(), 1.0);
  EXPECT_EQ(Arg{Arg::List{}}.num(), std::nullopt);

  // Exactly four hex digits in either case are wanted; a sign is refused, and "0000" is a present
  // zero, not a failure.
  struct Case {
    const char* four;
    std::optional<std::uint16_t> v;
  } cases[] = {{"0000", 0}, {"00e9", 0xE9}, {"FfFf", 0xFFFF}, {"12g4", {}}, {"123", {}}, {"+123", {}}};
  for (const auto& c : cases) EXPECT_EQ(hex4(c.four), c.v) << c.four;
}

}  // namespace
}  // namespace tavrel::forms::af
