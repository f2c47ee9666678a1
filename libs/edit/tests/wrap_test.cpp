// Measuring paragraph text, breaking it into lines, and the standard font
// families.
#include "edit/text/wrap.h"

#include <gtest/gtest.h>

#include "edit/family.h"
#include "edit_fixture.h"
#include "platform/text.h"

namespace tavrel::edit::text {
namespace {

using Lines = std::vector<std::string>;

// Ten points per character (bytes, for these ASCII texts).
double ten_per_char(std::string_view t) { return 10.0 * static_cast<double>(t.size()); }

TEST(Wrap, BreaksBetweenWords) {
  // clang-format off
  const struct {
    std::string_view text;
    double max_width;
    Lines lines;
  } cases[] = {
      {"", 100, {""}},
      {" \t\n ", 100, {""}},
      {"aa bb cc", 50, {"aa bb", "cc"}},
      {"  aa \t\n bb  ", 50, {"aa bb"}},
      // A word wider than the maximum stands alone, whole.
      {"aa bbbbbbbbbb cc", 50, {"aa", "bbbbbbbbbb", "cc"}},
      // U+00A0 and the other separators break and become one space; U+3000 does not.
      {"a\u00A0b\u2003c", 1000, {"a b c"}},
      {"a\u00A0b", 20, {"a", "b"}},
      {"a\u3000b", 20, {"a\u3000b"}},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(wrap(c.text, c.max_width, ten_per_char), c.lines) << c.text;
}

// Ten points per character.
double ten_per_code_point(std::string_view t) {
  return 10.0 * static_cast<double>(platform::decode_utf8_lossy(t).size());
}

// Scripts written without spaces break between characters where the Unicode
// rules allow (never before "。"), pieces joining without a space; other
// words, hyphenated ones too, stay whole.
TEST(Wrap, BreaksInsideTextWithoutSpaces) {
  const struct {
    std::string_view text;
    double max_width;
    Lines lines;
  } cases[] = {
      {"日本語のテキストです。", 30, {"日本語", "のテキ", "ストで", "す。"}},
      {"abc日本 語", 30, {"abc", "日本", "語"}},
      {"well-known words", 50, {"well-known", "words"}},
      {"日本語", 1000, {"日本語"}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap(c.text, c.max_width, ten_per_code_point), c.lines) << c.text;

  std::string long_text;
  for (int i = 0; i < 300; ++i) long_text += i % 7 == 6 ? "、" : "漢かナ";
  const Lines lines = wrap(long_text, 200.5, ten_per_code_point);
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_LE(ten_per_code_point(line), 200.5) << line;
    EXPECT_FALSE(line.starts_with("、")) << line;
    joined += line;
  }
  EXPECT_EQ(joined, long_text);
  EXPECT_GT(lines.size(), 40u);
}

TEST(Wrap, FitIsAtMostTheMaximum) {
  for (const double width : {100.5, 100.6}) {
    const auto measure = [width](std::string_view t) { return t == "aaaa bbbb" ? width : 40.0; };
    const Lines lines = wrap("aaaa bbbb", 100.5, measure);
    EXPECT_EQ(lines, width == 100.5 ? Lines{"aaaa bbbb"} : (Lines{"aaaa", "bbbb"})) << width;
  }
}

TEST(ParagraphWidth, StandardFonts) {
  Measuring m;
  m.size = 10;
  const auto width = [&m](added::Family family, bool bold, std::string_view text) {
    m.family = family;
    m.bold = bold;
    return paragraph_width(m, text);
  };
  // Each face by its own widths, as the text is drawn.
  EXPECT_NEAR(width(added::Family::Helvetica, false, "Hello"), 22.78, 1e-9);
  EXPECT_NEAR(width(added::Family::Helvetica, true, "Hello"), 24.45, 1e-9);
  EXPECT_NEAR(width(added::Family::Times, false, "Hello"), 22.22, 1e-9);
  EXPECT_NEAR(width(added::Family::Times, true, "Hello"), 22.78, 1e-9);
  // Courier: 0.6 em a character, plus character spacing, times the horizontal scale.
  m.char_spacing = 1;
  EXPECT_DOUBLE_EQ(width(added::Family::Courier, false, "abcde"), 35);
  m.horizontal_scale = 0.5;
  EXPECT_DOUBLE_EQ(width(added::Family::Courier, true, "abcde"), 17.5);
  m.scale = 2;
  EXPECT_DOUBLE_EQ(width(added::Family::Courier, false, "\u00E9\u00E9"), 0.5 * 2 * (12 + 2));
}

TEST(ParagraphWidth, OwnFontAndFallback) {
  testing::TestDoc fixture;
  const auto metrics = fonts::pdf::Metrics::from_dict(fixture.doc, *fixture.doc.get(10)->as_dict());
  Measuring m;
  m.own_font = &metrics;
  m.own_font_usable = true;
  m.size = 10;
  m.char_spacing = 1;
  m.word_spacing = 2;
  // Three half-em codes, spacing after each, word spacing after the space.
  EXPECT_DOUBLE_EQ(paragraph_width(m, "a b"), 15 + 3 + 2);
  // A text the font cannot encode measures nothing.
  EXPECT_EQ(paragraph_width(m, "\u0416"), 0);

  const Advance advances[] = {{U'a', 0.5}, {U'b', 1.0}};
  m.own_font_usable = false;
  m.fallback = std::span<const Advance>(advances);
  // a twice, b once; the space and c have no entry and add spacing only.
  EXPECT_DOUBLE_EQ(paragraph_width(m, "aab c"), 2 * 5 + 10 + 5 * 1);
}

TEST(Families, BaseFontNames) {
  for (const added::Family family : {added::Family::Helvetica, added::Family::Times, added::Family::Courier}) {
    for (const bool bold : {false, true}) {
      for (const bool italic : {false, true}) {
        EXPECT_EQ(added::from_base(added::base_font(family, bold, italic)), (added::FamilyStyle{family, bold, italic}));
      }
    }
  }
  EXPECT_EQ(added::base_font(added::Family::Times, false, false), "Times-Roman");
  EXPECT_EQ(added::base_font(added::Family::Courier, true, true), "Courier-BoldOblique");
  // clang-format off
  const struct {
    std::string_view name;
    added::FamilyStyle style;
  } cases[] = {
      {"TimesNewRoman,Bold", {added::Family::Times, true, false}},
      {"Arial-BoldMT", {added::Family::Helvetica, true, false}},
      {"times-roman", {added::Family::Helvetica, false, false}},
      {"Minion-SemiBold", {added::Family::Helvetica, true, false}},
      {"Courier-Oblique", {added::Family::Courier, false, true}},
      {"X-ItalicOblique", {added::Family::Helvetica, false, true}},
      {"", {added::Family::Helvetica, false, false}},
      {"Times\xFF" "Bold", {added::Family::Times, true, false}},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(added::from_base(c.name), c.style) << c.name;
}

}  // namespace
}  // namespace tavrel::edit::text
