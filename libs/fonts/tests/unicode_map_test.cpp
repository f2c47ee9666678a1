/*
 * Tests the reading of ToUnicode CMaps from the tokens up to the text found for a code. Most cases
 * build a small CMap with the bfchar and bfrange helpers, read it into a Unicode map and look up
 * one code. Others look inside the map, at its ranges and explicit entries, to check which
 * definition applies and where the budget stops the reading.
 */
#include "fonts/unicode_map.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tavrel::fonts::pdf {
namespace {

Unicode read(std::string_view cmap) {
  Unicode map;
  read_to_unicode(cmap, map);
  return map;
}

// Copies the text into a string of its own, so the result stays valid when the map is a temporary,
// as in the table tests below.
std::optional<std::string> text(const Unicode& map, std::uint32_t code) {
  auto t = map.text(code);
  if (!t) return std::nullopt;
  return std::string(t->view());
}

// The count stays 1 however many entries the body holds; cases with several entries therefore also
// show that the reader does not stop at the declared count.
std::string bfchar(std::string_view body) { return "1 beginbfchar\n" + std::string(body) + "\nendbfchar\n"; }
std::string bfrange(std::string_view body) { return "1 beginbfrange\n" + std::string(body) + "\nendbfrange\n"; }

TEST(CMapLexer, Tokens) {
  // The carriage return ends the comment, so the keyword inside it gives no token. Blanks between
  // hex digits are skipped, making <4 1 6a> the bytes 41 6A, while an empty string, an odd number
  // of digits and a non-hex digit each give one Bad token.
  Lexer lexer(
      "%comment beginbfchar\r/Name<</a>>[ ] (lit (nested) \\) x) <4 1 6a> <> <123> <4G> { } ) > "
      "word/next");
  std::vector<std::pair<Tok::Kind, std::string>> got;
  while (auto t = lexer.next()) got.emplace_back(t->kind, t->bytes);
  const std::vector<std::pair<Tok::Kind, std::string>> expected = {
      {Tok::Word, "/Name"},
      {Tok::Word, "<<"},
      {Tok::Word, "/a"},
      {Tok::Word, ">>"},
      {Tok::Open, ""},
      {Tok::Close, ""},
      {Tok::Word, "(lit (nested) \\) x)"},
      {Tok::Hex, "\x41\x6A"},
      {Tok::Bad, ""},
      {Tok::Bad, ""},
      {Tok::Bad, ""},
      {Tok::Word, "{"},
      {Tok::Word, "}"},
      {Tok::Word, ")"},
      {Tok::Word, ">"},
      {Tok::Word, "word"},
      {Tok::Word, "/next"},
  };
  EXPECT_EQ(got, expected);

  // Unclosed strings run to the end of the data.
  for (std::string_view unclosed : {"<41", "<", "(abc"}) {
    Lexer l(unclosed);
    auto t = l.next();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->kind, unclosed[0] == '(' ? Tok::Word : Tok::Bad) << unclosed;
    // The unclosed string is the last token; the lexer must finish here and not return it again.
    EXPECT_FALSE(l.next()) << unclosed;
  }
}

TEST(CMapLexer, Numbers) {
  // Values must fit 32 bits: 4294967295 is the largest accepted, and one more gives nullopt
  // instead of wrapping to 0.
  const struct {
    const char* word;
    std::optional<std::uint32_t> value;
  } cases[] = {{"0", 0},
               {"+17", 17},
               {"4294967295", 0xFFFFFFFF},
               {"4294967296", std::nullopt},
               {"-1", std::nullopt},
               {"+", std::nullopt},
               {"1.5", std::nullopt},
               {"12a", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(number(Tok{Tok::Word, c.word}), c.value) << c.word;
  // The kind of the token counts, not only its bytes: a hex string holding the character 1 is no
  // number.
  EXPECT_EQ(number(Tok{Tok::Hex, "1"}), std::nullopt);
}

TEST(ToUnicode, Entries) {
  // Destinations are UTF-16BE. A trailing lone byte 43 is read as 4300, which is E4 8C 80 in
  // UTF-8, and an unpaired surrogate becomes U+FFFD. In a range the offset is added to the last
  // unit: code 21 in a range from 20 turns D83D DE00 into D83D DE01, U+1F601. A source with an odd
  // number of digits, such as <10000>, is a Bad token, so its entry is dropped.
  const struct {
    const char* what;
    std::string cmap;
    std::uint32_t code;
    std::optional<std::string> text;
  } cases[] = {
      {"bfchar of two characters", bfchar("<0041> <00410042>"), 0x41, "AB"},
      {"one-byte source, same code", bfchar("<41> <0043>"), 0x41, "C"},
      {"empty destination dropped", bfchar("<01> <>"), 0x01, std::nullopt},
      {"name destination dropped", bfchar("<01> /A"), 0x01, std::nullopt},
      {"odd destination byte is a high byte", bfchar("<01> <00410042 43>"), 0x01, "AB\xE4\x8C\x80"},
      {"range counts up", bfrange("<20> <22> <0041>"), 0x21, "B"},
      {"range of a surrogate pair counts the low unit", bfrange("<20> <22> <D83D DE00>"), 0x21, "\xF0\x9F\x98\x81"},
      {"range end", bfrange("<20> <22> <0041>"), 0x22, "C"},
      {"outside the range", bfrange("<20> <22> <0041>"), 0x23, std::nullopt},
      {"range of 65,536 codes", bfrange("<0000> <FFFF> <0000>"), 0xFFFF, "\xEF\xBF\xBF"},
      {"range of 65,537 codes dropped", bfrange("<00000000> <00010000> <0041>"), 0, std::nullopt},
      {"odd high code dropped", bfrange("<0000> <10000> <0041>"), 0, std::nullopt},
      {"array form", bfrange("<10> <12> [<0041> <0042>]"), 0x11, "B"},
      {"array form, short array", bfrange("<10> <12> [<0041> <0042>]"), 0x12, std::nullopt},
      {"array form skips a name", bfrange("<10> <12> [<0041> /x <0043>]"), 0x12, "C"},
      {"array form, skipped code", bfrange("<10> <12> [<0041> /x <0043>]"), 0x11, std::nullopt},
      {"array form, long array", bfrange("<10> <11> [<0041> <0042> <0043>] <20> <20> <0044>"), 0x20, "D"},
      {"reversed array range is passed over", bfrange("<12> <10> [<0041>] <30> <30> <0045>"), 0x30, "E"},
      {"reversed array range stores nothing", bfrange("<12> <10> [<0041>]"), 0x12, std::nullopt},
      {"equal ends act as bfchar", bfrange("<05> <05> <00410042>"), 0x05, "AB"},
      {"unpaired surrogate", bfchar("<01> <D800>"), 0x01, "\xEF\xBF\xBD"},
      {"unpaired surrogate then a letter", bfchar("<01> <D800 0041>"), 0x01,
       "\xEF\xBF\xBD"
       "A"},
      {"lone low surrogate", bfchar("<01> <DC00>"), 0x01, "\xEF\xBF\xBD"},
      {"code above 65,535", bfchar("<0001F600> <0041>"), 0x1F600, "A"},
      {"range above 65,535", bfrange("<00010000> <00010010> <0041>"), 0x10005, "F"},
      {"keyword in a comment", "% beginbfchar\n<01> <0041>\n", 0x01, std::nullopt},
      {"keyword in a string", "(beginbfchar) <01> <0041>\n", 0x01, std::nullopt},
      {"section without its end", "1 beginbfchar <01> <0041>", 0x01, "A"},
      {"bad hex drops only its entry", bfchar("<01> <00G1> <02> <0042>"), 0x02, "B"},
      {"end keyword inside an entry", "beginbfchar <01> endbfchar <02> <0042>", 0x02, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(text(read(c.cmap), c.code), c.text) << c.what;
}

TEST(ToUnicode, LaterDefinitionsWin) {
  // Order alone decides, neither the narrower range nor the kind of entry. When the range 20 to 2F
  // comes last, code 21 gives 0041 + 1, "B", although an earlier entry was more specific.
  const struct {
    const char* what;
    std::string cmap;
    std::optional<std::string> text;  // of code 0x21
  } cases[] = {
      {"two ranges", bfrange("<20> <2F> <0041> <21> <22> <0061>"), "a"},
      {"two ranges, the first inside the second", bfrange("<21> <22> <0061> <20> <2F> <0041>"), "B"},
      {"bfchar then range", bfchar("<21> <0078>") + bfrange("<20> <22> <0041>"), "B"},
      {"range then bfchar", bfrange("<20> <22> <0041>") + bfchar("<21> <0078>"), "x"},
      {"bfchar twice", bfchar("<21> <0078> <21> <0079>"), "y"},
      {"array entry then range", bfrange("<21> <21> [<0078>] <20> <22> <0041>"), "B"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(read(c.cmap), 0x21), c.text) << c.what;
}

TEST(ToUnicode, EncodingIsTheLastResort) {
  Unicode map;
  map.base.emplace(0x41, "A");
  map.base.emplace(0x42, "B");
  // Code 42 is in both places and the CMap's "b" wins; 41 is only in base, and 43 in neither.
  read_to_unicode(bfchar("<42> <0062>"), map);
  EXPECT_EQ(text(map, 0x41), "A");
  EXPECT_EQ(text(map, 0x42), "b");
  EXPECT_EQ(text(map, 0x43), std::nullopt);
}

// The index must agree with the plain rule: the last-defined range that covers
// the code applies.
TEST(ToUnicode, RangeIndexAgreesWithTheRule) {
  // The seed is fixed and the standard defines this generator's output, so a failure repeats with
  // the same ranges on each run.
  std::mt19937 random(7);
  std::string cmap = "beginbfrange\n";
  struct Plain {
    std::uint32_t lo, hi;
  };
  std::vector<Plain> plain;
  for (int i = 0; i < 300; ++i) {
    // Around 0 and around 65,536, so the table and the change points both serve.
    const std::uint32_t base = i % 2 ? 0 : 65000;
    const std::uint32_t lo = base + random() % 1500;
    // At least lo + 1, because a range with equal ends acts as a bfchar and would be missing from
    // map.ranges, shifting the indexes compared below.
    const std::uint32_t hi = lo + 1 + random() % 200;
    plain.push_back({lo, hi});
    char line[64];
    std::snprintf(line, sizeof line, "<%08X> <%08X> <%04X>\n", lo, hi, i);
    cmap += line;
  }
  cmap += "endbfrange\n";
  const Unicode map = read(cmap);
  // Must hold before the loop, which uses an index into plain as an index into map.ranges.
  ASSERT_EQ(map.ranges.size(), plain.size());
  // The highest possible end is 65000 + 1499 + 200 = 66699, so the scan also covers codes beyond
  // the last range, where nullptr is expected.
  for (std::uint32_t code = 0; code < 68000; ++code) {
    const BfRange* expected = nullptr;
    // Walks backwards so that the first hit is the last-defined range; testing before the
    // decrement keeps the unsigned index from wrapping below 0.
    for (std::size_t i = plain.size(); i-- > 0;) {
      if (plain[i].lo <= code && code <= plain[i].hi) {
        expected = &map.ranges[i];
        break;
      }
    }
    // Compares addresses, so a different range that happens to give the same text would still
    // fail.
    ASSERT_EQ(map.applying_range(code), expected) << code;
  }
}

// Builds one array-form range from code 0 with the given number of entries, each mapping to "A",
// followed by the text in after. entries must be at least 1, since entries - 1 would wrap at 0.
std::string array_cmap(std::uint32_t entries, std::string_view after) {
  std::string cmap = "beginbfrange <00000000> <" + std::string(8, '0') + "> [";
  char hi[9];
  std::snprintf(hi, sizeof hi, "%08X", entries - 1);
  // The first angle bracket is at offset 13, so a search from 15 finds the one opening the range
  // end, whose eight zeros are then overwritten.
  cmap.replace(cmap.find('<', 15) + 1, 8, hi);
  cmap.reserve(cmap.size() + entries * 7 + after.size() + 32);
  for (std::uint32_t i = 0; i < entries; ++i) cmap += "<0041> ";
  cmap += "] endbfrange\n";
  cmap += after;
  return cmap;
}

TEST(ToUnicode, BudgetKeepsExactlyTheFirstEntries) {
  // Each one-letter entry costs one unit, so codes 0 to kToUnicodeBudget - 1 are stored and the
  // last ten are not.
  const Unicode map = read(array_cmap(kToUnicodeBudget + 10, bfchar("<FFFFFF00> <0042>")));
  EXPECT_EQ(map.explicit_entries.size(), kToUnicodeBudget);
  EXPECT_EQ(text(map, kToUnicodeBudget - 1), "A");
  EXPECT_EQ(text(map, kToUnicodeBudget), std::nullopt);
  EXPECT_EQ(text(map, 0xFFFFFF00), std::nullopt);  // the reading ended
}

TEST(ToUnicode, RefusedStoreEndsTheReading) {
  // Budget 4: three entries leave one unit, too little for a range; the
  // reading ends there, so the bfchar after it (which would fit) is not stored.
  Unicode map;
  read_to_unicode(bfchar("<01> <0041> <02> <0042> <03> <0043>") + bfrange("<10> <20> <0041>") + bfchar("<04> <0044>"),
                  map, 4);
  EXPECT_EQ(map.explicit_entries.size(), 3u);
  EXPECT_TRUE(map.ranges.empty());
  EXPECT_EQ(text(map, 0x04), std::nullopt);

  // Budget 6: three ranges, and no fourth.
  Unicode ranges;
  // A range costs two units: 2 + 2 + 2 uses up the 6, and the fourth is refused.
  read_to_unicode(bfrange("<10> <11> <0041> <20> <21> <0041> <30> <31> <0041> <40> <41> <0041>"), ranges, 6);
  EXPECT_EQ(ranges.ranges.size(), 3u);
  EXPECT_EQ(text(ranges, 0x31), "B");
  EXPECT_EQ(text(ranges, 0x40), std::nullopt);
}

}  // namespace
}  // namespace tavrel::fonts::pdf
