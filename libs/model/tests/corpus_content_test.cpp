// The content streams of every page of the real-world files.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "content/pieces.h"
#include "corpus.h"
#include "model/page.h"
#include "page_contents.h"

namespace tavrel::model {
namespace {

using cos::testing::capture;
using cos::testing::corpus_files;
using cos::testing::read_file;
using cos::testing::run_in_parallel;

std::vector<std::filesystem::path> all_files() {
  std::vector<std::filesystem::path> files = corpus_files("qpdf");
  const auto pdfjs = corpus_files("pdfjs");
  files.insert(files.end(), pdfjs.begin(), pdfjs.end());
  return files;
}

std::string corpus_name(const std::filesystem::path& path) {
  return path.parent_path().filename().string() + "/" + path.filename().string();
}

// The last of the page's four streams ends with an array and no operator:
// one operand left over, which qpdf's check does not look at.
const std::map<std::string, std::uint64_t> kSkipsInCleanFiles = {{"qpdf/coalesce.pdf", 1}};

TEST(CorpusContent, CleanFilesSkipNothing) {
  const auto files = all_files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  std::atomic<std::size_t> next{0};
  std::atomic<int> page_total{0};
  std::mutex mutex;
  std::map<std::string, std::uint64_t> skips;
  run_in_parallel([&] {
    for (std::size_t i; (i = next++) < files.size();) {
      const auto doc = cos::Document::open(read_file(files[i]));
      if (!doc) continue;
      std::uint64_t skipped = 0;
      for (const Page& page : pages(*doc)) {
        skipped += content::Pieces::join(testing::page_contents(*doc, page).streams).parse().skipped;
        ++page_total;
      }
      if (skipped == 0) continue;
      // Only files that qpdf's check calls clean must skip nothing.
      const auto check = capture({"qpdf", "--check", files[i].string()});
      if (!check || check->status != 0) continue;
      std::lock_guard lock(mutex);
      skips[corpus_name(files[i])] = skipped;
    }
  });
  EXPECT_EQ(skips, kSkipsInCleanFiles);
  EXPECT_GT(page_total, 1000);
}

}  // namespace
}  // namespace tavrel::model
