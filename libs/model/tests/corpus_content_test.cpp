// The content streams of every page of the real-world files.
#include <gtest/gtest.h>

#include "content/pieces.h"
#include "corpus_files.h"
#include "model/page.h"
#include "page_contents.h"

namespace tavrel::model {
namespace {

using testing::all_corpus_files;
using testing::check_corpus;

// The last of the page's four streams ends with an array and no operator:
// one operand left over, which qpdf's check does not look at.
const std::map<std::string, std::string> kSkipsInCleanFiles = {{"qpdf/coalesce.pdf", "1 skipped"}};

TEST(CorpusContent, CleanFilesSkipNothing) {
  const auto files = all_corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  std::atomic<int> page_total{0};
  const auto skips = check_corpus(files, [&](const std::filesystem::path& path, const cos::Document& doc) {
    std::uint64_t skipped = 0;
    for (const Page& page : pages(doc)) {
      skipped += content::Pieces::join(testing::page_contents(doc, page).streams).parse().skipped;
      ++page_total;
    }
    if (skipped == 0) return std::string();
    // Only files that qpdf's check calls clean must skip nothing.
    const auto check = cos::testing::capture({"qpdf", "--check", path.string()});
    if (!check || check->status != 0) return std::string();
    return fmt::format("{} skipped", skipped);
  });
  EXPECT_EQ(skips, kSkipsInCleanFiles);
  EXPECT_GT(page_total, 1000);
}

}  // namespace
}  // namespace tavrel::model
