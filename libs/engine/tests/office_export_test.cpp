// A document's pages for the office writers: paragraphs with bold and
// italic read from the font name, blank ones left out, pictures from image
// objects; the title each export takes; and the formats by extension.
#include <gtest/gtest.h>

#include <algorithm>

#include "create/pixels.h"
#include "engine/office_export.h"
#include "engine/session.h"
#include "engine_fixture.h"
#include "office/items.h"

namespace tavrel::engine {
namespace {

using testing::pdf_of;

// `info` is pasted as it stands into the Info dictionary, so callers pass a key with its value, or
// an empty string for a dictionary without entries. Objects are numbered by their place in the
// list, starting at 1; inserting one shifts the numbers that all the references rely on.
cos::SharedBuffer styled_pdf(const std::string& info) {
  // Three separate text objects, one per font, the last showing only spaces. The matrix places the
  // picture 50 wide and 40 high with its lower left corner at (100, 300).
  const std::string content =
      "BT /F1 12 Tf 72 700 Td (Both) Tj ET BT /F2 12 Tf 72 650 Td (Heavy) Tj ET BT /F3 12 Tf 72 600 Td (   ) Tj ET "
      "q 50 0 0 40 100 300 cm /Im0 Do Q";
  // The fonts differ only in their base name and have no descriptor, so weight and slant can be
  // read from nothing but the name.
  auto font = [](const char* name) {
    return std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + name + " /Encoding /WinAnsiEncoding >>";
  };
  return pdf_of(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
          "/F2 6 0 R /F3 7 0 R >> /XObject << /Im0 8 0 R >> >> >>",
          "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
          font("Helvetica-BoldOblique"),
          font("Arial-Black"),
          font("Helvetica"),
          "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
          "/Length 1 >>\nstream\n\x80\nendstream",
          "<< " + info + " >>",
      },
      "/Root 1 0 R /Info 9 0 R");
}

TEST(OfficeExport, PagesCarryStyleFromTheFontNameAndImageFiles) {
  Session session;
  const auto id = session.open("styled.pdf", std::nullopt, styled_pdf(""), std::nullopt);
  ASSERT_TRUE(id);
  const std::vector<office::Page> pages = session.get(*id)->export_pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].width, 400);
  EXPECT_EQ(pages[0].height, 500);
  ASSERT_EQ(pages[0].blocks.size(), 2u);  // the blank one is left out
  EXPECT_EQ(pages[0].blocks[0].text, "Both");
  // "BoldOblique" sets both flags. "Arial-Black" below does not contain the word bold but still
  // counts as bold, and not as italic.
  EXPECT_TRUE(pages[0].blocks[0].bold && pages[0].blocks[0].italic);
  EXPECT_EQ(pages[0].blocks[0].size, 12);
  EXPECT_EQ(pages[0].blocks[1].text, "Heavy");
  EXPECT_TRUE(pages[0].blocks[1].bold);
  EXPECT_FALSE(pages[0].blocks[1].italic);
  ASSERT_EQ(pages[0].images.size(), 1u);
  const office::Image& image = pages[0].images[0];
  EXPECT_EQ(image.ext, "png");
  // Bytes 1 to 3 of a PNG file spell its name; the size is tested first so that the indexing stays
  // in range.
  EXPECT_TRUE(image.data.size() > 8 && image.data[1] == 'P' && image.data[2] == 'N' && image.data[3] == 'G');
  // The corners follow from the drawing matrix: 100 + 50 = 150 and 300 + 40 = 340, in page space
  // with y going up.
  EXPECT_EQ((std::array<double, 4>{image.x0, image.y0, image.x1, image.y1}),
            (std::array<double, 4>{100, 300, 150, 340}));
}

TEST(OfficeExport, TitleFromTheInfoElseTheName) {
  struct Case {
    const char* name;
    const char* info;
    const char* title;
  };
  // The ".pdf" ending is removed repeatedly, so "report.pdf.pdf" gives "report", but only in lower
  // case, so "Report.PDF" stays whole. A title that is present but empty still wins over the file
  // name. Markup characters in a title come out escaped in the HTML.
  for (const Case& c : std::vector<Case>{{"report.pdf.pdf", "", "report"},
                                         {"Report.PDF", "", "Report.PDF"},
                                         {"a.pdf", "/Title ()", ""},
                                         {"a.pdf", "/Title (Q3 <draft>)", "Q3 &lt;draft&gt;"}}) {
    Session session;
    const auto id = session.open(c.name, std::nullopt, styled_pdf(c.info), std::nullopt);
    ASSERT_TRUE(id);
    const auto html = session.get(*id)->export_office(OfficeFormat{OfficeFormat::Html});
    ASSERT_TRUE(html);
    // The search includes both tags, so the title must match in full; for the empty title only an
    // empty element will do.
    EXPECT_NE(html->find("<title>" + std::string(c.title) + "</title>"), std::string::npos) << c.name << c.info;
    const auto docx = session.get(*id)->export_office(OfficeFormat{OfficeFormat::Docx});
    ASSERT_TRUE(docx);
    // A docx file is a ZIP archive, and these four bytes open its first entry.
    EXPECT_TRUE(docx->starts_with("PK\x03\x04"));
    const auto rtf = session.get(*id)->export_office(OfficeFormat{OfficeFormat::Rtf});
    ASSERT_TRUE(rtf);
    // RTF gives font sizes in half points, so 12 points become fs24.
    EXPECT_NE(rtf->find("{\\pard\\fs24\\b\\i Both\\par}"), std::string::npos) << *rtf;
  }
}

// Letter case is ignored, but the rest must match exactly: the trailing space in "docx " is not
// trimmed, and "doc" is not taken for "docx". The last row holds a letter outside ASCII, which
// must be turned down like any other unknown extension.
TEST(OfficeExport, FormatsByExtension) {
  struct Case {
    const char* extension;
    std::optional<OfficeFormat::Value> format;
  };
  for (const Case& c : std::vector<Case>{{"docx", OfficeFormat::Docx},
                                         {"DOCX", OfficeFormat::Docx},
                                         {"htm", OfficeFormat::Html},
                                         {"HtMl", OfficeFormat::Html},
                                         {"Rtf", OfficeFormat::Rtf},
                                         {"doc", std::nullopt},
                                         {"txt", std::nullopt},
                                         {"pdf", std::nullopt},
                                         {"", std::nullopt},
                                         {"docx ", std::nullopt},
                                         {"r\xC3\x9F", std::nullopt}}) {
    const auto got = OfficeFormat::from_extension(c.extension);
    // Presence is compared first and the values only when both exist, so a mismatch is reported
    // without reading an empty optional.
    EXPECT_EQ(got.has_value(), c.format.has_value()) << c.extension;
    if (got && c.format) {
      EXPECT_EQ(got->value, *c.format) << c.extension;
    }
  }
  EXPECT_EQ(OfficeFormat{OfficeFormat::Docx}.word(), "docx");
  // Both "htm" and "html" lead to this format, but it names itself only "html".
  EXPECT_EQ(OfficeFormat{OfficeFormat::Html}.word(), "html");
  EXPECT_EQ(OfficeFormat{OfficeFormat::Rtf}.word(), "rtf");
}

// A JBIG2 picture, which only the renderer decodes, goes out as a PNG of
// its own size: 8 × 8 black samples coded as one MMR generic region.
TEST(OfficeExport, Jbig2PicturesAreDrawnAsPng) {
  // JBIG2 stores its integers with the most significant byte first.
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // A segment header is the number, a type byte, a zero for no referred-to segments, page 1, and
  // the length of the data that follows. Taking the length from `data` keeps the two in step.
  const auto segment = [&](std::uint32_t number, char type, const std::string& data) {
    return be32(number) + std::string{type, '\0', '\1'} + be32(static_cast<std::uint32_t>(data.size())) + data;
  };
  // Row 0 horizontal (001, white run 0, black run 8), rows 1 to 7 two V0
  // codes each, then the end-of-block code (two EOLs).
  const std::string mmr{'\x26', '\xa2', '\xff', '\xfe', '\x00', '\x20', '\x02'};
  // The region gives its width, height and position, then a zero for how it combines with the page
  // and a flag byte of 1, which selects MMR coding. With MMR, no adaptive template bytes come
  // before the coded data.
  const std::string region = be32(8) + be32(8) + be32(0) + be32(0) + std::string{'\0', '\1'} + mmr;
  // Type 48 describes the page, 38 is the generic region and 49 ends the page. The page's flags
  // are zero, which makes it white by default, so black samples can only come from the decoded
  // region.
  const std::string jbig2 = segment(0, 48, be32(8) + be32(8) + be32(0) + be32(0) + std::string(3, '\0')) +
                            segment(1, 38, region) + segment(2, 49, "");
  // Eight samples are drawn over 80 points. The PNG checked below must be 8 by 8, the size of the
  // samples and not of the drawing.
  const std::string content = "q 80 0 0 80 100 300 cm /Im0 Do Q";
  const cos::SharedBuffer pdf = pdf_of(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Contents 4 0 R /Resources << /XObject << /Im0 5 0 R "
          ">> >> >>",
          "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
          "<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 1 "
          "/Filter /JBIG2Decode /Length " +
              std::to_string(jbig2.size()) + " >>\nstream\n" + jbig2 + "\nendstream",
      },
      "/Root 1 0 R");
  Session session;
  const auto id = session.open("scan.pdf", std::nullopt, pdf, std::nullopt);
  ASSERT_TRUE(id);
  const std::vector<office::Page> pages = session.get(*id)->export_pages();
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].images.size(), 1u);
  const std::vector<std::uint8_t>& png = pages[0].images[0].data;
  EXPECT_EQ(pages[0].images[0].ext, "png");
  // The signature takes 8 bytes, the header chunk's length and type another 8, and width and
  // height 8 more, so a file that states its size has at least 24.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  const auto decoded = create::decode_png(png, {});
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 8u);
  EXPECT_EQ(decoded->height, 8u);
  // Black where drawn: the samples, not an empty picture.
  EXPECT_TRUE(std::all_of(decoded->samples.begin(), decoded->samples.end(), [](std::uint8_t s) { return s < 64; }));
  // Opacity is checked as well, because a fully transparent picture could also hold black samples.
  EXPECT_TRUE(std::all_of(decoded->alpha.begin(), decoded->alpha.end(), [](std::uint8_t a) { return a > 192; }));
  // The 80-point square starts at (100, 300) and so ends at (180, 380).
  EXPECT_EQ((std::array<double, 4>{pages[0].images[0].x0, pages[0].images[0].y0, pages[0].images[0].x1,
                                   pages[0].images[0].y1}),
            (std::array<double, 4>{100, 300, 180, 380}));
}

}  // namespace
}  // namespace tavrel::engine
