// Page objects moved together from the console: listed, moved by one offset
// with their generation, the saved file's words read back by pdftotext,
// and a stale generation and a broken replacement picture refused.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "cli_fixture.h"
#include "json/read.h"
#include "json/write.h"
#include "platform/process.h"
#include "raw_png.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::mcp;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// A paragraph of Helvetica and a 4 × 2 image drawn 100 × 50 at (300, 400).
std::string generated_pdf() {
  render::testing::PdfFixture pdf;
  // Page and pages name each other, as /Parent and /Kids, so the numbers are reserved first and
  // the bodies filled in by set() once the page's number is known.
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // Eight bits a pixel and 4 × 2 pixels need exactly the eight bytes given.
  const int image =
      pdf.add_stream("/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                     std::string("\x20\x40\x60\x80\xA0\xC0\xE0\xFF", 8));
  // The cm matrix stretches the unit square that an image fills to 100 × 50, with y counted up
  // from the page's foot; q and Q keep it from anything drawn later.
  const int content =
      pdf.add_stream("", "BT /F1 12 Tf 72 700 Td (Alpha paragraph) Tj ET q 100 0 0 50 300 400 cm /Im0 Do Q");
  const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(pages) +
                           " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + std::to_string(font) +
                           " 0 R >> /XObject << /Im0 " + std::to_string(image) + " 0 R >> >> /Contents " +
                           std::to_string(content) + " 0 R >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  return pdf.build(catalog);
}

// Each word's box (x min, y min, x max, y max; y down) as pdftotext -bbox
// reads it, by text.
std::map<std::string, std::array<double, 4>> words(const std::filesystem::path& path) {
  std::map<std::string, std::array<double, 4>> out;
  const auto run = capture({"pdftotext", "-bbox", path.string(), "-"});
  // A failed run yields an empty map, which the caller sees as missing words.
  if (!run || run->status != 0) return out;
  static const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  // A word that occurs twice keeps only its last box, so the words looked up must be unique on the
  // page.
  for (auto it = std::sregex_iterator(run->out.begin(), run->out.end(), word); it != std::sregex_iterator(); ++it)
    out[(*it)[5]] = {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])};
  return out;
}

// Expects a "rect" of at least four numbers, taken as two corners: x, y, x, y.
std::array<double, 4> rect_of(const json::Value& object) {
  std::array<double, 4> r{};
  const json::Array& a = *object["rect"].as_array();
  for (std::size_t i = 0; i < 4; ++i) r[i] = *a[i].as_f64();
  return r;
}

// Two sessions: the first gives the rectangles, the generation and before.pdf to compare with; the
// second repeats the same open and add, so that generation must still hold there when the move
// quotes it.
TEST(ObjectTools, MovedTogetherFromTheConsole) {
  TempDir dir;
  write_file(dir / "page.pdf", generated_pdf());
  // The PNG signature is right but plain text follows it, so the file passes for a picture only by
  // its first eight bytes.
  write_file(dir / "broken.png", "\x89PNG\r\n\x1a\n broken");
  // Two rows of three bytes: a 0 for PNG's "no filter", then two grey pixels.
  const auto png = create::testing::raw_png(2, 2, 0, false, std::vector<std::uint8_t>{0, 10, 20, 0, 30, 40});
  write_file(dir / "pic.png", std::string(png.begin(), png.end()));
  const std::string open = R"({"path": ")" + (dir / "page.pdf").string() + R"("})";
  const std::string add = R"({"doc": 1, "page": 1, "at": [300, 100], "text": "Boxed words"})";
  const std::string list = R"({"doc": 1, "page": 1})";
  const auto first = mcp(dir, {{"doc_open", open},
                               {"page_add_text", add},
                               {"object_list", list},
                               {"doc_save", R"({"doc": 1, "path": ")" + (dir / "before.pdf").string() + R"("})"}});
  ASSERT_EQ(first.size(), 4u);
  const json::Value& listed = first[2];
  ASSERT_EQ(listed["count"], json::Value(3)) << json::write(listed);
  std::vector<std::string> kinds;
  for (const json::Value& o : *listed["objects"].as_array()) kinds.push_back(*o["kind"].as_string());
  // The order matters too: the rectangles are later compared by position in the list.
  EXPECT_EQ(kinds, (std::vector<std::string>{"added", "text", "image"}));
  // Kept as JSON text, to be pasted unchanged into the later calls.
  const std::string generation = json::write(listed["generation"]);

  // Indexes count within a kind, so all three objects are number 1.
  const std::string all =
      R"("objects": [{"kind": "added", "index": 1}, {"kind": "text", "index": 1}, {"kind": "image", "index": 1}])";
  // Answers are checked by position, so a call added here shifts the numbers below. after.pdf is
  // saved before the picture is added and so holds the move alone. The second object_move quotes
  // the generation from before the first one, which makes it stale.
  const auto second = mcp(
      dir,
      {{"doc_open", open},
       {"page_add_text", add},
       {"object_move",
        R"({"doc": 1, "page": 1, )" + all + R"(, "offset": [30, 10], "generation": )" + generation + "}"},
       {"object_list", list},
       {"doc_save", R"({"doc": 1, "path": ")" + (dir / "after.pdf").string() + R"("})"},
       {"object_move", R"({"doc": 1, "page": 1, )" + all + R"(, "offset": [1, 1], "generation": )" + generation + "}"},
       {"page_add_image", R"({"doc": 1, "page": 1, "path": ")" + (dir / "pic.png").string() + R"("})"},
       {"content_update",
        R"({"doc": 1, "page": 1, "index": 2, "rotate": 90, "image": ")" + (dir / "broken.png").string() + R"("})"},
       {"doc_list", "{}"}});
  ASSERT_EQ(second.size(), 9u);
  EXPECT_EQ(second[2]["moved"], json::Value(3)) << json::write(second[2]);
  EXPECT_EQ(second[2]["undo"], json::Value("Move objects"));
  EXPECT_EQ(second[5], json::Value("error: the document changed; call object_list again before moving"));
  EXPECT_EQ(second[6]["undo"], json::Value("Add image")) << json::write(second[6]);
  // A refusal is a JSON string, not an object; eight characters cover the opening quote and
  // "error: ".
  EXPECT_EQ(json::write(second[7]).substr(0, 8), "\"error: ") << json::write(second[7]);
  // The last undo step is still the added picture: the refused update left no step of its own, not
  // even for its rotation.
  EXPECT_NE(json::write(second[8]).find(R"("undo":"Add image")"), std::string::npos) << json::write(second[8]);

  // The listed rectangles moved by (+30, +10) displayed points.
  const json::Array& was = *listed["objects"].as_array();
  const json::Array& now = *second[3]["objects"].as_array();
  ASSERT_EQ(now.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto a = rect_of(was[i]), b = rect_of(now[i]);
    // Even k is an x and gains 30, odd k a y and gains 10. The image, drawn 400 to 450 up a
    // 792-point page, spans 342 to 392 counted down, and 352 to 402 once moved.
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(b[k], a[k] + (k % 2 ? 10 : 30), 0.01) << i << " " << k;
  }
  // And so did the words of the paragraph and of the box in the saved file.
  const auto before = words(dir / "before.pdf");
  const auto after = words(dir / "after.pdf");
  // The first two words come from the page's own content, the last two from the added box.
  for (const char* w : {"Alpha", "paragraph", "Boxed", "words"}) {
    // Stops here when a word is missing, since at() below would throw.
    ASSERT_TRUE(before.contains(w) && after.contains(w)) << w;
    for (std::size_t k = 0; k < 4; ++k)
      EXPECT_NEAR(after.at(w)[k], before.at(w)[k] + (k % 2 ? 10 : 30), 0.01) << w << " " << k;
  }
}

}  // namespace
}  // namespace tavrel::cli
