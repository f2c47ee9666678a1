// Over the shared corpus: each file printed fit to Letter is a file qpdf
// accepts, and its sheets read the words its pages read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numeric>

#include "corpus.h"
#include "corpus_paths.h"
#include "corpus_words.h"
#include "model/page.h"
#include "print/impose.h"

namespace tavrel::print {
namespace {

namespace fs = std::filesystem;

std::string words_text(const std::vector<std::u32string>& words) {
  std::string out;
  for (const auto& w : words) out += platform::to_utf8(w) + " ";
  return out;
}

TEST(CorpusPrint, SheetsKeepTheWordsOfTheirPages) {
  std::vector<fs::path> files = cos::testing::corpus_files("qpdf");
  const auto pdfjs = cos::testing::corpus_files("pdfjs");
  files.insert(files.end(), pdfjs.begin(), pdfjs.end());
  if (files.empty()) GTEST_SKIP() << "no corpus at " << TAVREL_CORPUS_DIR;
  const auto found = platform::find_program("pdftotext");
  if (!found) GTEST_SKIP() << "pdftotext is not installed";
  const std::string pdftotext = found->string();
  // The process id keeps test runs going on at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("tavrel-corpus-print-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // next hands out the files: its atomic increment gives an index to a single worker, so no file
  // is taken twice. The counters are atomic too, which leaves the mutex to guard differ alone.
  std::atomic<std::size_t> next{0}, printed{0}, same{0};
  std::mutex lock;
  std::vector<std::string> differ;
  cos::testing::run_in_parallel([&] {
    for (std::size_t i; (i = next++) < files.size();) {
      const fs::path& file = files[i];
      const auto password = render::testing::password_of(file);
      auto doc = password ? cos::Document::open_with_password(cos::testing::read_file(file), *password)
                          : cos::Document::open(cos::testing::read_file(file));
      // A file that cannot be opened is passed over and does not count as printed.
      if (!doc) continue;
      Settings settings;
      settings.pages.resize(model::pages(*doc).size());
      std::iota(settings.pages.begin(), settings.pages.end(), std::size_t{0});
      // Comments other than fields draw text pdftotext does not read.
      settings.content = Content::Document;
      auto bytes = impose(*doc, settings);
      if (!bytes) {
        // Only a document without pages has nothing to print.
        EXPECT_TRUE(settings.pages.empty()) << file << ": " << bytes.error().display();
        continue;
      }
      // Named by index, because both corpora may hold a file of the same name and workers write at
      // the same time.
      const fs::path out = dir / (std::to_string(i) + ".pdf");
      // The temporary stream closes at the end of this statement, so qpdf finds the whole file.
      std::ofstream(out, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
      const auto check = cos::testing::capture({"qpdf", "--check", out.string()}, true);
      // qpdf exits with 3 for warnings without errors, which is accepted here.
      EXPECT_TRUE(check && (check->status == 0 || check->status == 3)) << file << (check ? check->out : "");
      ++printed;
      // pdftotext hangs on some damaged sources: those are left out.
      std::vector<std::string> source_args{pdftotext, "-q"};
      if (password) source_args.insert(source_args.end(), {"-upw", *password});
      source_args.insert(source_args.end(), {file.string(), "-"});
      const auto source = cos::testing::run_peer(source_args, std::chrono::seconds(20));
      const auto sheets = cos::testing::run_peer({pdftotext, "-q", out.string(), "-"}, std::chrono::seconds(20));
      fs::remove(out);
      // The file has already been counted as printed, so a source that gives no text lowers the
      // share checked at the end.
      if (!source.out) continue;
      EXPECT_TRUE(sheets.out) << file << ": pdftotext failed on the sheets";
      if (!sheets.out) continue;
      auto a = cos::testing::words_of(*source.out);
      auto b = cos::testing::words_of(*sheets.out);
      // Sheets may be read in another order than their pages, so the words are compared as sorted
      // lists. Sorting is also what set_difference requires. Repeats count: a word found three
      // times before and twice after is lost once.
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      if (a == b) {
        ++same;
      } else {
        std::vector<std::u32string> lost, gained;
        std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(lost));
        std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(gained));
        const std::lock_guard held(lock);
        differ.push_back(file.parent_path().filename().string() + "/" + file.filename().string() + ": lost [" +
                         words_text(lost).substr(0, 120) + "] gained [" + words_text(gained).substr(0, 120) + "]");
      }
    }
  });
  fs::remove_all(dir);
  // Workers finish in varying order; sorting makes the output comparable between runs.
  std::sort(differ.begin(), differ.end());
  for (const std::string& line : differ) std::printf("%s\n", line.c_str());
  std::printf("%zu files printed, %zu with the same words\n", printed.load(), same.load());
  // Without a floor, a run that printed next to nothing could still satisfy the share below.
  EXPECT_GT(printed, 300u);
  // At least 90 percent, in whole numbers: of 350 printed files 315 have to keep their words.
  EXPECT_GE(same * 100, printed * 90);
}

}  // namespace
}  // namespace tavrel::print
