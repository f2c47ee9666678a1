// The page list of every real-world file that both we and pdfinfo read: the
// same page count, boxes and rotation.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "corpus_files.h"
#include "model/page.h"

namespace tavrel::model {
namespace {

using cos::testing::capture;

struct InfoPage {
  std::optional<Rect> media, crop;
  std::optional<int> rotation;
};

// pdfinfo does not finish on this file (its memory grows without end).
const std::set<std::string> kPdfinfoHangs = {"shared-unnamed-field.pdf"};

// Where the page lists differ, and why; the value is our page count.
const std::map<std::string, std::size_t> kKnownDifferences = {
    // The second kid of the root is a cycle of /Pages nodes that holds no
    // page; pdfinfo counts it as a page.
    {"pdfjs/Pages-tree-refs.pdf", 1},
    // The tree ends in a node that is its own kid and holds no page at all;
    // pdfinfo reports one page anyway.
    {"qpdf/deep-pages.pdf", 0},
    // The catalog's /Pages is a direct dictionary, which gives no pages.
    {"qpdf/direct-pages.pdf", 0},
    // One page object appears twice in /Kids and is listed once.
    {"qpdf/duplicate-page-inherited.pdf", 1},
    {"qpdf/xref-compressed-in-compressed.pdf", 29},
    // The newest cross-reference section frees the page tree and names
    // itself as /Prev, so opening stops there with a repair note; pdfinfo
    // rebuilds the whole index instead.
    {"qpdf/append-xref-loop.pdf", 0},
};

// What `pdfinfo -box` says of each page; none when pdfinfo cannot read the file.
std::optional<std::vector<InfoPage>> pdfinfo_pages(const std::filesystem::path& path) {
  if (kPdfinfoHangs.contains(path.filename().string())) return std::nullopt;
  // A last page beyond the count stands for the last page: one run per file.
  const auto boxes =
      capture({"timeout", "-s", "KILL", "60", "pdfinfo", "-box", "-f", "1", "-l", "100000000", path.string()});
  if (!boxes || boxes->status != 0) return std::nullopt;
  const auto count_at = boxes->out.find("\nPages:");
  if (count_at == std::string::npos) return std::nullopt;
  const int count = std::atoi(boxes->out.c_str() + count_at + 7);
  std::vector<InfoPage> pages(static_cast<std::size_t>(std::max(count, 0)));
  std::istringstream lines(boxes->out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string page_word, what;
    std::size_t n = 0;
    if (!(words >> page_word >> n >> what) || page_word != "Page" || n < 1 || n > pages.size()) continue;
    InfoPage& p = pages[n - 1];
    if (what == "rot:") {
      int r = 0;
      if (words >> r) p.rotation = r;
    } else if (what == "MediaBox:" || what == "CropBox:") {
      Rect r;
      if (words >> r.x0 >> r.y0 >> r.x1 >> r.y1) (what == "MediaBox:" ? p.media : p.crop) = r;
    }
  }
  return pages;
}

// pdfinfo prints boxes with two decimals.
bool near(const Rect& a, const Rect& b) {
  auto close = [](double x, double y) { return std::abs(x - y) <= 0.0051 + 1e-9 * std::abs(x); };
  return close(a.x0, b.x0) && close(a.y0, b.y0) && close(a.x1, b.x1) && close(a.y1, b.y1);
}

std::string shown(const Rect& r) { return fmt::format("[{} {} {} {}]", r.x0, r.y0, r.x1, r.y1); }

TEST(CorpusPages, MatchPdfinfo) {
  const auto files = testing::all_corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  std::atomic<int> compared{0}, page_total{0};
  const auto differences = testing::check_corpus(files, [&](const std::filesystem::path& path,
                                                            const cos::Document& doc) -> std::string {
    const auto info = pdfinfo_pages(path);
    if (!info) return {};
    ++compared;
    const auto list = pages(doc);
    page_total += static_cast<int>(list.size());
    if (const auto known = kKnownDifferences.find(testing::corpus_name(path)); known != kKnownDifferences.end()) {
      if (list.size() != known->second) return fmt::format("{} pages, expected {}", list.size(), known->second);
      return {};
    }
    if (list.size() != info->size()) return fmt::format("{} pages, pdfinfo {}", list.size(), info->size());
    for (std::size_t p = 0; p < list.size(); ++p) {
      const InfoPage& want = (*info)[p];
      const Page& page = list[p];
      const Rect media = rect(doc, page.dict.get("MediaBox")).value_or(Rect{0, 0, 612, 792});
      const Rect crop = page.crop(doc);
      if (!want.media || !near(*want.media, media)) return fmt::format("page {} media box {}", p + 1, shown(media));
      if (!want.crop || !near(*want.crop, crop)) return fmt::format("page {} crop box {}", p + 1, shown(crop));
      if (want.rotation != page.rotation(doc))
        return fmt::format("page {} rotation {} vs {}", p + 1, page.rotation(doc), want.rotation.value_or(-1));
    }
    return {};
  });
  for (const auto& [file, problem] : differences) ADD_FAILURE() << file << ": " << problem;
  // Most of the corpus must take part.
  EXPECT_GT(compared, 300);
  EXPECT_GT(page_total, 1000);
}

}  // namespace
}  // namespace tavrel::model
