// Replacing one line of a page's own text in place.
#include <gtest/gtest.h>

#include "corpus.h"
#include "cos/writer.h"
#include "edit/text/rewrite.h"
#include "edit/text/type3.h"
#include "edit_fixture.h"

namespace tavrel::edit::text {
namespace {

using cos::testing::snapshot;
using testing::TestDoc;

// The decoded content streams of a page, each followed by "|".
std::string content_of(const cos::Document& doc, std::size_t page = 0) {
  const model::Page p = page_dict(doc, page).value();
  std::string out;
  for (const ContentStream& s : content_streams(doc, p.dict)) {
    out.append(s.bytes.begin(), s.bytes.end());
    out += '|';
  }
  return out;
}

std::vector<std::string> line_texts(const cos::Document& doc, std::size_t page = 0) {
  std::vector<std::string> out;
  const std::vector<TextLine> lines = text_lines(doc, page).value();
  for (const TextLine& l : lines) out.push_back(l.text);
  return out;
}

std::string resources_of(const cos::Document& doc, std::size_t page = 0) {
  const model::Page p = page_dict(doc, page).value();
  return cos::writer::to_pdf(*p.dict.get("Resources"));
}

std::vector<const fonts::QuarnFont*> faces() { return fonts::quarn::document_faces(); }

// A simple TrueType font named `base` that has codes for printable ASCII only.
std::string ascii_font(std::string_view base) {
  std::string widths;
  for (int i = 32; i <= 126; ++i) widths += "600 ";
  return "<< /Type /Font /Subtype /TrueType /BaseFont /" + std::string(base) +
         " /FirstChar 32 /LastChar 126 /Widths [" + widths + "] /Encoding /WinAnsiEncoding >>";
}

TEST(ReplaceLine, WritesTheNewTextWhereTheLineWas) {
  const struct {
    std::string_view content;
    std::string_view text;
    std::string_view result;
  } cases[] = {
      // In its own font: one Tj in the place of the old one.
      {"BT /F1 12 Tf 72 700 Td (Hello) Tj ET", "Bye", "BT /F1 12 Tf 72 700 Td (Bye) Tj\n ET|"},
      // Line breaks become spaces, one each.
      {"BT /F1 12 Tf 72 700 Td (Hello) Tj ET", "A\r\nB", "BT /F1 12 Tf 72 700 Td (A  B) Tj\n ET|"},
      // The spacing and the move of a quote operator are kept.
      {"BT /F1 12 Tf 14 TL 72 700 Td (Hello) ' ET", "Bye", "BT /F1 12 Tf 14 TL 72 700 Td T*\n(Bye) Tj\n ET|"},
      // All of the line's runs go; the new text stands at the first.
      {"BT /F1 12 Tf 72 700 Td (Hel) Tj (lo) Tj ET", "Bye", "BT /F1 12 Tf 72 700 Td (Bye) Tj\n  ET|"},
      // A line feed in front after a delimiter or a letter, not after white space.
      {"BT /F1 12 Tf 72 700 Td [(Hello)]TJ ET", "Bye", "BT /F1 12 Tf 72 700 Td (Bye) Tj\n ET|"},
      {"BT /F1 12 Tf 72 700 Td[(Hello)]TJ ET", "Bye", "BT /F1 12 Tf 72 700 Td\n(Bye) Tj\n ET|"},
      {"BT /F1 12 Tf 72 700 Td]  (Hello) Tj ET", "Bye", "BT /F1 12 Tf 72 700 Td]  (Bye) Tj\n ET|"},
  };
  for (const auto& c : cases) {
    TestDoc fixture;
    fixture.page(c.content);
    const std::string resources = resources_of(fixture.doc);
    auto notice = replace_line_with_limit(fixture.doc, 0, 0, c.text, faces());
    ASSERT_TRUE(notice) << c.content << ": " << notice.error().display();
    EXPECT_EQ(*notice, std::nullopt);
    EXPECT_EQ(content_of(fixture.doc), c.result) << c.content;
    EXPECT_EQ(resources_of(fixture.doc), resources);
  }
}

TEST(ReplaceLine, QuoteOperatorSetsItsSpacingFirst) {
  TestDoc fixture;
  fixture.page("BT /F1 12 Tf 14 TL 72 700 Td 0 2 (Hello) \" ET");
  ASSERT_TRUE(replace_line_with_limit(fixture.doc, 0, 0, "Bye", faces()));
  EXPECT_EQ(content_of(fixture.doc), "BT /F1 12 Tf 14 TL 72 700 Td 0 Tw\n2 Tc\nT*\n(Bye) Tj\n ET|");
}

TEST(ReplaceLine, RightToLeftTextIsWrittenAsItIsSeen) {
  // F2's codes are the characters' own numbers; the line is drawn left to
  // right as it is seen and reads in logical order.
  TestDoc fixture;
  fixture.page("BT /F2 10 Tf 72 700 Td <05D305D2002005D105D0> Tj ET");
  ASSERT_EQ(line_texts(fixture.doc), std::vector<std::string>{"\u05D0\u05D1 \u05D2\u05D3"});
  const std::string text = "\u05D2\u05D3 (\u05D4\u05D5)";
  ASSERT_TRUE(replace_line_with_limit(fixture.doc, 0, 0, text, faces()));
  EXPECT_EQ(content_of(fixture.doc), "BT /F2 10 Tf 72 700 Td <002805D505D40029002005D305D2> Tj\n ET|");
  EXPECT_EQ(line_texts(fixture.doc), std::vector<std::string>{text});
}

// A right-to-left line set a glyph per text object is rewritten where it
// starts, and only its own glyphs go: the text objects around it and the
// line below are kept.
TEST(ReplaceLine, RightToLeftLineSetGlyphByGlyph) {
  const std::u32string logical = U"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD?";
  const std::string text = "\u05D2\u05D3 (\u05D4\u05D5)";
  for (const auto form :
       {testing::RightToLeft::GlyphPerObject, testing::RightToLeft::OneObject, testing::RightToLeft::WordPerObject}) {
    TestDoc fixture;
    fixture.page(testing::right_to_left_line(logical, form) + "BT /F1 10 Tf 100 680 Td (below) Tj ET");
    const std::vector<TextLine> before = text_lines(fixture.doc, 0).value();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_TRUE(replace_line_with_limit(fixture.doc, 0, 0, text, faces()));
    const std::vector<TextLine> after = text_lines(fixture.doc, 0).value();
    ASSERT_EQ(after.size(), 2u) << content_of(fixture.doc);
    EXPECT_EQ(after[0].text, text);
    EXPECT_NEAR(after[0].bbox.x0, before[0].bbox.x0, 1e-3) << content_of(fixture.doc);
    EXPECT_NEAR(after[0].origin.y, 700, 1e-6);
    EXPECT_EQ(after[1].text, "below");
    EXPECT_EQ(after[1].bbox, before[1].bbox);
  }
  // A paragraph rewrite starts there too.
  TestDoc fixture;
  fixture.page(testing::right_to_left_line(logical, testing::RightToLeft::WordPerObject));
  const double x0 = text_lines(fixture.doc, 0).value().front().bbox.x0;
  ASSERT_TRUE(rewrite_block_with_limit(fixture.doc, 0, 0, text, BlockStyle{}, faces()));
  const std::vector<TextLine> after = text_lines(fixture.doc, 0).value();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].text, text);
  EXPECT_NEAR(after[0].bbox.x0, x0, 1e-3) << content_of(fixture.doc);
}

TEST(ReplaceLine, StandardSubstituteOfTheSameLook) {
  TestDoc fixture;
  fixture.obj(20, ascii_font("ABCDEF+Georgia-Bold"));
  fixture.page("BT /FG 12 Tf 72 700 Td (Hello) Tj ET", "", "/FG 20 0 R");
  auto notice = replace_line_with_limit(fixture.doc, 0, 0, "caf\xC3\xA9", faces());
  ASSERT_TRUE(notice) << notice.error().display();
  EXPECT_EQ(*notice, "Times-Bold");
  EXPECT_EQ(content_of(fixture.doc), "BT /FG 12 Tf 72 700 Td /LVEdTimesBold 12 Tf\n(caf\\351) Tj\n/FG 12 Tf\n ET|");
  const model::Page page = page_dict(fixture.doc, 0).value();
  const cos::Dict& fonts = *page.dict.get("Resources")->as_dict()->get("Font")->as_dict();
  EXPECT_EQ(cos::writer::to_pdf(*fonts.get("LVEdTimesBold")),
            "<</Type /Font/Subtype /Type1/BaseFont /Times-Bold/Encoding /WinAnsiEncoding>>");
  EXPECT_EQ(line_texts(fixture.doc), std::vector<std::string>{"caf\xC3\xA9"});

  // Without a Tf before the line, the size is the line's as read.
  TestDoc bare;
  bare.obj(20, ascii_font("ABCDEF+Georgia-Bold"));
  bare.page("BT 72 700 Td 2 0 0 2 0 0 Tm /FG 6 Tf (Hello) Tj ET", "", "/FG 20 0 R");
  ASSERT_TRUE(replace_line_with_limit(bare.doc, 0, 0, "caf\xC3\xA9", faces()));
  EXPECT_NE(content_of(bare.doc).find("/LVEdTimesBold 6 Tf"), std::string::npos);
}

TEST(ReplaceLine, SubsetFontOnlyWithGlyphsItHas) {
  // A subset font without a program: codes it already shows on the page
  // are safe, others would show blank and go to the substitute.
  TestDoc fixture;
  fixture.obj(20, ascii_font("ABCDEF+Arial"));
  fixture.page("BT /FS 12 Tf 72 700 Td (Hello) Tj 0 -20 Td (World) Tj ET", "", "/FS 20 0 R");
  auto own = replace_line_with_limit(fixture.doc, 0, 0, "Hold", faces());
  ASSERT_TRUE(own);
  EXPECT_EQ(*own, std::nullopt);
  auto substitute = replace_line_with_limit(fixture.doc, 0, 1, "Wax", faces());
  ASSERT_TRUE(substitute);
  EXPECT_EQ(*substitute, "Helvetica");
}

TEST(ReplaceLine, DuplicatesDrawnOverTheLineGoWithIt) {
  // The second line lies on the first (fake bold); the third covers half
  // of it, which is not more than half.
  TestDoc fixture;
  fixture.page(
      "BT /F1 10 Tf 72 700 Td (abcd) Tj ET BT /F1 10 Tf 72.3 700 Td (abcd) Tj ET "
      "BT /F1 10 Tf 82 700 Td (abcd) Tj ET");
  ASSERT_EQ(line_texts(fixture.doc).size(), 3U);
  ASSERT_TRUE(replace_line_with_limit(fixture.doc, 0, 0, "new", faces()));
  EXPECT_EQ(line_texts(fixture.doc), (std::vector<std::string>{"new", "abcd"}));
}

TEST(ReplaceLine, OnlyTheChangedStreamIsNew) {
  TestDoc fixture;
  fixture.page(std::vector<std::string>{"q", "BT /F1 12 Tf 72 700 Td (Hello) Tj ET", "Q"});
  const model::Page before = page_dict(fixture.doc, 0).value();
  const cos::Array old = *before.dict.get("Contents")->as_array();
  ASSERT_TRUE(replace_line_with_limit(fixture.doc, 0, 0, "Bye", faces()));
  const model::Page after = page_dict(fixture.doc, 0).value();
  const cos::Array* now = after.dict.get("Contents")->as_array();
  ASSERT_TRUE(now);
  ASSERT_EQ(now->size(), 3U);
  EXPECT_EQ((*now)[0], old[0]);
  EXPECT_NE((*now)[1], old[1]);
  EXPECT_EQ((*now)[2], old[2]);
  const cos::SharedObject stream = fixture.doc.resolve((*now)[1]);
  EXPECT_EQ(stream->as_stream()->dict.name("Filter"), "FlateDecode");
  EXPECT_EQ(content_of(fixture.doc), "q|BT /F1 12 Tf 72 700 Td (Bye) Tj\n ET|Q|");
}

TEST(ReplaceLine, PagesSharingContentAndResources) {
  // Two pages draw one stream through one /Resources object: the first
  // page's edit gives it its own; the second page's objects stay.
  TestDoc fixture;
  const std::uint32_t content = fixture.stream("BT /F1 12 Tf 72 700 Td (Hello) Tj ET");
  fixture.obj(40, "<< /Font << /F1 10 0 R >> >>");
  const std::string page = "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(content) +
                           " 0 R /Resources 40 0 R >>";
  fixture.obj(41, page);
  fixture.obj(42, page);
  fixture.obj(1, "<< /Type /Pages /Kids [41 0 R 42 0 R] /Count 2 >>");
  const std::string second = cos::writer::to_pdf(*fixture.doc.get(42)) + cos::writer::to_pdf(*fixture.doc.get(40)) +
                             cos::writer::to_pdf(*fixture.doc.get(content));
  ASSERT_EQ(replace_line_with_limit(fixture.doc, 0, 0, "caf\xC3\xA9", faces()).value(), "Helvetica");
  if (!faces().empty()) {
    ASSERT_TRUE(replace_line_with_limit(fixture.doc, 0, 0, "\xCE\xB1\xCE\xB2", faces()));
  }
  EXPECT_EQ(cos::writer::to_pdf(*fixture.doc.get(42)) + cos::writer::to_pdf(*fixture.doc.get(40)) +
                cos::writer::to_pdf(*fixture.doc.get(content)),
            second);
  EXPECT_EQ(line_texts(fixture.doc, 1), std::vector<std::string>{"Hello"});
  // As poppler reads the saved file.
  cos::testing::TempDir dir;
  const auto bytes = cos::writer::write_full(fixture.doc, {});
  ASSERT_TRUE(bytes);
  cos::testing::write_file(dir / "shared.pdf",
                           std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  const auto text =
      cos::testing::capture({"pdftotext", "-q", "-raw", "-f", "2", "-l", "2", (dir / "shared.pdf").string(), "-"});
  ASSERT_TRUE(text);
  EXPECT_EQ(text->out, "Hello\n\f");
}

TEST(ReplaceLine, OtherScriptsInType3Fonts) {
  if (faces().empty()) GTEST_SKIP() << "this build carries no Japanese-capable face";
  TestDoc fixture;
  fixture.page("BT /F1 12 Tf 72 700 Td (Hello) Tj ET");
  const std::string text = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 日本語
  auto notice = replace_line_with_limit(fixture.doc, 0, 0, text, faces());
  ASSERT_TRUE(notice) << notice.error().display();
  EXPECT_EQ(*notice, std::string(faces().front()->family) + " Type3");
  EXPECT_EQ(content_of(fixture.doc), "BT /F1 12 Tf 72 700 Td /LVJp 12 Tf\n<010203> Tj\n/F1 12 Tf\n ET|");
  const std::vector<TextLine> lines = text_lines(fixture.doc, 0).value();
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0].text, text);
  EXPECT_TRUE(lines[0].face);
}

TEST(ReplaceLine, FailuresChangeNothing) {
  const std::string no_face = no_japanese_font().display();
  TestDoc fixture;
  fixture.page("BT /F1 12 Tf 72 700 Td (Hello) Tj ET");
  const std::vector<const fonts::QuarnFont*> none;
  const struct {
    std::size_t page, line;
    std::string text;
    std::string error;
  } cases[] = {
      {1, 0, "x", "page 1 does not exist"},
      {0, 8, "x", "page 1 has no line 9"},
      {0, 0, "\xE6\x97\xA5", no_face},
  };
  const std::string before = snapshot(fixture.doc);
  for (const auto& c : cases) {
    auto result = replace_line_with_limit(fixture.doc, c.page, c.line, c.text, none);
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().display(), c.error);
    EXPECT_EQ(snapshot(fixture.doc), before);
  }
}

TEST(ReplaceLine, SharedHelpers) {
  const struct {
    std::string_view name;
    added::Family family;
  } families[] = {
      {"CourierNewPSMT", added::Family::Courier}, {"", added::Family::Helvetica},
      {"DejaVuSansMono", added::Family::Courier}, {"MS-Sans-Serif", added::Family::Helvetica},
      {"NotoSerif-Bold", added::Family::Times},   {"ABCDEF+Georgia", added::Family::Times},
      {"Arial", added::Family::Helvetica},
  };
  for (const auto& f : families) EXPECT_EQ(source_family(f.name), f.family) << f.name;

  const auto ops = [](std::string_view text) {
    return content::parse(content::ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())).ops;
  };
  const auto before = ops("/F1 9 Tf /F1 Tf (a) Tj /F1 11.5 Tf (b) Tj");
  EXPECT_EQ(font_size_before(before, 2), std::nullopt);
  EXPECT_EQ(font_size_before(before, 4), 11.5);
  EXPECT_EQ(font_size_before(before, 0), std::nullopt);
}

}  // namespace
}  // namespace tavrel::edit::text
