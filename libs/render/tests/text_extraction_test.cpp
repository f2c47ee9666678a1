// Text extraction through MuPDF on pages written by the tests: rendering
// modes, unmapped and oversized glyphs, rotated, curved and diagonal text,
// form fields and comments, columns and right-to-left rows.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <regex>
#include <sstream>

#include "corpus.h"
#include "cos/document.h"
#include "edit/text/lines.h"
#include "news_page.h"
#include "pdf_fixture.h"
#include "platform/text.h"
#include "render/raster.h"
#include "render/text_extraction.h"
#include "vertical_face.h"
#include "visual_order.h"

namespace tavrel::render {
namespace {

using namespace std::string_literals;
using testing::one_page;
using testing::PdfFixture;
using testing::shared;

const std::string kHelvetica = "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

PageText extract(const std::string& pdf, AnnotationFilter annotations = AnnotationFilter::All) {
  auto document = raster::parse(shared(pdf), nullptr);
  if (!document) throw std::runtime_error("fixture does not parse");
  InterpreterSettings settings;
  settings.annotations = annotations;
  auto text = text::extract_page(*document, 0, settings);
  if (!text) throw std::runtime_error("no page");
  return std::move(*text);
}

PageText extract_content(const std::string& content, const std::string& fonts = kHelvetica) {
  return extract(one_page(content, "/MediaBox [0 0 612 792]", "/Font << " + fonts + " >>"));
}

// Helvetica text with its text matrix (a b c d at x, y).
std::string shown(const std::string& text, double x, double y, double a = 1, double b = 0, double c = 0, double d = 1,
                  double size = 12) {
  return fmt::format("BT /F1 {} Tf {:.5f} {:.5f} {:.5f} {:.5f} {:.3f} {:.3f} Tm ({}) Tj ET\n", size, a, b, c, d, x, y,
                     text);
}

// A Type 3 font whose codes from `first` on draw 500-unit boxes under the
// given glyph names, with an optional ToUnicode map (bfchar lines).
std::string type3_font(PdfFixture& pdf, int first, const std::vector<std::string>& names,
                       const std::string& to_unicode = "", const std::vector<int>& advances = {}) {
  const int proc = pdf.add_stream("", "500 0 0 0 500 700 d1 0 0 500 700 re f");
  std::string procs, differences, widths;
  for (std::size_t i = 0; i < names.size(); ++i) {
    procs += "/" + names[i] + " " + std::to_string(proc) + " 0 R ";
    differences += "/" + names[i] + " ";
    widths += std::to_string(i < advances.size() ? advances[i] : 500) + " ";
  }
  std::string font =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << " +
      procs + ">> /Encoding << /Type /Encoding /Differences [" + std::to_string(first) + " " + differences +
      "] >> /FirstChar " + std::to_string(first) + " /LastChar " +
      std::to_string(first + static_cast<int>(names.size()) - 1) + " /Widths [" + widths + "] /Resources << >>";
  if (!to_unicode.empty()) {
    const int cmap = pdf.add_stream(
        "",
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T3 def /CMapType 2 def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n" +
            to_unicode + "\nendcmap CMapName currentdict /CMap defineresource pop end end");
    font += " /ToUnicode " + std::to_string(cmap) + " 0 R";
  }
  return std::to_string(pdf.add(font + " >>")) + " 0 R";
}

// One page whose resources name the Type 3 font F3 made by `font`.
template <class MakeFont>
std::string type3_page(const std::string& content, MakeFont font) {
  PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const std::string f3 = font(pdf);
  const int stream = pdf.add_stream("", content);
  const int page = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F3 " + f3 +
                           " >> >> /Contents " + std::to_string(stream) + " 0 R >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
  return pdf.build(catalog);
}

std::vector<std::string> lines_of(const PageText& text) {
  std::vector<std::string> lines;
  std::istringstream in(text.plain_text());
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

TEST(TextExtraction, RenderingModesShowEachGlyphOnceAndClipOnlyNever) {
  // Fill, stroke, fill and stroke, invisible (a scanned page's recognised
  // text), each with clipping, and clipping alone.
  const std::vector<std::pair<int, std::string>> modes = {{0, "Hello\nWorld"}, {1, "Hello\nWorld"}, {2, "Hello\nWorld"},
                                                          {3, "Hello\nWorld"}, {4, "Hello\nWorld"}, {5, "Hello\nWorld"},
                                                          {6, "Hello\nWorld"}, {7, "World"}};
  for (const auto& [mode, expected] : modes) {
    const std::string content =
        fmt::format("q BT /F1 12 Tf {} Tr 72 700 Td (Hello) Tj ET Q ", mode) + shown("World", 72, 680);
    EXPECT_EQ(extract_content(content).plain_text(), expected) << "mode " << mode;
  }
}

TEST(TextExtraction, TextPaintedWithAPatternOrShadingIsShownOnce) {
  // MuPDF paints such text by clipping to it and drawing the pattern or
  // shading inside the clip.
  PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const std::string shading =
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 600 0] /Function << /FunctionType 2 /Domain [0 1] "
      "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
  const int tile = pdf.add_stream(
      "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
      "/Resources << >>",
      "0 0 2 2 re f");
  const int content = pdf.reserve();
  const int page = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << " + kHelvetica +
                           " >> /Shading << /Sh " + shading +
                           " >> /Pattern << /Grad << /PatternType 2 "
                           "/Shading " +
                           shading + " >> /Dots " + std::to_string(tile) + " 0 R >> >> /Contents " +
                           std::to_string(content) + " 0 R >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
  struct Case {
    const char* name;
    std::string content;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"filled with a shading", "/Pattern cs /Grad scn BT /F1 24 Tf 72 700 Td (Shaded) Tj ET", "Shaded"},
      {"filled with tiles", "/Pattern cs /Dots scn BT /F1 24 Tf 72 700 Td (Tiled) Tj ET", "Tiled"},
      {"stroked with a shading", "/Pattern CS /Grad SCN BT /F1 24 Tf 1 Tr 72 700 Td (Outlined) Tj ET", "Outlined"},
      {"filled with a shading, stroked in black", "/Pattern cs /Grad scn 0 G BT /F1 24 Tf 2 Tr 72 700 Td (Twice) Tj ET",
       "Twice"},
      {"filled in black, stroked with a shading", "0 g /Pattern CS /Grad SCN BT /F1 24 Tf 2 Tr 72 700 Td (Both) Tj ET",
       "Both"},
      {"the clip of a shading drawn through it", "q BT /F1 24 Tf 7 Tr 72 700 Td (Grad) Tj (ient) Tj ET /Sh sh Q",
       "Gradient"},
      {"filled and clipped, then a shading through the clip",
       "q BT /F1 24 Tf 6 Tr 72 700 Td (Six) Tj ( more) Tj ET /Sh sh Q", "Six more"},
      {"a clip for a path", "q BT /F1 24 Tf 7 Tr 72 700 Td (Clip) Tj ET 0 0 612 792 re f /Sh sh Q", ""},
      {"a clip left unused", "q BT /F1 24 Tf 7 Tr 72 700 Td (Unused) Tj ET Q /Sh sh", ""},
  };
  for (const Case& c : cases) {
    PdfFixture with = pdf;
    with.set(content, "<< /Length " + std::to_string(c.content.size()) + " >>\nstream\n" + c.content + "\nendstream");
    EXPECT_EQ(extract(with.build(catalog)).plain_text(), c.expected) << c.name;
  }
}

TEST(TextExtraction, GlyphsWithoutUnicodeAreLeftOutAndReportedWhenDebugging) {
  // Code 200 has a glyph name that means nothing (MuPDF would guess the
  // character of an ASCII code), code 201 is a B.
  const std::string pdf = type3_page("BT /F3 12 Tf 72 700 Td <C8C9> Tj ET", [](PdfFixture& f) {
    return type3_font(f, 200, {"bogus", "B"});
  });
  EXPECT_EQ(extract(pdf).plain_text(), "B");

  ASSERT_EQ(setenv("TAVREL_TEXT_DEBUG", "1", 1), 0);
  ::testing::internal::CaptureStderr();
  const PageText text = extract(pdf);
  const std::string debug = ::testing::internal::GetCapturedStderr();
  unsetenv("TAVREL_TEXT_DEBUG");
  EXPECT_EQ(text.plain_text(), "B");
  std::istringstream in(debug);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 2u) << debug;
  EXPECT_EQ(lines[0], "NOUNICODE t3 [0.012, 0, 0, -0.012, 72, 92]");
  EXPECT_EQ(lines[1], "t3 \"B\" transform=[1, 0, 0, -1, 0, 792] glyph_transform=[0.012, 0, 0, 0.012, 78, 700]");
}

// The page's glyph records, read with strings shown again placed from
// their first showing, and read glyph by glyph (as when debugging).
std::pair<std::vector<text::ExtractedGlyph>, std::vector<text::ExtractedGlyph>> recorded_both_ways(
    const std::string& pdf) {
  auto document = raster::parse(shared(pdf), nullptr);
  if (!document) throw std::runtime_error("fixture does not parse");
  auto fast = document->record_text(0, InterpreterSettings{});
  if (setenv("TAVREL_TEXT_DEBUG", "1", 1) != 0) throw std::runtime_error("setenv");
  ::testing::internal::CaptureStderr();
  auto slow = document->record_text(0, InterpreterSettings{});
  ::testing::internal::GetCapturedStderr();
  unsetenv("TAVREL_TEXT_DEBUG");
  if (!fast || !slow) throw std::runtime_error("no page");
  return {std::move(fast->glyphs), std::move(slow->glyphs)};
}

bool same_record(const text::ExtractedGlyph& x, const text::ExtractedGlyph& y) {
  const TextGlyph &a = x.glyph, &b = y.glyph;
  return a.text == b.text && a.rect == b.rect && a.quad == b.quad && a.dir == b.dir && x.dx == y.dx && x.dy == y.dy &&
         x.rotation == y.rotation;
}

// The paragraphs of the editing reader, one a line.
std::string edited_text(const std::string& pdf) {
  auto doc = cos::Document::open(shared(pdf));
  if (!doc) throw std::runtime_error("fixture does not open");
  auto blocks = edit::text::text_blocks(*doc, 0);
  if (!blocks) throw std::runtime_error("no page");
  std::string out;
  for (const edit::text::TextBlock& b : *blocks) out += (out.empty() ? "" : "\n") + b.text;
  return out;
}

TEST(TextExtraction, Type3TextReadsTheSameInTheEditingReader) {
  // Each font draws codes 65 and 66 (or 200 and 201) as boxes; what names
  // them differs.
  struct Case {
    const char* name;
    std::string encoding;  // the /Encoding entry, or none
    std::string to_unicode;
    std::string codes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"names outside the short glyph list", "<< /Differences [65 /square /triangle /a192] >>", "", "ABC",
       "\u25A1\u25B3\u00C0"},
      {"accented letters above 127", "<< /Differences [200 /agrave /Agrave] >>", "", "\310\311", "\u00E0\u00C0"},
      {"names with suffixes", "<< /Differences [200 /agrave.alt /Agrave_1] >>", "", "\310\311", "\u00E0\u00C0"},
      {"printable codes without names", "<< /Differences [65 /g1 /g2] >>", "", "AB", "AB"},
      {"no encoding at all", "", "", "AB", "AB"},
      {"a base encoding under the differences", "<< /BaseEncoding /WinAnsiEncoding /Differences [66 /eacute] >>", "",
       "A\202B", "A\u201A\u00E9"},
      {"ToUnicode before the names", "<< /Differences [65 /square /triangle] >>",
       "2 beginbfchar <41> <0058> <42> <0059> endbfchar", "AB", "XY"},
  };
  for (const Case& c : cases) {
    const std::string pdf = type3_page("BT /F3 12 Tf 72 700 Td (" + c.codes + ") Tj ET", [&](PdfFixture& f) {
      const int proc = f.add_stream("", "500 0 0 0 500 700 d1 0 0 500 700 re f");
      std::string procs;
      for (const char* g : {"square", "triangle", "a192", "agrave", "Agrave", "g1", "g2", "eacute"})
        procs += fmt::format("/{} {} 0 R ", g, proc);
      std::string font =
          "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 0.001 0 0] "
          "/CharProcs << " +
          procs + ">> /FirstChar 0 /LastChar 255 /Widths [";
      for (int i = 0; i < 256; ++i) font += "500 ";
      font += "] /Resources << >>";
      if (!c.encoding.empty()) font += " /Encoding " + c.encoding;
      if (!c.to_unicode.empty()) {
        const int cmap = f.add_stream(
            "",
            "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T3 def /CMapType 2 def\n"
            "1 begincodespacerange <00> <FF> endcodespacerange\n" +
                c.to_unicode + "\nendcmap CMapName currentdict /CMap defineresource pop end end");
        font += " /ToUnicode " + std::to_string(cmap) + " 0 R";
      }
      return std::to_string(f.add(font + " >>")) + " 0 R";
    });
    EXPECT_EQ(extract(pdf).plain_text(), c.expected) << c.name << " (text layer)";
    EXPECT_EQ(edited_text(pdf), c.expected) << c.name << " (editing reader)";
  }
}

TEST(TextExtraction, AStringShownAgainIsRecordedAsIfShownAnew) {
  struct Case {
    const char* name;
    std::string content;
    std::size_t glyphs;
  };
  const std::vector<Case> cases = {
      {"fake bold", "BT /F1 12 Tf 72 700 Td (Potato salad) Tj 0.4 0 Td (Potato salad) Tj ET", 24},
      {"the state changes between",
       "BT /F1 12 Tf 72 700 Td (Potato) Tj 2 Tc (Potato) Tj 3 Tw (Potato) Tj 90 Tz (Potato) Tj 2 Ts (Potato) Tj "
       "/F1 9 Tf (Potato) Tj 1 0 0 1 72 600 Tm (Potato) Tj 0.5 0.5 -0.5 0.5 72 500 Tm (Potato) Tj ET",
       48},
      {"word spacing after spaces", "BT /F1 12 Tf 4 Tw 72 700 Td (a b c d) Tj (a b c d) Tj T* (a b c d) ' ET", 21},
      {"kerned arrays", "BT /F1 12 Tf 72 700 Td [(Wave) -120 (Wave) 80 (Wave)] TJ [(Wave) -120 (Wave)] TJ ET", 20},
      {"another transform", "q 0 1 -1 0 300 100 cm BT /F1 12 Tf 0 0 Td (turned) Tj ET Q BT /F1 12 Tf (turned) Tj ET",
       12},
      {"control characters", "BT /F1 12 Tf 72 700 Td (ab\001\002cd) Tj 0 -20 Td (ab\001\002cd) Tj ET", 8},
      // Scaled up 10^30 times, the first showing lies beyond the largest
      // float and its boxes are dropped; the second, on the page, is kept.
      {"dropped by its box",
       fmt::format("q {0} {0} {0} {0} {0} BT /F1 0.{1}12 Tf 1 0 0 1 1000000000 0 Tm (dropped) Tj "
                   "1 0 0 1 0.{1}72 0.{1}700 Tm (dropped) Tj ET Q",
                   "1000000 0 0 1000000 0 0 cm", std::string(28, '0')),
       7},
      {"clip only, then drawn", "BT /F1 12 Tf 7 Tr 72 700 Td (clipped) Tj 0 Tr 0 -20 Td (clipped) Tj ET", 7},
  };
  for (const Case& c : cases) {
    const auto [fast, slow] =
        recorded_both_ways(one_page(c.content, "/MediaBox [0 0 612 792]", "/Font << " + kHelvetica + " >>"));
    EXPECT_EQ(slow.size(), c.glyphs) << c.name;
    ASSERT_EQ(fast.size(), slow.size()) << c.name;
    for (std::size_t i = 0; i < fast.size(); ++i) {
      EXPECT_TRUE(same_record(fast[i], slow[i])) << c.name << ", glyph " << i << " " << fast[i].glyph.text;
    }
  }
}

TEST(TextExtraction, RandomContentIsRecordedTheSameEitherWay) {
  // Text operators with odd operands, in odd order, with forms that hold
  // themselves: nothing crashes, and strings shown again are recorded
  // exactly as if shown anew.
  const std::vector<std::string> numbers = {"0", "1", "-1", "0.4", "12", "-3.5", "20", "0.5", "-20"};
  const std::vector<std::string> sizes = {"12", "12", "9", "0", "-12", "0.0001", "1000000"};
  const std::vector<std::string> matrices = {"1 0 0 1 72 600",  "1 0 0 1 72.4 600",     "0 1 -1 0 300 300",
                                             "2 0 0 2 10 10",   "1 0.5 -0.5 1 200 200", "0 0 0 0 0 0",
                                             "1 0 0 -1 100 700"};
  const std::vector<std::string> strings = {"(abc)", "(abc)", "(a b c)", "()", "<41424344>", "(\\001x)", "(Wave)"};
  std::mt19937 random(90);
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  auto operands = [&](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += pick(numbers) + " ";
    return out;
  };
  std::size_t recorded = 0;
  for (int round = 0; round < 60; ++round) {
    std::string content = "BT /F1 12 Tf 72 600 Td ";
    for (int op = 0; op < 80; ++op) {
      switch (random() % 16) {
        case 0: content += "BT "; break;
        case 1: content += random() % 3 ? "ET BT " : "ET "; break;
        case 2: content += "/F" + std::to_string(1 + random() % 2) + " " + pick(sizes) + " Tf "; break;
        case 3: content += operands(2) + (random() % 2 ? "Td " : "TD "); break;
        case 4: content += pick(matrices) + " Tm "; break;
        case 5: content += "T* "; break;
        case 6:
        case 7: content += pick(strings) + " Tj "; break;
        case 8: content += "[" + pick(strings) + " " + pick(numbers) + " " + pick(strings) + "] TJ "; break;
        case 9: content += random() % 2 ? pick(strings) + " ' " : operands(2) + pick(strings) + " \" "; break;
        case 10: content += operands(1) + "T" + std::string(1, "cwzLs"[random() % 5]) + " "; break;
        case 11: content += std::to_string(random() % 8) + " Tr "; break;
        case 12: content += random() % 2 ? "q " : "Q "; break;
        case 13: content += pick(matrices) + " cm "; break;
        case 14: content += random() % 2 ? "/X1 Do " : "/X2 Do "; break;
        default:
          content += "0 0 10 10 re " + std::string(random() % 2 ? "W n " : "f ") + (random() % 3 ? "" : "/Sh sh ");
          break;
      }
    }
    PdfFixture pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int x1 = pdf.reserve();
    const std::string fonts = "/Font << " + kHelvetica + " /F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >>";
    const std::string shading =
        "/Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function "
        "<< /FunctionType 2 /Domain [0 1] /N 1 >> >> >>";
    const std::string x1_content = "BT /F1 9 Tf (abc) Tj (abc) Tj ET /X1 Do";
    pdf.set(x1, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << " + fonts + " /XObject << /X1 " +
                    std::to_string(x1) + " 0 R >> >> /Length " + std::to_string(x1_content.size()) + " >>\nstream\n" +
                    x1_content + "\nendstream");
    const int x2 = pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [2 0 0 2 5 5]",
                                  "q 1 0 0 1 3 3 cm BT (abc) Tj ET Q (abc) Tj");
    const int stream = pdf.add_stream("", content);
    const int page = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << " + fonts + shading +
                             " /XObject << /X1 " + std::to_string(x1) + " 0 R /X2 " + std::to_string(x2) +
                             " 0 R >> >> /Contents " + std::to_string(stream) + " 0 R >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    const auto [fast, slow] = recorded_both_ways(pdf.build(catalog));
    ASSERT_EQ(fast.size(), slow.size()) << content;
    for (std::size_t i = 0; i < fast.size(); ++i) ASSERT_TRUE(same_record(fast[i], slow[i])) << content;
    recorded += fast.size();
  }
  // Most rounds show some text on the page.
  EXPECT_GT(recorded, 1000u);
}

TEST(TextExtraction, MillionsOfSavedStatesAreRestoredInOrder) {
  // Hostile content saves the graphics state far more often than any page
  // needs; what is set at the deepest level ends with it.
  std::string content = "BT /F1 12 Tf ET ";
  for (int i = 0; i < 100000; ++i) content += "q ";
  content += "BT /F1 30 Tf 72 700 Td (deep) Tj ET ";
  for (int i = 0; i < 100000; ++i) content += "Q ";
  content += "BT 72 600 Td (after) Tj ET";
  const auto [fast, slow] =
      recorded_both_ways(one_page(content, "/MediaBox [0 0 612 792]", "/Font << " + kHelvetica + " >>"));
  ASSERT_EQ(fast.size(), 9u);
  EXPECT_FLOAT_EQ(fast[0].glyph.rect.y1 - fast[0].glyph.rect.y0, 30.0f);
  EXPECT_FLOAT_EQ(fast[8].glyph.rect.y1 - fast[8].glyph.rect.y0, 12.0f);
}

TEST(TextExtraction, AGlyphWithAHugeTextMatrixIsDropped) {
  const std::string content = shown("Huge", 0, 0, 1000, 0, 0, 1000) + shown("Small", 72, 700);
  EXPECT_EQ(extract_content(content).plain_text(), "Small");
}

TEST(TextExtraction, TextTurnedClockwiseReadsDownwardItsLinesRightToLeft) {
  // The left line is drawn first; both run down the page.
  const std::string content = shown("Second", 280, 700, 0, -1, 1, 0) + shown("First", 300, 700, 0, -1, 1, 0);
  const PageText text = extract_content(content);
  EXPECT_EQ(text.plain_text(), "First\nSecond");
  EXPECT_NEAR(text.glyphs().front().dir.y, 1, 1e-6);
  EXPECT_LT(text.glyphs()[0].rect.y0, text.glyphs()[1].rect.y0);
}

// Vertical writing: each glyph box spans from the pen down by the vertical
// advance, beside it as the position vector places it (/DW2 by default
// [880 -1000], /W2 per glyph), so neighbouring glyphs do not overlap.
TEST(TextExtraction, VerticalGlyphsHangBelowThePenByTheirAdvance) {
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> <FFFF> "
      "endcodespacerange 1 beginbfrange <0001> <0005> <0041> endbfrange endcmap end end";
  const struct {
    const char* name;
    std::string metrics;
    // The first two glyphs' top and bottom (from the page's top) from a pen
    // at 92 with size 20.
    std::array<float, 4> rows;
  } cases[] = {
      {"the default vertical metrics", "/DW 1000", {92, 112, 112, 132}},
      {"/DW2", "/DW 600 /DW2 [700 -900]", {92, 110, 110, 128}},
      {"/W2 for the first glyph", "/DW 1000 /W2 [1 [-500 500 880]]", {92, 102, 102, 122}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfFixture pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int to_unicode = pdf.add_stream("", cmap);
    const int font = pdf.add(
        "<< /Type /Font /Subtype /Type0 /BaseFont /Vertical /Encoding /Identity-V /ToUnicode " +
        std::to_string(to_unicode) +
        " 0 R /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Vertical /CIDSystemInfo << /Registry "
        "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor << /Type /FontDescriptor /FontName /Vertical "
        "/Flags 4 /FontBBox [0 -120 1000 880] /Ascent 880 /Descent -120 /ItalicAngle 0 /CapHeight 700 /StemV 80 >> " +
        c.metrics + " >>] >>");
    const int content = pdf.add_stream("", "BT /V 20 Tf 300 700 Td <000100020003> Tj ET");
    const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(pages) +
                             " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /V " + std::to_string(font) +
                             " 0 R >> >> /Contents " + std::to_string(content) + " 0 R >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
    const PageText text = extract(pdf.build(catalog));
    ASSERT_EQ(text.glyphs().size(), 3u);
    const auto& first = text.glyphs()[0].rect;
    const auto& second = text.glyphs()[1].rect;
    EXPECT_NEAR(first.y0, c.rows[0], 0.01);
    EXPECT_NEAR(first.y1, c.rows[1], 0.01);
    EXPECT_NEAR(second.y0, c.rows[2], 0.01);
    EXPECT_NEAR(second.y1, c.rows[3], 0.01);
    // Centred on the pen, as the default position vector (half the width)
    // places it.
    EXPECT_NEAR((first.x0 + first.x1) / 2, 300, 0.01);
  }
}

// The same in an embedded Japanese face: each glyph's box holds its ink as
// the page is drawn (pdftoppm), its top at the vertical origin that
// pdftotext -bbox finds, with the default metrics, /DW2 and /W2. pdftotext
// draws its own boxes an em above that origin and mutool's start where the
// glyph's horizontal origin lies; neither holds the ink.
TEST(TextExtraction, VerticalGlyphsOfAnEmbeddedFaceHoldTheirInk) {
  const std::optional<cos::testing::VerticalFace> face = cos::testing::VerticalFace::make();
  if (!face) GTEST_SKIP() << "no Japanese face in this build";
  const std::string font_file(reinterpret_cast<const char*>(face->face->data.data()), face->face->data.size());
  for (const auto& c : face->cases()) {
    SCOPED_TRACE(c.name);
    PdfFixture pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int file = pdf.add_stream("/Length1 " + std::to_string(font_file.size()), font_file);
    const int cmap = pdf.add_stream("", face->cmap());
    const int font = pdf.add(face->font(fmt::format("{} 0 R", cmap), c.metrics, fmt::format("{} 0 R", file)));
    const int content = pdf.add_stream("", "BT /V 20 Tf 100 700 Td <" + face->shown + "> Tj ET");
    const int page =
        pdf.add(fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 200 792] /Resources << /Font << /V {} 0 R >> "
                            ">> /Contents {} 0 R >>",
                            pages, font, content));
    pdf.set(pages, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 >>", page));
    pdf.set(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", pages));
    const std::string bytes = pdf.build(catalog);
    const PageText text = extract(bytes);
    ASSERT_EQ(text.glyphs().size(), 4u);
    // The pens from the top of the page: 92, then down by each advance.
    double pen = 92;
    for (std::size_t i = 0; i < 4; ++i) {
      const Rect& r = text.glyphs()[i].rect;
      EXPECT_NEAR(r.y0, pen, 0.2) << i;
      EXPECT_NEAR(r.y1, pen + c.advances[i] * 0.02, 0.2) << i;
      pen += c.advances[i] * 0.02;
    }

    // In a folder of its own: the test may run from the source tree.
    const cos::testing::TempDir dir;
    const std::string vertical_pdf = (dir / "vertical.pdf").string(), vertical_stem = (dir / "vertical").string();
    cos::testing::write_file(vertical_pdf, bytes);
    // pdftotext's words: from an em above the first pen to the last pen.
    const auto bbox = cos::testing::capture({"pdftotext", "-q", "-bbox", vertical_pdf, "-"});
    ASSERT_TRUE(bbox && bbox->status == 0);
    const std::regex word(R"re(<word xMin="[0-9.]+" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)")re");
    std::vector<std::pair<double, double>> words;
    for (auto it = std::sregex_iterator(bbox->out.begin(), bbox->out.end(), word); it != std::sregex_iterator(); ++it)
      words.emplace_back(std::stod((*it)[1].str()), std::stod((*it)[2].str()));
    ASSERT_FALSE(words.empty()) << bbox->out;
    EXPECT_NEAR(text.glyphs()[0].rect.y0, words.front().first + 20, 0.2);
    EXPECT_NEAR(text.glyphs()[3].rect.y0, words.back().second, 0.2);

    // The ink, four pixels a point: inside the boxes, and reaching into the
    // first and the last.
    const auto drawn =
        cos::testing::capture({"pdftoppm", "-q", "-r", "288", "-gray", "-singlefile", vertical_pdf, vertical_stem});
    ASSERT_TRUE(drawn && drawn->status == 0);
    std::ifstream in(vertical_stem + ".pgm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, most = 0;
    in >> magic >> width >> height >> most;
    in.get();
    std::string pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), '\0');
    in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    ASSERT_TRUE(in && width > 0);
    float top = 1e9f, bottom = -1e9f, left = 1e9f, right = -1e9f;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (static_cast<unsigned char>(pixels[static_cast<std::size_t>(y * width + x)]) >= 128) continue;
        top = std::min(top, y / 4.0f);
        bottom = std::max(bottom, (y + 1) / 4.0f);
        left = std::min(left, x / 4.0f);
        right = std::max(right, (x + 1) / 4.0f);
      }
    }
    const Rect& first = text.glyphs()[0].rect;
    const Rect& last = text.glyphs()[3].rect;
    EXPECT_GE(top, first.y0);
    EXPECT_LT(top, first.y1);
    EXPECT_LE(bottom, last.y1);
    EXPECT_GT(bottom, last.y0);
    EXPECT_GE(left, std::min(first.x0, last.x0));
    EXPECT_LE(right, std::max(first.x1, last.x1));
  }
}

TEST(TextExtraction, TextAlongACircleIsOneCurvedLine) {
  // ROUNDABOUT clockwise along the top of a circle, letter by letter, its
  // glyphs turning with the tangent.
  const std::string word = "ROUNDABOUT";
  const double radius = 150;
  std::string content;
  double angle = 105 * std::numbers::pi / 180;
  for (char c : word) {
    const double x = 300 + radius * std::cos(angle), y = 400 + radius * std::sin(angle);
    content += shown(std::string(1, c), x, y, std::sin(angle), -std::cos(angle), std::cos(angle), std::sin(angle));
    angle -= 9.0 / radius;
  }
  const PageText text = extract_content(content);
  EXPECT_EQ(text.plain_text(), word);
  EXPECT_EQ(std::count(text.lines().begin(), text.lines().end(), text.lines().front()), 10);
}

TEST(TextExtraction, ADiagonalWatermarkComesBeforeTheLineAfterItsFirstGlyph) {
  // Five lines 60 points apart; "DRAFT" at 45 degrees between the third
  // and the fourth, drawn first.
  const double r = std::sqrt(0.5);
  std::string content = shown("DRAFT", 100, 555, r, r, -r, r);
  const char* names[] = {"Line one", "Line two", "Line three", "Line four", "Line five"};
  for (int i = 0; i < 5; ++i) content += shown(names[i], 72, 720 - 60 * i);
  const PageText text = extract_content(content);
  EXPECT_EQ(text.plain_text(), "Line one\nLine two\nLine three\nDRAFT\nLine four\nLine five");
}

TEST(TextExtraction, InterleavedColumnsReadLeftColumnFirst) {
  // The right column starts higher; the page draws the two line by line.
  std::string content = shown("Right column begins here", 320, 704);
  for (int i = 0; i < 4; ++i) {
    content += shown(fmt::format("Left line {}", i + 1), 72, 700 - 14 * i);
    content += shown(fmt::format("Right line {}", i + 1), 320, 690 - 14 * i);
  }
  EXPECT_EQ(
      lines_of(extract_content(content)),
      (std::vector<std::string>{"Left line 1", "Left line 2", "Left line 3", "Left line 4", "Right column begins here",
                                "Right line 1", "Right line 2", "Right line 3", "Right line 4"}));
}

TEST(TextExtraction, NarrowlySetInterleavedColumnsReadOneAfterTheOther) {
  // Gutters narrower than the space that parts fragments of a line, the
  // lines in marked content, with a structure tree and without, some with
  // a space drawn at their end.
  using fonts::StandardFace;
  const testing::NewsLayout cases[] = {
      {12, StandardFace::TimesRoman, false, false}, {18, StandardFace::TimesRoman, true, false},
      {24, StandardFace::TimesRoman, false, true},  {18, StandardFace::Helvetica, false, true},
      {14, StandardFace::Helvetica, true, false},   {12, StandardFace::TimesRoman, true, true}};
  for (const testing::NewsLayout& c : cases) {
    SCOPED_TRACE(fmt::format("gutter {}, {}{}{}", c.gutter, fonts::standard_face_name(c.face),
                             c.tagged ? ", tagged" : "", c.trailing_space ? ", spaces at the lines' ends" : ""));
    const testing::NewsPage page = testing::news_page(c);
    EXPECT_EQ(extract(page.pdf).plain_text(), page.reading);
  }
}

TEST(TextExtraction, HebrewRowsReadRightToLeft) {
  // Alef, bet, a word space, gimel, dalet, drawn left to right on each row.
  const std::string pdf = type3_page(
      "BT /F3 12 Tf 72 700 Td [(AB) -500 (CD)] TJ ET BT /F3 12 Tf 72 680 Td [(DC) -500 (BA)] TJ ET", [](PdfFixture& f) {
        return type3_font(f, 65, {"a", "b", "c", "d"},
                          "4 beginbfchar <41> <05D0> <42> <05D1> <43> <05D2> <44> <05D3> endbfchar");
      });
  const std::string alef = "\u05D0", bet = "\u05D1", gimel = "\u05D2", dalet = "\u05D3";
  EXPECT_EQ(extract(pdf).plain_text(), dalet + gimel + " " + bet + alef + "\n" + alef + bet + " " + gimel + dalet);
}

TEST(TextExtraction, AHebrewQuestionEndsWithItsQuestionMark) {
  // "alef bet gimel dalet?" drawn left to right as it is seen: the
  // question mark first, then the letters from the last.
  const std::string pdf = type3_page("BT /F3 12 Tf 72 700 Td [(?DC) -500 (BA)] TJ ET", [](PdfFixture& f) {
    return type3_font(f, 63, {"question", "at", "a", "b", "c", "d"},
                      "5 beginbfchar <3F> <003F> <41> <05D0> <42> <05D1> <43> <05D2> <44> <05D3> endbfchar");
  });
  EXPECT_EQ(extract(pdf).plain_text(), "\u05D0\u05D1 \u05D2\u05D3?");
}

TEST(TextExtraction, ASpaceDrawnOverByTheGlyphAfterItIsNoWordGap) {
  // A space a quarter em wide, then a backward kern of 324: the next glyph
  // starts left of the space and covers it, as visual-order right-to-left
  // lines are set. A to D are alef to dalet, drawn as seen; every other
  // code is its own character.
  const struct {
    const char* content;
    const char* text;
  } cases[] = {
      {"[( ) 324 (?DCBA)]", "\u05D0\u05D1\u05D2\u05D3?"},
      {"[( ) 324 (DCBA)]", "\u05D0\u05D1\u05D2\u05D3"},
      {"[( ) 324 (.DCBA) -500 (BA)]", "\u05D0\u05D1 \u05D0\u05D1\u05D2\u05D3."},
      {"[(ab) ( ) 324 (cd)]", "abcd"},
      // A space that a kern only narrows stays.
      {"[(ab) ( ) 100 (cd)]", "ab cd"},
  };
  const auto font = [](PdfFixture& f) {
    std::vector<std::string> names;
    std::vector<int> advances;
    for (int code = 32; code <= 100; ++code) {
      names.push_back(fmt::format("g{}", code));
      advances.push_back(code == 32 ? 250 : 500);
    }
    return type3_font(f, 32, names,
                      "2 beginbfrange <20> <40> <0020> <45> <64> <0045> endbfrange\n"
                      "4 beginbfchar <41> <05D0> <42> <05D1> <43> <05D2> <44> <05D3> endbfchar",
                      advances);
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extract(type3_page(std::string("BT /F3 12 Tf 72 700 Td ") + c.content + " TJ ET", font)).plain_text(),
              c.text)
        << c.content;
  }
}

TEST(TextExtraction, OverprintedTextComesOutOnce) {
  // Fake bold, shadows and redrawn strings: the copies of a string stand a
  // fraction of a point apart, in any order among other drawing.
  struct Case {
    const char* name;
    std::string content;
    std::string expected;
  };
  const std::string salad = "Potato salad";
  const std::vector<Case> cases = {
      {"drawn twice, 0.4 pt apart", shown(salad, 72, 700) + shown(salad, 72.4, 700), salad},
      {"drawn twice, 0.4 pt right and 0.3 pt down", shown(salad, 72, 700) + shown(salad, 72.4, 699.7), salad},
      {"fake bold and a shadow", shown(salad, 72, 700) + shown(salad, 72.4, 700) + shown(salad, 73, 699), salad},
      {"another string drawn between the copies",
       shown(salad, 72, 700) + shown("Green beans", 72, 680) + shown(salad, 72.4, 700), salad + "\nGreen beans"},
      {"two different strings at one spot", shown("Alpha", 72, 700) + shown("Omega", 72, 700), "Alpha\nOmega"},
      {"the same string 20 pt apart", shown(salad, 72, 700) + shown(salad, 72, 680), salad + "\n" + salad},
      // Copies a few points beside the first, meeting it: once, never
      // interleaved; copies clear of it: twice.
      {"5 pt beside", shown("twice", 72, 700, 1, 0, 0, 1, 14) + shown("twice", 77, 700, 1, 0, 0, 1, 14), "twice"},
      {"10 pt beside", shown("twice", 72, 700, 1, 0, 0, 1, 14) + shown("twice", 82, 700, 1, 0, 0, 1, 14), "twice"},
      {"16 pt beside", shown("twice", 72, 700, 1, 0, 0, 1, 14) + shown("twice", 88, 700, 1, 0, 0, 1, 14), "twice"},
      {"20 pt beside", shown("twice", 72, 700, 1, 0, 0, 1, 14) + shown("twice", 92, 700, 1, 0, 0, 1, 14), "twice"},
      {"clear of it", shown("twice", 72, 700, 1, 0, 0, 1, 14) + shown("twice", 112, 700, 1, 0, 0, 1, 14),
       "twice twice"},
      {"a shadow 2 pt off", shown("Shadowed heading", 74, 698) + shown("Shadowed heading", 72, 700),
       "Shadowed heading"},
  };
  for (const Case& c : cases) EXPECT_EQ(extract_content(c.content).plain_text(), c.expected) << c.name;
}

TEST(TextExtraction, RaisedAndLoweredGlyphsStayOnTheirLine) {
  // Grouped by the baseline without the text rise, however far the rise
  // takes a glyph from the line's height.
  const std::pair<std::string, std::string> cases[] = {
      {"BT /F1 12 Tf 72 700 Td (E = mc) Tj /F1 8 Tf 10 Ts (2) Tj ET", "E = mc2"},
      {"BT /F1 12 Tf 72 700 Td (x) Tj /F1 8 Tf 12 Ts (2) Tj /F1 12 Tf 0 Ts ( + 1) Tj ET", "x2 + 1"},
      {"BT /F1 12 Tf 72 700 Td (H) Tj /F1 8 Tf -6 Ts (2) Tj /F1 12 Tf 0 Ts (O) Tj ET", "H2O"},
      // Turned a quarter: the rise is still towards the top of the line.
      {"BT /F1 12 Tf 0 1 -1 0 300 300 Tm (E = mc) Tj /F1 8 Tf 10 Ts (2) Tj ET", "E = mc2"},
      {"BT /F1 12 Tf 72 700 Td (above) Tj ET BT /F1 12 Tf 72 686 Td (below) Tj ET", "above\nbelow"},
  };
  for (const auto& [content, expected] : cases) EXPECT_EQ(extract_content(content).plain_text(), expected) << content;
}

TEST(TextExtraction, EachFontKeepsItsOwnAdvances) {
  // More fonts on one page than the recording keeps advances for, each
  // giving its glyph another width, each used twice, far apart: every glyph
  // is as wide as its own font says, however often the kept advances are
  // let go.
  constexpr int kFonts = 40;
  PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  std::string fonts, content;
  for (int i = 0; i < kFonts; ++i) {
    const int width = 300 + 10 * i;
    const int proc = pdf.add_stream("", fmt::format("{} 0 0 0 {} 700 d1 0 0 {} 700 re f", width, width, width));
    fonts += fmt::format(
        "/F{} {} 0 R ", i,
        pdf.add(fmt::format("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 700] /FontMatrix [0.001 0 0 0.001 0 0] "
                            "/CharProcs << /a {} 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
                            "/FirstChar 97 /LastChar 97 /Widths [{}] /Resources << >> >>",
                            proc, width)));
  }
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kFonts; ++i)
      content += fmt::format("BT /F{} 10 Tf {} {} Td (a) Tj ET\n", i, 20 + 14 * i, 700 - 100 * round);
  }
  const int stream = pdf.add_stream("", content);
  const int page = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << " + fonts +
                           ">> >> /Contents " + std::to_string(stream) + " 0 R >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
  const PageText text = extract(pdf.build(catalog));
  ASSERT_EQ(text.size(), 2u * kFonts);
  for (const TextGlyph& g : text.glyphs()) {
    const int font = static_cast<int>(std::lround((g.rect.x0 - 20) / 14));
    EXPECT_NEAR(g.rect.x1 - g.rect.x0, (300 + 10 * font) / 100.0, 0.01) << "font " << font;
  }
}

TEST(TextExtraction, KernedDoubledLettersStay) {
  // Each doubled letter set 0.1 em closer than its advance.
  const PageText text =
      extract_content("BT /F1 12 Tf 72 700 Td [(wil) 100 (l ful) 100 (l smal) 100 (l wel) 100 (l)] TJ ET");
  EXPECT_EQ(text.plain_text(), "will full small well");
  for (const char* word : {"will", "full", "small", "well"}) EXPECT_EQ(text.find(word).size(), 1u) << word;
}

TEST(TextExtraction, OnlyTextMeetingTheCropBoxIsRead) {
  // The crop box keeps the lower left 300 × 400 points of the sheet; one
  // word straddles its right edge.
  const std::string content = shown("Inside", 72, 300) + shown("Right", 400, 300) + shown("Above", 72, 500) +
                              shown("Below", 72, -40) + shown("Edge", 295, 200);
  const std::string pdf =
      one_page(content, "/MediaBox [0 0 612 792] /CropBox [0 0 300 400]", "/Font << " + kHelvetica + " >>");
  EXPECT_EQ(extract(pdf).plain_text(), "Inside\nE");
}

TEST(TextExtraction, ARightToLeftLineWithNumbersReadsInLogicalOrder) {
  // What the line says: alef bet gimel, dalet he, (15)(4), vav zayin. As
  // it is seen, left to right: zayin vav (4)(15) he dalet gimel bet alef,
  // each glyph drawn by its own operator.
  const std::vector<std::pair<char, std::string>> glyphs = {{'A', "05D6"}, {'B', "05D5"}, {'C', "0028"}, {'D', "0034"},
                                                            {'E', "0029"}, {'F', "0031"}, {'G', "0035"}, {'H', "05D4"},
                                                            {'I', "05D3"}, {'J', "05D2"}, {'K', "05D1"}, {'L', "05D0"}};
  std::string to_unicode = std::to_string(glyphs.size()) + " beginbfchar";
  std::vector<std::string> names;
  for (const auto& [code, unicode] : glyphs) {
    to_unicode += fmt::format(" <{:02X}> <{}>", code, unicode);
    names.push_back(std::string("g") + code);
  }
  to_unicode += " endbfchar";
  std::string content;
  double x = 72;
  for (char code : std::string("AB CDECFGE HI JKL")) {
    if (code == ' ') {
      x += 4;
      continue;
    }
    content += fmt::format("BT /F3 12 Tf {:.1f} 700 Td ({}) Tj ET\n", x, code);
    x += 6;
  }
  const std::string pdf = type3_page(content, [&](PdfFixture& f) { return type3_font(f, 'A', names, to_unicode); });
  EXPECT_EQ(extract(pdf).plain_text(), "\u05D0\u05D1\u05D2 \u05D3\u05D4 (15)(4) \u05D5\u05D6");
}

// A right-to-left line (UTF-32, logical order) as a word processor sets
// it: glyph by glyph in logical order, each at its place on the line, the
// digits' runs left to right; a space is a 3-point gap. Every other
// character is a 6-point glyph of a Type 3 font whose ToUnicode map gives
// the character as the text holds it. Each glyph is a text object of its
// own, or all are in one; or each word, number and mark is a string of its
// own drawn from its left, the strings in logical order.
std::string right_to_left_page(const std::u32string& logical, bool one_object, bool by_word = false) {
  std::vector<double> x(logical.size());
  {
    double at = 72;
    for (std::size_t i : cos::testing::seen_from_left(logical)) {
      x[i] = at;
      at += logical[i] == U' ' ? 3 : 6;
    }
  }
  std::vector<char32_t> chars;
  const auto code = [&](char32_t c) {
    auto found = std::find(chars.begin(), chars.end(), c);
    if (found == chars.end()) found = chars.insert(chars.end(), c);
    return fmt::format("{:02X}", 0x41 + (found - chars.begin()));
  };
  const auto word = [&](std::size_t i) { return logical[i] >= U'0' && logical[i] <= U'9' ? 1 : logical[i] >= 0x590; };
  std::string content;
  for (std::size_t i = 0; i < logical.size();) {
    std::size_t end = i + 1;
    while (by_word && end < logical.size() && word(i) != 0 && word(end) == word(i)) ++end;
    if (logical[i] == U' ') {
      i = end;
      continue;
    }
    std::vector<std::size_t> string;  // from the left
    for (std::size_t k = i; k < end; ++k) string.push_back(k);
    std::sort(string.begin(), string.end(), [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    std::string codes;
    for (const std::size_t k : string) codes += code(logical[k]);
    content += fmt::format("{}1 0 0 1 {:.1f} 700 Tm <{}> Tj{}\n", one_object ? "" : "BT /F3 12 Tf ", x[string.front()],
                           codes, one_object ? "" : " ET");
    i = end;
  }
  if (one_object) content = "BT /F3 12 Tf\n" + content + "ET\n";
  std::string to_unicode = std::to_string(chars.size()) + " beginbfchar";
  std::vector<std::string> names;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    to_unicode += fmt::format(" <{:02X}> <{:04X}>", 0x41 + k, static_cast<std::uint32_t>(chars[k]));
    names.push_back(fmt::format("g{}", k));
  }
  to_unicode += " endbfchar";
  return type3_page(content, [&](PdfFixture& f) { return type3_font(f, 'A', names, to_unicode); });
}

TEST(TextExtraction, RightToLeftLinesSetGlyphByGlyphReadAsWritten) {
  for (const std::u32string& line : {std::u32string(U"\u05E1\u05E2\u05D9\u05E3 15(\u05D1)(4) \u05DC\u05D7\u05D5\u05E7 "
                                                    U"\u05DE\u05D1\u05E7\u05E8 \u05D4\u05DE\u05D3\u05D9\u05E0\u05D4."),
                                     std::u32string(U"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05DE\u05D4 "
                                                    U"\u05E9\u05DC\u05D5\u05DD \u05DB\u05D5\u05DC\u05DD?")}) {
    const std::string expected = platform::to_utf8(line);
    for (const bool one_object : {false, true}) {
      for (const bool by_word : {false, true}) {
        const std::string pdf = right_to_left_page(line, one_object, by_word);
        const std::string form = fmt::format("one text object: {}, by word: {}", one_object, by_word);
        EXPECT_EQ(extract(pdf).plain_text(), expected) << "text layer, " << form;
        EXPECT_EQ(edited_text(pdf), expected) << "editing reader, " << form;
      }
    }
  }
}

// A bare CFF font program (what /FontFile3 /Subtype /Type1C holds) whose
// glyphs after .notdef are boxes named by `names`.
std::string cff_program(const std::vector<std::string>& names) {
  const auto byte = [](std::size_t v) { return static_cast<char>(v & 0xFF); };
  const auto index = [&](const std::vector<std::string>& items) {
    std::string out{byte(items.size() >> 8), byte(items.size()), '\2'};
    std::size_t offset = 1;
    const auto put = [&](std::size_t v) { out += {byte(v >> 8), byte(v)}; };
    put(offset);
    for (const std::string& item : items) put(offset += item.size());
    for (const std::string& item : items) out += item;
    return out;
  };
  // A DICT integer in its five-byte form, so that offsets are known before
  // the DICT is written.
  const auto fixed = [&](std::size_t v) {
    return std::string{'\x1d', byte(v >> 24), byte(v >> 16), byte(v >> 8), byte(v)};
  };
  // Type 2 charstrings: 50 0 rmoveto 400 0 0 600 -400 0 rlineto endchar.
  const std::string box = "\xbd\x8b\x15\xf8\x24\x8b\x8b\xf8\xec\xfc\x24\x8b\x05\x0e";
  std::vector<std::string> glyphs{"\x0e"};
  std::string charset(1, '\0');
  for (std::size_t i = 0; i < names.size(); ++i) {
    glyphs.push_back(box);
    // The names are the first strings after the 391 standard ones.
    charset += {byte((391 + i) >> 8), byte(391 + i)};
  }
  const std::string header = "\x01\x00\x04\x01"s, name = index({"Face"}), strings = index(names), subrs(2, '\0');
  const std::string charstrings = index(glyphs);
  const std::string private_dict = "\x1c\x01\xf4\x14";  // defaultWidthX 500
  constexpr std::size_t kTopSize = 23;
  const std::size_t charset_at =
      header.size() + name.size() + index({std::string(kTopSize, '\0')}).size() + strings.size() + subrs.size();
  const std::size_t charstrings_at = charset_at + charset.size();
  const std::size_t private_at = charstrings_at + charstrings.size();
  const std::string top = fixed(charset_at) + "\x0f" + fixed(charstrings_at) + "\x11" + fixed(private_dict.size()) +
                          fixed(private_at) + "\x12";
  if (top.size() != kTopSize) throw std::logic_error("top DICT size");
  return header + name + index({top}) + strings + subrs + charset + charstrings + private_dict;
}

// A ToUnicode map of the given code space with bfchar lines.
std::string to_unicode_map(const std::string& code_space, const std::string& entries) {
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Map def /CMapType 2 def\n"
         "1 begincodespacerange " +
         code_space + " endcodespacerange\nbeginbfchar\n" + entries +
         "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
}

// Text whose ToUnicode map MuPDF reads as nothing reads as other readers
// read it: a map that takes in the predefined map of a collection
// (usecmap); a map beside a CID font of a known collection that leaves the
// codes to that collection; maps whose entries lie outside the map's own
// code space, for a Type 1C font whose custom encoding names its glyphs
// with names that mean nothing and for a TrueType subset behind
// Identity-H.
TEST(TextExtraction, ToUnicodeMapsReadAsOtherReadersReadThem) {
  struct Case {
    std::string name;
    std::string pdf;
    std::string expected;
  };
  std::vector<Case> cases;
  for (const auto& [file, expected] : {std::pair{"text-cid-type0c-tounicode.pdf", "인터뷰●홍인혜카피라이터"},
                                       std::pair{"text-cid-truetype-tounicode.pdf", "嘆囈貭鍔嘆囈貭鍔"}}) {
    const std::filesystem::path path = cos::testing::finding(file);
    if (!std::filesystem::exists(path)) continue;
    const cos::SharedBuffer bytes = cos::testing::read_file(path);
    cases.push_back({file, std::string(bytes->begin(), bytes->end()), expected});
  }

  const std::string cff = cff_program({"g1", "g2", "g3", "g4"});
  cases.push_back(
      {"a Type 1C font with a custom encoding",
       type3_page("BT /F3 24 Tf 72 700 Td <80818283> Tj ET",
                  [&](PdfFixture& f) {
                    const int file = f.add_stream("/Subtype /Type1C", cff);
                    const int map = f.add_stream(
                        "", to_unicode_map("<00> <7F>", "<80> <0054>\n<81> <0065>\n<82> <0078>\n<83> <0074>\n"));
                    return std::to_string(f.add(
                               fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Face /FirstChar 128 "
                                           "/LastChar 131 /Widths [500 500 500 500] /Encoding << /Type /Encoding "
                                           "/Differences [128 /g1 /g2 /g3 /g4] >> /ToUnicode {} 0 R /FontDescriptor << "
                                           "/Type /FontDescriptor /FontName /ABCDEF+Face /Flags 4 /FontBBox [0 0 500 "
                                           "700] /ItalicAngle 0 /Ascent 700 /Descent 0 /CapHeight 700 /StemV 80 "
                                           "/FontFile3 {} 0 R >> >>",
                                           map, file))) +
                           " 0 R";
                  }),
       "Text"});

  if (const std::optional<cos::testing::VerticalFace> face = cos::testing::VerticalFace::make()) {
    const std::string font_file(reinterpret_cast<const char*>(face->face->data.data()), face->face->data.size());
    cases.push_back(
        {"a TrueType subset behind Identity-H",
         type3_page("BT /F3 20 Tf 72 700 Td <" + face->shown + "> Tj ET",
                    [&](PdfFixture& f) {
                      const int file = f.add_stream("/Length1 " + std::to_string(font_file.size()), font_file);
                      const int map = f.add_stream("", to_unicode_map("<00> <FF>", face->to_unicode));
                      return std::to_string(f.add(fmt::format(
                                 "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Face /Encoding /Identity-H "
                                 "/ToUnicode {} 0 R /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont "
                                 "/ABCDEF+Face /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 "
                                 ">> /CIDToGIDMap /Identity /DW 1000 /FontDescriptor << /Type /FontDescriptor "
                                 "/FontName /ABCDEF+Face /Flags 4 /FontBBox [0 -120 1000 880] /Ascent 880 /Descent "
                                 "-120 /ItalicAngle 0 /CapHeight 700 /StemV 80 /FontFile2 {} 0 R >> >>] >>",
                                 map, file))) +
                             " 0 R";
                    }),
         "\u3044\u3046\u672C\u8A9E"});
  }

  const cos::testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PageText text = extract(c.pdf);
    EXPECT_EQ(text.plain_text(), c.expected);
    EXPECT_FALSE(text.find(c.expected).empty()) << "found by search";
    // pdftotext reads the same, where it runs.
    const std::string file = (dir / "page.pdf").string();
    cos::testing::write_file(file, c.pdf);
    const auto peer = cos::testing::capture({"pdftotext", "-q", file, "-"});
    if (!peer || peer->status != 0) continue;
    std::string read = peer->out;
    while (!read.empty() && (read.back() == '\n' || read.back() == '\f')) read.pop_back();
    EXPECT_EQ(read, c.expected) << "pdftotext";
  }
}

// What is read of a font's ToUnicode map beyond MuPDF's reading is kept for
// the document's later pages, each font dictionary's apart: two pages whose
// fonts are named alike and map the same code outside their maps' code
// space to different text, read twice.
TEST(TextExtraction, EachFontKeepsItsOwnToUnicodeReadingFromPageToPage) {
  PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int file = pdf.add_stream("/Subtype /Type1C", cff_program({"g1"}));
  const int content = pdf.add_stream("", "BT /F1 24 Tf 72 700 Td <80> Tj ET");
  std::string kids;
  for (const char* text : {"0041", "0042"}) {
    const int map = pdf.add_stream("", to_unicode_map("<00> <7F>", fmt::format("<80> <{}>\n", text)));
    const int font = pdf.add(fmt::format(
        "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Face /FirstChar 128 /LastChar 128 /Widths [500] /Encoding "
        "<< /Differences [128 /g1] >> /ToUnicode {} 0 R /FontDescriptor << /Type /FontDescriptor /FontName "
        "/ABCDEF+Face /Flags 4 /FontBBox [0 0 500 700] /ItalicAngle 0 /Ascent 700 /Descent 0 /CapHeight 700 /StemV "
        "80 /FontFile3 {} 0 R >> >>",
        map, file));
    kids += fmt::format("{} 0 R ", pdf.add(fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 612 792] "
                                                       "/Resources << /Font << /F1 {} 0 R >> >> /Contents {} 0 R >>",
                                                       pages, font, content)));
  }
  pdf.set(pages, fmt::format("<< /Type /Pages /Kids [{}] /Count 2 >>", kids));
  pdf.set(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", pages));
  auto document = raster::parse(shared(pdf.build(catalog)), nullptr);
  ASSERT_TRUE(document);
  for (int round = 0; round < 2; ++round) {
    for (std::size_t page = 0; page < 2; ++page) {
      const std::optional<PageText> text = text::extract_page(*document, page, InterpreterSettings{});
      ASSERT_TRUE(text);
      EXPECT_EQ(text->plain_text(), page == 0 ? "A" : "B") << "page " << page + 1 << ", round " << round;
    }
  }
}

TEST(TextExtraction, SymbolAndDingbatFontsReadThroughTheirGlyphNames) {
  const std::string fonts = kHelvetica + " /F2 << /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>" +
                            " /F3 << /Type /Font /Subtype /Type1 /BaseFont /Symbol >>";
  const PageText text =
      extract_content("BT /F2 12 Tf 72 700 Td (3456) Tj ET BT /F3 12 Tf 72 680 Td (abg) Tj ET", fonts);
  EXPECT_EQ(text.plain_text(), "\u2713\u2714\u2715\u2716\n\u03B1\u03B2\u03B3");
}

// The words of pages that set their text apart, a letter at a time or
// with leaders, and of rotated lines in several sizes, as a reader sees
// them.
TEST(TextExtraction, EveryShownWordComesOutWhole) {
  const std::string latin = "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  // Six accented letters, each shown by its own operator 0.3 em after the
  // end of the one before (Helvetica's widths: 556 and 667).
  std::string one_by_one = "BT /F1 12 Tf 72 700 Td\n";
  for (const auto& [code, width] : std::vector<std::pair<const char*, int>>{
           {"\\340", 556}, {"\\300", 667}, {"\\342", 556}, {"\\302", 667}, {"\\344", 556}, {"\\304", 667}}) {
    one_by_one += fmt::format("({}) Tj {:.3f} 0 Td\n", code, (width / 1000.0 + 0.3) * 12);
  }
  one_by_one += "ET\n";
  // Tracking of 0.25 em (3 units at size 12) on every glyph.
  const std::string tracked = "BT /F1 12 Tf 3 Tc 72 700 Td (AaBbCc) Tj ET";
  // A contents page: titles, leaders and page numbers drawn as one string.
  std::string contents;
  float y = 700;
  for (const char* entry : {"Abstract..........................3", "Introduction....................5",
                            "Related work.................12"}) {
    contents += fmt::format("BT /F1 12 Tf 72 {} Td ({}) Tj ET\n", y, entry);
    y -= 18;
  }
  // Four lines turned 30 degrees anticlockwise in three sizes, set as a
  // paragraph 1.2 sizes apart; the second and fourth are drawn first, the
  // third a glyph at a time.
  const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
  const std::vector<std::pair<std::string, double>> lines = {{"Lorem ipsum dolor sit amet,", 20},
                                                             {"consectetur adipiscing elit,", 12},
                                                             {"sed do eiusmod tempor", 8},
                                                             {"incididunt ut labore.", 12}};
  std::vector<std::string> drawn(lines.size());
  double across = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& [text, size] = lines[i];
    across += 1.2 * size;
    const double x = 150 + across * s, y0 = 450 - across * c;
    if (i != 2) {
      drawn[i] = shown(text, x, y0, c, s, -s, c, size);
      continue;
    }
    drawn[i] = fmt::format("BT /F1 {} Tf {:.5f} {:.5f} {:.5f} {:.5f} {:.3f} {:.3f} Tm\n", size, c, s, -s, c, x, y0);
    for (char ch : text) drawn[i] += fmt::format("({}) Tj\n", ch);
    drawn[i] += "ET\n";
  }
  const std::string rotated = drawn[1] + drawn[3] + drawn[0] + drawn[2];

  struct Case {
    const char* name;
    std::string content;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"one glyph per operator", one_by_one, "\u00E0 \u00C0 \u00E2 \u00C2 \u00E4 \u00C4"},
      {"tracking", tracked, "A a B b C c"},
      {"contents with leaders", contents,
       "Abstract .......................... 3\nIntroduction .................... 5\nRelated work ................. 12"},
      {"rotated lines in three sizes", rotated,
       "Lorem ipsum dolor sit amet,\nconsectetur adipiscing elit,\nsed do eiusmod tempor\nincididunt ut labore."},
  };
  for (const Case& k : cases) EXPECT_EQ(extract_content(k.content, latin).plain_text(), k.expected) << k.name;
}

// A page with its own text, a text field showing its value and a free-text
// comment, each annotation with an appearance stream.
std::string annotated_page() {
  PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int page = pdf.reserve();
  const std::string resources = "/Resources << /Font << " + kHelvetica + " >> >>";
  const int field_look = pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 200 20] " + resources,
                                        "BT /F1 12 Tf 2 5 Td (Field value) Tj ET");
  const int comment_look = pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 200 20] " + resources,
                                          "BT /F1 12 Tf 2 5 Td (Comment text) Tj ET");
  const int field = pdf.add(
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Field value) /F 4 "
      "/Rect [72 600 272 620] /P " +
      std::to_string(page) + " 0 R /AP << /N " + std::to_string(field_look) + " 0 R >> >>");
  const int comment = pdf.add(
      "<< /Type /Annot /Subtype /FreeText /Contents (Comment text) /F 4 "
      "/DA (/Helv 12 Tf 0 g) /Rect [72 500 272 520] /AP << /N " +
      std::to_string(comment_look) + " 0 R >> >>");
  const int content = pdf.add_stream("", "BT /F1 12 Tf 72 700 Td (Page text) Tj ET");
  pdf.set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + resources + " /Contents " +
                    std::to_string(content) + " 0 R /Annots [" + std::to_string(field) + " 0 R " +
                    std::to_string(comment) + " 0 R] >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + std::to_string(field) + " 0 R] >> >>");
  return pdf.build(catalog);
}

TEST(TextExtraction, FormFieldValuesArePageTextHiddenCommentsAreNot) {
  const std::string pdf = annotated_page();
  EXPECT_EQ(extract(pdf).plain_text(), "Page text\nField value\nComment text");
  EXPECT_EQ(extract(pdf, AnnotationFilter::WidgetsAndLinks).plain_text(), "Page text\nField value");
}

TEST(TextExtraction, BoxesAreInDisplaySpaceOfTheCroppedRotatedPage) {
  // "H" 10 units from the crop box's left edge and 60 below its top, on a
  // page turned a quarter clockwise: it reads downward, its top to the
  // right, its baseline 60 units from the right edge.
  const std::string pdf =
      one_page("BT /F1 10 Tf 110 240 Td (H) Tj ET", "/MediaBox [0 0 400 400] /CropBox [100 200 300 300] /Rotate 90",
               "/Font << " + kHelvetica + " >>");
  const PageText text = extract(pdf);
  ASSERT_EQ(text.size(), 1u);
  const Rect r = text.glyphs()[0].rect;
  // The page shows 100 × 200 units; descent 2 and ascent 8 at size 10.
  EXPECT_NEAR(r.x0, 40 - 2, 0.01);
  EXPECT_NEAR(r.x1, 40 + 8, 0.01);
  EXPECT_NEAR(r.y0, 10, 0.01);
  EXPECT_NEAR(r.y1, 10 + 7.22, 0.01);
  EXPECT_NEAR(text.glyphs()[0].dir.y, 1, 1e-6);
}

}  // namespace
}  // namespace tavrel::render
