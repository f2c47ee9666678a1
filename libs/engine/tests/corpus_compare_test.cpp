// Each real-world file compared with itself less one page (cut by qpdf):
// the comparison finds exactly that page's words deleted and nothing
// inserted or replaced.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <sstream>

#include "corpus.h"
#include "corpus_paths.h"
#include "engine/session.h"

namespace tavrel::engine {
namespace {

namespace fs = std::filesystem;

// Files whose words qpdf's rewrite changes, and why.
const std::map<std::string, std::string> kRewrittenOtherwise = {
    {"xref-compressed-in-compressed.pdf",
     "the damaged file draws two lines over each other, which the text layer reads letter by letter; in qpdf's "
     "rewrite the repaired objects are read as words"},
};

// The page ranges of qpdf that leave out page `n` (1-based) of `count`.
std::string without(std::size_t n, std::size_t count) {
  if (n == 1) return "2-z";
  if (n == count) return fmt::format("1-{}", count - 1);
  return fmt::format("1-{},{}-z", n - 1, n + 1);
}

TEST(CorpusCompare, APageCutOutIsThatPagesWordsDeleted) {
  std::size_t compared = 0, passed_over = 0;
  for (const char* folder : {"pdfjs", "qpdf"}) {
    for (const fs::path& path : cos::testing::corpus_files(folder)) {
      if (kRewrittenOtherwise.contains(path.filename().string())) continue;
      const auto password = render::testing::password_of(path);
      Session session;
      auto full = session.open("full.pdf", path, cos::testing::read_file(path), password);
      if (!full || session.get(*full)->page_count() < 2) continue;
      const std::size_t count = session.get(*full)->page_count();
      const std::size_t cut = count / 2;  // 0-based
      cos::testing::TempDir dir;
      std::vector<std::string> args{"/usr/bin/qpdf", "--decrypt"};
      if (password) args.push_back("--password=" + *password);
      args.insert(args.end(),
                  {path.string(), "--pages", ".", without(cut + 1, count), "--", (dir / "cut.pdf").string()});
      // qpdf exits with 3 after warnings on a damaged file; its output is
      // still the pages asked for.
      const auto run = cos::testing::run_peer(args, std::chrono::seconds(60), true);
      std::optional<DocId> shorter;
      if (run.out)
        if (auto id = session.open("cut.pdf", std::nullopt, cos::testing::read_file(dir / "cut.pdf"), std::nullopt))
          shorter = *id;
      if (!shorter || session.get(*shorter)->page_count() != count - 1) {
        ++passed_over;
        continue;
      }
      std::vector<std::string> page_words;
      for (const compare::Word& w : session.get(*full)->words())
        if (w.page == cut) page_words.push_back(w.text);
      auto comparison = session.compare(*full, *shorter);
      ASSERT_TRUE(comparison);
      std::vector<std::string> deleted;
      bool others = false;
      for (const compare::Change& c : comparison->changes) {
        others = others || c.kind != compare::Kind::Deleted;
        if (c.kind != compare::Kind::Deleted) continue;
        std::istringstream words(c.older.text);
        for (std::string w; words >> w;) deleted.push_back(w);
      }
      // Where neighbouring pages repeat words ("Original page 5", "Original
      // page 6"), an equally short script deletes the same words shifted
      // along: the words deleted are the page's, not always in its order.
      std::vector<std::string> want;
      for (const std::string& w : page_words) {
        std::istringstream words(w);
        for (std::string part; words >> part;) want.push_back(part);
      }
      std::sort(deleted.begin(), deleted.end());
      std::sort(want.begin(), want.end());
      EXPECT_FALSE(others) << path;
      EXPECT_EQ(deleted, want) << path;
      EXPECT_EQ(comparison->old_words, comparison->new_words + page_words.size()) << path;
      ++compared;
    }
  }
  std::cout << "compared " << compared << " files, " << passed_over << " passed over (qpdf could not cut them)\n";
  if (fs::is_directory(TAVREL_CORPUS_DIR)) {
    EXPECT_GT(compared, 50u);
  }
}

}  // namespace
}  // namespace tavrel::engine
