// Text edits saved to a file and read back by the peer tools: the file
// stays in the test's build folder (text-edits.pdf) to be looked at.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <regex>

#include "corpus.h"
#include "cos/writer.h"
#include "edit/text/lines.h"
#include "edit/text/rewrite.h"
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
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NEAR(lines[i].bbox.x0, theirs[i].first, 0.05) << shows[i].second;
    EXPECT_NEAR(lines[i].bbox.x1, theirs[i].second, 0.05) << shows[i].second;
  }
}

}  // namespace
}  // namespace tavrel::edit::text
