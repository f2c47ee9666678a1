// Type 3 fonts generated for edited text that no standard font can show.
#include "edit/text/type3.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cos/writer.h"
#include "platform/text.h"
#include "syntax.h"

namespace tavrel::edit::text {
namespace {

using cos::testing::snapshot;

// Lets a test pick characters by index, as in chars[240], and still pass the UTF-8 that type3_font
// and type3_encode take.
std::string utf8(const std::u32string& chars) {
  std::string out;
  for (const char32_t c : chars) platform::append_utf8(out, c);
  return out;
}

// An empty list means the build has no usable face. kanji() dereferences front() without checking,
// so a test has to get past REQUIRE_FACE before calling it.
std::vector<const fonts::QuarnFont*> faces() { return fonts::quarn::document_faces(); }

// GTEST_SKIP returns from the function it stands in, so this works only directly in a test body,
// ahead of the code that needs a face.
#define REQUIRE_FACE() \
  if (faces().empty()) GTEST_SKIP() << "this build carries no Japanese-capable face"

// The face's characters from U+4E00 on, `count` of them.
std::u32string kanji(std::size_t count) {
  std::u32string out;
  // Code points without a glyph are skipped, so the result can have gaps. It comes back shorter
  // than count if the range runs out first, which is why a test that depends on the exact number
  // checks the size.
  for (char32_t c = 0x4E00; out.size() < count && c < 0x9FFF; ++c) {
    if (fonts::script::japanese_glyph_from(*faces().front(), c)) out += c;
  }
  return out;
}

// Gives the bytes of the stream that ref leads to, or an empty string when it is something else.
// They are copied because the stream pointer is borrowed from the local shared object.
std::string data_of(const cos::Document& doc, const cos::Object& ref) {
  const cos::SharedObject object = doc.resolve(ref);
  const cos::Stream* stream = object->as_stream();
  return stream ? std::string(stream->data.view()) : std::string();
}

TEST(Type3, NeedsType3WhenWinAnsiCannotShowTheText) {
  const struct {
    std::string_view text;
    bool needs;
  } cases[] = {
      {"plain ASCII", false},
      {"with\ttabs", false},
      {"caf\xC3\xA9", false},
      {"", false},
      {"\xCE\xB1\xCE\xB2", true},          // Greek
      {"\xD0\x94\xD0\xB0", true},          // Cyrillic
      {"\xE6\x97\xA5\xE6\x9C\xAC", true},  // Japanese
      {"a\nb", true},
  };
  // Tabs and empty text count as showable, while a line feed does not, even between plain letters.
  for (const auto& c : cases) EXPECT_EQ(needs_type3(c.text), c.needs) << c.text;
}

TEST(Type3, PdfNumWritesFourDecimalsAtMost) {
  const struct {
    double v;
    std::string_view text;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {5.0, "5"},
      {1000.25, "1000.25"},
      {0.123456, "0.1235"},
      {2.99999, "3"},
      {0.5, "0.5"},
      {12.34567, "12.3457"},
      {0.00001, "0"},
      {-0.00001, "-0"},
      {1e21, "1000000000000000000000"},
  };
  // Values are rounded, not cut: 2.99999 becomes 3.0000 and then loses its trailing zeros. The
  // sign survives rounding to zero, so -0.00001 gives "-0". Large values are written out in full
  // because PDF numbers have no exponent form.
  for (const auto& c : cases) EXPECT_EQ(pdf_num(c.v), c.text) << c.v;
}

TEST(Type3, GlyphProcedures) {
  // A Greek letter set on a full-width advance is narrowed to its ink plus
  // 0.05 em on each side; a Latin letter keeps its place.
  fonts::GlyphOutline wide;
  // One open triangle with 0.4 em of ink. The closing edge comes from the h operator in the
  // procedure, not from a repeated point.
  wide.contours = {{{0.25, 0}, {0.65, 0}, {0.65, 0.7}}};
  wide.advance = 1;
  wide.min_x = 0.25;
  wide.max_x = 0.65;
  wide.max_y = 0.7;
  // Ink of 0.4 em plus two margins of 0.05 em gives the advance 0.5. The outline moves left by 0.2
  // em, so x = 0.25 lands on 0.05, written as 50 in thousandths of an em.
  const Type3Glyph alpha = type3_glyph(U'\u03B1', wide, 1);
  EXPECT_DOUBLE_EQ(alpha.advance, 0.5);
  // The box is rounded outwards from 0.05 em as computed (0.049999...).
  EXPECT_EQ(alpha.procedure, "500 0 49 0 450 700 d1\n50 0 m\n450 0 l\n450 700 l\nh\nf\n");
  const Type3Glyph latin = type3_glyph(U'a', wide, 2);
  EXPECT_DOUBLE_EQ(latin.advance, 1);
  EXPECT_EQ(latin.procedure, "1000 0 250 0 650 700 d1\n250 0 m\n650 0 l\n650 700 l\nh\nf\n");
  // A space: the advance and a zero box, nothing to fill.
  fonts::GlyphOutline space;
  space.advance = 0.25;
  space.max_x = 0.25;
  // The box is zero although max_x is 0.25, so without contours the outline's own bounds don't
  // reach the d1 operator.
  EXPECT_EQ(type3_glyph(U' ', space, 3).procedure, "250 0 0 0 0 0 d1\nf\n");
}

TEST(Type3, ToUnicodeBlocksHoldAtMostAHundredCodes) {
  std::vector<Type3Glyph> glyphs;
  // Codes run from 1 to 240, matching the glyph's position plus one, and fit the single byte of
  // the code space.
  for (int i = 0; i < 240; ++i)
    glyphs.push_back(Type3Glyph{{}, 1, static_cast<char32_t>(0x4E00 + i), static_cast<std::uint8_t>(i + 1)});
  // 0x20B9F less 0x10000 is 0x10B9F; its upper bits give D842 and its low ten bits DF9F, written
  // together as one bfchar target.
  glyphs[1].character = 0x20B9F;  // above U+FFFF: a surrogate pair
  const std::string cmap = type3_to_unicode(glyphs);
  EXPECT_TRUE(
      cmap.starts_with("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CMapType 2 def\n"
                       "1 begincodespacerange\n<01> <FF>\nendcodespacerange\n100 beginbfchar\n<01> <4E00>\n"
                       "<02> <D842DF9F>\n"));
  // Code 0x64 is the hundredth glyph, U+4E00 + 99 = U+4E63, so the block closes there. The 240
  // glyphs split into blocks of 100, 100 and 40, and each header has to state its own count.
  EXPECT_NE(cmap.find("<64> <4E63>\nendbfchar\n100 beginbfchar\n<65> <4E64>\n"), std::string::npos);
  EXPECT_NE(cmap.find("<C8> <4EC7>\nendbfchar\n40 beginbfchar\n<C9> <4EC8>\n"), std::string::npos);
  EXPECT_TRUE(
      cmap.ends_with("<F0> <4EEF>\nendbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\n"
                     "end\nend\n"));
}

TEST(Type3, FontsOfOneText) {
  REQUIRE_FACE();
  cos::Document doc = cos::Document::new_empty();
  cos::Dict fonts;
  // Two characters and the first again: two glyphs in one font, one run.
  const std::u32string two = kanji(2);
  const std::string text = utf8({two[0], two[1], two[0]});
  auto fallback = type3_font(doc, fonts, text, faces());
  ASSERT_TRUE(fallback) << fallback.error().display();
  EXPECT_EQ(fallback->font_names, std::vector<std::string>{"LVJp"});
  EXPECT_EQ(fallback->family, faces().front()->family);
  // Codes are given from 1 in order of first appearance, so the repeated character reuses code 1.
  EXPECT_EQ(type3_encode(*fallback, text), (std::vector<Type3Run>{{"LVJp", "\x01\x02\x01"}}));
  // Empty text succeeds with no runs, which differs from the nullopt returned when a character has
  // no glyph in the fallback.
  EXPECT_EQ(type3_encode(*fallback, ""), std::vector<Type3Run>{});
  EXPECT_EQ(type3_encode(*fallback, "x"), std::nullopt);
  EXPECT_EQ(type3_encode(Type3Fallback{}, text), std::nullopt);

  // The font dictionary, key by key.
  const cos::Dict& font = *fonts.get("LVJp")->as_dict();
  std::vector<std::string> keys;
  for (const auto& entry : font) keys.push_back(entry.first);
  // Compared as a sequence, so a change in the order of the keys fails here too.
  EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "Name", "FontDescriptor", "FontBBox", "FontMatrix",
                                            "FirstChar", "LastChar", "Widths", "Encoding", "CharProcs", "ToUnicode"}));
  // Scales the thousandths of an em used in the glyph procedures back to text space.
  EXPECT_EQ(cos::writer::to_pdf(*font.get("FontMatrix")), "[0.001 0 0 0.001 0 0]");
  // The leading 1 is the code of the first name, so g01 is code 1 and g02 code 2. The same names
  // are the keys of CharProcs.
  EXPECT_EQ(cos::writer::to_pdf(*font.get("Encoding")), "<</Type /Encoding/Differences [1 /g01 /g02]>>");
  EXPECT_EQ(cos::writer::to_pdf(*font.get("LastChar")), "2");
  const cos::SharedObject descriptor = doc.resolve(*font.get("FontDescriptor"));
  EXPECT_EQ(descriptor->as_dict()->name("Type"), "FontDescriptor");
  EXPECT_TRUE(data_of(doc, *font.get("ToUnicode")).find("2 beginbfchar\n<01> <") != std::string::npos);
  const std::string proc = data_of(doc, *font.get("CharProcs")->as_dict()->get("g01"));
  EXPECT_TRUE(proc.ends_with("h\nf\n")) << proc;

  // A space among Japanese text is a glyph too.
  cos::Dict more;
  EXPECT_TRUE(type3_font(doc, more, utf8({two[0], U' '}), faces()));
}

TEST(Type3, TwoHundredAndFortyGlyphsToAFont) {
  REQUIRE_FACE();
  cos::Document doc = cos::Document::new_empty();
  cos::Dict fonts;
  // One character more than a font takes, so the last one has to open a second font.
  const std::u32string chars = kanji(241);
  ASSERT_EQ(chars.size(), 241U);
  auto fallback = type3_font(doc, fonts, utf8(chars), faces());
  ASSERT_TRUE(fallback) << fallback.error().display();
  EXPECT_EQ(fallback->font_names, (std::vector<std::string>{"LVJp", "LVJp1"}));
  const cos::Dict& first = *fonts.get("LVJp")->as_dict();
  EXPECT_EQ(first.integer("LastChar"), 240);
  const cos::Array& names = *first.get("Encoding")->as_dict()->get("Differences")->as_array();
  // The starting code plus 240 names, which makes the index of each name equal to its code:
  // names[240] is gF0, and 0xF0 is 240.
  ASSERT_EQ(names.size(), 241U);
  EXPECT_EQ(names[1].as_name(), "g01");
  EXPECT_EQ(names[240].as_name(), "gF0");
  EXPECT_EQ(fonts.get("LVJp1")->as_dict()->integer("LastChar"), 1);
  // Codes start again at 1 in the second font, so the byte alone doesn't identify a glyph. A run
  // ends whenever the font changes, and going back to the first font opens a third run.
  EXPECT_EQ(type3_encode(*fallback, utf8({chars[0], chars[240], chars[0]})),
            (std::vector<Type3Run>{{"LVJp", "\x01"}, {"LVJp1", "\x01"}, {"LVJp", "\x01"}}));

  // Names already taken are passed over.
  cos::Dict taken;
  // Plain integers are enough here, since a name counts as taken whatever its value is.
  taken.set("LVJp", cos::Object(std::int64_t{1}));
  taken.set("LVJp1", cos::Object(std::int64_t{1}));
  auto next = type3_font(doc, taken, utf8({chars[0]}), faces());
  ASSERT_TRUE(next);
  EXPECT_EQ(next->font_names, std::vector<std::string>{"LVJp2"});
}

// Accented Greek, which the Japanese face lacks, comes from the face of the
// list that has it; text that one face holds whole is taken from that face.
TEST(Type3, CharactersTheChosenFaceLacksComeFromAnother) {
  REQUIRE_FACE();
  const std::vector<const fonts::QuarnFont*> list = fonts::quarn::document_fallback_faces();
  const std::string mixed = utf8({kanji(1)[0]}) + "\xCE\x95\xCE\xBB\xCE\xAC \xD0\x9A\xD0\xB8";  // 日Ελά Ки
  for (const std::string& text :
       {mixed, std::string("\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC")}) {
    cos::Document doc = cos::Document::new_empty();
    cos::Dict fonts;
    auto fallback = type3_font(doc, fonts, text, list);
    ASSERT_TRUE(fallback) << fallback.error().display();
    EXPECT_TRUE(type3_encode(*fallback, text));
    // The fallback reports one family even when its glyphs come from several faces: the first of
    // the list for the mixed text, the last for the Greek word.
    EXPECT_EQ(fallback->family, text == mixed ? list.front()->family : list.back()->family);
  }
}

TEST(Type3, FailuresChangeNothing) {
  const std::string no_face =
      "this text needs Tavrel's Japanese fallback font, which this build doesn't include (official releases do; to "
      "build it in, set QUARN_FONTS_DIR to a quarn-fonts checkout)";
  EXPECT_EQ(no_face.size(), 167U);
  EXPECT_EQ(no_japanese_font(), EditError::message(no_face));

  cos::Document doc = cos::Document::new_empty();
  cos::Dict fonts;
  // Taken once before the loop. All cases share doc and fonts, so anything left behind by one
  // failure would also show up in the cases after it.
  const std::string before = snapshot(doc);
  const std::vector<const fonts::QuarnFont*> none;
  const struct {
    std::string text;
    // True runs the case with the real faces, false with an empty list. Empty text is reported as
    // such even with no face, so that check comes before the one for a face.
    bool needs_face;
    std::string error;
  } cases[] = {
      {"", false, "replacement text is empty"},
      {"\xE6\x97\xA5", false, no_face},
      // A private-use character next to one the face has.
      {"\xE6\x97\xA5\xEE\x80\x80", true, "no fallback font has a glyph for U+E000"},
  };
  for (const auto& c : cases) {
    // Skips just this case, so the others still run in a build without a face.
    if (c.needs_face && faces().empty()) continue;
    auto result = type3_font(doc, fonts, c.text, c.needs_face ? faces() : none);
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().display(), c.error);
    EXPECT_EQ(snapshot(doc), before);
    EXPECT_EQ(fonts.size(), 0U);
  }
}

}  // namespace
}  // namespace tavrel::edit::text
