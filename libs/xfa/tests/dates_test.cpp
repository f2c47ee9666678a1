// Dates between the data's ISO form and the display patterns of date fields.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cos/document.h"
#include "show.h"
#include "xfa/data.h"

namespace tavrel::xfa::data {
namespace {

using testing::Row;

// Turns the optional result into a plain string, so that failures can stand in the same joined
// text as successes: one row can then hold several calls and still compare as a single string.
std::string to_iso(std::string_view value, std::string_view pattern) {
  const auto iso = pattern_to_iso(value, pattern);
  return iso ? *iso : "none";
}

// A token is a run of one letter, whatever its case, and comes out in lower case, which is why
// "MMm" is one token. The converters depend on the length of a run, since m and mm, or yy and
// yyyy, mean different things. The two bytes of the accented letter have to stay together in one
// token.
TEST(XfaDates, Tokens) {
  auto tokens = [](std::string_view pattern) {
    std::string out;
    // The angle brackets make the token borders visible. An empty pattern gives no tokens at all,
    // where a single empty token would show up as "<>".
    for (const std::string& t : date_tokens(pattern)) out += "<" + t + ">";
    return out;
  };
  EXPECT_EQ(tokens("DD-MMM-YY"), "<dd><-><mmm><-><yy>");
  EXPECT_EQ(tokens("MMm/dy"), "<mmm></><d><y>");
  EXPECT_EQ(tokens("d\xC3\xA9m"), "<d><\xC3\xA9><m>");
  EXPECT_EQ(tokens(""), "");
}

// iso_to_pattern has no failure value. What it can't read as three numbers it hands back
// untouched, so a caller gets either the formatted date or its own text.
TEST(XfaDates, IsoToPattern) {
  const std::vector<Row> rows = {
      {"mm/dd/yyyy", [] { return iso_to_pattern("2024-3-5", "mm/dd/yyyy"); }, "03/05/2024"},
      {"m/d/yy", [] { return iso_to_pattern("2024-3-5", "m/d/yy"); }, "3/5/24"},
      {"month names are not made", [] { return iso_to_pattern("2024-3-5", "d mmm yyyy"); }, "5 mmm 2024"},
      {"other runs copied", [] { return iso_to_pattern(" 987-10-31 ", "yyyy|y|yyy|ddd"); }, "0987|y|yyy|ddd"},
      {"a time part", [] { return iso_to_pattern("2024-03-05T10:00", "mm/dd/yyyy"); }, "2024-03-05T10:00"},
      {"not three numbers",
       [] {
         // Six ways to miss the three numbers: two parts, four parts, an empty middle part, an
         // empty first part before a leading minus, a sign without digits, and 4294967296, which
         // is one more than 32 unsigned bits hold. The first result still has its outer blanks, so
         // it is the input itself that comes back and not a trimmed copy.
         return iso_to_pattern(" 2024-03 ", "mm/dd/yyyy") + "|" + iso_to_pattern("2024-03-05-01", "mm/dd/yyyy") + "|" +
                iso_to_pattern("2024--05", "mm/dd/yyyy") + "|" + iso_to_pattern("-2024-03-05", "mm/dd/yyyy") + "|" +
                iso_to_pattern("2024-+-05", "mm/dd/yyyy") + "|" + iso_to_pattern("4294967296-1-1", "yyyy");
       },
       " 2024-03 |2024-03-05-01|2024--05|-2024-03-05|2024-+-05|4294967296-1-1"},
      {"no range test", [] { return iso_to_pattern("2024-13-40", "mm/dd/yyyy"); }, "13/40/2024"},
      {"a plus sign and a capital pattern", [] { return iso_to_pattern("+2024-+3-05", "DD.MM.YYYY"); }, "05.03.2024"},
  };
  testing::check_rows(rows);
}

// Reading is stricter than writing: the whole value must match the pattern, and the date must
// exist in the calendar. iso_to_pattern makes 13/40/2024 without complaint, while a month 13 is
// refused here.
TEST(XfaDates, PatternToIso) {
  const std::vector<Row> rows = {
      {"mm/dd/yyyy", [] { return to_iso("03/05/2024", "mm/dd/yyyy"); }, "2024-03-05"},
      {"single digits need m and d",
       [] { return to_iso("3/5/2024", "mm/dd/yyyy") + " " + to_iso("3/5/2024", "m/d/yyyy"); }, "none 2024-03-05"},
      {"two-digit years", [] { return to_iso("1/2/49", "m/d/yy") + " " + to_iso("1/2/50", "m/d/yy"); },
       "2049-01-02 1950-01-02"},
      {"a day that does not exist",
       [] {
         // February 31, day zero, April 31 and month 13 fail for different reasons: the length of
         // February, the lower bound, a month of 30 days and the range of months.
         return to_iso("31/02/2024", "dd/mm/yyyy") + " " + to_iso("00/01/2024", "dd/mm/yyyy") + " " +
                to_iso("31/04/2024", "dd/mm/yyyy") + " " + to_iso("01/13/2024", "dd/mm/yyyy");
       },
       "none none none none"},
      {"leap years",
       [] {
         // 2000 is a leap year because 400 divides it; 1900 is none, because 100 does and 400 does
         // not.
         return to_iso("29/02/2024", "dd/mm/yyyy") + " " + to_iso("29/02/2000", "dd/mm/yyyy") + " " +
                to_iso("29/02/2023", "dd/mm/yyyy") + " " + to_iso("29/02/1900", "dd/mm/yyyy");
       },
       "2024-02-29 2000-02-29 none none"},
      {"a four-digit year needs four digits",
       [] { return to_iso("03/05/24", "mm/dd/yyyy") + " " + to_iso("03/05/0024", "mm/dd/yyyy"); }, "none 0024-03-05"},
      {"trimmed; nothing may follow",
       [] { return to_iso(" 03/05/2024 ", "mm/dd/yyyy") + " " + to_iso("03/05/2024x", "mm/dd/yyyy"); },
       "2024-03-05 none"},
      {"capitals", [] { return to_iso("03/05/2024", "MM/DD/YYYY"); }, "2024-03-05"},
      {"separators must match",
       [] {
         // The last value is what iso_to_pattern writes for this pattern, with "mmm" copied
         // through. It is refused on the way back, so a pattern with month names does not survive
         // a round trip.
         return to_iso("03-05-2024", "mm/dd/yyyy") + " " + to_iso("5 Mar 2024", "d mmm yyyy") + " " +
                to_iso("5 mmm 2024", "d mmm yyyy");
       },
       "none none none"},
      {"every part must be there",
       [] { return to_iso("03/2024", "mm/yyyy") + " " + to_iso("", "") + " " + to_iso("2024", "yyyy"); },
       "none none none"},
      {"a short value", [] { return to_iso("03/0", "mm/dd") + " " + to_iso("2024-3-5", "yyyy-m-d"); },
       "none 2024-03-05"},
      {"d takes at most two digits", [] { return to_iso("123/4/2024", "d/m/yyyy"); }, "none"},
      {"later parts overwrite earlier ones", [] { return to_iso("01 02/03/2024", "dd mm/dd/yyyy"); }, "2024-02-03"},
  };
  testing::check_rows(rows);
}

// Every day of 1950 to 2049 comes back from each pattern as it went in.
TEST(XfaDates, RoundTripOverACentury) {
  // The last pattern limits the years below. Two digits up to 49 are read as 20xx and from 50 as
  // 19xx, so a year outside 1950 to 2049 would come back in the wrong century.
  const std::string_view patterns[] = {"mm/dd/yyyy", "dd.mm.yyyy", "yyyy-mm-dd", "m/d/yy"};
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int checked = 0;
  for (int year = 1950; year <= 2049; ++year) {
    // The calendar is worked out here, apart from the converters, so that an error in their leap
    // year rule can't hide itself.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    for (int month = 1; month <= 12; ++month) {
      const int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
      for (int day = 1; day <= days; ++day) {
        // Padded with zeros because pattern_to_iso returns that form; "2024-3-5" would come back
        // as "2024-03-05" and compare unequal.
        const std::string iso = fmt::format("{:04}-{:02}-{:02}", year, month, day);
        for (std::string_view pattern : patterns) {
          // An assertion that ends the test, since one broken rule could otherwise report many
          // thousands of failures.
          ASSERT_EQ(pattern_to_iso(iso_to_pattern(iso, pattern), pattern), iso) << pattern;
          ++checked;
        }
      }
    }
  }
  // 100 years of 365 days and the 25 leap days from 1952 to 2048 make 36,525 days, each tried with
  // four patterns. The count shows that the loops really ran over the whole range.
  EXPECT_EQ(checked, 36'525 * 4);
}

// date_pattern_of finds the pattern in the field's format script, under AA, F and JS. It doesn't
// run or parse the script but looks for the call's name and takes the text between the double
// quotes that follow.
TEST(XfaDates, PatternOfAField) {
  using cos::Dict;
  using cos::Object;
  using cos::ObjRef;
  cos::Document doc = cos::Document::new_empty();
  // A field whose format action runs `script`; the action and its
  // dictionary indirect when `indirect` is set.
  auto field = [&](Object script, bool indirect = false) {
    Object format = Object(Dict{{"S", Object::name("JavaScript")}, {"JS", std::move(script)}});
    // Built from the inside out: the format action must be in the document before the actions
    // dictionary can hold a reference to it.
    if (indirect) format = Object(ObjRef{doc.add(std::move(format)), 0});
    Object actions = Object(Dict{{"F", std::move(format)}});
    if (indirect) actions = Object(ObjRef{doc.add(std::move(actions)), 0});
    return ObjRef{doc.add(Dict{{"FT", Object::name("Tx")}, {"AA", std::move(actions)}}), 0};
  };
  auto pattern = [&](ObjRef ref) {
    const auto p = date_pattern_of(doc, ref);
    return p ? *p : "none";
  };
  const ObjRef quoted = field(Object::string("AFDate_FormatEx(\"dd.mm.yyyy\");"));
  const ObjRef apostrophes = field(Object::string("AFDate_FormatEx('dd.mm.yyyy');"));
  // With the script itself indirect too, three references have to be followed: AA, F and JS.
  const ObjRef indirect =
      field(Object(ObjRef{doc.add(Object(cos::PdfString::text("AFDate_FormatEx(\"m/d/yy\")"))), 0}), true);
  // Shows that no expression is evaluated: the unquoted x is skipped, and "mm" after the plus sign
  // is ignored.
  const ObjRef later_quote = field(Object::string("AFDate_FormatEx( x, \"yyyy\" + \"mm\")"));
  const ObjRef one_quote = field(Object::string("AFDate_FormatEx(\"yyyy"));
  // The quotes are in order here, so it is the missing "Ex" in the name that makes this one fail.
  const ObjRef other_call = field(Object::string("AFDate_Format(\"yyyy\")"));
  const ObjRef in_stream =
      field(Object(ObjRef{doc.add(Object(cos::Stream::flate(Dict{}, "AFDate_FormatEx(\"d\")"))), 0}));
  const ObjRef no_actions = ObjRef{doc.add(Dict{{"FT", Object::name("Tx")}}), 0};
  const std::vector<Row> rows = {
      {"in double quotes", [&] { return pattern(quoted); }, "dd.mm.yyyy"},
      {"in apostrophes", [&] { return pattern(apostrophes); }, "none"},
      {"through references", [&] { return pattern(indirect); }, "m/d/yy"},
      {"the first two quotes after the call", [&] { return pattern(later_quote); }, "yyyy"},
      {"one quote", [&] { return pattern(one_quote); }, "none"},
      {"another call", [&] { return pattern(other_call); }, "none"},
      {"a script in a stream", [&] { return pattern(in_stream); }, "none"},
      {"no actions, no object",
       [&] {
         // Object 4242 was never added to the document, so an unresolved reference has to end in
         // no pattern and not in an error.
         return pattern(no_actions) + " " + pattern(ObjRef{4242, 0});
       },
       "none none"},
  };
  testing::check_rows(rows);
}

}  // namespace
}  // namespace tavrel::xfa::data
