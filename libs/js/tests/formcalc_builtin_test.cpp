// FormCalc's built-in functions, a table per group, and the conversions of
// dates and number words behind them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <span>

#include "formcalc_show.h"
#include "js/formcalc.h"
#include "xfa_form.h"

namespace tavrel::js::formcalc {
namespace {

using testing::ran;
using testing::repeat;

// outcome has "=" and the value, followed by its truth, or "error: " and the message. "= none"
// stands for no value at all, as from Avg(), and "= false" for an empty text, as from Concat().
struct Case {
  std::string source;
  std::string outcome;
};

// Sources run separately, so a variable set in one row is not there in the next.
void check(std::span<const Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(ran(c.source), c.outcome) << c.source;
}

// Like ran, but with the small form and an event on form1[0], so that names such as total and
// row[2].amount lead to nodes.
std::string on_form(std::string_view source) {
  return testing::outcome_text(run_formcalc_here(source, xfa::XfaEvent{"click", "form1[0]", "", ""}, {},
                                                 xfa::testing::small_form(), 1'000'000, 128, std::chrono::seconds(60)));
}

TEST(FormCalcBuiltins, Arithmetic) {
  // Round takes halves away from zero. In doubles 1.005 * 100 lies just below 100.5 but 2.675 *
  // 100 is exactly 267.5, hence 1 and 2.68. Null is left out while a text without a number counts
  // as 0: Avg(1, null, 2) divides by two and gives 1.5, and Avg("x", 4) gives 2. Count takes "" as
  // a value but not null. Several rows pack two results into one number: 51 is a maximum of 5 and
  // a minimum of 1.
  const Case cases[] = {
      {"Abs(-2) + ABS(1) + abs()", "=3 true"},
      {"Ceil(1.2) * 10 + Floor(-1.2)", "=18 true"},
      {"Round(2.5)", "=3 true"},
      {"Round(-2.5)", "=-3 true"},
      {"Round(1.005, 2)", "=1 true"},
      {"Round(2.675, 2)", "=2.68 true"},
      {"Round(1.23456789012345, 20)", "=1.234567890123 true"},
      {"Mod(-7, 3)", "=-1 true"},
      {"Mod(7, 0)", "error: division by zero"},
      {"Sum()", "=0 false"},
      {"Sum(1, null, \"x\", 2)", "=3 true"},
      {"Avg(1, null, 2)", "=1.5 true"},
      {"Avg(\"x\", 4)", "=2 true"},
      {"Avg()", "= none"},
      {"Max()", "= none"},
      {"Min()", "= none"},
      {"Max(1, 5, 2) * 10 + Min(3, 1, 2)", "=51 true"},
      {"Max(0/1, \"x\")", "=0 false"},
      {"Count()", "=0 false"},
      {"Count(1, null, \"\")", "=2 true"},
      {"Len()", "=0 false"},
      {"Concat()", "= false"},
  };
  check(cases);
  // One reference can stand for several nodes: row[*].amount gives Count two values although the
  // call has a single argument.
  EXPECT_EQ(on_form("Count(row[*].amount)"), "=2 true");
  EXPECT_EQ(on_form("Count(sub)"), "=1 true");
  EXPECT_EQ(on_form("Sum(row[*].amount, total)"), "=13 true");
}

TEST(FormCalcBuiltins, DatesAndTimes) {
  // Day 1 is 1900-01-01, so 0 is the last day of 1899. 1900 has no leap day: January and February
  // make 59 days and day 60 is March 1. Times are in milliseconds: 3723000 is 1 h, 2 min and 3 s.
  // Num2Time wraps at a day, so 25 hours show as 01:00:00, but IsoTime2Num does not: 25:70 is 25 h
  // plus 70 min, 94200000. A part that is no number drops out and the next moves up, so 1:x:3 is 1
  // h 3 min.
  const Case cases[] = {
      {"Date2Num(\"1900-01-01\")", "=1 true"},
      {"Date2Num(\"19000102\")", "=2 true"},
      {"Date2Num(\"no date\")", "=0 false"},
      {"Date2Num(\"5/3/2024\", \"D/M/YYYY\") - Date2Num(\"2024-03-05\")", "=0 false"},
      {"IsoDate2Num(\"1970-01-01\")", "=25568 true"},
      {"Num2Date(0)", "=Dec 31, 1899 false"},
      {"Num2Date(60, \"YYYY-MM-DD\")", "=1900-03-01 true"},
      {"Num2Date(100000000)", "= none"},
      {"Num2Date(-1e8 + 1, \"YYYY\")", "=-271891 true"},
      {"DateFmt(0)", "=MMM D, YYYY false"},
      {"DateFmt(5)", "=MMM D, YYYY false"},
      {"DateFmt()", "=MMM D, YYYY false"},
      {"DateFmt(1)", "=M/D/YY false"},
      {"LocalDateFmt(4)", "=EEEE, MMMM D, YYYY false"},
      {"TimeFmt(1) & LocalTimeFmt()", "=0 false"},
      {"TimeFmt(7)", "=HH:MM:SS false"},
      {"Num2Time(3723000)", "=01:02:03 true"},
      {"Num2Time(90000000)", "=01:00:00 true"},
      {"Num2GMTime(-1)", "= none"},
      {"Num2Time(1e300)", "=08:24:36 true"},
      {"Time2Num(\"01:02:03\")", "=3723000 true"},
      {"Time2Num(\"1:x:3\")", "=3780000 true"},
      {"IsoTime2Num(\"25:70\")", "=94200000 true"},
  };
  check(cases);
}

TEST(FormCalcBuiltins, Finance) {
  // Rows with a rate of 0 need a way of their own, as the usual formulas divide by the rate: Pmt
  // is then 1000 / 10. Two deposits of 100 at 10% make 110 + 100 = 210 for FV, and NPV discounts
  // 110 and 121 to 100 each. In the first period IPmt takes 1% of 1000, which leaves 90 of the
  // payment for PPmt. Payments of 30 on a debt of 100 stop when it is paid, so PPmt over 100
  // periods gives 100. Round removes the last digits of inexact results.
  const Case cases[] = {
      {"Pmt(1000, 0, 10)", "=100 true"},
      {"Pmt(1000, 0.1, 0)", "error: Pmt needs a positive number of periods"},
      {"FV(100, 0, 12)", "=1200 true"},
      {"Round(FV(100, 0.1, 2), 6)", "=210 true"},
      {"PV(100, 0, 3)", "=300 true"},
      {"Rate(0, 1, 2)", "error: Rate needs positive arguments"},
      {"Round(Rate(121, 100, 2), 9)", "=0.1 true"},
      {"Apr(0, 1, 1)", "error: Apr needs positive arguments"},
      {"Round(Apr(1000, 110, 10), 4)", "=0.2126 true"},
      {"Round(Apr(1000, 100, 10), 6)", "=0 false"},
      {"CTerm(0.1, 0, 1)", "error: CTerm needs positive arguments"},
      {"Round(CTerm(0.1, 121, 100), 9)", "=2 true"},
      {"Term(-1, 0.1, 1)", "error: Term needs positive arguments"},
      {"IPmt(1000, 0.01, 100, 1, 1)", "=10 true"},
      {"PPmt(1000, 0.01, 100, 1, 1)", "=90 true"},
      {"PPmt(100, 0, 30, 1, 100)", "=100 true"},
      {"Round(NPV(0.1, 110, 121), 9)", "=200 true"},
  };
  check(cases);
}

TEST(FormCalcBuiltins, Logic) {
  // Choose counts from 1 and leaves the other arguments alone: with 1/0 evaluated, the fourth row
  // would end in an error. Exists(1/0) is 0 for a similar reason. HasValue takes a text of blanks
  // as empty but 0 as a value.
  const Case cases[] = {
      {"Choose(2, \"a\", \"b\")", "=b false"},
      {"Choose(0, \"a\")", "= none"},
      {"Choose(3, \"a\")", "= none"},
      {"Choose(1, 5, 1/0)", "=5 true"},
      {"Within(5, 1, 10)", "=1 true"},
      {"Within(\"b\", \"a\", \"c\") + Within(11, 1, 10)", "=1 true"},
      {"Oneof(2, 1, 2, 3)", "=1 true"},
      {"Oneof(2)", "=0 false"},
      {"HasValue(\"  \")", "=0 false"},
      {"HasValue(0) + HasValue() * 10", "=1 true"},
      {"Exists()", "=0 false"},
      {"Exists(nothing)", "=0 false"},
      {"Exists(1/0)", "=0 false"},
  };
  check(cases);
  // The factors keep the answers apart: 101 means that total and form1..amount exist and row[5]
  // does not.
  EXPECT_EQ(on_form("Exists(total) + Exists(row[5]) * 10 + Exists(form1..amount) * 100"), "=101 true");
  // An operator makes the argument something other than a reference, so the answer is 0 although
  // row exists.
  EXPECT_EQ(on_form("Exists(Space(2000000) & row)"), "=0 false");
  // The tens digit is missing, so row[2].amount has no value, while total has one.
  EXPECT_EQ(on_form("HasValue(row[2].amount) * 10 + HasValue(total)"), "=1 true");
  EXPECT_EQ(on_form("Ref(total).somExpression"), "=form1[0].total[0] false");
}

// Positions count from 1 and in characters, not bytes: t is second in "été" though é takes two
// bytes. Starts below 1 are moved up, so Stuff("abc", 0, 1) removes the a, and starts past the end
// append. Replace does not reuse matched text: "aaa" without "aa" leaves one a.
TEST(FormCalcBuiltins, Texts) {
  // Decode goes through the text once, so &amp;lt; becomes &lt; and stays that way; broken escapes
  // are kept, and bytes that are not UTF-8 become U+FFFD. Str pads to a width of 10 unless told
  // otherwise, fills the width with asterisks when the number doesn't fit, and holds width to 1000
  // and decimals to 20. It rounds 2.5 to the even 2, where Round gives 3. A variable declared
  // inside Eval stays known after it.
  const Case cases[] = {
      {"At(\"banana\", \"na\")", "=3 true"},
      {"At(\"banana\", \"\")", "=0 false"},
      {"At(\"\xc3\xa9t\xc3\xa9\", \"t\")", "=2 true"},
      {"Concat(\"a\", 1, null, \"b\")", "=a1b false"},
      {"Encode(\"a b&c\")", "=a%20b%26c false"},
      {"Encode(\"a<b\"\"\", \"HTML\")", "=a&lt;b&quot; false"},
      {"Encode(\"\xc3\xa9\")", "=%C3%A9 false"},
      {"Decode(\"%41%2\")", "=A%2 false"},
      {"Decode(\"%+9%zz%\")", "=\t%zz% false"},
      {"Decode(\"&amp;lt;\", \"xml\")", "=&lt; false"},
      {"Decode(\"%C3%A9\")", "=\xc3\xa9 false"},
      {"Decode(\"%FF\")", "=\xef\xbf\xbd false"},
      {"Format(\"$9,999.99\", -1234.5)", "=-$1,234.50 false"},
      {"Format(\"999\", 0.5)", "=0 false"},
      {"Format(\"9,999\", 1234567)", "=1,234,567 true"},
      {"Format(\"MMM D, YYYY\", \"2024-03-05\")", "=Mar 5, 2024 false"},
      {"Format(\"YYYY-MM-DD\", 1)", "=1900-01-01 true"},
      {"Format(\"yyyy-mm-dd\", \"soon\")", "=soon false"},
      {"Left(\"abc\", -1)", "= false"},
      {"Left(\"abc\", 2)", "=ab false"},
      {"Right(\"abc\", 5)", "=abc false"},
      {"Right(\"h\xc3\xa9llo\", 4)", "=\xc3\xa9llo false"},
      {"Len(\"h\xc3\xa9\")", "=2 true"},
      {"Upper(\"stra\xc3\x9f\x65\")", "=STRASSE false"},
      {"Lower(\"\xc3\x89T\xc3\x89\")", "=\xc3\xa9t\xc3\xa9 false"},
      {"Concat(\"[\", LTrim(\"  a \"), \"|\", RTrim(\" a  \"), \"]\")", "=[a | a] false"},
      {"Parse(\"$9,999.99\", \"$1,234.56\")", "=1234.56 true"},
      {"Parse(\"YYYY-MM-DD\", \"2024-02-30\")", "=2024-02-30 true"},
      {"Parse(\"999\", \"none\")", "= none"},
      {"Replace(\"a-b-c\", \"-\", \"+\")", "=a+b+c false"},
      {"Replace(\"aaa\", \"aa\")", "=a false"},
      {"Replace(\"abc\", \"\", \"x\")", "=abc false"},
      {"Stuff(\"abcdef\", 3, 2, \"XY\")", "=abXYef false"},
      {"Stuff(\"abc\", 10, 1, \"Z\")", "=abcZ false"},
      {"Stuff(\"abc\", 0, 1)", "=bc false"},
      {"Substr(\"abc\", 0, 2)", "=ab false"},
      {"Substr(\"abcdef\", 3, 2)", "=cd false"},
      {"Substr(\"abc\", 3, 9)", "=c false"},
      {"Len(Space(2000000))", "=1048576 true"},
      {"Len(Space(-3))", "=0 false"},
      {"Str(3.14159, 4, 2)", "=3.14 true"},
      {"Str(12345, 3)", "=*** false"},
      {"Str(7)", "=         7 true"},
      {"Str(2.5, 1)", "=2 true"},
      {"Str(-0.4, 2)", "=-0 false"},
      {"Str(1, 5000, 50) == Str(1, 1000, 20)", "=1 true"},
      {"Len(Str(1, 5000, 50))", "=1000 true"},
      {"WordNum(0)", "=Zero false"},
      {"WordNum(1000000)", "=One Million false"},
      {"WordNum(21.5)", "=Twenty-One false"},
      {"WordNum(1.01, 2)", "=One Dollar And 01 Cent false"},
      {"WordNum(1234.05, 2)", "=One Thousand Two Hundred Thirty-Four Dollars And 05 Cents false"},
      {"WordNum(-1)", "= false"},
      {"WordNum(999999999999.996, 2)", "= false"},
      {"UnitType(\"12.5 Millimeters\")", "=mm false"},
      {"UnitType(\"3\")", "=in false"},
      {"UnitValue(\"1in\", \"pt\")", "=72 true"},
      {"UnitValue(\"72pt\", \"in\")", "=1 true"},
      {"UnitValue(\"2 inches\", \"cm\")", "=5.08 true"},
      {"UnitValue(\"10 millimeters\", \"cm\")", "=1 true"},
      {"UnitValue(\"5mm\")", "=5 true"},
      {"Eval(\"1 + 2\")", "=3 true"},
      {"Eval(\"var e = 4\") e", "=4 true"},
      {"Eval(\"1 +\")", "error: line 1: unexpected end of line"},
      {"Get(\"http://x\")", "error: Get: network access is not available to form scripts"},
      {"pOsT(1)", "error: pOsT: network access is not available to form scripts"},
      {"Nope()", "error: unknown function Nope"},
  };
  check(cases);
  const std::string wide = ran("WordNum(999999999999.99, 2)");
  // Just under the limit of 10^12 with its cents. The row above with .996 rounds up to that limit
  // and gets an empty text instead.
  EXPECT_TRUE(wide.ends_with("Ninety-Nine Dollars And 99 Cents false")) << wide;
  EXPECT_TRUE(wide.starts_with("=Nine Hundred Ninety-Nine Billion")) << wide;
}

TEST(FormCalcBuiltins, TextLimits) {
  // Counted before building: 600,000 matches of a 2-byte replacement.
  EXPECT_EQ(ran("Replace(Space(600000), \" \", \"ab\")"), "error: a string is too long");
  // Stays under the limit even when the 500,000 replacements are added to the 500,000 characters
  // of the source.
  EXPECT_EQ(ran("Len(Replace(Space(500000), \" \", \"a\"))"), "=500000 true");
  // The finished text would have just 600,000 bytes, so the check goes by more than the final
  // length. Source and replacements together make 1,200,000.
  EXPECT_EQ(ran("Replace(Space(600000), \" \", \"a\")"), "error: a string is too long");
  // One byte over 1048576, the length that Space itself stops at.
  EXPECT_EQ(ran("Concat(Space(1048576), \"x\")"), "error: a string is too long");
  EXPECT_EQ(ran("Stuff(Space(1048576), 1, 0, \"x\")"), "error: a string is too long");
  // A space becomes three characters, %20, so 400,000 of them need 1,200,000.
  EXPECT_EQ(ran("Encode(Space(400000))"), "error: a string is too long");
  // A text of exactly the limit may be stored and measured.
  EXPECT_EQ(ran("var s = Space(1048576) Len(s)"), "=1048576 true");
}

TEST(FormCalcBuiltins, UuidsAreRandomVersion4) {
  // Its truth depends on whether it begins with a digit.
  const std::regex shape("=[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15} (true|false)");
  // The pattern asks for 32 hex digits without dashes: 12, the version digit 4, three more, a
  // variant digit from 8 to b, and 15 to the end.
  const std::string first = ran("Uuid()");
  EXPECT_TRUE(std::regex_match(first, shape)) << first;
  EXPECT_NE(ran("Uuid()"), first);
  // Compares two calls within one run, whereas the check above compares two runs.
  EXPECT_EQ(ran("Uuid() == Uuid()"), "=0 false");
}

// Sets TZ for its lifetime.
class Zone {
 public:
  // TZ belongs to the whole process, so nothing else may depend on the local time while a Zone
  // lives. The old value is copied into a string first, because setenv may invalidate the pointer
  // from getenv.
  explicit Zone(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", tz, 1);
    // Makes the C library take up the new TZ for its local time functions.
    tzset();
  }
  // Puts TZ back as it was. If it was unset it must be unset again, because an empty TZ does not
  // mean the same as none.
  ~Zone() {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // A copy would restore TZ a second time, possibly after another Zone has set it.
  Zone(const Zone&) = delete;
  Zone& operator=(const Zone&) = delete;

 private:
  // Empty when TZ was not set, which differs from a TZ holding an empty text.
  std::optional<std::string> saved_;
};

TEST(FormCalcBuiltins, DateAndTimeAreLocal) {
  // 2026-06-15 11:30:00 UTC.
  const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1'781'523'000));
  const auto day_in = [&](const char* tz) {
    // Has to come before the run and outlive it, since the script asks for local time while it
    // runs.
    Zone zone(tz);
    return testing::outcome_text(run_formcalc_here("Concat(Num2Date(Date(), \"YYYY-MM-DD\"), \" \", Num2Time(Time()))",
                                                   {}, {}, xfa::XfaNode{}, 1000, 64, std::chrono::seconds(60),
                                                   [at] { return at; }));
  };
  // 11:30 UTC lies on three different dates here. Kiritimati is 14 hours ahead, which makes 01:30
  // on the next day. The sign in Etc/GMT+12 is reversed, so that zone is 12 hours behind and shows
  // 23:30 of the day before.
  EXPECT_EQ(day_in("UTC"), "=2026-06-15 11:30:00 true");
  EXPECT_EQ(day_in("Pacific/Kiritimati"), "=2026-06-16 01:30:00 true");
  EXPECT_EQ(day_in("Etc/GMT+12"), "=2026-06-14 23:30:00 true");
  // Without a clock of its own a run reads the system's.
  const auto today = ran("Date()");
  // substr(1) skips the "=" and stod stops at the space before the truth. Day 46,000 falls late in
  // 2025, so the check needs a system clock later than that.
  EXPECT_GT(std::stod(today.substr(1)), 46'000);
}

TEST(FormCalcDates, ParseAndFormat) {
  struct ParseCase {
    std::string text;
    std::string picture;
    std::optional<CivilDate> date;
  };
  // The year is required and a missing day becomes 1. YYYY also accepts fewer digits, so 24 is the
  // year 24, while YY splits at 50: 49 is 2049 and 50 is 1950. Month names match in either case,
  // short or full. Days are checked against 31 and not against the month, which lets February 30
  // through. Text after the end of the picture is ignored, but a wrong separator or a missing part
  // gives no date.
  const ParseCase parses[] = {
      {"2024-02-30", "YYYY-MM-DD", CivilDate{2024, 2, 30}},
      {"2024-2-5", "YYYY-MM-DD", CivilDate{2024, 2, 5}},
      {"24-02-05", "YYYY-MM-DD", CivilDate{24, 2, 5}},
      {"mar 5, 2024", "MMM D, YYYY", CivilDate{2024, 3, 5}},
      {" March 5, 2024 ", "MMM D, YYYY", CivilDate{2024, 3, 5}},
      {"May2024", "MMMYYYY", CivilDate{2024, 5, 1}},
      {"5/6/49", "D/M/YY", CivilDate{2049, 6, 5}},
      {"5/6/50", "D/M/YY", CivilDate{1950, 6, 5}},
      {"2024-03-05trailing", "YYYY-MM-DD", CivilDate{2024, 3, 5}},
      {"05/03", "DD/MM", std::nullopt},
      {"2024-13-01", "YYYY-MM-DD", std::nullopt},
      {"2024-00-01", "YYYY-MM-DD", std::nullopt},
      {"2024-01-32", "YYYY-MM-DD", std::nullopt},
      {"2024/01/01", "YYYY-MM-DD", std::nullopt},
      {"2024-01", "YYYY-MM-DD", std::nullopt},
      {"Smarch 1, 2024", "MMM D, YYYY", std::nullopt},
      {"999999999999999999999999", "YYYYYYYYYYYYYYYYYYYYYYYY", std::nullopt},
      {"2024", "", std::nullopt},
  };
  for (const ParseCase& c : parses) EXPECT_EQ(parse_date(c.text, c.picture), c.date) << c.text << " " << c.picture;

  // EEE is not filled in by format_date and stays in the text.
  EXPECT_EQ(format_date(2024, 3, 5, "DD MMMM YYYY, EEE"), "05 March 2024, EEE");
  EXPECT_EQ(format_date(2024, 3, 5, "d/m/yy"), "5/3/24");
  EXPECT_EQ(format_date(7, 1, 1, "YYYY"), "0007");
  // The sign takes one of the four places of YYYY, and YY counts up from the century below: -7 is
  // 93 after -100.
  EXPECT_EQ(format_date(-7, 1, 1, "YYYY YY"), "-007 93");
  EXPECT_EQ(format_date(2024, 11, 9, "MMM MM M DD D"), "Nov 11 11 09 9");

  for (const auto& [days, date] : {std::pair{std::int64_t{1}, CivilDate{1900, 1, 1}},
                                   {0, CivilDate{1899, 12, 31}},
                                   {25'568, CivilDate{1970, 1, 1}},
                                   {60, CivilDate{1900, 3, 1}},
                                   {-693'900, CivilDate{0, 3, 1}}}) {
    EXPECT_EQ(civil_from_days(days), date) << days;
    // The same pairs are used both ways, so the two functions must be exact inverses at the epoch,
    // before it and around the end of February 1900.
    EXPECT_EQ(days_from_civil(date), days) << days;
  }
  // The extremes neither overflow nor trap.
  EXPECT_GT(civil_from_days(INT64_MAX).year, 0);
  EXPECT_LT(civil_from_days(INT64_MIN).year, 0);
}

TEST(FormCalcDates, Words) {
  // The last pair shows that words_below_1000 does not check its range. A caller must keep the
  // number below 1000 or it gets "Ten Hundred".
  for (const auto& [n, words] : {std::pair{0u, "Zero"},
                                 {105u, "One Hundred Five"},
                                 {999u, "Nine Hundred Ninety-Nine"},
                                 {42u, "Forty-Two"},
                                 {40u, "Forty"},
                                 {1000u, "Ten Hundred"}})
    EXPECT_EQ(words_below_1000(n), words) << n;
  // Works in groups of three digits, here 1, 234 and 567. A group of zeros gets no words, as in
  // the next three lines.
  EXPECT_EQ(word_num(1'234'567, false), "One Million Two Hundred Thirty-Four Thousand Five Hundred Sixty-Seven");
  EXPECT_EQ(word_num(2'000'000, false), "Two Million");
  EXPECT_EQ(word_num(1'000, false), "One Thousand");
  EXPECT_EQ(word_num(1'000'001, false), "One Million One");
  EXPECT_EQ(word_num(1.05, true), "One Dollar And 05 Cents");
  EXPECT_EQ(word_num(0.5, true), "Zero Dollars And 50 Cents");
  // The cents are rounded before the dollars are split off: 99.9 cents become 100 and carry over
  // to one dollar.
  EXPECT_EQ(word_num(0.999, true), "One Dollar And 00 Cents");
  EXPECT_EQ(word_num(1e12, false), "");
  EXPECT_EQ(word_num(-1, false), "");
  EXPECT_EQ(word_num(std::nan(""), true), "");
  EXPECT_EQ(word_num(1e300, true), "");
  // Rounds up to 10^12: no words rather than "Ten Hundred Billion".
  EXPECT_EQ(word_num(999'999'999'999.996, true), "");
  // Without cents the fraction is dropped, not rounded, so the number stays below 10^12 and still
  // has words.
  EXPECT_EQ(word_num(999'999'999'999.996, false).substr(0, 9), "Nine Hund");
}

TEST(FormCalcDates, ListSteps) {
  // Blanks around a part are ignored, and a part that is no number is left out rather than read as
  // 0.
  EXPECT_EQ(time_parts("12: 30 :x:45"), (std::vector<std::uint64_t>{12, 30, 45}));
  // A plus sign in front is accepted, but -2, the empty part and the lone plus give nothing.
  // Results stop at 1'000'000, and of the two oversized numbers a single entry is left.
  EXPECT_EQ(time_parts("+1:-2::+:99999999999999999999:2000000"), (std::vector<std::uint64_t>{1, 1'000'000}));
  // Empty and blank parts vanish, so the list can be shorter than its commas suggest.
  EXPECT_EQ(name_list("a, ,b,,"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(name_list("").empty());
}

}  // namespace
}  // namespace tavrel::js::formcalc
