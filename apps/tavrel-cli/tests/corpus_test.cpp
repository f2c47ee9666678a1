// The console program over the shared corpus: the summary against pdfinfo,
// and the robustness check with the edit round trip.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <set>

#include "cli_fixture.h"
#include "inspect/inspect.h"
#include "json/read.h"
#include "platform/text.h"

namespace tavrel::cli::testing {
namespace {

namespace fs = std::filesystem;

// pdfinfo's value of a "Key:   value" line; none when the line is absent.
std::optional<std::string> pdfinfo_value(const std::string& out, std::string_view key) {
  const std::string prefix = std::string(key) + ":";
  std::size_t at = 0;
  while (at < out.size()) {
    const std::size_t end = std::min(out.find('\n', at), out.size());
    std::string_view line(out.data() + at, end - at);
    if (line.starts_with(prefix)) return std::string(platform::trim_white_space(line.substr(prefix.size())));
    at = end + 1;
  }
  return std::nullopt;
}

// Where the page list and version come from MuPDF, which reads these files
// differently from poppler: page trees it refuses (a cycle, no reachable
// page) and the version rule (header or catalogue).
const std::set<std::string> kInterpreterDiffers = {
    "Pages-tree-refs.pdf", "append-xref-loop.pdf",   "bad11.pdf",        "deep-pages.pdf", "fuzz-16214.pdf",
    "indirect-r-arg.pdf",  "issue12010_reduced.pdf", "leading-junk.pdf",
};

TEST(CliCorpus, InfoAgreesWithPdfinfo) {
  std::vector<fs::path> files = cos::testing::corpus_files("qpdf");
  const auto more = cos::testing::corpus_files("pdfjs");
  files.insert(files.end(), more.begin(), more.end());
  if (files.empty()) GTEST_SKIP() << "no corpus";
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> compared{0};
  std::mutex lock;
  std::vector<std::string> differences;
  cos::testing::run_in_parallel([&] {
    for (std::size_t i; (i = next++) < files.size();) {
      const fs::path& file = files[i];
      // Only what pdfinfo reads, in reasonable time (it can take minutes).
      platform::RunOptions options;
      options.time_limit = std::chrono::seconds(20);
      auto peer = platform::run_captured({"/usr/bin/pdfinfo", file.string()}, options);
      if (!peer || !peer->exit || peer->exit->code != 0) continue;
      auto ours = inspect::inspect(cos::testing::read_file(file), std::nullopt);
      std::vector<std::string> wrong;
      if (!ours) {
        wrong.push_back("open: " + ours.error().display());
      } else {
        auto check = [&](std::string_view what, const std::optional<std::string>& theirs, const std::string& mine) {
          if (theirs && *theirs != mine) wrong.push_back(fmt::format("{} {} vs {}", what, mine, *theirs));
        };
        check("pages", pdfinfo_value(peer->out, "Pages"), std::to_string(ours->pages.size()));
        check("version", pdfinfo_value(peer->out, "PDF version"), ours->pdf_version);
        const auto encrypted = pdfinfo_value(peer->out, "Encrypted");
        if (encrypted && encrypted->starts_with("yes") != ours->encrypted)
          wrong.push_back(fmt::format("encrypted {} vs {}", ours->encrypted, *encrypted));
        check("tagged", pdfinfo_value(peer->out, "Tagged"), ours->tagged ? "yes" : "no");
        check("title", pdfinfo_value(peer->out, "Title").value_or(""), ours->title.value_or(""));
      }
      ++compared;
      if (!wrong.empty() && !kInterpreterDiffers.contains(file.filename().string())) {
        std::lock_guard guard(lock);
        differences.push_back(file.filename().string() + ": " + fmt::format("{}", fmt::join(wrong, "; ")));
      }
    }
  });
  std::sort(differences.begin(), differences.end());
  EXPECT_GT(compared, files.size() / 2);
  EXPECT_TRUE(differences.empty()) << differences.size() << " of " << compared << " differ:\n"
                                   << fmt::format("{}", fmt::join(differences, "\n"));
}

// Every file ends in a record of its own: no crash, no time-out. The corpus
// is checked in four parts that the test runner runs side by side.
void check_part(std::size_t part, std::size_t parts) {
  std::vector<fs::path> files = cos::testing::corpus_files("qpdf");
  const auto more = cos::testing::corpus_files("pdfjs");
  files.insert(files.end(), more.begin(), more.end());
  if (files.empty()) GTEST_SKIP() << "no corpus";
  TempDir out;
  const fs::path json = out / "report.json";
  // A generous limit: a file that hangs still shows, one that is slow on a
  // busy machine does not.
  std::vector<std::string> args{"check", "--edit", "--timeout", "300", "--json", json.string()};
  for (std::size_t i = part; i < files.size(); i += parts) args.push_back(files[i].string());
  const CliRun run = run_cli(args);
  ASSERT_EQ(run.code, 0) << run.err;
  const json::Value records = read_json(json);
  ASSERT_TRUE(records.as_array());
  EXPECT_EQ(records.as_array()->size(), args.size() - 6);
  std::vector<std::string> bad;
  for (const json::Value& record : *records.as_array()) {
    const std::string status = *record["status"].as_string();
    if (status == "ok" || status == "page-errors" || status.starts_with("open-error:")) continue;
    bad.push_back(*record["file"].as_string() + ": " + status + " " + *record["detail"].as_string());
  }
  EXPECT_TRUE(bad.empty()) << fmt::format("{}", fmt::join(bad, "\n"));
  // The summary line, for the notes.
  std::cout << run.err.substr(run.err.rfind("\nchecked ") + 1);
}

TEST(CliCorpus, CheckPart1) { check_part(0, 4); }
TEST(CliCorpus, CheckPart2) { check_part(1, 4); }
TEST(CliCorpus, CheckPart3) { check_part(2, 4); }
TEST(CliCorpus, CheckPart4) { check_part(3, 4); }

}  // namespace
}  // namespace tavrel::cli::testing
