// Text edits saved to a file and read back by the peer tools: the file
// stays in the test's build folder (text-edits.pdf) to be looked at.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <map>
#include <regex>
#include <sstream>

#include "corpus.h"
#include "cos/writer.h"
#include "edit/text/lines.h"
#include "edit/text/rewrite.h"
#include "font_files.h"
#include "fonts/faces.h"
#include "fonts/outline.h"
#include "fonts/ui_faces.h"
#include "fonts/written.h"
#include "platform/text.h"
#include "syntax.h"

namespace tavrel::edit::text {
namespace {

using cos::testing::parse;

TEST(TextEditsFile, LinesAndAParagraphEditedAndSaved) {
  cos::Document doc = cos::Document::new_empty();
  const std::string content =
      "BT /F1 12 Tf 72 700 Td (Alpha original) Tj 0 -16 Td (Beta original) Tj ET "
      "BT /F2 14 Tf 72 500 Td (Gamma original text) Tj ET";
  const std::uint32_t stream =
      doc.add(cos::Object(cos::Stream::from_raw(cos::Dict(), cos::Buffer(content.begin(), content.end()))));
  const std::uint32_t page = doc.add(
      parse("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(stream) +
            " 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
            "/WinAnsiEncoding >> /F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding "
            ">> >> >> >>"));
  doc.set(1, 0, parse("<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>"));

  const std::string japanese =
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD"
      "\xE3\x82\xB9\xE3\x83\x88";  // 日本語のテキスト
  const bool with_face = !fonts::quarn::document_faces().empty();
  ASSERT_EQ(replace_line(doc, 0, 0, "Alpha edited").value(), std::nullopt);
  if (with_face) {
    ASSERT_TRUE(replace_line(doc, 0, 1, japanese));
  }
  BlockStyle centred;
  centred.align = Align::Centre;
  // The Japanese line is a paragraph of its own, in its own fonts.
  const std::size_t gamma = with_face ? 2 : 1;
  ASSERT_EQ(rewrite_block(doc, 0, gamma, "Gamma edited text", centred).value(), std::nullopt);

  const auto bytes = cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes);
  cos::testing::write_file("text-edits.pdf",
                           std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  const auto text = cos::testing::capture({"pdftotext", "-q", "-raw", "-enc", "UTF-8", "text-edits.pdf", "-"});
  ASSERT_TRUE(text && text->status == 0);
  const std::string expected =
      "Alpha edited\n" + (with_face ? japanese : std::string("Beta original")) + "\nGamma edited text\n\f";
  EXPECT_EQ(text->out, expected);
  const auto check = cos::testing::capture({"qpdf", "--check", "text-edits.pdf"});
  ASSERT_TRUE(check);
  EXPECT_EQ(check->status, 0) << check->out;
}

// Where the editing reader says each string begins and ends, against
// pdftotext -bbox, on a page of the standard fonts without /Widths (the
// two symbol fonts in their own encodings) and of spacing, scaling and
// TJ adjustments: one word a line, so that a line is a word of theirs.
TEST(TextEditsFile, LineEdgesAgreeWithPdftotext) {
  const std::vector<std::pair<std::string, std::string>> shows = {
      {"F1", "(Kerning) Tj"},
      {"F1", "(AWAY) Tj"},
      {"F2", "(Wolfgang) Tj"},
      {"F2", "(fi1.5%) Tj"},
      {"F3", "(Courier) Tj"},
      {"F4", "(abgdq) Tj"},
      {"F5", "(3456ab) Tj"},
      {"F1", "2 Tc (Tracked) Tj 0 Tc"},
      {"F2", "80 Tz (Narrow) Tj 100 Tz"},
      {"F1", "[(A) 120 (V) -40 (A)] TJ"},
      {"F1", "[-500 (Moved)] TJ"},
      {"F3", "[(Mono) 200 (Space)] TJ"},
  };
  std::string content;
  double y = 740;
  for (const auto& [font, show] : shows) {
    content += fmt::format("BT /{} 14 Tf 72 {} Td {} ET\n", font, y, show);
    y -= 24;
  }
  cos::Document doc = cos::Document::new_empty();
  const std::uint32_t stream =
      doc.add(cos::Object(cos::Stream::from_raw(cos::Dict(), cos::Buffer(content.begin(), content.end()))));
  std::string fonts;
  for (const auto& [name, base] : std::vector<std::pair<std::string, std::string>>{{"F1", "Helvetica"},
                                                                                   {"F2", "Times-Roman"},
                                                                                   {"F3", "Courier-Bold"},
                                                                                   {"F4", "Symbol"},
                                                                                   {"F5", "ZapfDingbats"}})
    fonts += fmt::format("/{} << /Type /Font /Subtype /Type1 /BaseFont /{} >> ", name, base);
  const std::uint32_t page =
      doc.add(parse("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(stream) +
                    " 0 R /Resources << /Font << " + fonts + ">> >> >>"));
  doc.set(1, 0, parse("<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>"));
  const std::vector<TextLine> lines = text_lines(doc, 0).value();
  ASSERT_EQ(lines.size(), shows.size());

  const auto bytes = cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes);
  cos::testing::write_file("line-edges.pdf",
                           std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  const auto bbox = cos::testing::capture({"pdftotext", "-q", "-bbox", "line-edges.pdf", "-"});
  ASSERT_TRUE(bbox && bbox->status == 0);
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)")re");
  std::vector<std::pair<double, double>> theirs;
  for (auto it = std::sregex_iterator(bbox->out.begin(), bbox->out.end(), word); it != std::sregex_iterator(); ++it)
    theirs.emplace_back(std::stod((*it)[1].str()), std::stod((*it)[2].str()));
  ASSERT_EQ(theirs.size(), lines.size()) << bbox->out;
  // A line's box also holds ink that reaches beyond the advances: the M of
  // Courier-Bold begins 23/1000 em left of its origin.
  const auto ink_before = [&](std::size_t i) { return shows[i].second.starts_with("[(Mono)") ? 0.023 * 14 : 0.0; };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NEAR(lines[i].bbox.x0, theirs[i].first - ink_before(i), 0.05) << shows[i].second;
    EXPECT_NEAR(lines[i].bbox.x1, theirs[i].second, 0.05) << shows[i].second;
  }
}

// Saves the document into the test's build folder and gives the path.
std::string saved(const cos::Document& doc, const std::string& name) {
  const auto bytes = cos::writer::write_full(doc, {});
  EXPECT_TRUE(bytes);
  if (bytes)
    cos::testing::write_file(name, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  return name;
}

// The dark pixels of the first page as pdftoppm draws it at 144 dpi that lie
// outside every box (page points; a pixel's allowance for smoothing), as
// "x,y" in points, and how many dark pixels there are in all.
struct Ink {
  std::vector<std::string> outside;
  std::size_t dark = 0;
};
// The first page as pdftoppm draws it in grey, one byte a pixel, rows from
// the top; empty when it fails.
struct Grey {
  std::size_t width = 0, height = 0;
  std::string pixels;
  unsigned char at(std::size_t row, std::size_t col) const {
    return static_cast<unsigned char>(pixels[row * width + col]);
  }
};
Grey grey_page(const std::string& pdf, int dpi) {
  Grey grey;
  const auto run =
      cos::testing::capture({"pdftoppm", "-q", "-r", std::to_string(dpi), "-gray", "-f", "1", "-l", "1", pdf});
  EXPECT_TRUE(run && run->status == 0);
  if (!run) return grey;
  std::istringstream in(run->out);
  std::string magic;
  std::size_t width = 0, height = 0, max = 0;
  in >> magic >> width >> height >> max;
  in.get();
  const std::size_t start = static_cast<std::size_t>(in.tellg());
  EXPECT_EQ(magic, "P5");
  EXPECT_EQ(run->out.size(), start + width * height);
  if (magic != "P5" || run->out.size() != start + width * height) return grey;
  grey.width = width;
  grey.height = height;
  grey.pixels = run->out.substr(start);
  return grey;
}

Ink ink_outside(const std::string& pdf, const std::vector<Rect>& boxes, double page_height) {
  Ink ink;
  const Grey grey = grey_page(pdf, 144);
  constexpr double kPoint = 0.5;  // a pixel at 144 dpi
  for (std::size_t row = 0; row < grey.height; ++row) {
    for (std::size_t col = 0; col < grey.width; ++col) {
      if (grey.at(row, col) >= 128) continue;
      ++ink.dark;
      const double x0 = col * kPoint, x1 = x0 + kPoint;
      const double y1 = page_height - row * kPoint, y0 = y1 - kPoint;
      const bool held = std::ranges::any_of(boxes, [&](const Rect& b) {
        return x1 > b.x0 - kPoint && x0 < b.x1 + kPoint && y1 > b.y0 - kPoint && y0 < b.y1 + kPoint;
      });
      if (!held) ink.outside.push_back(fmt::format("{},{}", x0, y1));
    }
  }
  return ink;
}

std::string hex4(std::uint32_t v) { return fmt::format("{:04X}", v); }

// A font program embedded as a simple font (WinAnsi, widths of the
// characters shown) or as a composite one (the glyphs as codes, widths and
// a ToUnicode map of the characters shown), with a descriptor whose ascent
// and descent are narrower than the glyphs, as many producers write them.
struct Embedded {
  std::span<const std::uint8_t> file;
  bool composite = false;
  bool cff = false;
  std::string name = "Embedded";
  int flags = 32;
};
std::string embedded_font(cos::Document& doc, const Embedded& e, const std::u32string& shown) {
  const auto face = fonts::ParsedFace::parse(e.file);
  EXPECT_TRUE(face);
  if (!face) return "null";
  const auto advance = [&](std::uint32_t glyph) {
    return std::round(face->advance_units(glyph).value_or(0) * 1000.0 / face->units_per_em());
  };
  // A CFF program as the bare table: a simple font's as Type1C, a
  // composite font's as CIDFontType0C.
  cos::Dict program_dict;
  if (e.cff) program_dict.set("Subtype", cos::Object::name(e.composite ? "CIDFontType0C" : "Type1C"));
  const std::span<const std::uint8_t> bytes = e.cff ? fonts::testing::sfnt_table(e.file, "CFF ") : e.file;
  EXPECT_FALSE(bytes.empty());
  const std::uint32_t program = doc.add(cos::Object(cos::Stream::flate(std::move(program_dict), bytes)));
  const std::string descriptor = fmt::format(
      "<< /Type /FontDescriptor /FontName /{} /Flags {} /FontBBox [-500 -300 1500 1100] /ItalicAngle 0 "
      "/Ascent 700 /Descent -150 /CapHeight 700 /StemV 80 /{} {} 0 R >>",
      e.name, e.flags, e.cff ? "FontFile3" : "FontFile2", program);
  if (!e.composite) {
    std::vector<double> widths(224, 0);
    // This CFF program names its glyphs uniXXXX only: the encoding says so.
    std::string differences;
    for (const char32_t c : shown) {
      widths[*fonts::win_ansi_byte(c) - 32] = advance(face->glyph_index(c).value_or(0));
      differences += fmt::format("{} /uni{} ", *fonts::win_ansi_byte(c), hex4(static_cast<std::uint32_t>(c)));
    }
    std::string list;
    for (const double w : widths) list += fmt::format("{} ", w);
    return fmt::format(
        "<< /Type /Font /Subtype /{} /BaseFont /{} /FirstChar 32 /LastChar 255 /Widths [{}] /Encoding {} "
        "/FontDescriptor {} >>",
        e.cff ? "Type1" : "TrueType", e.name, list,
        e.cff ? "<< /BaseEncoding /WinAnsiEncoding /Differences [" + differences + "] >>" : "/WinAnsiEncoding",
        descriptor);
  }
  std::string w, map;
  for (const char32_t c : shown) {
    const std::uint32_t glyph = face->glyph_index(c).value_or(0);
    w += fmt::format("{} [{}] ", glyph, advance(glyph));
    map += fmt::format("<{}> <{}>\n", hex4(glyph), hex4(static_cast<std::uint32_t>(c)));
  }
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Shown def "
      "1 begincodespacerange <0000> <FFFF> endcodespacerange " +
      std::to_string(shown.size()) + " beginbfchar\n" + map +
      "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
  const std::uint32_t to_unicode = doc.add(cos::Object(cos::Stream::flate(cos::Dict(), cmap)));
  return fmt::format(
      "<< /Type /Font /Subtype /Type0 /BaseFont /{} /Encoding /Identity-H /ToUnicode {} 0 R /DescendantFonts "
      "[<< /Type /Font /Subtype /{} /BaseFont /{} /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
      "/Supplement 0 >> /DW 1000 /W [{}] /FontDescriptor {} >>] >>",
      e.name, to_unicode, e.cff ? "CIDFontType0" : "CIDFontType2", e.name, w, descriptor);
}

// A line's box holds the ink of its glyphs wherever it reaches: above the
// font's ascent and below its descent, before the start and past the end,
// in the standard fonts and in embedded TrueType and CFF programs, simple
// and composite. Its edges are pdftotext -bbox's, the glyphs' advances,
// except where the ink reaches beyond them.
TEST(TextEditsFile, LineBoxesHoldTheirInk) {
  const std::span<const std::uint8_t> ttf = fonts::ui_faces::jetbrains_mono();
  const std::span<const std::uint8_t> otf = fonts::ui_faces::inter_regular();
  const struct {
    std::string font;  // a standard font's name, or empty for `embedded`
    Embedded embedded;
    std::u32string text;
    bool overhangs = false;  // the ink reaches before the first advance and past the last
  } rows[] = {
      {"Helvetica", {}, U"\u00C5\u00C7gjy"},   {"Times-Italic", {}, U"fjordf", true},
      {"", {ttf, false, false}, U"\u00C5jgy"}, {"", {otf, false, true}, U"\u00C5jgy"},
      {"", {ttf, true, false}, U"\u00C5jgy"},  {"", {otf, true, true}, U"\u00C5jgy"},
  };
  cos::Document doc = cos::Document::new_empty();
  std::string fonts, content;
  double y = 740;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& r = rows[i];
    std::string shown;
    if (r.font.empty()) {
      fonts += fmt::format("/F{} {} ", i, embedded_font(doc, r.embedded, r.text));
      const auto face = fonts::ParsedFace::parse(r.embedded.file);
      for (const char32_t c : r.text)
        shown += r.embedded.composite ? hex4(face->glyph_index(c).value_or(0))
                                      : fmt::format("{:02X}", *fonts::win_ansi_byte(c));
    } else {
      fonts +=
          fmt::format("/F{} << /Type /Font /Subtype /Type1 /BaseFont /{} /Encoding /WinAnsiEncoding >> ", i, r.font);
      for (const char32_t c : r.text) shown += fmt::format("{:02X}", *fonts::win_ansi_byte(c));
    }
    content += fmt::format("BT /F{} 24 Tf 100 {} Td <{}> Tj ET\n", i, y, shown);
    y -= 60;
  }
  const std::uint32_t stream =
      doc.add(cos::Object(cos::Stream::from_raw(cos::Dict(), cos::Buffer(content.begin(), content.end()))));
  const std::uint32_t page =
      doc.add(parse("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(stream) +
                    " 0 R /Resources << /Font << " + fonts + ">> >> >>"));
  doc.set(1, 0, parse("<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>"));
  const std::vector<TextLine> lines = text_lines(doc, 0).value();
  ASSERT_EQ(lines.size(), std::size(rows));
  const std::string pdf = saved(doc, "line-ink.pdf");

  const auto bbox = cos::testing::capture({"pdftotext", "-q", "-enc", "UTF-8", "-bbox", pdf, "-"});
  ASSERT_TRUE(bbox && bbox->status == 0);
  const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
  std::vector<std::smatch> theirs;
  for (auto it = std::sregex_iterator(bbox->out.begin(), bbox->out.end(), word); it != std::sregex_iterator(); ++it)
    theirs.push_back(*it);
  ASSERT_EQ(theirs.size(), lines.size()) << bbox->out;
  std::vector<Rect> boxes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TextLine& l = lines[i];
    SCOPED_TRACE(platform::to_utf8(rows[i].text));
    EXPECT_EQ(l.text, platform::to_utf8(rows[i].text));
    EXPECT_EQ(theirs[i][3].str(), l.text);
    const double x0 = std::stod(theirs[i][1].str()), x1 = std::stod(theirs[i][2].str());
    if (rows[i].overhangs) {
      EXPECT_LT(l.bbox.x0, x0 - 1);
      EXPECT_GT(l.bbox.x1, x1 + 1);
    } else {
      EXPECT_NEAR(l.bbox.x0, x0, 0.05);
      EXPECT_NEAR(l.bbox.x1, x1, 0.05);
    }
    boxes.push_back(l.bbox);
  }
  const Ink ink = ink_outside(pdf, boxes, 792);
  EXPECT_GT(ink.dark, 1000u);
  EXPECT_EQ(ink.outside, std::vector<std::string>{});
}

// A paragraph of 300 Japanese characters and accented Greek and Cyrillic
// words, rewritten: every line stays within the paragraph's width, the text
// reads back whole and in order, and each line's box holds what it draws.
TEST(TextEditsFile, JapaneseGreekAndCyrillicParagraphRewritten) {
  if (fonts::quarn::document_faces().empty()) GTEST_SKIP() << "this build carries no Japanese-capable face";
  const std::u32string phrase = U"\u65E5\u672C\u8A9E\u306E\u6587\u7AE0\u3092\u6298\u308A\u8FD4\u3057\u307E\u3059\u3002";
  std::u32string japanese;
  while (japanese.size() < 300) japanese += phrase;
  japanese.resize(300);
  const std::string text = platform::to_utf8(japanese) +
                           " \u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC "
                           "\u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430";
  cos::Document doc = cos::Document::new_empty();
  const std::string content = "BT /F1 12 Tf 72 700 Td (A paragraph to rewrite) Tj ET";
  const std::uint32_t stream =
      doc.add(cos::Object(cos::Stream::from_raw(cos::Dict(), cos::Buffer(content.begin(), content.end()))));
  const std::uint32_t page =
      doc.add(parse("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 595 842] /Contents " + std::to_string(stream) +
                    " 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                    "/WinAnsiEncoding >> >> >> >>"));
  doc.set(1, 0, parse("<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>"));
  BlockStyle style;
  style.width = 300;
  ASSERT_TRUE(rewrite_block(doc, 0, 0, text, style));

  const std::vector<TextLine> lines = text_lines(doc, 0).value();
  ASSERT_GT(lines.size(), 3u);
  std::vector<Rect> boxes;
  for (const TextLine& l : lines) {
    SCOPED_TRACE(l.text);
    EXPECT_GE(l.bbox.x0, 72 - 0.5);
    EXPECT_LE(l.bbox.x1, 72 + 300 + 0.5);
    boxes.push_back(l.bbox);
  }
  const std::string pdf = saved(doc, "paragraph-ink.pdf");
  const auto read = cos::testing::capture({"pdftotext", "-q", "-raw", "-enc", "UTF-8", pdf, "-"});
  ASSERT_TRUE(read && read->status == 0);
  // The text without the breaks and spaces between lines, in composed form.
  const auto compact = [](const std::string& s) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    std::string out;
    nfc->normalize(icu::UnicodeString::fromUTF8(s), status).toUTF8String(out);
    EXPECT_TRUE(U_SUCCESS(status));
    std::erase_if(out, [](char c) { return c == ' ' || c == '\n' || c == '\f'; });
    return out;
  };
  EXPECT_EQ(compact(read->out), compact(text));
  const Ink ink = ink_outside(pdf, boxes, 842);
  EXPECT_GT(ink.dark, 1000u);
  EXPECT_EQ(ink.outside, std::vector<std::string>{});
}

// A justified paragraph as TeX sets it: an embedded subset face that maps
// only the characters it shows (no space: words are apart by moves), each
// line but the last stretched to the full width. One word typed into it
// keeps the face for every character it has and sets the others in the
// standard family of the face's look; the paragraph stays justified on its
// own lines, and nothing outside its box changes.
TEST(TextEditsFile, TypedWordKeepsAJustifiedParagraphsFaceAndBox) {
  const std::span<const std::uint8_t> ttf = fonts::ui_faces::inter_regular();
  const auto face = fonts::ParsedFace::parse(ttf);
  ASSERT_TRUE(face);
  const std::string text =
      "Papers set in a justified face keep their lines flush at both edges while the last line of each paragraph "
      "stops where its words end, as this one does here.";
  const std::string next = "The next paragraph.";
  std::u32string shown;
  for (const char32_t c : platform::decode_utf8_lossy(text + next)) {
    if (c != U' ' && shown.find(c) == std::u32string::npos) shown += c;
  }
  const struct {
    std::string name;
    int flags;
    std::string word;                   // typed after the third word
    std::optional<std::string> notice;  // the face the lacking characters were set in
  } rows[] = {
      {"ABCDEF+NimbusRomNo9L-Regu", 4, "flush", std::nullopt},
      {"ABCDEF+NimbusRomNo9L-Regu", 4, "zigzag", "Times-Roman"},
      {"GHIJKL+SFRM1000", 6, "zigzag", "Times-Roman"},  // serif by its flags alone
  };
  constexpr double kSize = 10, kWidth = 300, kPitch = 12;
  const auto advance = [&](char32_t c) {
    return std::round(face->advance_units(face->glyph_index(c).value_or(0)).value_or(0) * 1000.0 /
                      face->units_per_em());
  };
  const auto hex = [&](std::string_view word) {
    std::string out = "<";
    for (const char32_t c : platform::decode_utf8_lossy(word)) out += hex4(face->glyph_index(c).value_or(0));
    return out + ">";
  };
  const auto wide = [&](std::string_view word) {
    double w = 0;
    for (const char32_t c : platform::decode_utf8_lossy(word)) w += advance(c) * kSize / 1000;
    return w;
  };
  // The lines, filled at a quarter-em gap, then stretched.
  std::vector<std::vector<std::string>> lines{{}};
  double used = 0;
  for (const std::string_view word : platform::split_if(text, [](char32_t c) { return c == U' '; })) {
    const double w = wide(word);
    if (!lines.back().empty() && used + 2.5 + w > kWidth) {
      lines.emplace_back();
      used = 0;
    }
    used += (lines.back().empty() ? 0 : 2.5) + w;
    lines.back().emplace_back(word);
  }
  ASSERT_GE(lines.size(), 3u);

  for (const auto& r : rows) {
    SCOPED_TRACE(r.name + " " + r.word);
    cos::Document doc = cos::Document::new_empty();
    const std::string font = embedded_font(doc, {ttf, true, false, r.name, r.flags}, shown);
    std::string content = "BT /F0 10 Tf 1 0 0 1 72 700 Tm\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
      double words = 0;
      for (const std::string& w : lines[i]) words += wide(w);
      const double gaps = static_cast<double>(lines[i].size() - 1);
      const double gap = i + 1 < lines.size() ? (kWidth - words) / gaps : 2.5;
      content += i > 0 ? fmt::format("0 -{} Td [", kPitch) : "[";
      for (std::size_t j = 0; j < lines[i].size(); ++j)
        content += (j > 0 ? fmt::format(" {:.3f} ", -gap * 1000 / kSize) : "") + hex(lines[i][j]);
      content += "] TJ\n";
    }
    content += "/F0 12 Tf 0 -30 Td [" + hex("The") + " -250 " + hex("next") + " -250 " + hex("paragraph.") + "] TJ ET";
    const std::uint32_t stream =
        doc.add(cos::Object(cos::Stream::from_raw(cos::Dict(), cos::Buffer(content.begin(), content.end()))));
    const std::uint32_t page =
        doc.add(parse(fmt::format("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Contents {} 0 R "
                                  "/Resources << /Font << /F0 {} >> >> >>",
                                  stream, font)));
    doc.set(1, 0, parse("<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>"));
    const std::vector<TextBlock> before = text_blocks(doc, 0).value();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(before[0].text, text);
    ASSERT_EQ(before[0].lines.size(), lines.size());
    const Rect box = before[0].bbox;
    const Grey old = grey_page(saved(doc, "justified-before.pdf"), 100);

    std::string typed = text;
    std::size_t third = 0;
    for (int i = 0; i < 3; ++i) third = typed.find(' ', third) + 1;
    typed.insert(third, r.word + " ");
    EXPECT_EQ(rewrite_block(doc, 0, 0, typed, BlockStyle{}).value(), r.notice);

    // Runs in another font are lines of their own to the reader: the
    // paragraph's lines are its baselines.
    const std::vector<TextLine> drawn = text_lines(doc, 0).value();
    std::map<double, std::vector<const TextLine*>, std::greater<>> baselines;
    for (const TextLine& l : drawn) baselines[std::round(l.origin.y * 100) / 100].push_back(&l);
    ASSERT_EQ(baselines.size(), lines.size() + 1);
    std::size_t i = 0;
    for (const auto& [y, runs] : baselines) {
      SCOPED_TRACE(y);
      double x0 = runs.front()->bbox.x0, x1 = runs.front()->bbox.x1;
      for (const TextLine* l : runs) {
        x0 = std::min(x0, l->bbox.x0);
        x1 = std::max(x1, l->bbox.x1);
        EXPECT_TRUE(l->font == "F0" || (r.notice && l->text == "z")) << l->font << " " << l->text;
      }
      if (i == lines.size()) {
        EXPECT_EQ(runs.front()->text, next);
        break;
      }
      EXPECT_NEAR(y, 700 - kPitch * static_cast<double>(i), 0.01);
      EXPECT_NEAR(x0, box.x0, 0.5);
      if (i + 1 < lines.size()) {
        EXPECT_NEAR(x1, box.x1, 0.5);
      }
      ++i;
    }
    const std::string pdf = saved(doc, "justified-after.pdf");
    const auto read = cos::testing::capture({"pdftotext", "-q", "-raw", "-enc", "UTF-8", pdf, "-"});
    ASSERT_TRUE(read && read->status == 0);
    std::string flat = read->out;
    std::ranges::replace(flat, '\n', ' ');
    EXPECT_NE(flat.find(typed.substr(0, third + r.word.size())), std::string::npos) << read->out;

    const Grey now = grey_page(pdf, 100);
    ASSERT_EQ(now.pixels.size(), old.pixels.size());
    ASSERT_GT(old.width, 0u);
    std::size_t changed = 0;
    constexpr double kPixel = 0.72;
    for (std::size_t row = 0; row < now.height; ++row) {
      for (std::size_t col = 0; col < now.width; ++col) {
        const double x = static_cast<double>(col) * kPixel, y = 792 - static_cast<double>(row) * kPixel;
        const bool inside = x + kPixel > box.x0 - 1 && x < box.x1 + 1 && y > box.y0 - 1 && y - kPixel < box.y1 + 1;
        if (!inside && now.at(row, col) != old.at(row, col)) ++changed;
      }
    }
    EXPECT_EQ(changed, 0u);
  }
}

// The paragraphs of a two-column page set as a typesetter sets a paper: a
// word in italics, the punctuation after it in roman, symbols, subscripts
// and superscripts in smaller sizes of other fonts, each placed by its own
// text matrix. Their words (white-space separated, punctuation included)
// are pdftotext -raw's.
TEST(TextEditsFile, TwoColumnParagraphsHoldTheWordsOfPdftotext) {
  // Courier at 7 points: every glyph 4.2 points wide, 3 in the 5-point
  // scripts. R roman, I italic, S symbol, b subscript, p superscript.
  struct Piece {
    char style;
    std::string_view text;
  };
  const std::vector<std::vector<Piece>> rows = {
      {{'R', "The trace of the loop is the unit of "}, {'I', "code generation"}, {'R', ". General"}},
      {{'R', "rules hold for every set "},
       {'S', "{"},
       {'I', "i"},
       {'b', "2"},
       {'I', ",i"},
       {'b', "3"},
       {'S', "}"},
       {'R', " of"}},
      {{'R', "nested loops, as in Gal"}, {'p', "+"}, {'R', ", which records"}},
      {{'R', "types at each "}, {'I', "guard"}, {'R', "; the trace tree "}, {'I', "T"}, {'b', "1"}},
      {{'R', "grows when a side exit "}, {'I', "e"}, {'b', "k"}, {'R', " becomes hot."}},
      {{'R', "Loops nest: "}, {'I', "x"}, {'b', "2"}, {'R', " + "}, {'I', "y"}, {'b', "2"}, {'R', " is typed once,"}},
      {{'R', "then "}, {'I', "specialised"}, {'R', " (see Section 3). A recorder runs"}},
      {{'R', "beside the interpreter and writes each operation"}},
      {{'R', "it sees into the trace, with the types of values"}},
      {{'R', "read from the stack and from the heap at the time."}},
  };
  std::string content = "BT\n";
  for (int column = 0; column < 2; ++column) {
    for (int copy = 0; copy < 3; ++copy) {
      for (std::size_t r = 0; r < rows.size(); ++r) {
        double x = column == 0 ? 72 : 320;
        const double y = 720 - 9.0 * static_cast<double>(copy * rows.size() + r) - 30.0 * copy;
        for (const auto& [style, text] : rows[r]) {
          const bool script = style == 'b' || style == 'p';
          const double size = script ? 5 : 7;
          const double rise = style == 'b' ? -1.5 : style == 'p' ? 2.5 : 0;
          const char* font = style == 'I' ? "F2" : style == 'S' ? "F3" : script ? "F4" : "F1";
          content += fmt::format("/{} {} Tf 1 0 0 1 {} {} Tm ({}) Tj\n", font, size, x, y + rise, text);
          x += 0.6 * size * static_cast<double>(text.size());
        }
      }
    }
  }
  content += "ET\n";
  cos::Document doc = cos::Document::new_empty();
  const std::uint32_t stream =
      doc.add(cos::Object(cos::Stream::from_raw(cos::Dict(), cos::Buffer(content.begin(), content.end()))));
  std::string fonts;
  for (const auto& [name, base] : std::vector<std::pair<std::string, std::string>>{
           {"F1", "Courier"}, {"F2", "Courier-Oblique"}, {"F3", "Courier-Bold"}, {"F4", "Courier"}})
    fonts += fmt::format("/{} << /Type /Font /Subtype /Type1 /BaseFont /{} >> ", name, base);
  const std::uint32_t page =
      doc.add(parse("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(stream) +
                    " 0 R /Resources << /Font << " + fonts + ">> >> >>"));
  doc.set(1, 0, parse("<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>"));
  const auto bytes = cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes);
  cos::testing::write_file("two-columns.pdf",
                           std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  const auto raw = cos::testing::capture({"pdftotext", "-q", "-raw", "-enc", "UTF-8", "two-columns.pdf", "-"});
  ASSERT_TRUE(raw && raw->status == 0);

  using Words = std::map<std::string, std::size_t>;
  const auto words_of = [](const std::string& text) {
    Words words;
    std::istringstream in(text);
    for (std::string w; in >> w;) ++words[w];
    return words;
  };
  const std::vector<TextBlock> blocks = text_blocks(doc, 0).value();
  std::string ours;
  for (const TextBlock& block : blocks) ours += block.text + "\n";
  const Words a = words_of(ours), b = words_of(raw->out);
  std::size_t shared = 0, either = 0;
  for (const auto& [w, n] : a) {
    const auto it = b.find(w);
    shared += it == b.end() ? 0 : std::min(n, it->second);
    either += it == b.end() ? n : std::max(n, it->second);
  }
  for (const auto& [w, n] : b) either += a.contains(w) ? 0 : n;
  const double agreement = static_cast<double>(shared) / static_cast<double>(either);
  EXPECT_GE(agreement, 0.95) << ours << "\n---\n" << raw->out;
  std::printf("word agreement with pdftotext -raw: %.3f\n", agreement);
}

}  // namespace
}  // namespace tavrel::edit::text
