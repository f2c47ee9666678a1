// redact-page on generated pages, judged by peer programs: the words under
// the marks are gone from pdftotext's reading and every other word stays
// where it was, the rendering is unchanged outside the marks and white
// inside, nothing is left to count, qpdf finds the file sound, and in a
// vertical font mutool sees the remaining glyphs where they were.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "corpus.h"
#include "cos/writer.h"
#include "fonts/standard.h"
#include "fonts/written.h"
#include "redact/marks.h"
#include "syntax.h"
#include "vertical_face.h"

namespace tavrel::redact {
namespace {

using cos::testing::capture;
using cos::testing::parse;
using cos::testing::TempDir;

// Asks the shell to look the program up, so status 0 means it can be run. The tests call this
// first and skip when a peer is absent, which keeps a missing tool from looking like a redaction
// failure.
bool have(const char* program) {
  auto run = capture({"sh", "-c", std::string("command -v ") + program});
  return run && run->status == 0;
}

// A Letter page with the content and fonts given, saved to `path`.
void write_page(cos::Document& doc, const std::filesystem::path& path, std::string_view content,
                std::string_view fonts) {
  // The content stream is added before the page so that its reference can be spelled into the page
  // dictionary. The page in turn already names object 1 as its parent, although that object is
  // filled in only below.
  const cos::ObjRef stream{doc.add(cos::Object(cos::Stream::flate({}, content))), 0};
  const cos::ObjRef page{doc.add(parse("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Resources << /Font " +
                                       std::string(fonts) + " >> /Contents " + stream.shown() + " >>")),
                         0};
  // Object 1 becomes the page tree root here. Callers may have added fonts before this point, so
  // the number must be one that add has not handed out, or their object would be overwritten.
  doc.set(1, 0, parse("<< /Type /Pages /Kids [" + page.shown() + "] /Count 1 >>"));
  const cos::ObjRef catalog{doc.add(parse("<< /Type /Catalog /Pages 1 0 R >>")), 0};
  doc.trailer_mut().set("Root", cos::Object(catalog));
  auto bytes = cos::writer::write_full(doc, {});
  // ASSERT_TRUE returns from the enclosing function, which is why this helper is void and takes
  // its output path as an argument. It ends only this helper, not the calling test.
  ASSERT_TRUE(bytes);
  cos::testing::write_file(path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// A page of that content written to dir/in.pdf, and the path of its
// redacted copy, dir/out.pdf.
std::pair<std::filesystem::path, std::filesystem::path> input_page(const TempDir& dir, std::string_view content,
                                                                   std::string_view fonts) {
  cos::Document doc = cos::Document::new_empty();
  write_page(doc, dir / "in.pdf", content, fonts);
  // Only in.pdf exists at this point. out.pdf is just the name that the test hands to the tool
  // under test.
  return {dir / "in.pdf", dir / "out.pdf"};
}

// Helvetica with the widths by which the overlay measures text.
std::string helvetica() {
  // The array must hold one width for each code from /FirstChar 32 to /LastChar 126, in order,
  // because a reader finds a glyph's width by its offset from 32. Changing the loop's bounds means
  // changing those two keys as well.
  std::string widths = "[";
  for (char c = 32; c <= 126; ++c)
    widths += " " + std::to_string(fonts::helvetica_char_width(static_cast<char32_t>(c)));
  return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 "
         "/Widths " +
         widths + "] >>";
}

// Builds the tool's command line: the fixed arguments first, then four numbers for each mark in
// the order left, bottom, right, top. std::to_string prints six decimals, so an edge at 172 is
// passed as 172.000000, and finer differences than that are lost.
std::vector<std::string> page_args(std::vector<std::string> head, const std::vector<Rect>& marks) {
  for (const Rect& r : marks)
    for (double v : r) head.push_back(std::to_string(v));
  return head;
}

// One word as a peer program reads it, so that the pages before and after redaction can be
// compared without relying on the tool's own idea of positions.
struct Word {
  std::string text;
  Rect box;  // in default user space
};

// pdftotext's words with their boxes, turned into default user space.
std::vector<Word> words(const std::filesystem::path& pdf) {
  // The words of all pages come back in one list with no page number, so a word painted on two
  // pages appears twice.
  auto run = capture({"pdftotext", "-bbox", pdf.string(), "-"});
  EXPECT_TRUE(run && run->status == 0);
  std::vector<Word> out;
  if (!run) return out;
  static const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(run->out.begin(), run->out.end(), word); it != std::sregex_iterator(); ++it) {
    const auto& m = *it;
    // pdftotext measures y down from the top of the page, so the edges are flipped and swapped:
    // yMax gives the bottom and yMin the top. With yMin 90 and yMax 102 the box runs from 690 to
    // 702. The 792 is the height of the pages generated here, and pages of another height would
    // need their own value.
    out.push_back({m[5].str(), {std::stod(m[1]), 792 - std::stod(m[4]), std::stod(m[3]), 792 - std::stod(m[2])}});
  }
  return out;
}

// Compares edge by edge, so a word that kept its left edge but lost or gained a glyph fails just
// as a shifted word does. The 0.01 allows for rounding in pdftotext's printed numbers.
bool near(const Rect& a, const Rect& b) {
  for (std::size_t i = 0; i < 4; ++i)
    if (std::fabs(a[i] - b[i]) > 0.01) return false;
  return true;
}

// A greyscale page image with one byte per pixel, rows running from the top of the page down.
struct Grey {
  int width = 0, height = 0;
  std::string pixels;
};

// Renders a single page to stem.pgm and reads it back. The stem must differ between the input and
// the output of one test, or the second rendering would replace the first on disk.
Grey render(const std::filesystem::path& pdf, const std::filesystem::path& stem, int dpi = 72) {
  auto run = capture({"pdftoppm", "-r", std::to_string(dpi), "-gray", "-singlefile", pdf.string(), stem.string()});
  EXPECT_TRUE(run && run->status == 0);
  const cos::SharedBuffer bytes = cos::testing::read_file(stem.string() + ".pgm");
  const std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  Grey g;
  std::size_t at = 0;
  std::vector<int> header;
  // Collects width, height and maximum value from the PGM header, passing over whatever separates
  // them.
  while (header.size() < 3 && at < text.size()) {
    if (std::isdigit(static_cast<unsigned char>(text[at]))) {
      std::size_t end = at;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      // The header opens with the magic number P5, whose digit sits at index 1. Skipping digits at
      // that position keeps the 5 from being taken for the width.
      if (at > 1) header.push_back(std::stoi(text.substr(at, end - at)));
      at = end;
    } else {
      ++at;
    }
  }
  // A header that is too short yields an empty picture of width 0. Callers assert on the width,
  // since two empty pictures would otherwise compare as equal.
  if (header.size() < 3) return g;
  g.width = header[0];
  g.height = header[1];
  // Here at points to the single whitespace byte that ends the header, and the samples start right
  // after it. Skipping more whitespace would be wrong, because a sample may have the same value as
  // a space or newline.
  g.pixels = text.substr(at + 1);
  return g;
}

// A positive grow widens the rectangle on every side and a negative one shrinks it, with edges
// counted as inside. Tests use the first to leave out pixels near a mark and the second to pick
// pixels well within it.
bool inside(const Rect& r, double x, double y, double grow) {
  return x >= r[0] - grow && x <= r[2] + grow && y >= r[1] - grow && y <= r[3] + grow;
}

// Redacts one page holding several kinds of content in a single run, then asks each peer about a
// different property of the result. One run matters because an edit to one kind of content must
// not disturb the others.
TEST(RedactPage, GeneratedLetterPageAgainstPeers) {
  for (const char* tool : {"pdftotext", "pdftoppm", "qpdf"})
    if (!have(tool)) GTEST_SKIP() << tool << " is missing";
  TempDir dir;
  const std::string font = "<< /F1 " + helvetica() + " >>";
  // The lines cover plain text, text with kerning inside words, text running upward, invisible
  // text in render mode 3, a filled rectangle and an inline image. In the second line, -600 moves
  // the pen right by 600 / 1000 * 12 = 7.2 points, enough for the strings on either side to be
  // read as separate words.
  const std::string content =
      "BT /F1 12 Tf 72 700 Td (Alpha Beta Gamma) Tj ET\n"
      "BT /F1 12 Tf 72 650 Td [(De) 20 (lta) -600 (Epsi) -15 (lon) -600 (Zeta)] TJ ET\n"
      "BT /F1 12 Tf 0 1 -1 0 350 450 Tm (Theta Iota Kappa) Tj ET\n"
      "BT /F1 12 Tf 3 Tr 72 600 Td (Hidden Lambda Mu) Tj ET\n"
      "0.5 g 72 300 200 100 re f\n"
      "q 50 0 0 50 450 300 cm BI /W 2 /H 2 /BPC 8 /CS /G ID \x10\x80\xC0\xF0 EI Q\n";
  const auto [in, out] = input_page(dir, content, font);

  // The marks come from pdftotext's boxes and not from figures computed here, so the tool has to
  // agree with another program about where each glyph lies.
  const std::vector<Word> before = words(in);
  std::vector<Rect> marks;
  for (const Word& w : before)
    if (w.text == "Beta" || w.text == "Epsilon" || w.text == "Iota" || w.text == "Lambda") marks.push_back(w.box);
  // Each of the four words must be found once and whole. A word split by its kerning, or missed
  // because it is invisible, stops the test here.
  ASSERT_EQ(marks.size(), 4u);
  // The rectangle spans x from 72 to 272, so a mark starting at 172 covers its right half and the
  // path has to be clipped, not dropped.
  marks.push_back({172, 290, 300, 410});  // half the rectangle
  marks.push_back({445, 295, 505, 355});  // the image

  auto run = capture(page_args({TAVREL_REDACT_PAGE, in.string(), out.string(), "1"}, marks));
  ASSERT_TRUE(run && run->status == 0);
  // Beta, Epsilon, Iota and Lambda have 4 + 7 + 4 + 6 = 21 letters, so neither a neighbouring
  // glyph nor a space may be counted.
  EXPECT_NE(run->out.find("\"glyphs_removed\":21"), std::string::npos) << run->out;
  EXPECT_NE(run->out.find("\"paths_clipped\":1"), std::string::npos) << run->out;
  EXPECT_NE(run->out.find("\"images_removed\":1"), std::string::npos) << run->out;

  const std::vector<Word> after = words(out);
  std::size_t kept = 0;
  for (const Word& w : before) {
    const bool marked = w.text == "Beta" || w.text == "Epsilon" || w.text == "Iota" || w.text == "Lambda";
    bool found = false;
    for (const Word& a : after) found = found || (a.text == w.text && near(a.box, w.box));
    // One comparison serves both directions: an unmarked word must still have its box, and a
    // marked word must not.
    EXPECT_EQ(found, !marked) << w.text;
    kept += found;
  }
  // With equal counts, the output holds no words beyond those matched, which rules out leftover
  // fragments of a marked word.
  EXPECT_EQ(after.size(), kept);

  const Grey old_page = render(in, dir / "in");
  const Grey new_page = render(out, dir / "out");
  // At 72 dpi one pixel is one point, so pixel indexes convert to page coordinates without
  // scaling.
  ASSERT_EQ(old_page.width, 612);
  ASSERT_EQ(new_page.width, 612);
  ASSERT_EQ(old_page.pixels.size(), new_page.pixels.size());
  std::size_t differing = 0, dark_inside = 0;
  for (int py = 0; py < new_page.height; ++py) {
    for (int px = 0; px < new_page.width; ++px) {
      // Takes the pixel's centre and turns the row upside down, since row 0 is the top of the
      // page: its centre lies at y = 791.5.
      const double x = px + 0.5, y = 792 - (py + 0.5);
      const std::size_t i = static_cast<std::size_t>(py) * static_cast<std::size_t>(new_page.width) + px;
      bool near_mark = false, within = false;
      // Pixels between 1 point inside a mark's edge and 2 points outside it are judged by neither
      // rule. Antialiasing along the cut can change them even when the redaction is right.
      for (const Rect& m : marks) {
        near_mark = near_mark || inside(m, x, y, 2);
        within = within || inside(m, x, y, -1);
      }
      if (!near_mark && old_page.pixels[i] != new_page.pixels[i]) ++differing;
      // char may be signed, in which case a white sample would read as -1. The cast makes the
      // comparison with 255 hold on either kind of platform.
      if (within && static_cast<unsigned char>(new_page.pixels[i]) != 255) ++dark_inside;
    }
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_EQ(dark_inside, 0u);

  auto count = capture(page_args({TAVREL_REDACT_PAGE, "--count", out.string(), "1"}, marks));
  ASSERT_TRUE(count && count->status == 0);
  EXPECT_EQ(count->out, "{\"found\":0}\n");
  auto counted_before = capture(page_args({TAVREL_REDACT_PAGE, "--count", in.string(), "1"}, marks));
  ASSERT_TRUE(counted_before);
  // Counting the untouched input with the same marks shows that the zero above means something.
  // The sum is 21 glyphs and 1 image; the half-covered rectangle does not enter into it.
  EXPECT_EQ(counted_before->out, "{\"found\":22}\n");  // the glyphs and the image

  auto check = capture({"qpdf", "--check", out.string()});
  ASSERT_TRUE(check);
  // qpdf exits with a non-zero status for warnings as well as errors, so a file it had to repair
  // fails too.
  EXPECT_EQ(check->status, 0) << check->out;
}

// Standard fonts without /Widths are drawn with their faces' own widths:
// removing single letters keeps every other glyph where it was, in each
// family.
TEST(RedactPage, StandardFontsWithoutWidthsAgainstPeers) {
  for (const char* tool : {"pdftotext", "pdftoppm"})
    if (!have(tool)) GTEST_SKIP() << tool << " is missing";
  // The marked letter is never the first or last of its word, so removing it leaves a non-empty
  // part on each side. SECRET leaves S and CRET, Forward leaves Fo and ward, and Mixing leaves Mix
  // and ng.
  const struct {
    fonts::StandardFace face;
    const char* word;  // the word whose letter is marked, and that letter
    std::size_t letter;
  } cases[] = {
      {fonts::StandardFace::Helvetica, "SECRET", 1},
      {fonts::StandardFace::TimesRoman, "Forward", 2},
      {fonts::StandardFace::Courier, "Mixing", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(fonts::standard_face_name(c.face)));
    TempDir dir;
    const std::string font = "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /" +
                             std::string(fonts::standard_face_name(c.face)) + " /Encoding /WinAnsiEncoding >> >>";
    const std::string word = c.word;
    // The word appears three times to reach three ways of advancing the pen: within one string,
    // between TJ adjustments, and with 2 points of character spacing. The position of whatever
    // follows the word shows whether the gap was made up correctly in each.
    const std::string content = "BT /F1 12 Tf 72 700 Td (Alpha " + word +
                                " Omega) Tj ET\n"
                                "BT /F1 12 Tf 72 650 Td [(Wave ) -250 (" +
                                word +
                                ") 120 ( quilt)] TJ ET\n"
                                "BT /F1 12 Tf 2 Tc 72 600 Td (" +
                                word + " fjord) Tj ET\n";
    const auto [in, out] = input_page(dir, content, font);

    // Each marked letter's advance, from the face's widths, inside the word
    // as pdftotext places it.
    const std::vector<Word> before = words(in);
    std::vector<Rect> marks;
    for (const Word& w : before) {
      if (w.text != word) continue;
      // Only the line with baseline 600 sets Tc, and its boxes are the only ones that start below
      // 620.
      const double spacing = w.box[1] < 620 ? 2 : 0;
      double x = w.box[0];
      // Walks over the letters before the marked one. In Courier each is 600 / 1000 * 12 = 7.2
      // wide, so with 2 points of spacing the fourth letter of Mixing starts 3 * 9.2 = 27.6 to the
      // right of the word's start.
      for (std::size_t i = 0; i < c.letter; ++i)
        x += 12 * fonts::standard_advance(c.face, static_cast<unsigned char>(word[i])).value() / 1000.0 + spacing;
      const double advance =
          12 * fonts::standard_advance(c.face, static_cast<unsigned char>(word[c.letter])).value() / 1000.0;
      // The mark stops 0.05 short of the letter's advance on both sides so that it cannot reach a
      // neighbour, and extends 1 point above and below. The checks further down undo these same
      // offsets, so they must change together.
      marks.push_back({x + 0.05, w.box[1] - 1, x + advance - 0.05, w.box[3] + 1});
    }
    ASSERT_EQ(marks.size(), 3u);

    auto run = capture(page_args({TAVREL_REDACT_PAGE, in.string(), out.string(), "1"}, marks));
    ASSERT_TRUE(run && run->status == 0);
    // The comma is part of the search so that a count such as 30 does not pass for 3.
    EXPECT_NE(run->out.find("\"glyphs_removed\":3,"), std::string::npos) << run->out;

    // Every word but the marked ones is where it was; the marked ones leave
    // their two parts where those letters were.
    const std::vector<Word> after = words(out);
    const std::string head = word.substr(0, c.letter), tail = word.substr(c.letter + 1);
    std::size_t matched = 0;
    for (const Word& w : before) {
      if (w.text == word) continue;
      bool found = false;
      for (const Word& a : after) found = found || (a.text == w.text && near(a.box, w.box));
      EXPECT_TRUE(found) << w.text;
      matched += found;
    }
    std::size_t heads = 0, tails = 0;
    for (const Word& a : after) {
      for (const Rect& m : marks) {
        // Pairs a word with the mark on its own line: the mark's bottom was set 1 point below the
        // word's box, so adding 1 gives the box's bottom back.
        if (std::fabs(a.box[1] - (m[1] + 1)) > 0.01) continue;
        // A word's box ends at its last glyph's advance, before the character spacing.
        const double spacing = a.box[1] < 620 ? 2 : 0;
        // The first part must end where the removed letter began, less the spacing that followed
        // its last glyph. For Mixing on the spaced line the letter starts at 72 + 27.6 = 99.6, so
        // the box of Mix ends at 97.6.
        if (a.text == head) heads += std::fabs(a.box[2] - (m[0] - 0.05 - spacing)) < 0.01;
        // The second part must start one advance and one spacing after the removed letter's
        // origin. A gap that left out the character spacing would put it 2 points too far left.
        if (a.text == tail) tails += std::fabs(a.box[0] - (m[2] + 0.05 + spacing)) < 0.01;
      }
    }
    EXPECT_EQ(heads, 3u);
    EXPECT_EQ(tails, 3u);
    // Whole words, first parts and second parts must account for the entire output, so no other
    // text may appear or be merged.
    EXPECT_EQ(after.size(), matched + heads + tails);

    // At 150 dpi a pixel is 0.48 points, so smaller shifts of a glyph become visible than at 72.
    const Grey old_page = render(in, dir / "in", 150);
    const Grey new_page = render(out, dir / "out", 150);
    ASSERT_EQ(old_page.pixels.size(), new_page.pixels.size());
    // Guards the loop below, which would find no differences in two empty pictures.
    ASSERT_GT(old_page.width, 0);
    std::size_t differing = 0;
    for (int py = 0; py < new_page.height; ++py) {
      for (int px = 0; px < new_page.width; ++px) {
        const double x = (px + 0.5) * 72 / 150, y = 792 - (py + 0.5) * 72 / 150;
        const std::size_t i = static_cast<std::size_t>(py) * static_cast<std::size_t>(new_page.width) + px;
        bool near_mark = false;
        // The margin is about one pixel here. The letters beside the mark are therefore largely
        // compared too, which is the point when a single letter is removed from a word.
        for (const Rect& m : marks) near_mark = near_mark || inside(m, x, y, 0.5);
        if (!near_mark && old_page.pixels[i] != new_page.pixels[i]) ++differing;
      }
    }
    EXPECT_EQ(differing, 0u);
  }
}

// One character of mutool's structured text: its value as printed in the c attribute, and the
// corner coordinates of its quadrilateral.
struct Quad {
  std::string c;
  std::vector<double> points;
};

std::vector<Quad> quads(const std::filesystem::path& pdf) {
  auto run = capture({"mutool", "draw", "-F", "stext", "-o", "-", pdf.string(), "1"});
  EXPECT_TRUE(run && run->status == 0);
  std::vector<Quad> out;
  if (!run) return out;
  // The pattern expects quad before c within the element and skips any attributes between them.
  static const std::regex ch(R"re(<char quad="([^"]*)"[^>]*c="([^"]*)")re");
  for (auto it = std::sregex_iterator(run->out.begin(), run->out.end(), ch); it != std::sregex_iterator(); ++it) {
    Quad q{(*it)[2].str(), {}};
    std::istringstream numbers((*it)[1].str());
    // Reads numbers until the attribute is used up. The test compares the lengths of the lists
    // before comparing their values.
    for (double v; numbers >> v;) q.points.push_back(v);
    out.push_back(std::move(q));
  }
  return out;
}

// mutool reports a position for each glyph in a vertical font, which lets the test check that the
// glyphs below the removed one did not move up.
TEST(RedactPage, VerticalColumnAgainstMutool) {
  if (!have("mutool")) GTEST_SKIP() << "mutool is missing";
  TempDir dir;
  cos::Document doc = cos::Document::new_empty();
  // Maps the codes 1 to 5 to the letters A to E, so the glyphs can be told apart in mutool's
  // output and the third one reads as C.
  const cos::ObjRef to_unicode{
      doc.add(cos::Object(cos::Stream::flate(
          {},
          "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> <FFFF> "
          "endcodespacerange 1 beginbfrange <0001> <0005> <0041> endbfrange endcmap end end"))),
      0};
  // The /W2 entry gives glyphs 1 to 5 a vertical advance of -1000 and an origin 500 from their
  // left edge. At size 20 each step is 20 points down, and each cell is centred on x = 300.
  const std::string fonts =
      "<< /V << /Type /Font /Subtype /Type0 /BaseFont /Vertical /Encoding /Identity-V /ToUnicode " +
      to_unicode.shown() +
      " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Vertical /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor << /Type /FontDescriptor /FontName /Vertical "
      "/Flags 4 /FontBBox [0 -120 1000 880] /Ascent 880 /Descent -120 /ItalicAngle 0 /CapHeight 700 /StemV 80 >> "
      "/DW 1000 /W [1 [1000 1000 1000 1000 1000]] /W2 [1 5 -1000 500 880] >>] >> >>";
  // Five glyphs down from (300, 700), 20 apart, each box 20 square below its
  // origin; the mark lies on the third.
  const auto in = dir / "in.pdf";
  const auto out = dir / "out.pdf";
  write_page(doc, in, "BT /V 20 Tf 300 700 Td <00010002000300040005> Tj ET", fonts);
  // The third glyph's pen is at 700 - 2 * 20 = 660, so its cell runs from 640 to 660. The mark
  // keeps 2 points away from both neighbours.
  const std::vector<Rect> marks{{292, 642, 308, 658}};
  auto run = capture(page_args({TAVREL_REDACT_PAGE, in.string(), out.string(), "1"}, marks));
  ASSERT_TRUE(run && run->status == 0);
  EXPECT_NE(run->out.find("\"glyphs_removed\":1,"), std::string::npos) << run->out;

  const std::vector<Quad> before = quads(in);
  const std::vector<Quad> after = quads(out);
  ASSERT_EQ(before.size(), 5u);
  ASSERT_EQ(after.size(), 4u);
  std::size_t at = 0;
  for (const Quad& q : before) {
    // The removed glyph is passed over without moving on in the output list, so D is compared with
    // the third remaining glyph and E with the fourth.
    if (q.c == "C") continue;
    ASSERT_LT(at, after.size());
    EXPECT_EQ(after[at].c, q.c);
    ASSERT_EQ(after[at].points.size(), q.points.size());
    for (std::size_t i = 0; i < q.points.size(); ++i) EXPECT_NEAR(after[at].points[i], q.points[i], 0.01) << q.c;
    ++at;
  }
}

// In an embedded Japanese face, with the default vertical metrics, /DW2
// and /W2: a mark drawn inside a glyph's cell, from its vertical origin down
// by its vertical advance, takes that glyph and no neighbour.
TEST(RedactPage, VerticalGlyphsOfAnEmbeddedFaceGoOneMarkEach) {
  const std::optional<cos::testing::VerticalFace> face = cos::testing::VerticalFace::make();
  if (!face) GTEST_SKIP() << "no Japanese face in this build";
  for (const auto& c : face->cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    cos::Document doc = cos::Document::new_empty();
    cos::Dict file_dict;
    // /Length1 is the size of the font program before compression, so it is taken from the face's
    // data and not from the encoded stream.
    file_dict.set("Length1", cos::Object(static_cast<std::int64_t>(face->face->data.size())));
    const cos::ObjRef file{
        doc.add(cos::Object(cos::Stream::flate(
            std::move(file_dict),
            std::string_view(reinterpret_cast<const char*>(face->face->data.data()), face->face->data.size())))),
        0};
    const cos::ObjRef cmap{doc.add(cos::Object(cos::Stream::flate({}, face->cmap()))), 0};
    const std::string fonts = "<< /V " + face->font(cmap.shown(), c.metrics, file.shown()) + " >>";
    const auto in = dir / "in.pdf";
    const auto out = dir / "out.pdf";
    write_page(doc, in, "BT /V 20 Tf 300 700 Td <" + face->shown + "> Tj ET", fonts);
    // Marks a point inside the cells of the second and fourth glyphs.
    std::vector<Rect> marks;
    double pen = 700;
    for (std::size_t i = 0; i < 4; ++i) {
      // An advance is in thousandths of the font size, and 20 / 1000 = 0.02: an advance of 1000
      // moves the pen down by 20 points. The pen has to be followed glyph by glyph because
      // advances can differ within a case.
      const double bottom = pen - c.advances[i] * 0.02;
      if (i % 2 == 1) marks.push_back({291, bottom + 1, 309, pen - 1});
      pen = bottom;
    }
    auto run = capture(page_args({TAVREL_REDACT_PAGE, in.string(), out.string(), "1"}, marks));
    ASSERT_TRUE(run && run->status == 0);
    EXPECT_NE(run->out.find("\"glyphs_removed\":2,"), std::string::npos) << run->out;
    // -raw keeps the text in content order, so the result does not depend on how pdftotext would
    // lay out a vertical column.
    auto text = capture({"pdftotext", "-q", "-raw", "-enc", "UTF-8", out.string(), "-"});
    ASSERT_TRUE(text && text->status == 0);
    std::string left;
    for (char ch : text->out)
      if (ch != '\n' && ch != ' ' && ch != '\f') left += ch;
    // The characters of the first and third glyphs must be left, in that order. This shows which
    // glyphs were taken, where the count alone would not.
    EXPECT_EQ(left, "\u3044\u672C");
  }
}

}  // namespace
}  // namespace tavrel::redact

namespace tavrel::redact {
namespace {

// A PPM (P6, 8-bit) from pdfimages: width, height and the samples.
struct Ppm {
  int width = 0, height = 0;
  std::string samples;
};

Ppm read_ppm(const std::filesystem::path& path) {
  const cos::SharedBuffer bytes = cos::testing::read_file(path);
  const std::string text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  std::istringstream in(text);
  std::string magic;
  int max = 0;
  Ppm p;
  in >> magic >> p.width >> p.height >> max;
  // Takes exactly one whitespace byte after the maximum value. The samples are binary and may
  // themselves start with a byte that looks like whitespace.
  in.get();
  p.samples = text.substr(static_cast<std::size_t>(in.tellg()));
  return p;
}

// Renders page 2 alone, the page that carries no marks, and reduces it to a digest for comparison.
std::string md5_of_render(const std::filesystem::path& pdf, const std::filesystem::path& stem) {
  auto run = capture({"pdftoppm", "-r", "72", "-f", "2", "-l", "2", "-singlefile", pdf.string(), stem.string()});
  EXPECT_TRUE(run && run->status == 0);
  auto sum = capture({"md5sum", stem.string() + ".ppm"});
  EXPECT_TRUE(sum && sum->status == 0);
  // md5sum prints 32 hexadecimal digits followed by the file name. The names differ between the
  // two renderings, so only the digits are returned.
  return sum ? sum->out.substr(0, 32) : "";
}

// Two pages share one form and the same resources, while the marks apply to page 1 only. The tool
// must therefore change what page 1 shows without altering the shared objects under page 2.
TEST(RedactPage, FormsAndImagesAgainstPeers) {
  for (const char* tool : {"pdftotext", "pdftoppm", "pdfimages", "qpdf", "md5sum"})
    if (!have(tool)) GTEST_SKIP() << tool << " is missing";
  TempDir dir;
  cos::Document doc = cos::Document::new_empty();
  const cos::ObjRef font{doc.add(parse(helvetica())), 0};
  // A form both pages paint, with two words.
  const cos::ObjRef form{doc.add(cos::Object(cos::Stream::flate(
                             *parse("<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 " +
                                    font.shown() + " >> >> >>")
                                  .as_dict(),
                             "BT /F1 12 Tf 100 600 Td (Hidden Shown) Tj ET"))),
                         0};
  // An 8 x 4 RGB image of distinct non-zero samples, and a 4 x 4 JPEG.
  std::string samples;
  // The 96 samples run 1, 3, 5 up to 191. None is zero, so a zero in the output can only be a
  // cleared sample, and no two are equal, so a misplaced one is noticed.
  for (int i = 0; i < 8 * 4 * 3; ++i) samples.push_back(static_cast<char>(1 + i * 2));
  const cos::ObjRef image{
      doc.add(cos::Object(cos::Stream::flate(
          *parse("<< /Type /XObject /Subtype /Image /Width 8 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>")
               .as_dict(),
          samples))),
      0};
  const cos::SharedBuffer jpeg_bytes =
      cos::testing::read_file(std::filesystem::path(TAVREL_TEST_DATA_DIR) / "four.jpg");
  // The bytes are already JPEG data, so they are stored as they are under /DCTDecode instead of
  // being compressed again.
  const cos::ObjRef jpeg{doc.add(cos::Object(cos::Stream::from_raw(
                             *parse("<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceRGB "
                                    "/BitsPerComponent 8 /Filter /DCTDecode >>")
                                  .as_dict(),
                             cos::Buffer(jpeg_bytes->data(), jpeg_bytes->data() + jpeg_bytes->size())))),
                         0};
  const std::string xobjects =
      "/XObject << /Fm " + form.shown() + " /Im " + image.shown() + " /Jp " + jpeg.shown() + " >>";
  cos::Array kids;
  // The first page paints the form and both images, the second only the form. The 8-column image
  // is 80 points wide, which makes each column 10 points.
  for (const char* content : {"/Fm Do q 80 0 0 40 100 300 cm /Im Do Q q 40 0 0 40 300 300 cm /Jp Do Q", "/Fm Do"}) {
    const cos::ObjRef stream{doc.add(cos::Object(cos::Stream::flate({}, content))), 0};
    kids.emplace_back(cos::ObjRef{doc.add(parse("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Resources "
                                                "<< " +
                                                xobjects + " >> /Contents " + stream.shown() + " >>")),
                                  0});
  }
  doc.set(1, 0,
          cos::Object(cos::Dict{{"Type", cos::Object::name("Pages")}, {"Kids", cos::Object(kids)}, {"Count", 2}}));
  doc.trailer_mut().set("Root", cos::Object(cos::ObjRef{doc.add(parse("<< /Type /Catalog /Pages 1 0 R >>")), 0}));
  const auto in = dir / "in.pdf";
  const auto out = dir / "out.pdf";
  auto bytes = cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes);
  cos::testing::write_file(in, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));

  Rect hidden{};
  for (const Word& w : words(in))
    if (w.text == "Hidden") hidden = w.box;
  // The rectangle starts out as zeros, so this fails if the word was not found. Both pages paint
  // it at the same place, so it does not matter which page's box was kept.
  ASSERT_GT(hidden[2], hidden[0]);
  // The image's left half (columns 0 to 3, whose centres lie at 105 to 135)
  // and the JPEG's left half.
  const std::vector<Rect> marks{hidden, {95, 290, 140, 350}, {295, 290, 320, 350}};
  auto run = capture(page_args({TAVREL_REDACT_PAGE, in.string(), out.string(), "1"}, marks));
  ASSERT_TRUE(run && run->status == 0);
  EXPECT_NE(run->out.find("\"glyphs_removed\":6"), std::string::npos) << run->out;
  // The two half-covered images fare differently: the one with plain samples is cleared in part,
  // while the JPEG is removed whole.
  EXPECT_NE(run->out.find("\"images_removed\":1"), std::string::npos) << run->out;
  EXPECT_NE(run->out.find("\"images_cleared\":1"), std::string::npos) << run->out;
  // The form is also painted by page 2, so the word is taken out of a copy that page 1 uses.
  EXPECT_NE(run->out.find("\"forms_copied\":1"), std::string::npos) << run->out;

  // The covered word is gone from page 1 only.
  auto text_one = capture({"pdftotext", "-f", "1", "-l", "1", out.string(), "-"});
  auto text_two = capture({"pdftotext", "-f", "2", "-l", "2", out.string(), "-"});
  ASSERT_TRUE(text_one && text_two);
  EXPECT_EQ(text_one->out.find("Hidden"), std::string::npos);
  EXPECT_NE(text_one->out.find("Shown"), std::string::npos);
  EXPECT_NE(text_two->out.find("Hidden Shown"), std::string::npos);
  // Equal digests mean that page 2 renders to the same pixels as before, beyond having the same
  // words.
  EXPECT_EQ(md5_of_render(in, dir / "before"), md5_of_render(out, dir / "after"));

  // One image left on page 1: the cleared copy, zero where the pixel
  // centres lie under the mark and as it was elsewhere.
  auto list = capture({"pdfimages", "-f", "1", "-l", "1", "-list", out.string()});
  ASSERT_TRUE(list && list->status == 0);
  EXPECT_EQ(list->out.find("jpeg"), std::string::npos) << list->out;
  auto listed_before = capture({"pdfimages", "-f", "1", "-l", "1", "-list", in.string()});
  ASSERT_TRUE(listed_before);
  // Finding the JPEG in the input shows that its absence from the output's list is the tool's
  // doing and not a matter of how pdfimages prints it.
  EXPECT_NE(listed_before->out.find("jpeg"), std::string::npos) << listed_before->out;
  auto extract = capture({"pdfimages", "-f", "1", "-l", "1", out.string(), (dir / "im").string()});
  ASSERT_TRUE(extract && extract->status == 0);
  const Ppm cleared = read_ppm(dir / "im-000.ppm");
  ASSERT_EQ(cleared.width, 8);
  ASSERT_EQ(cleared.height, 4);
  ASSERT_EQ(cleared.samples.size(), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Three samples make a pixel and eight pixels a row. Sample 12 belongs to pixel 4 in column 4
    // and is kept; sample 24 belongs to pixel 8, column 0 of the second row, and must be zero.
    const bool under = (i / 3) % 8 < 4;
    EXPECT_EQ(cleared.samples[i], under ? '\0' : samples[i]) << i;
  }

  auto check = capture({"qpdf", "--check", out.string()}, true);
  ASSERT_TRUE(check);
  EXPECT_EQ(check->status, 0) << check->out;
}

}  // namespace
}  // namespace tavrel::redact
