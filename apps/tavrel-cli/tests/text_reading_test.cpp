// Page text as a reader sees it, through the console program: the page
// text (`text`) and the editing reader (`run` with text_lines and
// text_paragraphs) on pages of doubled strings, a raised glyph, Type 3
// names and a right-to-left line set glyph by glyph.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "json/read.h"
#include "json/write.h"
#include "platform/text.h"
#include "visual_order.h"

namespace tavrel::cli {
namespace {

using testing::CliRun;
using testing::run_cli;

// One page drawing `content` with Helvetica as F1 and, when given, a
// Type 3 font F3 with the `type3` entries (its /Encoding) and a ToUnicode
// map of the given bfchar lines.
std::string page_pdf(const std::string& content, const std::string& type3 = "", const std::string& to_unicode = "") {
  render::testing::PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  std::string fonts = "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  if (!type3.empty()) {
    std::string map;
    if (!to_unicode.empty()) {
      map = fmt::format(" /ToUnicode {} 0 R",
                        pdf.add_stream("",
                                       "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                                       "1 begincodespacerange <00> <FF> endcodespacerange\n" +
                                           to_unicode + "\nendcmap end end"));
    }
    const int proc = pdf.add_stream("", "500 0 0 0 500 700 d1 0 0 500 700 re f");
    std::string widths;
    for (int i = 0; i < 256; ++i) widths += "500 ";
    fonts += fmt::format(
        " /F3 << /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /square {0} 0 R /triangle {0} 0 R /a192 {0} 0 R >> /FirstChar 0 /LastChar 255 "
        "/Widths [{1}] /Resources << >> {2}{3} >>",
        proc, widths, type3, map);
  }
  const int stream = pdf.add_stream("", content);
  const int page = pdf.add(fmt::format(
      "<< /Type /Page /Parent {} 0 R /MediaBox [0 0 612 792] /Resources << /Font << {} >> >> /Contents {} 0 R >>",
      pages, fonts, stream));
  pdf.set(pages, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 >>", page));
  pdf.set(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", pages));
  return pdf.build(catalog);
}

// The "text" members of a listing's items.
std::vector<std::string> texts(const json::Value& listing, const char* key) {
  std::vector<std::string> out;
  const json::Value* items = listing.get(key);
  if (!items || !items->as_array()) return out;
  for (const json::Value& item : *items->as_array()) {
    const json::Value* text = item.get("text");
    out.push_back(text && text->as_string() ? *text->as_string() : "?");
  }
  return out;
}

// A right-to-left line (logical order) set glyph by glyph from the right,
// the digits' runs left to right, in one text object or a text object per
// glyph, a space being a 3-point gap; each glyph a 6-point box of F3,
// whose ToUnicode map gives the character.
std::string right_to_left_pdf(const std::u32string& logical, bool one_object = true) {
  const std::vector<std::size_t> order = cos::testing::seen_from_left(logical);
  std::vector<double> x(logical.size());
  double at = 100;
  for (const std::size_t i : order) {
    x[i] = at;
    at += logical[i] == U' ' ? 3 : 6;
  }
  std::u32string chars;
  std::string content = one_object ? "BT /F3 12 Tf\n" : "";
  for (std::size_t i = 0; i < logical.size(); ++i) {
    const char32_t c = logical[i];
    if (c == U' ') continue;
    std::size_t code = chars.find(c);
    if (code == std::u32string::npos) {
      code = chars.size();
      chars.push_back(c);
    }
    content += fmt::format("{}1 0 0 1 {:.1f} 700 Tm <{:02X}> Tj{}\n", one_object ? "" : "BT /F3 12 Tf ", x[i],
                           0x41 + code, one_object ? "" : " ET");
  }
  if (one_object) content += "ET\n";
  std::string map = fmt::format("{} beginbfchar", chars.size());
  for (std::size_t k = 0; k < chars.size(); ++k)
    map += fmt::format(" <{:02X}> <{:04X}>", 0x41 + k, static_cast<std::uint32_t>(chars[k]));
  map += " endbfchar";
  return page_pdf(content, "/Encoding << /Differences [65 /square] >>", map);
}

TEST(CliText, PagesReadAsAReaderSeesThem) {
  const std::string question = platform::to_utf8(
      U"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05DE\u05D4 \u05E9\u05DC\u05D5\u05DD "
      U"\u05DB\u05D5\u05DC\u05DD?");
  const std::string section = platform::to_utf8(
      U"\u05E1\u05E2\u05D9\u05E3 15(\u05D1)(4) \u05DC\u05D7\u05D5\u05E7 \u05DE\u05D1\u05E7\u05E8 "
      U"\u05D4\u05DE\u05D3\u05D9\u05E0\u05D4.");
  const struct {
    const char* name;
    std::string pdf;
    std::string page_text;
    std::vector<std::string> lines;  // of the editing reader
    std::vector<std::string> paragraphs;
  } cases[] = {
      // Two text objects: two lines for the editing reader, never mixed.
      {"a string drawn again 10 pt beside itself",
       page_pdf("BT /F1 14 Tf 72 700 Td (twice) Tj ET BT /F1 14 Tf 82 700 Td (twice) Tj ET"),
       "twice\n",
       {"twice", "twice"},
       {"twice", "twice"}},
      {"a raised glyph",
       page_pdf("BT /F1 12 Tf 72 700 Td (E = mc) Tj /F1 8 Tf 10 Ts (2) Tj ET"),
       "E = mc2\n",
       {"E = mc2"},
       {"E = mc2"}},
      {"Type 3 glyph names outside the short list",
       page_pdf("BT /F3 12 Tf 72 700 Td (ABC) Tj ET", "/Encoding << /Differences [65 /square /triangle /a192] >>"),
       "\u25A1\u25B3\u00C0\n",
       {"\u25A1\u25B3\u00C0"},
       {"\u25A1\u25B3\u00C0"}},
      {"a right-to-left line set glyph by glyph",
       right_to_left_pdf(U"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05DE\u05D4 "
                         U"\u05E9\u05DC\u05D5\u05DD \u05DB\u05D5\u05DC\u05DD?"),
       question + "\n",
       {question},
       {question}},
      {"a right-to-left line set a text object per glyph",
       right_to_left_pdf(platform::decode_utf8_lossy(section), false),
       section + "\n",
       {section},
       {section}},
  };
  for (const auto& c : cases) {
    testing::TempDir dir;
    const std::string file = (dir / "page.pdf").string();
    testing::write_file(file, c.pdf);
    const CliRun text = run_cli({"text", file});
    EXPECT_EQ(text.code, 0) << c.name << ": " << text.err;
    EXPECT_EQ(text.out, c.page_text) << c.name;

    testing::write_file(dir / "steps.json", R"([{"tool": "doc_open", "args": {"path": ")" + file +
                                                R"("}}, {"tool": "text_lines", "args": {"doc": 1, "page": 1}},
                                                {"tool": "text_paragraphs", "args": {"doc": 1, "page": 1}}])");
    const CliRun run = run_cli({"run", "--script", (dir / "steps.json").string()});
    EXPECT_EQ(run.code, 0) << c.name << ": " << run.err;
    std::vector<json::Value> results;
    std::size_t from = 0;
    for (std::size_t end; (end = run.out.find("\n}\n", from)) != std::string::npos; from = end + 3) {
      auto value = json::parse(std::string_view(run.out).substr(from, end + 2 - from));
      results.push_back(value ? std::move(*value) : json::Value());
    }
    ASSERT_EQ(results.size(), 3u) << c.name << ": " << run.out;
    EXPECT_EQ(texts(results[1], "lines"), c.lines) << c.name;
    EXPECT_EQ(texts(results[2], "paragraphs"), c.paragraphs) << c.name;
  }
}

// A line of Type 3 text, once the editing reader finds it, is rewritten like
// any other: the characters its font lacks come from the fallback fonts.
TEST(CliText, Type3LinesAreEditedLikeAnyOther) {
  testing::TempDir dir;
  const std::string file = (dir / "page.pdf").string();
  const std::string out = (dir / "out.pdf").string();
  testing::write_file(file, page_pdf("BT /F3 12 Tf 72 700 Td (Hello) Tj ET",
                                     "/Encoding << /Differences [72 /H 101 /e 108 /l 111 /o] >>"));
  testing::write_file(
      dir / "steps.json",
      R"([{"tool": "doc_open", "args": {"path": ")" + file +
          R"("}}, {"tool": "text_edit", "args": {"doc": 1, "page": 1, "line": 1, "text": "Hello there"}},
                          {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
          out + R"("}}])");
  const CliRun run = run_cli({"run", "--script", (dir / "steps.json").string()});
  ASSERT_EQ(run.code, 0) << run.err << run.out;
  const CliRun text = run_cli({"text", out});
  EXPECT_EQ(text.code, 0) << text.err;
  EXPECT_EQ(text.out, "Hello there\n");
}

// Files of the shared findings that read as nothing before: CID text
// whose ToUnicode map leaves its codes to a predefined map or to the
// font's collection, and an AES-256 file whose empty password is the owner
// password. `text` reads them as pdftotext does, and search finds them.
TEST(CliText, FindingsReadAsOtherReadersReadThem) {
  const struct {
    const char* file;
    std::string text;
    std::string found;
    int count;
  } cases[] = {
      {"text-cid-type0c-tounicode.pdf", "인터뷰●홍인혜카피라이터", "홍인혜", 1},
      {"text-cid-truetype-tounicode.pdf", "嘆囈貭鍔嘆囈貭鍔", "貭鍔", 2},
      {"aes256-empty-owner-password.pdf", "should be encrypting this.", "encrypting", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = cos::testing::finding(c.file).string();
    if (!std::filesystem::exists(path)) continue;
    const CliRun text = run_cli({"text", path});
    EXPECT_EQ(text.code, 0) << text.err;
    EXPECT_NE(text.out.find(c.text), std::string::npos) << text.out;
    const cos::testing::TempDir dir;
    const CliRun found = testing::run_script(dir, fmt::format(R"([{{"tool": "doc_open", "args": {{"path": {}}}}},
                             {{"tool": "text_find", "args": {{"doc": 1, "query": "{}"}}}}])",
                                                              json::write(json::Value(path)), c.found));
    ASSERT_EQ(found.code, 0) << found.err;
    EXPECT_NE(found.out.find(fmt::format("\"count\": {},", c.count)), std::string::npos) << found.out;
  }
}

}  // namespace
}  // namespace tavrel::cli
