// Over real files of the shared corpus, set in a subset-embedded font, a
// standard font and a Type 3 font: a line replaced and saved reads back in
// poppler with the new text in the place of the old, the saved files pass
// qpdf --check and mutool draw, and a paragraph rewritten with its own
// text leaves the rest of the page as it was drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "corpus.h"
#include "cos/writer.h"
#include "edit/text/rewrite.h"

namespace tavrel::edit::text {
namespace {

namespace fs = std::filesystem;

struct Sample {
  std::string_view file;
  std::string_view why;
  // The file's first line is first set in generated Type 3 fonts: the
  // corpus has no Type 3 text that the line reader can read (glyph names
  // without characters, or a ToUnicode map of one code).
  bool in_type3 = false;
};

const Sample kSamples[] = {
    {"pdfjs/annotation-highlight-without-appearance.pdf", "a subset-embedded TrueType font"},
    {"qpdf/xref-range.pdf", "Helvetica, not embedded"},
    {"pdfjs/annotation-highlight-without-appearance.pdf", "generated Type 3 fonts", true},
};

fs::path corpus_path(std::string_view name) { return fs::path(TAVREL_CORPUS_DIR) / name; }

const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE8\xA1\x8C";  // 日本語の行

std::string saved(const cos::Document& doc, const fs::path& path) {
  const auto bytes = cos::writer::write_full(doc, {});
  EXPECT_TRUE(bytes);
  if (!bytes) return {};
  cos::testing::write_file(path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  return path.string();
}

// The sample's file, or the file saved after its first line was set in
// Type 3 fonts; empty when it is not there (or needs a face this build lacks).
std::string sample_file(const Sample& sample, const cos::testing::TempDir& dir);

std::string first_page_text(const std::string& file) {
  const auto run = cos::testing::capture({"pdftotext", "-q", "-raw", "-enc", "UTF-8", "-l", "1", file, "-"});
  return run && run->status == 0 ? run->out : std::string();
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = 0; !part.empty() && (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

// mutool draws the file without an error.
bool draws_clean(const std::string& file) {
  const auto run = cos::testing::capture({"mutool", "draw", "-q", "-o", "/dev/null", "-F", "png", file, "1"}, true);
  return run && run->status == 0 && run->out.find("error") == std::string::npos;
}

// A PPM picture of the first page at 100 dpi: width, height and RGB rows.
struct Picture {
  std::size_t width = 0, height = 0;
  std::string rgb;
};
Picture rendered(const std::string& file) {
  const auto run = cos::testing::capture({"pdftoppm", "-q", "-r", "100", "-f", "1", "-l", "1", file});
  Picture p;
  if (!run || run->status != 0) return p;
  std::size_t maxval = 0;
  int read = 0;
  if (std::sscanf(run->out.c_str(), "P6 %zu %zu %zu%n", &p.width, &p.height, &maxval, &read) != 3) return p;
  p.rgb = run->out.substr(static_cast<std::size_t>(read) + 1);
  return p;
}

std::string sample_file(const Sample& sample, const cos::testing::TempDir& dir) {
  const fs::path path = corpus_path(sample.file);
  if (!fs::exists(path)) return {};
  if (!sample.in_type3) return path.string();
  if (fonts::quarn::document_faces().empty()) return {};
  auto doc = cos::Document::open(cos::testing::read_file(path));
  if (!doc || !replace_line(*doc, 0, 0, kJapanese)) return {};
  return saved(*doc, dir / "type3.pdf");
}

TEST(CorpusRewrite, ReplacedLinesReadBackAndSavedFilesAreClean) {
  const bool japanese = !fonts::quarn::document_faces().empty();
  cos::testing::TempDir dir;
  for (const Sample& sample : kSamples) {
    SCOPED_TRACE(std::string(sample.file) + ": " + std::string(sample.why));
    const std::string path = sample_file(sample, dir);
    if (path.empty()) continue;
    auto original = cos::Document::open(cos::testing::read_file(path));
    ASSERT_TRUE(original);
    const std::vector<TextLine> lines = text_lines(*original, 0).value();
    ASSERT_FALSE(lines.empty());
    const std::string before = first_page_text(path);
    const std::string old = lines[0].text;
    ASSERT_GT(count(before, old), 0U) << old;

    std::vector<std::string> texts = {"Edited line",
                                      "Caf\xC3\xA9 \xC3\xA9"
                                      "dit\xC3\xA9"};
    if (japanese) texts.push_back("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    for (const std::string& text : texts) {
      cos::Document doc = original->clone();
      auto notice = replace_line(doc, 0, 0, text);
      ASSERT_TRUE(notice) << text << ": " << notice.error().display();
      const std::string file = saved(doc, dir / "line.pdf");
      const std::string after = first_page_text(file);
      EXPECT_EQ(count(after, text), 1U) << text << "\n" << after;
      EXPECT_LT(count(after, old), count(before, old)) << text << "\n" << after;
      const auto check = cos::testing::capture({"qpdf", "--check", file});
      ASSERT_TRUE(check);
      EXPECT_EQ(check->status, 0) << check->out;
      EXPECT_TRUE(draws_clean(file)) << text;
    }
  }
}

TEST(CorpusRewrite, ParagraphRewrittenWithItsOwnTextLeavesTheRestOfThePage) {
  cos::testing::TempDir dir;
  for (const Sample& sample : kSamples) {
    SCOPED_TRACE(std::string(sample.file) + ": " + std::string(sample.why));
    const std::string path = sample_file(sample, dir);
    if (path.empty()) continue;
    auto doc = cos::Document::open(cos::testing::read_file(path));
    ASSERT_TRUE(doc);
    const std::vector<TextBlock> blocks = text_blocks(*doc, 0).value();
    ASSERT_FALSE(blocks.empty());
    const model::Page page = page_dict(*doc, 0).value();
    ASSERT_EQ(page.rotation(*doc), 0);
    const auto crop = page.crop(*doc);
    const Picture before = rendered(path);
    ASSERT_GT(before.width, 0U);
    ASSERT_TRUE(rewrite_block(*doc, 0, 0, std::nullopt, {}));
    const Picture after = rendered(saved(*doc, dir / "paragraph.pdf"));
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);

    // Rows of the paragraph's band, a size above and below, may differ.
    const Rect& box = blocks[0].bbox;
    const double dpi = 100.0 / 72;
    const auto row = [&](double y) { return (crop.y1 - y) * dpi; };
    const double top = row(box.y1 + blocks[0].size);
    const double bottom = row(box.y0 - blocks[0].size);
    std::size_t differing = 0;
    for (std::size_t y = 0; y < before.height; ++y) {
      if (static_cast<double>(y) + 1 >= top && static_cast<double>(y) <= bottom) continue;
      const std::size_t at = y * before.width * 3;
      if (before.rgb.compare(at, before.width * 3, after.rgb, at, before.width * 3) != 0) ++differing;
    }
    EXPECT_EQ(differing, 0U);
  }
}

}  // namespace
}  // namespace tavrel::edit::text
