/*
 * Tables of cases pin down how a date pattern is split into runs, checked and rendered, and how
 * the settings turn a clock reading into today's date, a stamp line or a PDF date. Tests that need
 * a known moment build its seconds with secs_of and pass them in through fixed_clock, so the
 * machine's time plays no part there. The zone tests change the process-wide TZ variable through
 * ZoneScope, which puts it back at the end of its block; no other thread may use the environment
 * meanwhile.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "engine/dates.h"

namespace tavrel::engine {
namespace {

using dates::Day;

// Seconds of a UTC date and time.
std::int64_t secs_of(std::int64_t y, unsigned m, unsigned d, unsigned hh = 0, unsigned mm = 0) {
  // Fields not set below, the seconds among them, stay zero. tm counts years from 1900 and months
  // from 0, so 5 January 2026 goes in as 126, 0, 5.
  std::tm tm{};
  tm.tm_year = static_cast<int>(y - 1900);
  tm.tm_mon = static_cast<int>(m - 1);
  tm.tm_mday = static_cast<int>(d);
  tm.tm_hour = static_cast<int>(hh);
  tm.tm_min = static_cast<int>(mm);
  // timegm reads the fields as UTC whatever TZ says, so calling this inside a ZoneScope gives the
  // same number; mktime would shift it.
  return timegm(&tm);
}

// The clock captures secs by value because it is called after this function has returned.
DateSettings fixed_clock(std::int64_t secs) {
  DateSettings s;
  s.clock = [secs] { return secs; };
  return s;
}

// Sets TZ for one test and restores it afterwards.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // The pointer from getenv may become invalid at the next setenv, so the text is copied before
    // TZ is overwritten.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    // localtime_r need not reread TZ by itself, so tzset has to follow the change, here and in the
    // destructor.
    tzset();
  }
  ~ZoneScope() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Empty means TZ was not set at all. That differs from being set to an empty text, so the
  // destructor then removes the variable.
  std::optional<std::string> old_;
};

// A run holds a count, a character and whether it was escaped. Equal neighbours are counted
// together, so mmmm becomes {4, m, false}.
TEST(Dates, Runs) {
  EXPECT_EQ(
      dates::runs("mmmm d, yyyy"),
      (std::vector<dates::Run>{
          {4, U'm', false}, {1, U' ', false}, {1, U'd', false}, {1, U',', false}, {1, U' ', false}, {4, U'y', false}}));
  EXPECT_EQ(dates::runs("d\\d"), (std::vector<dates::Run>{{1, U'd', false}, {1, U'd', true}}));
  // An escaped letter never joins the run beside it; a final backslash is itself.
  EXPECT_EQ(dates::runs("\\dd\\"), (std::vector<dates::Run>{{1, U'd', true}, {1, U'd', false}, {1, U'\\', true}}));
  // Runs count characters: two letters of two UTF-8 bytes each give 2, not 4.
  EXPECT_EQ(dates::runs("ää"), (std::vector<dates::Run>{{2, U'ä', false}}));
}

// The rows also fix which complaint wins. 64 dots are within the length limit and so fail for
// showing no date part, while a d with 64 dots is 65 characters and fails for its length. Capital
// D and Y are plain text, not codes, and an escaped letter doesn't count as a date part.
TEST(Dates, CheckFormat) {
  struct Case {
    std::string format;
    std::string result;  // the accepted format, or the message
    bool ok;
  } cases[] = {
      {"  dd.mm.yyyy \t", "dd.mm.yyyy", true},
      {"m/d/yyyy", "m/d/yyyy", true},
      {"dddd, mmmm d, yy", "dddd, mmmm d, yy", true},
      {"\\hd", "\\hd", true},
      {"Day \\dd", "`y` is not a date code; use yy or yyyy", false},
      {"", "the date format is empty", false},
      {" \u3000 ", "the date format is empty", false},
      {"yyy", "`yyy` is not a date code; use yy or yyyy", false},
      {"y", "`y` is not a date code; use yy or yyyy", false},
      {"ddddd", "`ddddd` is not a date code; use d, dd, ddd or dddd", false},
      {"d mmmmm", "`mmmmm` is not a date code; use m, mm, mmm or mmmm", false},
      {"hh:mm", "`h` is a time letter (H h M s t); put \\ before it to show it as is", false},
      // The time letter is found before the runs are looked at.
      {"Mm/d/yy", "`M` is a time letter (H h M s t); put \\ before it to show it as is", false},
      {"d \\s t", "`t` is a time letter (H h M s t); put \\ before it to show it as is", false},
      {"D.Y", "the date format shows no year (y), month (m) or day (d)", false},
      {"\\y\\m\\d", "the date format shows no year (y), month (m) or day (d)", false},
      {std::string(64, '.'), "the date format shows no year (y), month (m) or day (d)", false},
      {"d" + std::string(63, '.'), "d" + std::string(63, '.'), true},
      {"d" + std::string(64, '.'), "the date format is longer than 64 characters", false},
  };
  for (const auto& c : cases) {
    const auto got = dates::check_date_format(c.format);
    if (c.ok) {
      ASSERT_TRUE(got.has_value()) << c.format << ": " << got.error();
      // The accepted format comes back without the white space around it, so it can differ from
      // the input.
      EXPECT_EQ(*got, c.result);
    } else {
      ASSERT_FALSE(got.has_value()) << c.format;
      EXPECT_EQ(got.error(), c.result) << c.format;
    }
  }
  // Length counts characters, not bytes: 64 two-byte letters are fine.
  std::string wide = "d";
  // The d and 63 of these letters make 64 characters in 127 bytes; one more letter below passes
  // the limit.
  for (int i = 0; i < 63; ++i) wide += "é";
  EXPECT_TRUE(dates::check_date_format(wide).has_value());
  EXPECT_FALSE(dates::check_date_format(wide + "é").has_value());
}

// A full month name takes its genitive only beside a day number: Polish gives "05 stycznia" but
// "styczeń 2026", and a weekday name alone doesn't trigger it. Out-of-range values still print: 31
// February 2025 counts on to 3 March, a Monday, and month 13 falls back to its number. For year
// -1, yyyy stops at 0000 while yy wraps to 99.
TEST(Dates, FormatDay) {
  // The lookup gives null for an unknown code, so these dereferences rely on the four codes being
  // in the table.
  const auto& en = *dates::date_language("en");
  const auto& pl = *dates::date_language("pl");
  const auto& de = *dates::date_language("de");
  const auto& ru = *dates::date_language("ru");
  struct Case {
    const dates::DateLanguage* language;
    std::string format;
    Day day;
    std::string out;
  } cases[] = {
      {&pl, "dd mmmm yyyy", {2026, 1, 5}, "05 stycznia 2026"},
      {&pl, "mmmm yyyy", {2026, 1, 5}, "styczeń 2026"},
      {&pl, "dddd d mmm", {2026, 1, 5}, "poniedziałek 5 sty"},
      {&ru, "d mmmm yyyy", {2026, 3, 9}, "9 марта 2026"},
      {&ru, "dddd mmmm", {2026, 3, 9}, "понедельник март"},
      {&de, "ddd, d. mmm yy", {2026, 3, 9}, "Mo., 9. März 26"},
      {&en, "m/d/yyyy", {2026, 3, 9}, "3/9/2026"},
      {&en, "mm-dd", {2026, 3, 9}, "03-09"},
      // The day is not checked against the month's length.
      {&en, "dddd", {2025, 2, 31}, "Monday"},
      {&en, "dddd", {0, 1, 1}, "1"},
      {&en, "ddd mmm", {2026, 13, 40}, "40 13"},
      {&en, "yy", {2005, 1, 1}, "05"},
      {&en, "yyyy", {12345, 1, 1}, "9999"},
      {&en, "yyyy/yy", {-1, 1, 1}, "0000/99"},
      {&en, "yyyyyy", {42, 1, 1}, "0042"},
      {&en, "\\d\\a\\y d", {2026, 1, 5}, "day 5"},
      {&en, "d  Y", {2026, 1, 5}, "5  Y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dates::format_day(c.format, c.day, *c.language), c.out) << c.format;
  }
}

TEST(Dates, Languages) {
  ASSERT_EQ(dates::DATE_LANGUAGES.size(), 17u);
  std::string codes;
  for (const auto& l : dates::DATE_LANGUAGES) codes += std::string(l.code) + " ";
  // The order matters as well as the set: the message for an unknown language lists the codes in
  // this same order.
  EXPECT_EQ(codes, "en ja zh-hans zh-hant cs pt-br de es fr ru bg te hu uk it ar pl ");
  for (const auto& l : dates::DATE_LANGUAGES) {
    const bool genitive = l.code == "cs" || l.code == "ru" || l.code == "uk" || l.code == "pl";
    EXPECT_EQ(l.months_genitive.has_value(), genitive) << l.code;
    for (const auto name : l.months) EXPECT_FALSE(name.empty()) << l.code;
  }
  EXPECT_EQ(dates::DATE_LANGUAGES[0].months[11], "December");
  // The lookup ignores case and surrounding spaces, but needs the whole code: pt does not find
  // pt-br.
  EXPECT_EQ(dates::date_language(" DE ")->code, "de");
  EXPECT_EQ(dates::date_language("PT-BR")->code, "pt-br");
  EXPECT_EQ(dates::date_language("zh-Hant")->name, "繁體中文");
  EXPECT_EQ(dates::date_language("xx"), nullptr);
  EXPECT_EQ(dates::date_language("pt"), nullptr);
}

TEST(Dates, Unwritable) {
  EXPECT_EQ(dates::unwritable("Größe € “quoted” – ok?"), "");
  // Each character is reported once, however often it occurs, in order of first appearance.
  EXPECT_EQ(dates::unwritable("1月 2月"), "月");
  EXPECT_EQ(dates::unwritable("září ł ř"), "řł");
  EXPECT_EQ(dates::unwritable("a\tb\nc"), "\n");
}

TEST(Dates, SettingsFormatAndLanguage) {
  DateSettings s;
  ASSERT_TRUE(s.set_date_format("  dd.mm.yyyy ").has_value());
  EXPECT_EQ(s.date_format, "dd.mm.yyyy");
  // A refused format leaves the stored one in place.
  EXPECT_EQ(s.set_date_format("hh").error(), "`h` is a time letter (H h M s t); put \\ before it to show it as is");
  EXPECT_EQ(s.date_format, "dd.mm.yyyy");
  // Trimmed, this equals the format used when none is set, so it is stored as no choice.
  ASSERT_TRUE(s.set_date_format(" m/d/yyyy").has_value());
  EXPECT_EQ(s.date_format, std::nullopt);

  ASSERT_TRUE(s.set_date_language("PT-BR").has_value());
  EXPECT_EQ(s.date_language, "pt-br");
  EXPECT_EQ(s.set_date_language("x\"x").error(),
            "unknown date language \"x\\\"x\" (use one of en, ja, zh-hans, zh-hant, cs, pt-br, de, es, fr, ru, bg, "
            "te, hu, uk, it, ar, pl)");
  EXPECT_EQ(s.date_language, "pt-br");
  ASSERT_TRUE(s.set_date_language(std::nullopt).has_value());
  EXPECT_EQ(s.date_language, std::nullopt);
  // The empty text clears it too.
  ASSERT_TRUE(s.set_date_language("de").has_value());
  ASSERT_TRUE(s.set_date_language("").has_value());
  EXPECT_EQ(s.date_language, std::nullopt);
}

TEST(Dates, TodayWithClockOverride) {
  // The override's seconds are local time as they stand.
  DateSettings s = fixed_clock(secs_of(2026, 1, 5, 23, 59));
  EXPECT_EQ(s.today(), (Day{2026, 1, 5}));
  EXPECT_EQ(s.now_secs(), secs_of(2026, 1, 5, 23, 59));
  EXPECT_EQ(*s.today_text(std::nullopt, std::nullopt), "1/5/2026");
  EXPECT_EQ(*s.today_text("dd mmmm yyyy", "pl"), "05 stycznia 2026");
  // Unlike set_date_language, which refuses an unknown code, rendering falls back.
  EXPECT_EQ(*s.today_text("mmmm", "xx"), "January");  // unknown language: English
  EXPECT_EQ(s.today_text("yyy", std::nullopt).error(), "`yyy` is not a date code; use yy or yyyy");
  ASSERT_TRUE(s.set_date_format("d mmmm yyyy").has_value());
  ASSERT_TRUE(s.set_date_language("fr").has_value());
  EXPECT_EQ(*s.today_text(std::nullopt, std::nullopt), "5 janvier 2026");

  // The rendered text is what gets checked, not the language: the numeric format below passes with
  // ja too.
  EXPECT_EQ(s.today_text_for_pdf("mmmm", "ja").error(),
            "\"1月\" can't be written into the PDF yet: Fill & Sign text is Western European only (月); pick a "
            "numeric format such as dd.mm.yyyy");
  EXPECT_EQ(*s.today_text_for_pdf("dd.mm.yyyy", "ja"), "05.01.2026");
  EXPECT_EQ(*s.today_text_for_pdf(std::nullopt, std::nullopt), "5 janvier 2026");

  EXPECT_EQ(fixed_clock(-86400).today(), (Day{1969, 12, 31}));
  EXPECT_EQ(fixed_clock(secs_of(10000, 1, 1)).today(), (Day{1970, 1, 1}));  // no PDF date
}

// Hours run from 12 to 11 without padding, so 0:30 is 12:30 am and 14:05 is 2:05 pm. A blank
// author drops the "By" part, and a clock before 1970 prints a zeroed date.
TEST(Dates, StampByLine) {
  struct Case {
    std::int64_t secs;
    std::string author;
    std::string out;
  } cases[] = {
      {secs_of(2026, 3, 9, 14, 5), "  Ann ", "By Ann at 2:05 pm, Mar 09, 2026"},
      {secs_of(2026, 3, 9, 0, 30), "Ann", "By Ann at 12:30 am, Mar 09, 2026"},
      {secs_of(2026, 12, 31, 12, 0), "", "at 12:00 pm, Dec 31, 2026"},
      {secs_of(2026, 1, 1, 11, 59), " \t", "at 11:59 am, Jan 01, 2026"},
      {-1, "Bo", "By Bo at 12:00 am, Jan 00, 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(fixed_clock(c.secs).stamp_by_line(c.author), c.out);
}

TEST(Dates, CivilTime) {
  EXPECT_EQ(dates::civil_time(0), (dates::DateTime{1970, 1, 1, 0, 0, 0}));
  // Division must round down for negative seconds, or this would land in 1970.
  EXPECT_EQ(dates::civil_time(-1), (dates::DateTime{1969, 12, 31, 23, 59, 59}));
  EXPECT_EQ(dates::civil_time(951782400), (dates::DateTime{2000, 2, 29, 0, 0, 0}));
  EXPECT_EQ(dates::civil_time(253402300799), (dates::DateTime{9999, 12, 31, 23, 59, 59}));
  // The extremes neither overflow nor trap.
  EXPECT_GT(dates::civil_time(INT64_MAX).year, 9999);
  EXPECT_LT(dates::civil_time(INT64_MIN).year, 0);
}

// Each zone has its own block so that one ZoneScope restores TZ before the next saves it.
TEST(Dates, LocalOffsetFollowsTheZone) {
  {
    ZoneScope zone("Europe/Paris");
    EXPECT_EQ(dates::local_utc_offset(secs_of(2026, 1, 15, 12)), 3600);
    EXPECT_EQ(dates::local_utc_offset(secs_of(2026, 7, 15, 12)), 7200);
    const std::string date = DateSettings{}.signing_date();
    // This reads the real clock, so either the winter or the summer offset may appear.
    EXPECT_TRUE(date.ends_with("+01'00'") || date.ends_with("+02'00'")) << date;
    EXPECT_EQ(date.size(), std::string("D:20260115120000+01'00'").size());
  }
  {
    ZoneScope zone("America/St_Johns");  // a zone with half hours
    EXPECT_EQ(dates::local_utc_offset(secs_of(2026, 1, 15, 12)), -(3 * 3600 + 1800));
  }
  {
    ZoneScope zone("UTC");
    EXPECT_TRUE(DateSettings{}.signing_date().ends_with("Z"));
  }
  // The seconds are UTC and the offset is added before printing: midnight plus 3600 shows 01:00.
  EXPECT_EQ(dates::local_pdf_date(0, 3600), "D:19700101010000+01'00'");
  EXPECT_EQ(dates::local_pdf_date(secs_of(2026, 1, 15, 12), -(3 * 3600 + 1800)), "D:20260115083000-03'30'");
  EXPECT_EQ(dates::local_pdf_date(secs_of(2026, 1, 15, 12), 0), "D:20260115120000Z");
  // With a clock override the offset is zero.
  EXPECT_EQ(fixed_clock(secs_of(2026, 1, 15, 12)).signing_date(), "D:20260115120000Z");
}

TEST(Dates, TodayFromTheSystemClockIsLocal) {
  ZoneScope zone("Pacific/Kiritimati");  // UTC+14: the local date differs from UTC's for 14 hours a day
  // Midnight may pass during the call, so the day is compared with readings taken before and after
  // it.
  const std::time_t before = std::time(nullptr);
  const Day today = DateSettings{}.today();
  const std::time_t after = std::time(nullptr);
  const auto local_day = [](std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return Day{tm.tm_year + 1900, static_cast<std::uint32_t>(tm.tm_mon + 1), static_cast<std::uint32_t>(tm.tm_mday)};
  };
  EXPECT_TRUE(today == local_day(before) || today == local_day(after));
}

}  // namespace
}  // namespace tavrel::engine
