// Opening every real-world file through a session: each opens or is refused
// with its open error, and an opened document has the page count qpdf finds.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include "corpus.h"
#include "engine/session.h"

namespace tavrel::engine {
namespace {

// Page trees whose pages qpdf counts otherwise: ours are the pages of the
// tree as walked.
const std::map<std::string, std::string> kCountedOtherwise = {
    {"Pages-tree-refs.pdf", "qpdf gives the root's /Count of 2; its second kid is a loop of nodes, no page"},
    {"many-nulls.pdf", "qpdf gives the root's /Count of 0 over the tree's one page"},
};

TEST(CorpusTest, EveryFileOpensWithQpdfsPageCount) {
  std::vector<std::filesystem::path> files = cos::testing::corpus_files("qpdf");
  for (auto& f : cos::testing::corpus_files("pdfjs")) files.push_back(f);
  if (files.empty()) GTEST_SKIP() << "no corpus";

  std::atomic<std::size_t> next{0};
  std::atomic<int> opened{0}, refused{0}, compared{0}, unreadable{0};
  std::mutex mutex;
  std::vector<std::string> problems;
  cos::testing::run_in_parallel([&] {
    Session session;
    for (std::size_t i; (i = next++) < files.size();) {
      const auto& path = files[i];
      auto id = session.open(path.filename().string(), path, cos::testing::read_file(path), std::nullopt);
      if (!id) {
        ++refused;
        continue;
      }
      ++opened;
      const std::size_t pages = session.get(*id)->page_count();
      if (!session.get(*id)->editor) ++unreadable;
      session.close(*id);
      auto qpdf = cos::testing::capture({"qpdf", "--show-npages", path.string()});
      // qpdf exits 3 after warnings; 2 means it could not read the file.
      if (!qpdf || (qpdf->status != 0 && qpdf->status != 3)) continue;
      ++compared;
      if (std::to_string(pages) + "\n" != qpdf->out && !kCountedOtherwise.contains(path.filename().string())) {
        std::lock_guard lock(mutex);
        problems.push_back(path.filename().string() + ": " + std::to_string(pages) + " pages, qpdf " + qpdf->out);
      }
    }
  });
  std::sort(problems.begin(), problems.end());
  for (const auto& p : problems) ADD_FAILURE() << p;
  std::printf("opened %d of %zu files (%d for viewing only, %d refused); %d page counts compared with qpdf\n",
              opened.load(), files.size(), unreadable.load(), refused.load(), compared.load());
}

}  // namespace
}  // namespace tavrel::engine
