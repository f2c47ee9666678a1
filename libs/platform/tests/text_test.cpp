/*
 * Checks the text helpers on literal byte strings: UTF-8 validation and repair, quoting and
 * excerpts, trimming and splitting, character classes and case mapping. Many inputs are written as
 * hex escapes, so that a case can hold bytes that are not valid UTF-8. The helpers treat such
 * bytes differently: the lossy and quoted forms put U+FFFD in their place, while trimming,
 * splitting and first_characters keep them as they are.
 */
#include <gtest/gtest.h>

#include "platform/text.h"

#include "platform/excerpt.h"

using namespace tavrel;
namespace tavrel {
namespace {

TEST(Text, ValidUtf8) {
  EXPECT_TRUE(platform::is_valid_utf8("abc"));
  EXPECT_TRUE(platform::is_valid_utf8("\xC3\xA9"));
  // E9 announces two more bytes that never come. It is e with acute in Latin-1; the line above has
  // the same letter in UTF-8.
  EXPECT_FALSE(platform::is_valid_utf8("\xE9"));
  EXPECT_FALSE(platform::is_valid_utf8("\xC0\x80"));          // overlong
  EXPECT_FALSE(platform::is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(platform::is_valid_utf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
}

// F0 9F 98 is a proper start of a four-byte character, so the three bytes together give one U+FFFD
// and the z survives. FF and FE can start nothing and give one each.
TEST(Text, LossyReplacesEachMaximalInvalidPart) {
  EXPECT_EQ(platform::utf8_lossy("a\xF0\x9F\x98z"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(platform::utf8_lossy("\xFF\xFE"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Control characters, combining marks and invisible characters appear by code point, other
// printable text as it is. The row with a NUL gives its length, since a string made from the bare
// literal would end there.
TEST(Text, QuotedForm) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"abc", "\"abc\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("\t\r\n\0", 4), "\"\\t\\r\\n\\0\""},
      {"\x01", "\"\\u{1}\""},
      {"\x7f", "\"\\u{7f}\""},
      {"it's", "\"it's\""},
      {"e\xCC\x81", "\"e\\u{301}\""},     // combining acute accent
      {"\xE2\x80\x8B", "\"\\u{200b}\""},  // zero-width space
      {"\xC3\xA9", "\"\xC3\xA9\""},
      {"\xFF", "\"\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::quoted(c.in), c.out) << c.in;
}

TEST(Text, QuotedFormShowsAtMostTwoHundredCharacters) {
  const std::string z200(200, 'Z');
  // 200 characters in 400 bytes: a limit counted in bytes would cut this text in half.
  const std::string e200 = [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "\xC3\xA9";
    return s;
  }();
  struct Case {
    std::string in, out;
  } cases[] = {
      {z200, "\"" + z200 + "\""},
      {z200 + "Z", "\"" + z200 + "\u2026\""},
      // Characters count, not bytes; an escape counts as the one character it shows.
      {e200 + "x", "\"" + e200 + "\u2026\""},
      {std::string(199, 'a') + "\n\n", "\"" + std::string(199, 'a') + "\\n\u2026\""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::quoted(c.in), c.out) << c.in.size();
  // A hostile value of any size makes a short message.
  EXPECT_LT(platform::quoted(std::string(5'000'000, '\x01')).size(), 2'100u);
  // Shown as it is, the same characters.
  EXPECT_EQ(platform::excerpt(z200), z200);
  // The mark comes on top of the limit, so a cut text shows 201 characters.
  EXPECT_EQ(platform::excerpt(z200 + "Z"), z200 + "\u2026");
  EXPECT_EQ(platform::excerpt(e200 + "x"), e200 + "\u2026");
  EXPECT_EQ(platform::excerpt(""), "");
  // Kept whole characters: never half of one, an invalid byte one of them.
  EXPECT_EQ(platform::first_characters("h\u00e9llo", 2), "h\u00e9");
  EXPECT_EQ(platform::first_characters("\u00e9\u00e9", 1), "\u00e9");
  // The literal is in two pieces because a hex escape takes in every hex digit after it, and b is
  // one.
  EXPECT_EQ(platform::first_characters("a\xff"
                                       "b",
                                       2),
            "a\xff");
  // A count equal to the length keeps everything, and zero keeps nothing.
  EXPECT_EQ(platform::first_characters("abc", 3), "abc");
  EXPECT_EQ(platform::first_characters("abc", 0), "");
}

// White space is meant in the Unicode sense, so spaces of several bytes go whole. An invalid byte
// stops the trimming as a letter would.
TEST(Text, TrimWhiteSpace) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  a b\t\n", "a b"},
      {"\xE3\x80\x80x\xC2\xA0", "x"},      // ideographic space, no-break space
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero-width space is not white space
      {" \xFF ", "\xFF"},
      {" \t ", ""},
      {"\xC3\xA9", "\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::trim_white_space(c.in), c.out) << c.in;
}

// NULs go from both ends first, then white space, once each. In the third row only the last NUL
// stands at an end; the leading space goes afterwards, and the NUL it covered stays.
TEST(Text, TrimNulsThenWhiteSpace) {
  using namespace std::string_literals;
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\0\0Ann \0"s, "Ann"},
      {"a\0b"s, "a\0b"s},
      // White space outside a NUL keeps it.
      {" \0x\0"s, "\0x"s},
      {"\0 \0"s, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::trim_nuls_and_white_space(c.in), c.out);
}

// The classes follow Unicode and can overlap: U+2167, a Roman numeral, is both alphabetic and
// numeric, while the underscore and the euro sign belong to none.
TEST(Text, CharacterClasses) {
  struct Case {
    char32_t c;
    bool white, alphabetic, numeric;
  } cases[] = {
      {U' ', true, false, false},      {U'\u00A0', true, false, false}, {U'\u3000', true, false, false},
      {U'a', false, true, false},      {U'_', false, false, false},     {U'7', false, false, true},
      {U'\u00AA', false, true, false}, {U'\u00B2', false, false, true}, {U'\u00E9', false, true, false},
      {U'\u0663', false, false, true}, {U'\u2167', false, true, true},  {U'\u20AC', false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::is_white_space(c.c), c.white) << static_cast<std::uint32_t>(c.c);
    EXPECT_EQ(platform::is_alphabetic(c.c), c.alphabetic) << static_cast<std::uint32_t>(c.c);
    EXPECT_EQ(platform::is_numeric(c.c), c.numeric) << static_cast<std::uint32_t>(c.c);
    // Needs no column of its own, as it must be the union of the two classes above.
    EXPECT_EQ(platform::is_alphanumeric(c.c), c.alphabetic || c.numeric) << static_cast<std::uint32_t>(c.c);
  }
}

// A run of white space is one separator, and space at either end makes no empty piece, so blank
// and empty input both give no pieces.
TEST(Text, SplitWhiteSpace) {
  struct Case {
    std::string in;
    // These views point into string literals, so they stay valid as long as the table is used.
    std::vector<std::string_view> out;
  } cases[] = {
      {"10mm abc\t-5\n 2in", {"10mm", "abc", "-5", "2in"}},
      {"  a\xE3\x80\x80\xC3\xA9\xC2\xA0", {"a", "\xC3\xA9"}},  // ideographic and no-break spaces
      {"\xFF \xE2\x80\x8Bx", {"\xFF", "\xE2\x80\x8Bx"}},       // zero-width space is not white space
      {" \t ", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::split_white_space(c.in), c.out) << c.in;
}

TEST(Text, AsciiCase) {
  // Only A to Z change: no locale, no other letters.
  EXPECT_EQ(platform::ascii_lowercase("HTTP://\xC3\x89X.Com"), "http://\xC3\x89x.com");
  EXPECT_TRUE(platform::ascii_equal_ignoring_case("PT-BR", "pt-br"));
  // Capital and small e with acute: the same letter under Unicode case rules, but different bytes
  // outside A to Z here.
  EXPECT_FALSE(platform::ascii_equal_ignoring_case("\xC3\x89", "\xC3\xA9"));
  EXPECT_FALSE(platform::ascii_equal_ignoring_case("de", "de "));
}

TEST(Text, FullCaseMappingOfOneCharacter) {
  const struct {
    char32_t c;
    const char* upper;
    const char* lower;
  } cases[] = {
      {U'a', "A", "a"},
      {U'Q', "Q", "q"},
      {U'7', "7", "7"},
      {U'\u00DF', "SS", "\xC3\x9F"},                            // sharp s becomes two letters
      {U'\u00C4', "\xC3\x84", "\xC3\xA4"},                      // A with diaeresis
      {U'\u0130', "\xC4\xB0", "i\xCC\x87"},                     // dotted capital I, root locale
      {U'\uFB03', "FFI", "\xEF\xAC\x83"},                       // the ligature ffi
      {U'\U00010428', "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret, beyond the first plane
  };
  for (const auto& c : cases) {
    // Both start empty for each row, so only the mapping of this character is compared.
    std::string upper, lower;
    platform::append_upper(upper, c.c);
    platform::append_lower(lower, c.c);
    EXPECT_EQ(upper, c.upper) << static_cast<std::uint32_t>(c.c);
    EXPECT_EQ(lower, c.lower) << static_cast<std::uint32_t>(c.c);
  }
}

}  // namespace
}  // namespace tavrel
