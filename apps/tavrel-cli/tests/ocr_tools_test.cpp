// Text recognition from a script: a text page rendered to a grey 300-dpi
// picture by pdftoppm, made a document, recognised and saved; its text read
// back by pdftotext (words and their boxes), its look by pdftoppm, and its
// word recall set beside the tesseract command's on the same picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "text_page.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::run_cli;
using testing::run_script;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

std::string out_of(const std::vector<std::string>& argv) {
  const auto run = capture(argv);
  EXPECT_TRUE(run && run->status == 0) << argv[0];
  return run ? run->out : "";
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The share of `want`'s words (with repeats) that `got` holds, in percent.
double recall(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  std::map<std::string, int> left;
  for (const auto& w : got) ++left[w];
  std::size_t found = 0;
  for (const auto& w : want)
    if (left[w]-- > 0) ++found;
  return want.empty() ? 0 : 100.0 * static_cast<double>(found) / static_cast<double>(want.size());
}

struct Boxed {
  std::string text;
  double x0, x1, y0, y1;
};

// The words of `pdftotext -bbox`, with their boxes.
std::vector<Boxed> boxed_words(const fs::path& pdf) {
  const std::string html = out_of({"pdftotext", "-bbox", pdf.string(), "-"});
  std::vector<Boxed> out;
  for (std::size_t at = 0; (at = html.find("<word xMin=\"", at)) != std::string::npos;) {
    Boxed b;
    b.x0 = std::stod(html.substr(at + 12));
    const auto value = [&](std::string_view key) { return std::stod(html.substr(html.find(key, at) + key.size())); };
    b.x1 = value("xMax=\"");
    b.y0 = value("yMin=\"");
    b.y1 = value("yMax=\"");
    const std::size_t open = html.find('>', at) + 1;
    b.text = html.substr(open, html.find("</word>", open) - open);
    out.push_back(b);
    at = open;
  }
  return out;
}

TEST(OcrTools, AScanBecomesSearchableAndLooksTheSame) {
  TempDir dir;
  write_file(dir / "source.pdf", ocr::testing::text_pdf());
  ASSERT_EQ(out_of({"pdftoppm", "-r", "300", "-gray", "-png", "-singlefile", (dir / "source.pdf").string(),
                    (dir / "page").string()}),
            "");
  const std::string png = (dir / "page.png").string();
  const auto r = run_script(dir, R"([{"tool": "doc_create", "args": {"from": "images", "dpi": 300, "paths": [")" + png +
                                     R"("]}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                     (dir / "before.pdf").string() + R"("}},
    {"tool": "ocr_recognize", "args": {"doc": 1}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                     (dir / "after.pdf").string() + R"("}},
    {"tool": "doc_open", "args": {"path": ")" +
                                     (dir / "source.pdf").string() + R"("}},
    {"tool": "ocr_recognize", "args": {"doc": 2}}])");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\"skipped\": \"the page already contains text\""), std::string::npos) << r.out;

  const auto source = boxed_words(dir / "source.pdf");
  const auto found = boxed_words(dir / "after.pdf");
  ASSERT_GE(source.size(), 100u);
  std::vector<std::string> want, got;
  for (const auto& w : source) want.push_back(w.text);
  for (const auto& w : found) got.push_back(w.text);
  const double ours = recall(want, got);
  EXPECT_GE(ours, 95.0);
  // Each word found where the source has it, in reading order.
  std::size_t placed = 0, next = 0;
  for (const Boxed& w : source)
    for (std::size_t i = next; i < found.size() && i < next + 3; ++i)
      if (found[i].text == w.text) {
        EXPECT_NEAR(found[i].x0, w.x0, 3.0) << w.text;
        EXPECT_NEAR(found[i].x1, w.x1, 3.0) << w.text;
        ++placed, next = i + 1;
        break;
      }
  EXPECT_GE(placed * 100, source.size() * 95);

  // The invisible text changes nothing that is seen.
  for (const char* name : {"before", "after"})
    out_of({"pdftoppm", "-r", "72", "-png", "-singlefile", (dir / (std::string(name) + ".pdf")).string(),
            (dir / (std::string(name) + "-look")).string()});
  const auto same = capture({"compare", "-metric", "AE", (dir / "before-look.png").string(),
                             (dir / "after-look.png").string(), (dir / "diff.png").string()},
                            true);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->out, "0");

  // The peer on the same picture: ours at most two points below its recall.
  const double peer = recall(want, words_of(out_of({"tesseract", png, "-", "--psm", "3", "-l", "eng"})));
  EXPECT_GE(ours, peer - 2.0) << "ours " << ours << ", tesseract " << peer;
}

double overlap(const Boxed& a, const Boxed& b) {
  const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0), h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  if (w <= 0 || h <= 0) return 0;
  const double area = [](const Boxed& r) { return (r.x1 - r.x0) * (r.y1 - r.y0); }(a);
  const double other = (b.x1 - b.x0) * (b.y1 - b.y0);
  return w * h / (area + other - w * h);
}

TEST(OcrTools, WordsOnTurnedPagesLieOverThePagesWords) {
  // The text page turned by /Rotate, and a scan of it drawn as the page
  // draws it, turned alike and recognised: each word read lies where the
  // page shows that word.
  TempDir dir;
  write_file(dir / "source.pdf", ocr::testing::text_pdf());
  out_of({"pdftoppm", "-r", "300", "-gray", "-png", "-singlefile", (dir / "source.pdf").string(),
          (dir / "page").string()});
  for (const int degrees : {90, 180, 270}) {
    SCOPED_TRACE(degrees);
    const std::string turn = std::to_string(degrees);
    const fs::path shown = dir / ("shown-" + turn + ".pdf"), read = dir / ("read-" + turn + ".pdf");
    const auto r = run_script(dir, R"([{"tool": "doc_open", "args": {"path": ")" + (dir / "source.pdf").string() +
                                       R"("}},
      {"tool": "page_rotate", "args": {"doc": 1, "degrees": )" +
                                       turn +
                                       R"(}},
      {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                       shown.string() +
                                       R"("}},
      {"tool": "doc_create", "args": {"from": "images", "dpi": 300, "paths": [")" +
                                       (dir / "page.png").string() + R"("]}},
      {"tool": "page_rotate", "args": {"doc": 2, "degrees": )" +
                                       turn +
                                       R"(}},
      {"tool": "ocr_recognize", "args": {"doc": 2}},
      {"tool": "doc_save", "args": {"doc": 2, "path": ")" +
                                       read.string() + R"("}}])");
    ASSERT_EQ(r.code, 0) << r.err;
    const auto want = boxed_words(shown), got = boxed_words(read);
    ASSERT_GE(want.size(), 100u);
    // Each page word against the best placed reading of it (the extractor
    // may order turned lines differently).
    std::vector<bool> used(got.size(), false);
    std::size_t over = 0;
    for (const Boxed& w : want) {
      std::optional<std::size_t> best;
      for (std::size_t i = 0; i < got.size(); ++i)
        if (!used[i] && got[i].text == w.text && (!best || overlap(got[i], w) > overlap(got[*best], w))) best = i;
      if (!best || overlap(got[*best], w) < 0.5) continue;
      used[*best] = true;
      ++over;
    }
    EXPECT_GE(over * 100, want.size() * 90) << over << " of " << want.size() << " words in place";
  }
}

TEST(OcrTools, FilesIntoOneFolderTwice) {
  TempDir dir;
  write_file(dir / "source.pdf", ocr::testing::text_pdf());
  out_of({"pdftoppm", "-r", "150", "-gray", "-png", "-singlefile", (dir / "source.pdf").string(),
          (dir / "page").string()});
  const auto made = run_script(dir, R"([{"tool": "doc_create", "args": {"from": "images", "dpi": 150, "paths": [")" +
                                        (dir / "page.png").string() + R"("]}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                        (dir / "a.pdf").string() + R"("}}])");
  ASSERT_EQ(made.code, 0) << made.err;
  const std::string call = R"({"tool": "ocr_recognize_files", "args": {"paths": [")" + (dir / "a.pdf").string() +
                           R"("], "folder": ")" + (dir / "out").string() + R"("}})";
  const auto r = run_script(dir, "[" + call + "," + call + "]");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir / "out")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a (2).pdf", "a.pdf"}));
  EXPECT_NE(out_of({"pdftotext", (dir / "out/a (2).pdf").string(), "-"}).find("quick brown fox"), std::string::npos);
}

}  // namespace
}  // namespace tavrel::cli
