// The HTML report: byte for byte against a golden page, read by an HTML
// parser and by a browser, and its escaping of texts from the document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "a11y/report.h"

namespace tavrel::a11y::report {
namespace {

// The &lt; is literal text that already looks like an entity. It has to come out as &amp;lt; or a
// reader would see < instead.
const std::string kHostile = "The title says \"Q&A\" <draft> &lt; it's";

// All four statuses, a category without rules (Forms) and a hostile message.
Report sample() {
  // Page numbers in findings count from 0, so the figure's 2 goes with "page 3" in its message.
  Report r;
  r.results = {
      {{}, Status::Passed, Rule::PermissionFlag},
      {{{std::nullopt, kHostile}, {std::nullopt, "second"}}, Status::Failed, Rule::Title},
      {{}, Status::Manual, Rule::ColorContrast},
      {{}, Status::Skipped, Rule::TaggedContent},
      {{{2, "Figure element on page 3: no alternate text"}}, Status::Failed, Rule::FiguresAltText},
      {{}, Status::Passed, Rule::TableHeaders},
      {{}, Status::Skipped, Rule::ListItems},
      {{}, Status::Manual, Rule::HeadingNesting},
  };
  return r;
}

// Binary mode keeps line ends as stored, which the comparison by bytes relies on.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Standard output of a shell command, with its exit status.
std::pair<int, std::string> output_of(const std::string& command) {
  std::string out;
  // Only standard output is captured; a command that needs its error text too must add 2>&1.
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {-1, out};
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // The pipe is read to its end before pclose waits for the command. The number is a wait status,
  // so exit code 1 arrives as 256 on Linux; compare it with 0 only.
  return {pclose(p), out};
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The text sought must not be
// empty, since the search would then never move on.
std::size_t occurrences(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class ReportPage : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(::testing::TempDir()) / ("a11y-report-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    page_ = dir_ / "report.html";
    // The temporary stream closes at the end of this statement, so the page is fully written
    // before a test or another program reads it.
    std::ofstream(page_, std::ios::binary) << report_html(sample(), "a&b <1>.pdf", "2026-12-19 18:30");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_, page_;
};

TEST_F(ReportPage, EqualsTheGoldenPage) {
  EXPECT_EQ(read(page_), read(std::filesystem::path(TAVREL_TEST_DATA_DIR) / "report.html"));
}

TEST_F(ReportPage, ParsesAsHtml) {
  const auto [status, out] = output_of("xmllint --html --noout '" + page_.string() + "' 2>&1");
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "");
}

TEST_F(ReportPage, ABrowserShowsSevenTablesAndTheMessageAsText) {
  if (output_of("command -v chromium").first != 0) GTEST_SKIP() << "chromium is not installed";
  // The profile lies inside dir_, so TearDown removes it with the page. A run stopped by timeout
  // gives a status other than 0.
  const auto [status, dom] =
      output_of("timeout 120 chromium --headless --no-sandbox --disable-gpu --user-data-dir='" +
                (dir_ / "profile").string() + "' --dump-dom 'file://" + page_.string() + "' 2>/dev/null");
  ASSERT_EQ(status, 0);
  // One table for each category, Forms included although the sample has no result for it.
  EXPECT_EQ(occurrences(dom, "<table>"), 7u);
  EXPECT_EQ(occurrences(dom, "<h3>"), 7u);
  // The message is one text node: serialised again, only &, < and > are
  // entities.
  EXPECT_EQ(occurrences(dom, "<li>The title says \"Q&amp;A\" &lt;draft&gt; &amp;lt; it's</li>"), 1u);
  EXPECT_EQ(occurrences(dom, "<script"), 0u);
}

TEST(Report, WithoutFailuresSaysSo) {
  Report r;
  for (std::size_t n = 0; n < Rule::kCount; ++n) r.results.push_back({{}, Status::Passed, Rule::at(n)});
  // Index 7 is colour contrast. Moving it to Manual leaves 32 - 1 = 31 passed.
  r.results[7].status = Status::Manual;
  const std::string page = report_html(r, "x.pdf", "today");
  EXPECT_NE(page.find("<p>The checker found no problems in this document.</p>"), std::string::npos);
  EXPECT_NE(page.find("<li>Needs manual check: 1</li>\n<li>Skipped: 0</li>\n<li>Passed: 31</li>\n<li>Failed: 0</li>\n"),
            std::string::npos);
  EXPECT_EQ(occurrences(page, "<ul>"), 1u);  // the summary's only
  EXPECT_EQ(occurrences(report_html(Report{}, "", ""), "<table>"), 7u);
}

TEST(Report, EscapesMarkupCharacters) {
  // The last case holds a two-byte UTF-8 character and then a byte that is not valid UTF-8; both
  // pass through unchanged.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"plain 'text'", "plain 'text'"},
      {"a & b", "a &amp; b"},
      {"&lt;", "&amp;lt;"},
      {"<b x=\"1\">", "&lt;b x=&quot;1&quot;&gt;"},
      {"\xc3\xa9\xff", "\xc3\xa9\xff"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(esc(in), out) << in;
}

}  // namespace
}  // namespace tavrel::a11y::report
