/*
 * Checks the metrics read from PDF font dictionaries: widths, vertical metrics, style, text
 * decoding and encoding, and glyph ink boxes. Each test writes a dictionary as PDF source text,
 * puts any streams or indirect objects it needs into the fixture's document first, and splices the
 * resulting references into that text. Metrics are then built against the same document, which is
 * where the references resolve. Ink tests take one step more, reading the ink with the finished
 * metrics, and compare the boxes with glyphs drawn from the whole font file or with published face
 * metrics.
 */
#include "fonts/metrics.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cos/document.h"
#include "cos/object.h"
#include "cos/parser.h"
#include "font_files.h"
#include "fonts/glyph_ink.h"
#include "fonts/outline.h"
#include "fonts/ui_faces.h"
#include "fonts/written.h"

namespace tavrel::fonts::pdf {
namespace {

// Text that does not parse fails the test but does not stop it: the caller goes on with a default
// object.
cos::Object parse(std::string_view text) {
  cos::parser::Lexer lexer(cos::parser::as_bytes(text), 0);
  auto object = lexer.object();
  EXPECT_TRUE(object) << text;
  return object ? std::move(*object) : cos::Object();
}

cos::Dict dict_of(std::string_view text) {
  const cos::Object o = parse(text);
  // The dictionary is copied out because the parsed object dies with this function. Text that
  // parses to something other than a dictionary gives an empty one without a failure.
  return o.as_dict() ? *o.as_dict() : cos::Dict();
}

// Font dictionaries with their indirect objects in one document.
class Fonts : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so no objects carry over from one test to
  // another.
  cos::Document doc = cos::Document::new_empty();

  // Adds an object and gives "N 0 R".
  std::string add(std::string_view text) { return ref(doc.add(parse(text))); }
  std::string add_stream(std::string_view data, std::string_view dict = "<< >>") {
    // The data is given plain and stored through the Flate constructor, so reading it back also
    // goes through stream decoding. The entries of dict, such as /UseCMap or /Subtype, go into the
    // stream's own dictionary.
    return ref(doc.add(cos::Object(cos::Stream::flate(dict_of(dict), data))));
  }
  Metrics font(std::string_view text) { return Metrics::from_dict(doc, dict_of(text)); }
  // The metrics with the glyphs' ink read.
  Metrics inked(std::string_view text) {
    Metrics m = font(text);
    // The ink comes second because reading it takes the metrics already built from the same
    // dictionary.
    m.ink = GlyphInk::read(doc, dict_of(text), m);
    return m;
  }
  std::string add_program(std::span<const std::uint8_t> data, std::string_view dict = "<< >>") {
    return ref(doc.add(cos::Object(cos::Stream::flate(dict_of(dict), data))));
  }

 private:
  // References are written with generation 0, the same generation that the cycle test passes when
  // it replaces an object.
  static std::string ref(std::uint32_t num) { return std::to_string(num) + " 0 R"; }
};

// Builds strings that may hold zero bytes, which a literal turned into std::string would be cut
// at. Two-byte codes such as 00 41 depend on this.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST_F(Fonts, FallbackMetrics) {
  const Metrics m = Metrics::fallback();
  EXPECT_EQ(m.name, "Helvetica");
  EXPECT_EQ(m.code_space.kind, Codes::OneByte);
  EXPECT_EQ(m.code_bytes, 1u);
  // The default width is kept in thousandths, while width() answers in em: 500 here against 0.944
  // for "W" below.
  EXPECT_EQ(m.default_width, 500);
  EXPECT_EQ(m.standard_class, Metrics::kHelveticaLike);
  EXPECT_EQ(m.ascent, 0.9);
  EXPECT_EQ(m.descent, -0.25);
  EXPECT_DOUBLE_EQ(m.width('W'), 0.944);
  // The control codes 7F and 1F give no text and vanish without a replacement character.
  EXPECT_EQ(m.decode("Hi~\x7F\x1F"), "Hi~");
  EXPECT_EQ(m.encode("Hi"), "Hi");
  // One character without a code makes the whole result empty, so callers never get a partly
  // encoded string.
  EXPECT_EQ(m.encode("\xC3\xA9"), std::nullopt);
}

TEST_F(Fonts, SimpleFontWithoutSubtypeOrWidths) {
  const Metrics m = font("<< /BaseFont /Arial >>");
  EXPECT_FALSE(m.composite);
  EXPECT_EQ(m.code_space.kind, Codes::OneByte);
  EXPECT_EQ(m.name, "Arial");
  EXPECT_EQ(m.default_width, 0);
  // With neither /Widths nor a standard face, the width is the Helvetica estimate for the
  // character, even though the default width is 0.
  EXPECT_DOUBLE_EQ(m.width('m'), helvetica_width("m", 1));
  EXPECT_DOUBLE_EQ(m.width(0x85), 0.556);  // measured as "n"
  EXPECT_DOUBLE_EQ(m.width(0xE9), 0.584);  // a non-ASCII character
}

TEST_F(Fonts, WidthClassesByName) {
  // The class follows from the name once a subset tag is dropped, so ABCDEF+Courier-Bold is still
  // Courier. Times-like names take the Helvetica estimate times 0.92: for "m" that is 0.833 x 0.92
  // = 0.76636.
  const struct {
    const char* base_font;
    std::uint8_t cls;
    double width_of_m;
  } cases[] = {
      // Symbol and ZapfDingbats were estimated at 0.75 for every code; they
      // are standard fonts and measure with their own widths (mu, a72).
      {"/ABCDEF+Courier-Bold", Metrics::kCourier, 0.6}, {"/Symbol", Metrics::kSymbolic, 0.576},
      {"/ZapfDingbats", Metrics::kSymbolic, 0.873},     {"/TimesNewRoman", Metrics::kTimesLike, 0.833 * 0.92},
      {"/Arial", Metrics::kHelveticaLike, 0.833},
  };
  for (const auto& c : cases) {
    const Metrics m = font(std::string("<< /Type /Font /Subtype /TrueType /BaseFont ") + c.base_font + " >>");
    EXPECT_EQ(m.standard_class, c.cls) << c.base_font;
    EXPECT_DOUBLE_EQ(m.width('m'), c.width_of_m) << c.base_font;
  }
  const Metrics courier = font("<< /Subtype /Type1 /BaseFont /ABCDEF+Courier-Bold >>");
  EXPECT_TRUE(courier.subset);
  EXPECT_TRUE(courier.bold);
  EXPECT_FALSE(courier.italic);
  // Courier's fixed pitch holds even for code 0, which shows no character.
  EXPECT_DOUBLE_EQ(courier.width(0), 0.6);
}

// A standard font without /Widths measures each code with its face's width
// of the glyph its encoding names, as viewers draw it; only other fonts, and
// codes whose glyph the face lacks, keep the estimate.
TEST_F(Fonts, StandardFacesWithoutWidthsMeasureWithTheirOwnWidths) {
  // Maps code 45, "E", to the text "X". A width looked up by text would be that of "X"; the case
  // using this stream expects the 0.667 of the glyph E.
  const std::string to_unicode = add_stream("1 beginbfchar <45> <0058> endbfchar");
  // /Differences changes which glyph is measured: [69 /A] puts A at code 69, the code of "E", so
  // Times-Roman gives 0.722 and not the 0.611 of its E. Once /Widths is present it alone decides:
  // with /FirstChar 70 and one entry, "F" is 0.5 and "E" is 0, although the face has a width for
  // E.
  const struct {
    std::string font;
    int code;
    double width;
  } cases[] = {
      {"/BaseFont /Helvetica", 'E', 0.667},
      {"/BaseFont /Helvetica", ' ', 0.278},
      {"/BaseFont /Helvetica", 0xE9, 0.778},  // StandardEncoding: Oslash
      {"/BaseFont /Helvetica /Encoding /WinAnsiEncoding", 0xE9, 0.556},
      {"/BaseFont /Helvetica /Encoding /WinAnsiEncoding", 0x80, 0.556},  // Euro
      {"/BaseFont /Helvetica /Encoding /WinAnsiEncoding", 0xA0, 0.278},  // as a space
      {"/BaseFont /Helvetica /Encoding /MacRomanEncoding", 0x8E, 0.556},
      {"/BaseFont /Helvetica-Bold /Encoding " + add("/WinAnsiEncoding"), 'H', 0.722},
      {"/BaseFont /Times-Roman", 'E', 0.611},
      {"/BaseFont /Times-Roman /Encoding << /Differences [69 /A] >>", 'E', 0.722},
      {"/BaseFont /Helvetica /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /Delta] >>", 'A', 0.612},
      {"/BaseFont /Times-Roman /Encoding << /Differences [65 /bogus] >>", 'A',
       helvetica_width("A", 1) * 0.92},  // no such glyph
      {"/BaseFont /Courier-Oblique /Encoding /WinAnsiEncoding", 0xE9, 0.6},
      {"/BaseFont /Helvetica /ToUnicode " + to_unicode, 'E', 0.667},  // the glyph, not the text
      {"/BaseFont /Symbol", 'a', 0.631},                              // its own encoding: alpha
      {"/BaseFont /Symbol /Encoding << /Differences [97 /space] >>", 'a', 0.25},
      {"/BaseFont /ZapfDingbats", 'a', 0.789},
      {"/BaseFont /Arial", 'E', helvetica_width("E", 1)},              // not standard: the estimate
      {"/BaseFont /Helvetica /FirstChar 70 /Widths [500]", 'F', 0.5},  // /Widths rule
      {"/BaseFont /Helvetica /FirstChar 70 /Widths [500]", 'E', 0},    // outside them
  };
  for (const auto& c : cases) {
    const Metrics m = font("<< /Type /Font /Subtype /Type1 " + c.font + " >>");
    EXPECT_NEAR(m.width(static_cast<std::uint32_t>(c.code)), c.width, 1e-9) << c.font << " code " << c.code;
  }
}

TEST_F(Fonts, SimpleWidthsAndType3Matrices) {
  // Three entries for codes 65 to 67: a plain number, a number through a reference, and a name
  // that is no number but still takes up its place.
  const std::string widths = "/FirstChar 65 /Widths [500 " + add("600") + " /x]";
  const Metrics type1 = font("<< /Subtype /Type1 " + widths + " >>");
  // A Type 3 font scales its widths by its own matrix. With 0.001 it must agree with the Type 1
  // font on 500 giving 0.5; with the unit matrix below, 0.5 is already the width.
  const Metrics type3 =
      font("<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 -200 1000 800] " + widths + " >>");
  const Metrics unit = font("<< /Subtype /Type3 /FontMatrix [1 0 0 1 0 0] /FirstChar 65 /Widths [0.5 0.6] >>");
  for (const Metrics* m : {&type1, &type3}) {
    EXPECT_DOUBLE_EQ(m->width('A'), 0.5);
    EXPECT_DOUBLE_EQ(m->width('B'), 0.6);
    EXPECT_EQ(m->width('C'), 0);  // not a number
    EXPECT_EQ(m->width('D'), 0);  // outside: no class, default width 0
  }
  EXPECT_DOUBLE_EQ(unit.width('A'), 0.5);
  EXPECT_DOUBLE_EQ(unit.width('B'), 0.6);
  EXPECT_EQ(type3.standard_class, Metrics::kNoClass);
  // The box's top and bottom go through the font matrix: 800 x 0.001 = 0.8 and -200 x 0.001 =
  // -0.2.
  EXPECT_DOUBLE_EQ(type3.ascent, 0.8);
  EXPECT_DOUBLE_EQ(type3.descent, -0.2);
  const Metrics missing =
      font("<< /Subtype /TrueType /FirstChar 32 /Widths [250] /FontDescriptor << /MissingWidth 300 >> >>");
  // The only /Widths entry belongs to code 32, so code 33 lies outside and takes /MissingWidth:
  // 300 / 1000 = 0.3.
  EXPECT_DOUBLE_EQ(missing.width(33), 0.3);
}

TEST_F(Fonts, Type3NameAndKeptAscent) {
  // There is no /BaseFont, so the name comes from the descriptor's /FontName. /Flags 4 does not
  // hold the italic bit, 64, so the slant is read from the word in the name.
  const Metrics m = font(
      "<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 -30 100 90] "
      "/FontDescriptor << /FontName /Stamp-Italic /Flags 4 >> >>");
  EXPECT_EQ(m.name, "Stamp-Italic");
  EXPECT_TRUE(m.italic);
  EXPECT_DOUBLE_EQ(m.ascent, 0.9);  // 0.01 x 90, kept without /Ascent
  EXPECT_DOUBLE_EQ(m.descent, -0.3);
}

TEST_F(Fonts, DescriptorAscentDescentAndStyle) {
  // Values outside the usable range are either replaced or limited: ascent 0 and descent -40 give
  // way to the defaults 0.9 and -0.25, while 2000 stops at 1.5 and -800 at -0.6. Flags 262208 is
  // 262144 + 64, the bold and italic bits. The flags 4294967296 and -64 must set no style, though
  // -64 in two's complement has both of those bits set. Weight 600 is bold and 599 is not.
  const struct {
    const char* descriptor;
    double ascent, descent;
    bool bold, italic;
  } cases[] = {
      {"<< /Ascent 0 /Descent 0 >>", 0.9, -0.25, false, false},
      {"<< /Ascent 2000 /Descent -40 >>", 1.5, -0.25, false, false},
      {"<< /Ascent 700 /Descent -100 >>", 0.7, -0.1, false, false},
      {"<< /Ascent 301 /Descent -800 >>", 0.301, -0.6, false, false},
      {"<< /FontWeight 600 /ItalicAngle -12 >>", 0.9, -0.25, true, true},
      {"<< /Flags 262208 >>", 0.9, -0.25, true, true},
      {"<< /Flags 4294967296 /ItalicAngle 0.1 /FontWeight 599 >>", 0.9, -0.25, false, false},
      {"<< /Flags -64 >>", 0.9, -0.25, false, false},
  };
  for (const auto& c : cases) {
    const Metrics m = font(std::string("<< /Subtype /Type1 /BaseFont /Plain /FontDescriptor ") + c.descriptor + " >>");
    EXPECT_DOUBLE_EQ(m.ascent, c.ascent) << c.descriptor;
    EXPECT_DOUBLE_EQ(m.descent, c.descent) << c.descriptor;
    EXPECT_EQ(m.bold, c.bold) << c.descriptor;
    EXPECT_EQ(m.italic, c.italic) << c.descriptor;
  }
  // A subset tag is six capital letters and a plus sign, so the lower-case "f" in ABCDEf makes the
  // name an ordinary one.
  const struct {
    const char* name;
    bool subset, bold, italic;
  } names[] = {
      {"/ABCDEF+Arial-BoldItalic", true, true, true},
      {"/ABCDEf+Arial", false, false, false},
      {"/Bold+Semi", false, false, false},  // style words count after the "+"
      {"/Minion-Demi", false, true, false},
      {"/Helvetica-Oblique", false, false, true},
  };
  for (const auto& n : names) {
    const Metrics m = font(std::string("<< /BaseFont ") + n.name + " >>");
    EXPECT_EQ(m.subset, n.subset) << n.name;
    EXPECT_EQ(m.bold, n.bold) << n.name;
    EXPECT_EQ(m.italic, n.italic) << n.name;
  }
  // The escape #E9 gives a single byte that is not valid UTF-8, so the name holds U+FFFD in its
  // place.
  EXPECT_EQ(font("<< /BaseFont /Caf#E9 >>").name, "Caf\xEF\xBF\xBD");
  // A base font name given through a reference is not followed; the name stays empty.
  EXPECT_EQ(font("<< /BaseFont " + add("/Indirect") + " >>").name, "");
}

TEST_F(Fonts, CompositeWidths) {
  // /W mixes two forms: a first CID with a list of widths, and a first and last CID with one
  // width. In the first case the list gives CIDs 1 and 2, the range 3 to 5 gives 0.7, and CID 6
  // falls to the default of 1000, or 1.0. A name inside a list keeps its place: after /x at CID 2,
  // the 600 belongs to CID 3.
  const struct {
    const char* w;
    std::vector<std::pair<std::uint32_t, double>> widths;  // CID, width
  } cases[] = {
      {"[1 [500 600] 3 5 700]", {{1, 0.5}, {2, 0.6}, {3, 0.7}, {5, 0.7}, {6, 1.0}}},
      {"[1 [500] 1 1 700]", {{1, 0.5}}},            // the list form wins
      {"[1 [500] 1 [600]]", {{1, 0.6}}},            // the later list entry wins
      {"[1 5 700 3 8 800]", {{4, 0.7}, {7, 0.8}}},  // the first range wins
      {"[1 [500 /x 600]]", {{1, 0.5}, {2, 1.0}, {3, 0.6}}},
      {"[/a 1 [500]]", {{1, 1.0}}},                // ignored entirely
      {"[1 500]", {{1, 1.0}}},                     // a pair without an array adds nothing
      {"[1 /x 3 2 [400]]", {{2, 0.4}, {1, 1.0}}},  // a bad middle skips three elements
  };
  for (const auto& c : cases) {
    const Metrics m = font(std::string("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< "
                                       "/Subtype /CIDFontType2 /W ") +
                           c.w + " >>] >>");
    EXPECT_TRUE(m.composite);
    // Identity-H makes the code and the CID the same number, so the CID can be passed as the code.
    for (const auto& [cid, width] : c.widths) EXPECT_DOUBLE_EQ(m.width(cid), width) << c.w << " CID " << cid;
  }
  const Metrics no_w = font("<< /Subtype /Type0 /DescendantFonts [<< /DW 0 /W [1 [500 /x 600]] >>] >>");
  // A bad list element must leave no entry behind; a stored zero would look the same as the /DW 0
  // used here.
  EXPECT_FALSE(no_w.cid_widths.contains(2));
  EXPECT_EQ(no_w.width(2), 0);

  // Through references, with /DW.
  const std::string inner = add("[250 260]");
  // The list starts at CID 10, so 10 is 0.25 and 11 is 0.26; CID 12 is past its end and takes /DW.
  // The list, the descendant and the descendant array are each reached through a reference.
  const std::string descendant = add("<< /Subtype /CIDFontType0 /DW 900 /W [10 " + inner + "] >>");
  const Metrics indirect =
      font("<< /Subtype /Type0 /Encoding /Identity-V /DescendantFonts " + add("[" + descendant + "]") + " >>");
  EXPECT_DOUBLE_EQ(indirect.width(11), 0.26);
  EXPECT_DOUBLE_EQ(indirect.width(12), 0.9);
}

TEST_F(Fonts, CompositeWithoutDescendant) {
  const Metrics m = font("<< /Subtype /Type0 /BaseFont /Ghost >>");
  EXPECT_EQ(m.code_space.kind, Codes::TwoByte);
  EXPECT_EQ(m.code_bytes, 2u);
  for (std::uint32_t code : {0u, 0x41u, 0xFFFFu}) EXPECT_DOUBLE_EQ(m.width(code), 1.0);
  // Two-byte codes are read from the front, high byte first. The odd byte at the end becomes a
  // one-byte code, so no input is lost.
  EXPECT_EQ(m.codes(bytes({0x12, 0x34, 0x56})), (std::vector<Code>{{0x1234, 2}, {0x56, 1}}));
}

TEST_F(Fonts, EmbeddedEncodingCMap) {
  // The codespace lists the two-byte range before the one-byte range, to check that the ranges are
  // sorted. In the CID range 8140 starts at 633, so 8141 is 634.
  const std::string cmap = add_stream(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "2 begincodespacerange <8140> <9FFC> <00> <80> endcodespacerange\n"
      "1 begincidrange <8140> <817E> 633 endcidrange\n"
      "2 begincidchar <41> 34 <42> x endcidchar\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end\n");
  const Metrics m =
      font("<< /Subtype /Type0 /Encoding " + cmap + " /DescendantFonts [<< /W [633 [400] 34 [300]] >>] >>");
  ASSERT_EQ(m.code_space.kind, Codes::Ranges);
  ASSERT_EQ(m.code_space.ranges.size(), 2u);
  EXPECT_EQ(m.code_space.ranges[0].n, 1u);  // shortest first
  // The longest code in the codespace sets this value.
  EXPECT_EQ(m.code_bytes, 2u);
  EXPECT_EQ(m.codes(bytes({0x81, 0x40, 0x41})), (std::vector<Code>{{0x8140, 2}, {0x41, 1}}));
  // A0 can start neither range, as the two-byte codes begin with 81 to 9F, so it is consumed
  // alone. The final 81 could start a pair but has no second byte, so it is also a single code.
  EXPECT_EQ(m.codes(bytes({0xA0, 0x81})), (std::vector<Code>{{0xA0, 1}, {0x81, 1}}));
  EXPECT_EQ(m.cid(0x8140), 633u);
  EXPECT_EQ(m.cid(0x8141), 634u);
  EXPECT_EQ(m.cid(0x41), 34u);
  EXPECT_EQ(m.cid(0x42), 0u);  // "x" is not a CID
  EXPECT_DOUBLE_EQ(m.width(0x8140), 0.4);
  EXPECT_DOUBLE_EQ(m.width(0x41), 0.3);
  // Code 8141 maps to CID 634, which /W does not list, so it gets the default width of 1.0.
  EXPECT_DOUBLE_EQ(m.width(0x8141), 1.0);
}

TEST_F(Fonts, WritingModeOfEncodings) {
  const std::string program_v = "begincmap /WMode 1 def endcmap";
  const std::string v_stream = add_stream(program_v);
  const std::string uses_v = add_stream("", "<< /UseCMap " + v_stream + " >>");
  // Two CMaps that use each other, neither stating a mode.
  const std::uint32_t a = doc.add(cos::Object(cos::Stream::flate(cos::Dict(), "")));
  const std::string b = add_stream("", "<< /UseCMap " + std::to_string(a) + " 0 R >>");
  // Each stream needs the other's number. The first is therefore added empty to get a number, then
  // replaced under that number once the second refers to it.
  doc.set(a, 0, cos::Object(cos::Stream::flate(dict_of("<< /UseCMap " + b + " >>"), "")));
  // Chains of CMaps that each use the next, the last one vertical.
  const auto chain = [&](int links) {
    std::string next = v_stream;
    // Built from the vertical end outward, so the result is the outermost CMap and lies the given
    // number of /UseCMap steps away from the one that states the mode.
    for (int i = 0; i < links; ++i) next = add_stream("", "<< /UseCMap " + next + " >>");
    return next;
  };
  // The mode may come from a predefined name, the stream's dictionary, the CMap program or a CMap
  // it uses. "NotV" shows that ending in a V is not enough; the names that count end in "-V" or
  // are "V" itself.
  const struct {
    std::string encoding;
    bool vertical;
  } cases[] = {
      {"/Identity-V", true},
      {"/Identity-H", false},
      {"/UniJIS-UCS2-V", true},
      {"/V", true},
      {"/H", false},
      {"/NotV", false},
      {add("/Identity-V"), true},  // a name through a reference
      {v_stream, true},
      {add_stream("", "<< /WMode 1 >>"), true},
      {add_stream(program_v, "<< /WMode 0 >>"), false},  // the dictionary speaks first
      {add_stream("/WMode 0 def", "<< /UseCMap /Identity-V >>"), false},
      {add_stream("", "<< /UseCMap /Identity-V >>"), true},
      {uses_v, true},
      {add_stream("/Identity-V usecmap begincmap endcmap"), true},
      {add_stream("/Identity-H usecmap"), false},
      {b, false},  // a cycle ends
      {chain(3), true},
      {chain(40), false},  // too long a chain ends
  };
  for (const auto& c : cases) {
    const Metrics m = font("<< /Subtype /Type0 /Encoding " + c.encoding + " >>");
    EXPECT_EQ(m.vertical, c.vertical) << c.encoding;
  }
  EXPECT_FALSE(font("<< /Subtype /Type0 >>").vertical);
  // Writing mode belongs to composite fonts: a simple font stays horizontal even with a vertical
  // encoding name.
  EXPECT_FALSE(font("<< /Subtype /TrueType /Encoding /Identity-V >>").vertical);
  EXPECT_FALSE(Metrics::fallback().vertical);
  // The codespace of a vertical embedded CMap is still read.
  const Metrics ranged = font("<< /Subtype /Type0 /Encoding " +
                              add_stream("/WMode 1 def 1 begincodespacerange <00> <FF> endcodespacerange") + " >>");
  EXPECT_TRUE(ranged.vertical);
  // A one-byte codespace shows that the stream was read; a composite font without a usable one has
  // two-byte codes.
  EXPECT_EQ(ranged.code_bytes, 1u);
}

// The numbers come from dividing thousandths, so they are compared with a tiny tolerance. The text
// names the failing case, since the failure is reported at these lines and not at the call.
void expect_near(const VerticalMetrics& got, const VerticalMetrics& want, const std::string& what) {
  EXPECT_NEAR(got.w1, want.w1, 1e-12) << what;
  EXPECT_NEAR(got.vx, want.vx, 1e-12) << what;
  EXPECT_NEAR(got.vy, want.vy, 1e-12) << what;
}

TEST_F(Fonts, VerticalMetrics) {
  // /W2 holds triples of vertical advance and origin x and y. The list at CID 5 covers 5 and 6, so
  // 6 gets -600 300 700. /DW2 puts the origin's y first and the advance second, so CID 7 gets the
  // advance -1.1 and y 0.9, with x as half of its width of 1000.
  const Metrics m = font(
      "<< /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [<< /DW 1000 /W [5 [600]] /DW2 [900 -1100] "
      "/W2 [5 [-500 250 800 -600 300 700] 10 12 -900 400 850 11 11 -1 -1 -1] >>] >>");
  const struct {
    std::uint32_t code;
    VerticalMetrics v;
  } cases[] = {
      {5, {-0.5, 0.25, 0.8}},                          // not half of /W
      {6, {-0.6, 0.3, 0.7}},   {7, {-1.1, 0.5, 0.9}},  // /DW2, vx half the width
      {11, {-0.9, 0.4, 0.85}},                         // the first range wins
      {4, {-1.1, 0.5, 0.9}},
  };
  for (const auto& c : cases) expect_near(m.vertical_metrics(c.code), c.v, std::to_string(c.code));

  // Without /W2 and /DW2 the default is [880 -1000]; malformed entries count as absent.
  for (const char* extra :
       {"", "/DW2 [900]", "/DW2 [/a -1100]", "/W2 [1 [-500 250]]", "/W2 [1 2 -500 250]", "/W2 [/x 1 [-500 250 800]]"}) {
    const Metrics d =
        font(std::string("<< /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [<< /DW 600 ") + extra + " >>] >>");
    // Each variant must come out the same: advance -1 and y 0.88 from the defaults, and x 0.3 as
    // half of /DW 600. A malformed /W2 or /DW2 thus does no harm to the rest.
    expect_near(d.vertical_metrics(1), VerticalMetrics{-1, 0.3, 0.88}, extra);
  }
  // Codes map to CIDs first.
  const std::string cmap = add_stream("/WMode 1 def 1 begincidchar <41> 7 endcidchar");
  const Metrics mapped =
      font("<< /Subtype /Type0 /Encoding " + cmap + " /DescendantFonts [<< /W2 [7 [-700 100 600]] >>] >>");
  // Code 41 is CID 7, which /W2 lists. Looking up 0x41 itself would miss the entry and give the
  // defaults.
  expect_near(mapped.vertical_metrics(0x41), VerticalMetrics{-0.7, 0.1, 0.6}, "mapped");
}

TEST(GlyphNames, Table) {
  // Beyond the named glyphs, "uni" takes exactly four characters and "u" takes four to six, in
  // either letter case. A plus sign counts as one of them: "uni+041" has four after the prefix and
  // reads as 41. Surrogates such as D800, values above 10FFFF, joined names such as "f_i" and
  // sequences such as "uni00410042" give no character.
  const struct {
    const char* name;
    std::optional<char32_t> c;
  } cases[] = {
      {"A", U'A'},
      {"quotesingle", U'\''},
      {"Euro", 0x20AC},
      {"fi", 0xFB01},
      {"hyphen", U'-'},
      {"space", U' '},
      {"nbspace", 0xA0},
      {"zero", U'0'},
      {"uni20ac", 0x20AC},
      {"uni20AC", 0x20AC},
      {"u1F600", 0x1F600},
      {"u+0041", U'A'},
      {"uni+041", U'A'},
      {"u10FFFF", 0x10FFFF},
      {"uniD800", std::nullopt},
      {"uni20AC0", std::nullopt},
      {"u110000", std::nullopt},
      {"uni00410042", std::nullopt},
      {"f_i", std::nullopt},
      {"bogus", std::nullopt},
      {"ab", std::nullopt},
      {"u12", std::nullopt},
      {"uniXYZW", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(glyph_unicode(c.name), c.c) << c.name;

  // The dingbats font's own names, apart from the general ones.
  const struct {
    const char* name;
    std::optional<char32_t> c;
  } dingbats[] = {
      {"a1", 0x2701},   {"a19", 0x2713},       {"a20", 0x2714},         {"a35", 0x2605},
      {"a71", 0x25CF},  {"a89", 0x2768},       {"a161", 0x2192},        {"a191", 0x27BE},
      {"a206", 0x2770}, {"a80", std::nullopt}, {"alpha", std::nullopt},
  };
  for (const auto& c : dingbats) EXPECT_EQ(dingbat_unicode(c.name), c.c) << c.name;
  EXPECT_EQ(glyph_unicode("a19"), std::nullopt);
}

TEST_F(Fonts, BaseEncodingsAndDifferences) {
  // StandardEncoding is the base when none is named or the name is unknown. In [39 /quotesingle
  // /bogus] the second name lands on code 40, so "(" gives no text while ")" keeps the base's
  // meaning. A stray 1.5 does not end the array: 66 after it still becomes U+0416. The last
  // literal is split because a C right after \x96 would be read as another hex digit.
  const struct {
    const char* encoding;
    std::string code;
    std::string text;
  } cases[] = {
      {"", "'`", "\xE2\x80\x99\xE2\x80\x98"},  // StandardEncoding
      {"/Encoding /WinAnsiEncoding", "'\x80\x81\xAD", "'\xE2\x82\xAC\xC2\xAD"},
      {"/Encoding /MacRomanEncoding", "\xDB\xF0", "\xE2\x82\xAC\xEF\xA3\xBF"},
      {"/Encoding /Bogus", "\xA4", "\xE2\x81\x84"},  // fraction
      {"/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [39 /quotesingle /bogus] >>", "'()", "')"},
      {"/Encoding << /Differences [65 /B 1.5 /C 66 /uni0416] >>", "ABC",
       "B\xD0\x96"
       "C"},
  };
  for (const auto& c : cases) {
    const Metrics m = font(std::string("<< /Subtype /Type1 ") + c.encoding + " >>");
    EXPECT_EQ(m.decode(c.code), c.text) << c.encoding;
  }
}

TEST_F(Fonts, ToUnicodeOverEncoding) {
  // The range starts at a surrogate pair and counts up in its last unit: code 0101 is D83D DE01,
  // which is U+1F601.
  const std::string tu =
      add_stream("beginbfchar <41> <0078> endbfchar beginbfrange <0100> <0102> <D83D DE00> endbfrange");
  const Metrics simple = font("<< /Subtype /TrueType /Encoding /WinAnsiEncoding /ToUnicode " + tu + " >>");
  // Code 41 takes its text from the map, and 42, which the map lacks, falls back on the encoding.
  EXPECT_EQ(simple.decode("AB"), "xB");
  const Metrics composite = font("<< /Subtype /Type0 /Encoding /Identity-H /ToUnicode " + tu + " >>");
  EXPECT_EQ(composite.decode(bytes({0x01, 0x01, 0x00, 0x41, 0x00, 0x42})), "\xF0\x9F\x98\x81x");
  EXPECT_EQ(composite.decode(bytes({0x00, 0x42})), "");  // no text, no replacement
  // A /ToUnicode that is a dictionary and not a stream is ignored, so the encoding still answers.
  EXPECT_EQ(font("<< /Subtype /Type1 /ToUnicode << /Length 3 >> >>").decode("A"), "A");
}

TEST_F(Fonts, EncodeChoosesShowingCodes) {
  // The map gives C8 as a second code for "A" and C9 as the code for U+00E9, which the font's
  // default encoding does not put there.
  const std::string tu = add_stream("beginbfchar <C8> <0041> <C9> <00E9> <20> <0020> endbfchar");
  // Codes 65 (the encoding) and 200 (ToUnicode) both show "A": the smaller wins.
  const Metrics open = font("<< /Subtype /Type1 /BaseFont /Plain /ToUnicode " + tu + " >>");
  EXPECT_EQ(open.encode("AA"), "AA");
  EXPECT_EQ(open.encode(""), "");
  EXPECT_EQ(open.encode("\xC3\xA9"), "\xC9");
  // "A" has a code and U+0416 has none, so nothing is returned for the pair.
  EXPECT_EQ(open.encode("A\xD0\x96"), std::nullopt);

  // Widths 32..126: nothing above 126 shows, whatever ToUnicode says.
  std::string w = "[";
  for (int i = 32; i <= 126; ++i) w += i == 66 ? "0 " : i == 32 ? "0 " : "500 ";
  w += "]";
  const Metrics sized = font("<< /Subtype /Type1 /FirstChar 32 /Widths " + w + " /ToUnicode " + tu + " >>");
  EXPECT_EQ(sized.encode("\xC3\xA9"), std::nullopt);
  EXPECT_EQ(sized.encode("A "), "A ");  // width 0 still shows for code 32
  EXPECT_FALSE(sized.shows(66, U'B'));  // width 0
  EXPECT_TRUE(sized.shows(67, U'C'));

  // The same dictionary as the first one but for the subset tag. A tagged font may lack glyphs, so
  // here the map's word alone does not make C9 a code that shows; the untagged font accepts it.
  const Metrics subset = font("<< /Subtype /Type1 /BaseFont /ABCDEF+Plain /ToUnicode " + tu + " >>");
  EXPECT_EQ(subset.encode("\xC3\xA9"), std::nullopt);
  EXPECT_FALSE(subset.shows(0xC9, 0xE9));
  EXPECT_TRUE(open.shows(0xC9, 0xE9));
}

TEST_F(Fonts, EncodeThroughRanges) {
  // Ranges are searched backwards from character to code: "A" and "C" sit 0 and 2 steps into the
  // range at 0100, giving 0100 and 0102. The range at 0500 and the single entry for 0500 overlap
  // on purpose.
  const std::string tu = add_stream(
      "beginbfrange <0100> <0105> <0041> <0300> <0310> <D83D DE00> <0400> <0410> <DBFF> "
      "<0500> <0501> <0061> endbfrange beginbfchar <0500> <0078> endbfchar");
  const Metrics m = font("<< /Subtype /Type0 /Encoding /Identity-H /ToUnicode " + tu +
                         " /DescendantFonts [<< /W [0 [500]] /DW 1000 >>] >>");
  EXPECT_EQ(m.encode("AC"), bytes({0x01, 0x00, 0x01, 0x02}));
  EXPECT_EQ(m.encode("\xF0\x9F\x98\x82"), bytes({0x03, 0x02}));  // U+1F602 through a surrogate pair
  EXPECT_EQ(m.encode("\xEF\xBF\xBD"), bytes({0x04, 0x00}));      // a lone surrogate unit shows U+FFFD
  EXPECT_EQ(m.encode("x"), bytes({0x05, 0x00}));
  EXPECT_EQ(m.encode("a"), std::nullopt);  // 0x0500 shows "x" now: the later bfchar won
  EXPECT_EQ(m.encode("b"), bytes({0x05, 0x01}));
  // Round trip of what the codes show.
  const std::string shown = bytes({0x01, 0x05, 0x03, 0x01, 0x05, 0x01});
  EXPECT_EQ(m.encode(m.decode(shown)), shown);
}

TEST_F(Fonts, EncodeWritesOnlyCodesThatReadBack) {
  // A simple font whose ToUnicode map names a two-byte code: writing its last
  // byte would show another glyph, so the character has no code.
  const std::string tu = add_stream("beginbfchar <0141> <00E9> <42> <0062> endbfchar");
  const Metrics simple = font("<< /Subtype /TrueType /ToUnicode " + tu + " >>");
  EXPECT_EQ(simple.encode("\xC3\xA9"), std::nullopt);
  // The map's one-byte code 42 reads back as "b", so it can be written.
  EXPECT_EQ(simple.encode("b"), "B");

  // Codespace <00>-<80> and <8140>-<9FFC>: code 0x41 would be written as two
  // bytes 00 41, which read back as two codes.
  const std::string cmap = add_stream("begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange");
  const std::string tu2 = add_stream("beginbfchar <41> <0041> <8140> <0042> endbfchar");
  const Metrics mixed = font("<< /Subtype /Type0 /Encoding " + cmap + " /ToUnicode " + tu2 + " >>");
  EXPECT_EQ(mixed.encode("A"), std::nullopt);
  // Code 8140 lies in the two-byte range, so its two bytes read back as one code, also when
  // repeated.
  EXPECT_EQ(mixed.encode("BB"), bytes({0x81, 0x40, 0x81, 0x40}));
}

// The box of a character's glyph as the outline pen draws it from the
// whole file, in em: curves flattened, so within a few thousandths.
std::array<double, 4> drawn_box(std::span<const std::uint8_t> file, char32_t c) {
  auto face = ParsedFace::parse(file);
  // Starts inside out so that the first point sets all four sides. If the face does not parse or
  // the glyph draws nothing, this box comes back unchanged and cannot match a real one.
  std::array<double, 4> box{1e9, 1e9, -1e9, -1e9};
  if (!face) return box;
  // Scaling by one over the units per em gives points in em, the unit that glyph_box answers in.
  Flatten pen(1.0 / face->units_per_em(), 0, 0, 100000);
  if (auto glyph = face->glyph_index(c)) face->draw(*glyph, pen);
  for (const Contour& contour : pen.contours) {
    for (const Point& p : contour)
      box = {std::min(box[0], p.x), std::min(box[1], p.y), std::max(box[2], p.x), std::max(box[3], p.y)};
  }
  return box;
}

std::uint32_t glyph_of(std::span<const std::uint8_t> file, char32_t c) {
  auto face = ParsedFace::parse(file);
  // Zero stands for both an unreadable file and a missing character; in these font formats it is
  // the index of the missing-glyph shape.
  return face ? face->glyph_index(c).value_or(0) : 0;
}

// Where a code's glyph puts its ink, read from the program a font embeds:
// TrueType and CFF, simple (through the encoding, /Differences names and
// the programs' own maps) and composite (through CIDToGIDMap, or by CID).
TEST_F(Fonts, GlyphInkOfEmbeddedPrograms) {
  const std::span<const std::uint8_t> ttf = ui_faces::jetbrains_mono();
  const std::span<const std::uint8_t> otf = ui_faces::inter_regular();
  // A bare CFF program, cut out of the OpenType file, is what /FontFile3 holds for the Type1C and
  // CIDFontType0C subtypes. The complete file is kept to draw the expected boxes from.
  const std::span<const std::uint8_t> cff = testing::sfnt_table(otf, "CFF ");
  ASSERT_FALSE(cff.empty());
  const std::string tt = add_program(ttf);
  const std::string type1c = add_program(cff, "<< /Subtype /Type1C >>");
  const std::string cid0c = add_program(cff, "<< /Subtype /CIDFontType0C >>");
  const std::uint32_t g = glyph_of(ttf, U'g');
  // A CIDToGIDMap stream holds two bytes for each CID, high byte first. These four bytes send CID
  // 0 to glyph 0 and CID 1 to the glyph of "g", so CID 2 is already past the end and must have no
  // box.
  const std::string map = add_stream(bytes({0, 0, static_cast<int>(g >> 8), static_cast<int>(g & 0xFF)}));
  // This string and the next stop inside the font descriptor. Each case closes it with ">>", adds
  // an encoding if it wants one, and closes the font.
  const std::string simple_tt = "<< /Subtype /TrueType /BaseFont /Mono /FontDescriptor << /Flags 32 /FontFile2 " + tt;
  const std::string simple_cff = "<< /Subtype /Type1 /BaseFont /Sans /FontDescriptor << /Flags 32 /FontFile3 " + type1c;
  const auto type0 = [](const std::string& descendant) {
    return "<< /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [<< " + descendant + " >>] >>";
  };
  // A zero in the last field means that no ink is expected, as for the space and for a CID past
  // the map. The file is named per case because the expected shape must be drawn from the same
  // face as the embedded program.
  const struct {
    const char* name;
    std::string font;
    std::uint32_t code;
    std::span<const std::uint8_t> file;  // where the expected glyph is drawn from
    char32_t shows;
  } cases[] = {
      {"TrueType, WinAnsi", simple_tt + " >> /Encoding /WinAnsiEncoding >>", 'g', ttf, U'g'},
      {"TrueType, WinAnsi beyond ASCII", simple_tt + " >> /Encoding /WinAnsiEncoding >>", 0xC5, ttf, U'\u00C5'},
      {"TrueType, a name of /Differences",
       simple_tt + " >> /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /Aring] >> >>", 'A', ttf,
       U'\u00C5'},
      {"CFF, WinAnsi", simple_cff + " >> /Encoding /WinAnsiEncoding >>", 0xC5, otf, U'\u00C5'},
      {"CFF, a name of /Differences", simple_cff + " >> /Encoding << /Differences [65 /g] >> >>", 'A', otf, U'g'},
      {"CFF, its own encoding", simple_cff + " >> >>", 'g', otf, U'g'},
      {"CIDFontType2, identity", type0("/Subtype /CIDFontType2 /FontDescriptor << /FontFile2 " + tt + " >>"), g, ttf,
       U'g'},
      {"CIDFontType2, CIDToGIDMap",
       type0("/Subtype /CIDFontType2 /CIDToGIDMap " + map + " /FontDescriptor << /FontFile2 " + tt + " >>"), 1, ttf,
       U'g'},
      {"CIDFontType2, a CID past the map",
       type0("/Subtype /CIDFontType2 /CIDToGIDMap " + map + " /FontDescriptor << /FontFile2 " + tt + " >>"), 2, ttf, 0},
      {"CIDFontType0, by CID", type0("/Subtype /CIDFontType0 /FontDescriptor << /FontFile3 " + cid0c + " >>"),
       glyph_of(otf, U'g'), otf, U'g'},
      {"the space has no ink", simple_tt + " >> /Encoding /WinAnsiEncoding >>", ' ', ttf, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Metrics m = inked(c.font);
    // Required even where no box is expected: the program must have been read, or a missing box
    // would prove nothing.
    ASSERT_NE(m.ink, nullptr);
    const std::optional<std::array<double, 4>> box = m.glyph_box(c.code);
    if (c.shows == 0) {
      EXPECT_EQ(box, std::nullopt);
      continue;
    }
    ASSERT_TRUE(box);
    const std::array<double, 4> expected = drawn_box(c.file, c.shows);
    // The sides run left, bottom, right, top in em. The tolerance allows for the expected box
    // coming from flattened curves.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR((*box)[i], expected[i], 0.005) << i;
  }
}

// A Type 1 program's glyphs through its own encoding, a WinAnsi character
// and a /Differences name, against the boxes its AFM metrics give (whole
// thousandths, so within one).
TEST_F(Fonts, GlyphInkOfEmbeddedType1) {
  // Binary mode and stream buffer iterators keep every byte, including white space and line ends,
  // which an encrypted Type 1 section cannot do without.
  std::ifstream in(TAVREL_TYPE1_FACE, std::ios::binary);
  const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(program.empty()) << TAVREL_TYPE1_FACE;
  // The font dictionary is left open here; the loop appends the case's encoding and then the
  // closing brackets.
  const std::string font =
      "<< /Subtype /Type1 /BaseFont /NimbusSans-Italic /FontDescriptor << /FontFile " + add_stream(program) + " >> ";
  // With no /Encoding, code "f" goes through the program's own encoding. The /Differences case
  // reaches the same glyph from code 65, so it expects the same box.
  const struct {
    std::string encoding;
    std::uint32_t code;
    std::array<double, 4> afm;
  } cases[] = {
      {"", 'f', {89, 0, 413, 732}},
      {"/Encoding /WinAnsiEncoding", 0xC5, {17, 0, 653, 953}},
      {"/Encoding << /Differences [65 /f] >>", 'A', {89, 0, 413, 732}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    const auto box = inked(font + c.encoding + " >>").glyph_box(c.code);
    ASSERT_TRUE(box);
    // The AFM values are divided by 1000 to get em. The slack of 0.0011 is one rounded unit and a
    // little for floating point.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR((*box)[i], c.afm[i] / 1000, 0.0011) << i;
  }
}

// The standard fonts' glyphs, which no file embeds, put their ink where
// their faces' metrics say; a font with neither a program nor a standard
// face, or with a program that is no font, has none.
TEST_F(Fonts, GlyphInkOfStandardFacesAndUnreadablePrograms) {
  using Box = std::optional<std::array<double, 4>>;
  // Ink can reach outside the advance: the italic "f" starts at -147, left of its origin. The
  // space, and a /Differences name that the face lacks, have no box at all.
  const struct {
    std::string font;
    std::uint32_t code;
    Box box;  // thousandths of the size, as the faces' metrics give them
  } cases[] = {
      {"<< /Subtype /Type1 /BaseFont /Times-Italic >>", 'f', std::array<double, 4>{-147, -207, 424, 678}},
      {"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 0xC5,
       std::array<double, 4>{17, 0, 653, 953}},
      {"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [65 /Ccedilla] >> >>", 'A',
       std::array<double, 4>{48, -214, 677, 741}},
      {"<< /Subtype /Type1 /BaseFont /Helvetica >>", ' ', std::nullopt},
      {"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [65 /nosuchglyph] >> >>", 'A', std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.font);
    const Box box = inked(c.font).glyph_box(c.code);
    ASSERT_EQ(box.has_value(), c.box.has_value());
    // The check above has made sure that both boxes are present or both absent, so testing one of
    // them is enough before reading the two.
    for (int i = 0; box && i < 4; ++i) EXPECT_NEAR((*box)[i], (*c.box)[i] / 1000, 1e-12);
  }

  const std::span<const std::uint8_t> ttf = ui_faces::jetbrains_mono();
  const std::string garbage = add_stream("not a font program at all");
  // The first 4096 bytes keep a valid file header, while the tables it points to run past the end.
  // This reaches further into the reader than the plain text, which fails at the header.
  const std::string cut = add_program(ttf.first(4096));
  for (const std::string& program : {garbage, cut}) {
    for (const std::string& font :
         {"<< /Subtype /TrueType /BaseFont /Mono /FontDescriptor << /FontFile2 " + program + " >> >>",
          "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType2 /FontDescriptor << "
          "/FontFile2 " +
              program + " >> >>] >>"}) {
      SCOPED_TRACE(font);
      const Metrics m = inked(font);
      // Going past 255 also tries codes that need two bytes, which the composite font can have.
      for (std::uint32_t code = 0; code < 300; ++code) EXPECT_EQ(m.glyph_box(code), std::nullopt);
    }
  }
  // Without a program and without a standard face there is no ink object at all, so callers must
  // allow for a null pointer. Arial counts as no standard face here, although its widths are
  // estimated like Helvetica's.
  EXPECT_EQ(inked("<< /Subtype /TrueType /BaseFont /Arial >>").ink, nullptr);
  EXPECT_EQ(inked("<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] >>").ink, nullptr);
}

}  // namespace
}  // namespace tavrel::fonts::pdf
