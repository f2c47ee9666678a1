// Every real-world file that opens, through every step and a full rewrite:
// qpdf finds no new error, the pages and their text are the same.
#include <gtest/gtest.h>

#include <unistd.h>

#include "annot/dict.h"
#include "corpus.h"
#include "cos/writer.h"
#include "optimize/images.h"
#include "optimize/links.h"
#include "optimize/unused.h"
#include "platform/files.h"
#include "platform/process.h"

namespace tavrel::optimize {
namespace {

using cos::testing::corpus_files;

// qpdf --check's verdict: 0 clean, 3 warnings, 2 errors.
int qpdf_check(const std::string& file) {
  platform::RunOptions options;
  options.time_limit = std::chrono::seconds(60);
  auto r = platform::run_captured({"/usr/bin/qpdf", "--check", file}, options);
  return r && r->exit ? r->exit->code.value_or(-1) : -1;
}

std::optional<std::string> text_of(const std::string& file) {
  return cos::testing::run_peer({"/usr/bin/pdftotext", "-q", file, "-"}, std::chrono::seconds(60), true).out;
}

TEST(CorpusSteps, EveryStepKeepsTheFileSoundAndItsText) {
  std::vector<std::filesystem::path> files = corpus_files("pdfjs");
  for (auto& f : corpus_files("qpdf")) files.push_back(f);
  if (files.empty() || !platform::find_program("qpdf") || !platform::find_program("pdftotext"))
    GTEST_SKIP() << "no corpus or peers";
  const auto dir = std::filesystem::temp_directory_path() / ("optimize-corpus-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string out = (dir / "out.pdf").string();
  const std::string reference = (dir / "plain.pdf").string();
  std::size_t checked = 0, changed = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    auto doc = cos::Document::open(cos::testing::read_file(path));
    if (!doc) continue;
    const auto pages = annot::page_refs(*doc);
    // Without pages a rewrite has nothing to show (and a file that is only
    // damage may lose what it had).
    if (!pages || pages->empty()) continue;
    // What the steps change is measured against a rewrite without them: a
    // damaged file is read as our reader repairs it, which can differ from
    // how the peers read the original.
    auto plain = cos::writer::write_full(*doc, {});
    if (!plain) continue;
    const Progress go_on = [](const Stage&) { return true; };
    OptimizeCounts counts;
    EXPECT_TRUE(images::run(*doc, *pages, {}, go_on, counts));
    EXPECT_TRUE(unused::remove_unused(*doc, *pages, go_on));
    EXPECT_TRUE(links::remove_invalid(*doc, *pages));
    EXPECT_TRUE(links::remove_unreferenced_dests(*doc));
    auto written = cos::writer::write_full(*doc, {});
    ASSERT_TRUE(written);
    ++checked;
    if (*written == *plain) continue;
    ++changed;
    const auto save = [](const std::string& file, const cos::Buffer& bytes) {
      return platform::write_file_atomically(
          file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    };
    ASSERT_TRUE(save(out, *written));
    ASSERT_TRUE(save(reference, *plain));
    auto again = cos::Document::open(std::make_shared<const cos::Buffer>(std::move(*written)));
    ASSERT_TRUE(again);
    const auto pages_after = annot::page_refs(*again);
    ASSERT_TRUE(pages_after);
    EXPECT_EQ(pages_after->size(), pages->size());
    const int before = qpdf_check(reference);
    if (before == 0 || before == 3) {
      EXPECT_NE(qpdf_check(out), 2);
    }
    EXPECT_EQ(text_of(out), text_of(reference));
  }
  std::filesystem::remove_all(dir);
  EXPECT_GT(checked, 100u);
  EXPECT_GT(changed, 0u);
  RecordProperty("files", static_cast<int>(checked));
  RecordProperty("changed", static_cast<int>(changed));
}

}  // namespace
}  // namespace tavrel::optimize
