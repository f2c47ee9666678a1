/*
 * Checks the scripts written for a field's format, validation and calculation, and that reading
 * them returns the same settings. Tables first fix the exact text of the calls and of the string
 * literals inside them. A seeded generator then feeds random texts and numbers to two builder
 * functions, and the last test writes the results and parses them again. The tables catch a change
 * in the wording of a script, the random rounds a value that writer and reader treat differently.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "forms/af.h"
#include "platform/text.h"

namespace tavrel::forms::af {
namespace {

using Scripts = std::optional<std::pair<std::string, std::string>>;

// A format gives a pair of scripts, the formatting one first and the keystroke one second. A
// number's call has a fixed 0 between the third setting and the currency text. A mask only acts on
// keystrokes, so its first script is empty, and the empty format has no pair at all.
TEST(WriteScripts, Formats) {
  struct Case {
    Format format;
    Scripts scripts;
  } cases[] = {
      {Format{Format::Number{2, 0, 0, "$", true}},
       Scripts({"AFNumber_Format(2, 0, 0, 0, \"$\", true);", "AFNumber_Keystroke(2, 0, 0, 0, \"$\", true);"})},
      {Format{Format::Number{0, 255, 3, "\u20AC", false}},
       Scripts({R"(AFNumber_Format(0, 255, 3, 0, "\u20AC", false);)",
                R"(AFNumber_Keystroke(0, 255, 3, 0, "\u20AC", false);)"})},
      {Format{Format::Percent{1, 4}}, Scripts({"AFPercent_Format(1, 4);", "AFPercent_Keystroke(1, 4);"})},
      {Format{Format::Date{"d. mmmm yyyy"}},
       Scripts({"AFDate_FormatEx(\"d. mmmm yyyy\");", "AFDate_KeystrokeEx(\"d. mmmm yyyy\");"})},
      {Format{Format::Time{"h:MM tt"}}, Scripts({"AFTime_FormatEx(\"h:MM tt\");", "AFTime_KeystrokeEx(\"h:MM tt\");"})},
      {Format{Format::Special{2}}, Scripts({"AFSpecial_Format(2);", "AFSpecial_Keystroke(2);"})},
      {Format{Format::Mask{"9\"9\tA"}}, Scripts({"", R"(AFSpecial_KeystrokeEx("9\"9\tA");)"})},
      {Format{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(format_js(c.format), c.scripts) << (c.scripts ? c.scripts->second : "none");
}

TEST(WriteScripts, ValidationsAndCalculations) {
  EXPECT_EQ(validate_js(Validate{0, 100}), "AFRange_Validate(true, 0, true, 100);");
  // A missing bound is written as false with 0 in its place, so the flag, not the number, tells
  // whether the bound counts.
  EXPECT_EQ(validate_js(Validate{std::nullopt, 10}), "AFRange_Validate(false, 0, true, 10);");
  EXPECT_EQ(validate_js(Validate{-3, std::nullopt}), "AFRange_Validate(true, -3, false, 0);");
  // Large numbers are written out in digits, without an exponent.
  EXPECT_EQ(validate_js(Validate{2.5, 1e21}), "AFRange_Validate(true, 2.5, true, 1000000000000000000000);");
  EXPECT_EQ(validate_js(std::nullopt), std::nullopt);

  EXPECT_EQ(calculate_js(Calculate{Calculate::Simple{{"Price", "Tax"}, Operation::Sum}}),
            "AFSimple_Calculate(\"SUM\", new Array(\"Price\", \"Tax\"));");
  EXPECT_EQ(calculate_js(Calculate{Calculate::Simple{{}, Operation::Max}}),
            "AFSimple_Calculate(\"MAX\", new Array());");
  // The expression is kept in a comment between two marks, and that is where its text can be read
  // back from; the statement after it just sets 0.
  EXPECT_EQ(calculate_js(Calculate{Calculate::Notation{"A + B"}}),
            "/** BVCALC A + B EVCALC **/ event.value = AFMakeNumber(0);");
  EXPECT_EQ(calculate_js(Calculate{}), std::nullopt);
}

// Literals stand in double quotes, so a single quote stays bare. Characters beyond ASCII are
// escaped as UTF-16 units: U+1F600 less 0x10000 is 0xF600, which splits into D83D and DE00. A byte
// that is not valid UTF-8 becomes U+FFFD.
TEST(WriteScripts, StringLiterals) {
  struct Case {
    std::string text, literal;
  } cases[] = {
      {"it's", R"("it's")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\t\n\r", R"("\t\n\r")"},
      {std::string("\0\x7F", 2), R"("\u0000\u007F")"},
      {"\u20AC\u00E9", R"("\u20AC\u00E9")"},
      {"\U0001F600", R"("\uD83D\uDE00")"},
      {"\xFF", R"("\uFFFD")"},
  };
  for (const auto& c : cases) EXPECT_EQ(js_str(c.text), c.literal) << c.literal;
}

// Random texts over the characters that need care in a literal: quotes,
// backslashes, tabs and line ends, controls, characters beyond ASCII and
// above U+FFFF.
class Texts {
 public:
  // Holds the caller's generator by reference: it must outlive this object, and all draws advance
  // the one sequence.
  explicit Texts(std::mt19937_64& rng) : rng_(rng) {}

  std::string text(std::size_t max_length) {
    static constexpr char32_t kPool[] = {
        U'"', U'\'', U'\\', U'\t',     U'\n',     U'\r',     U'\0',     U',',          U' ',          U'(',
        U')', U'[',  U'$',  U'\u00E9', U'\u20AC', U'\u00A0', U'\uFFFF', U'\U0001F600', U'\U00010348', U'\u4E2D'};
    std::u32string out;
    // The length runs from 0 to max_length and counts characters; the UTF-8 result can be longer
    // in bytes.
    const std::size_t n = pick(max_length + 1);
    for (std::size_t i = 0; i < n; ++i) {
      // Half of the characters come from the pool, the others from printable ASCII, 0x20 to 0x7E.
      const bool pooled = pick(2) == 0;
      out.push_back(pooled ? kPool[pick(std::size(kPool))] : static_cast<char32_t>(0x20 + pick(0x5F)));
    }
    return platform::to_utf8(out);
  }

  // `n` must be at least 1: for 0 the upper bound n - 1 would wrap to the largest size.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  std::uint8_t byte() { return static_cast<std::uint8_t>(pick(256)); }

  // Mixes whole numbers from -1000 to 1000, ordinary fractions, the edge values -0.0 and 1e-300,
  // and arbitrary finite doubles.
  double number() {
    switch (pick(4)) {
      case 0: return static_cast<double>(pick(2001)) - 1000;
      case 1: return std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
      case 2: return pick(2) == 0 ? -0.0 : 1e-300;
      default: {
        double v;
        // Takes 64 random bits as a double and draws again for infinities and NaN, which have no
        // plain number to write.
        do v = std::bit_cast<double>(static_cast<std::uint64_t>(rng_()));
        while (!std::isfinite(v));
        return v;
      }
    }
  }

 private:
  std::mt19937_64& rng_;
};

// Never returns the empty format, as the round trip needs a script to read. The braces evaluate
// their arguments from left to right, so the draws keep a fixed order.
Format random_format(Texts& t) {
  switch (t.pick(6)) {
    case 0: return Format{Format::Number{t.byte(), t.byte(), t.byte(), t.text(6), t.pick(2) == 0}};
    case 1: return Format{Format::Percent{t.byte(), t.byte()}};
    case 2: return Format{Format::Date{t.text(12)}};
    case 3: return Format{Format::Time{t.text(12)}};
    case 4: return Format{Format::Special{static_cast<std::uint8_t>(t.pick(4))}};
    default: return Format{Format::Mask{t.text(12)}};
  }
}

Calculate random_calculate(Texts& t) {
  if (t.pick(2) == 0) {
    // Between 0 and 4 names, so the empty array is covered too.
    std::vector<std::string> names(t.pick(5));
    for (auto& name : names) name = t.text(8);
    return Calculate{Calculate::Simple{std::move(names), static_cast<Operation>(t.pick(5))}};
  }
  // The reader trims the expression.
  return Calculate{Calculate::Notation{std::string(platform::trim_white_space(t.text(20)))}};
}

TEST(WriteScripts, EveryWrittenScriptReadsBackAsItsValue) {
  // The fixed seed repeats the same rounds on each run, so a failure can be reproduced with the
  // same standard library.
  std::mt19937_64 rng(20240305);
  Texts t(rng);
  for (int i = 0; i < 10000; ++i) {
    const Format format = random_format(t);
    const auto scripts = format_js(format);
    ASSERT_TRUE(scripts);
    // A mask's formatting script is empty, so its keystroke script is the one to read back.
    const bool mask = std::holds_alternative<Format::Mask>(format.value);
    EXPECT_EQ(parse_format(mask ? scripts->second : scripts->first), format) << scripts->first << scripts->second;

    Validate validate;
    // Each bound is missing in about a third of the rounds, both in about a ninth. Even then a
    // script must be written, unlike for a validation that is absent altogether.
    if (t.pick(3) != 0) validate.lower = t.number();
    if (t.pick(3) != 0) validate.upper = t.number();
    const auto validate_script = validate_js(validate);
    ASSERT_TRUE(validate_script);
    EXPECT_EQ(parse_validate(*validate_script), validate) << *validate_script;

    const Calculate calculate = random_calculate(t);
    const auto calculate_script = calculate_js(calculate);
    ASSERT_TRUE(calculate_script);
    EXPECT_EQ(parse_calculate(*calculate_script), calculate) << *calculate_script;
  }
}

}  // namespace
}  // namespace tavrel::forms::af
