#include "fonts/written.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tavrel::fonts {
namespace {

TEST(WinAnsi, BytesOfCharacters) {
  const struct {
    char32_t c;
    std::optional<std::uint8_t> byte;
  } cases[] = {
      {U'A', 0x41},         {U'~', 0x7E},          {0x20AC, 0x80},         {0x201C, 0x93},
      {0x2122, 0x99},       {0x0178, 0x9F},        {0x00A0, 0xA0},         {0x00E9, 0xE9},
      {0x00FF, 0xFF},       {U'\n', std::nullopt}, {U'\t', std::nullopt},  {0x7F, std::nullopt},
      {0x81, std::nullopt}, {0x93, std::nullopt},  {0x0100, std::nullopt}, {0x1F600, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(win_ansi_byte(c.c), c.byte) << std::hex << static_cast<std::uint32_t>(c.c);
  EXPECT_TRUE(win_ansi_encodable(U'\t'));
  EXPECT_FALSE(win_ansi_encodable(U'\n'));
}

TEST(WinAnsi, Texts) {
  EXPECT_EQ(win_ansi("\ta\xD0\x96"), " a?");  // tab, a, Cyrillic Zhe
  EXPECT_EQ(win_ansi("\xE2\x82\xAC\r\n\xC3\xA9"), "\x80??\xE9");
  EXPECT_EQ(first_non_win_ansi("a\tb \xE2\x80\x9C"), std::nullopt);
  EXPECT_EQ(first_non_win_ansi("ab\ncd"), U'\n');
  EXPECT_EQ(first_non_win_ansi("\xC3\xA9\xD0\x96\xE4\xB8\xAD"), U'\x0416');
}

TEST(Literal, EscapesBreaksParenthesesAndBackslashes) {
  EXPECT_EQ(literal("a(b)c\\\n"), "(a\\(b\\)c\\\\\\n)");
  EXPECT_EQ(literal("x\ry\t\x80"), "(x\\ry\t\x80)");
  EXPECT_EQ(literal(""), "()");
}

TEST(Widths, HelveticaClasses) {
  EXPECT_DOUBLE_EQ(helvetica_width("Wm", 10), 17.77);
  EXPECT_EQ(helvetica_width("", 10), 0);
  const struct {
    const char* chars;
    double width;
  } classes[] = {
      {" !',.:;Iijl|\t\xC2\xA0\xE3\x80\x80", 260},
      {"\"()-/[]frt", 333},
      {"Jcksvxyz", 500},
      {"#$?_0123456789abdeghnopqu", 556},
      {"ABCDEFGHKLNOPQRSTUVXYZ", 680},
      {"w", 722},
      {"Mm", 833},
      {"W", 944},
      {"@", 1015},
      {"%&*+<=>\\^`{}~\x01\x7F\xC3\xA9\xE4\xB8\xAD", 584},
  };
  for (const auto& c : classes) {
    std::string s = c.chars;
    for (std::size_t i = 0; i < s.size();) {
      std::size_t n = 1;
      const auto lead = static_cast<unsigned char>(s[i]);
      if (lead >= 0xC0) n = lead >= 0xE0 ? (lead >= 0xF0 ? 4 : 3) : 2;
      const std::string one = s.substr(i, n);
      EXPECT_DOUBLE_EQ(helvetica_width(one, 1000), c.width) << one;
      i += n;
    }
  }
}

TEST(Widths, Cjk) {
  // an ideograph and a half-width katakana
  EXPECT_DOUBLE_EQ(cjk_width("\xE4\xB8\xAD\xEF\xBD\xB1", 10), 15);
  EXPECT_DOUBLE_EQ(cjk_width("W\xF0\xA0\x80\x80", 10), 9.44 + 10);  // U+20000 is full width
  EXPECT_DOUBLE_EQ(cjk_width("\xEA\xB0\x80", 12), 12);              // Hangul syllable
}

// Each character one unit wide, so lines can be reasoned about by length.
double count_chars(std::string_view text, double) {
  double n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

TEST(Wrap, GreedyLines) {
  using Lines = std::vector<std::string>;
  const struct {
    const char* text;
    double max;
    Lines lines;
  } cases[] = {
      {"", 5, {""}},
      {"aa bb cc", 5, {"aa bb", "cc"}},
      {"abcdefgh", 3, {"abc", "def", "gh"}},                              // a long word breaks between characters
      {"ab abcdefg", 4, {"ab", "abcd", "efg"}},                           // and starts a new line first
      {"abc", 0.5, {"a", "b", "c"}},                                      // one character per line at least
      {"ab\n", 5, {"ab", ""}},                                            // final break: final empty line
      {"ab\r\ncd", 5, {"ab", "", "cd"}},                                  // CR and LF each break
      {"  ab", 5, {"ab"}},                                                // leading spaces are dropped
      {"ab  cd", 6, {"ab  cd"}},                                          // an empty word adds a space that fits
      {"ab cd", 4, {"ab", "cd"}},                                         // the space at the break is dropped
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},  // whole characters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wrap_with(c.text, 1, c.max, count_chars), c.lines) << c.text << " / " << c.max;
  }
  // The default measure: "WWW" is 28.32 wide at size 10.
  EXPECT_EQ(wrap("WWW WWW", 10, 30), (Lines{"WWW", "WWW"}));
}

// A line is not measured again for every word added to it: what wrapping
// measures stays proportional to the text, however wide the lines.
TEST(Wrap, MeasuresEachPieceOnce) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += i % 7 ? "ab " : "abcdefghij ";
  for (const double max : {1e9, 50.0, 3.0}) {
    std::size_t measured = 0;
    const Measure counting = [&measured](std::string_view piece, double size) {
      measured += piece.size();
      return count_chars(piece, size);
    };
    const auto lines = wrap_with(text, 1, max, counting);
    EXPECT_LE(measured, 2 * text.size()) << max;
    for (const auto& line : lines) EXPECT_LE(count_chars(line, 1), max);
    if (max == 1e9) {
      EXPECT_EQ(lines, std::vector<std::string>{text});
    }
  }
}

TEST(UnicodeCMapForms, Names) {
  const struct {
    const char* name;
    std::optional<UnicodeCMap> form;
  } cases[] = {
      {"UniJIS-UCS2-H", UnicodeCMap::Ucs2},   {"UniJIS-UCS2-HW-H", UnicodeCMap::Ucs2},
      {"UniGB-UTF16-H", UnicodeCMap::Utf16},  {"UniKS-UTF8-H", UnicodeCMap::Utf8},
      {"UniCNS-UTF32-H", UnicodeCMap::Utf32}, {"UniJIS-UCS2-V", std::nullopt},
      {"Identity-H", std::nullopt},           {"UniJIS-H", std::nullopt},
      {"UniX-ucs2-H", std::nullopt},          {"Uni\xFF-UCS2-H", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(UnicodeCMap::from_name(c.name), c.form) << c.name;
}

TEST(UnicodeCMapForms, Encoding) {
  const std::string text = "A\t\xC3\xA9\xF0\x9F\x98\x80";  // A, tab, e-acute, U+1F600
  const struct {
    UnicodeCMap form;
    std::string bytes;
  } cases[] = {
      {UnicodeCMap::Ucs2, std::string("\x00\x41\x00\x20\x00\xE9\x00\x3F", 8)},
      {UnicodeCMap::Utf16, std::string("\x00\x41\x00\x20\x00\xE9\xD8\x3D\xDE\x00", 10)},
      {UnicodeCMap::Utf8, "A \xC3\xA9\xF0\x9F\x98\x80"},
      {UnicodeCMap::Utf32, std::string("\0\0\0\x41\0\0\0\x20\0\0\0\xE9\0\x01\xF6\x00", 16)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.form.encode(text), c.bytes) << int(c.form.form());
}

}  // namespace
}  // namespace tavrel::fonts
