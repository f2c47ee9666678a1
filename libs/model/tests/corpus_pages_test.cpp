// The page list of every real-world file that both we and pdfinfo read: the
// same page count, boxes and rotation.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <map>
#include <mutex>

#include "corpus_files.h"
#include "model/page.h"

namespace tavrel::model {
namespace {

using testing::InfoPage;
using testing::near;
using testing::pdfinfo_pages;
using testing::shown;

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
};

TEST(CorpusPages, MatchPdfinfo) {
  const auto files = testing::all_corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  std::atomic<int> compared{0}, page_total{0};
  const auto differences =
      testing::check_corpus(files, [&](const std::filesystem::path& path, const cos::Document& doc) -> std::string {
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
