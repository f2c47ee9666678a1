// The link tools from a script, over a generated two-page Letter file whose
// first page reads "mail john@example.com" and "see www.example.org.": the
// saved files read back by pdfinfo and qpdf.
#include <gtest/gtest.h>

#include <sstream>

#include "cli_fixture.h"
#include "engine_fixture.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::qpdf_check;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// The addresses of the file's link annotations as pdfinfo lists them.
std::vector<std::string> pdfinfo_urls(const std::filesystem::path& path) {
  // pdfinfo lists only links that carry an address, so a link that jumps to a page is absent from
  // the result.
  const auto run = capture({"pdfinfo", "-url", path.string()});
  // The marker text makes a failed run differ from both an empty list and a list of real
  // addresses.
  if (!run || run->status != 0) return {"pdfinfo failed"};
  std::vector<std::string> out;
  std::istringstream lines(run->out);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string page, type, url;
    // Splitting at white space is enough because the expected addresses hold none. A line with
    // fewer than three columns leaves `url` empty and is skipped.
    fields >> page >> type >> url;
    if (!url.empty()) out.push_back(url);
  }
  return out;
}

// Each stage is a separate run of the program that reopens a saved file, so the later stages
// depend on what was really written and not on state in memory.
TEST(LinkTools, AddedAndFoundLinksInTheSavedFile) {
  TempDir dir;
  const cos::SharedBuffer pdf = engine::testing::text_pdf({"mail john@example.com", "see www.example.org."});
  write_file(dir / "text.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
  // The file is opened as step 1 and becomes doc 1, so the steps given here are counted from 2 in
  // error messages.
  const auto script = [&](const std::string& file, const std::string& steps) {
    write_file(dir / "steps.json",
               R"([{"tool": "doc_open", "args": {"path": ")" + (dir / file).string() + R"("}}, )" + steps + "]");
    return run_cli({"run", "--script", (dir / "steps.json").string()});
  };

  // The first address has spaces around it, which must be gone in the saved file. The second link
  // leads from page 2 to page 1 and has no address. The search for addresses in the text then adds
  // two more.
  const auto added = script("text.pdf", R"(
    {"tool": "link_add", "args": {"doc": 1, "page": 1, "rect": [300, 300, 400, 330], "url": "  https://example.org  "}},
    {"tool": "link_add", "args": {"doc": 1, "page": 2, "rect": [10, 10, 60, 60], "to_page": 1, "visible": true,
                                  "width": 10}},
    {"tool": "links_from_urls", "args": {"doc": 1}},
    {"tool": "link_list", "args": {"doc": 1}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                            (dir / "linked.pdf").string() + R"("}})");
  ASSERT_EQ(added.code, 0) << added.err;
  EXPECT_NE(added.out.find(R"("created": [
    "mailto:john@example.com",
    "http://www.example.org"
  ])"),
            std::string::npos)
      << added.out;
  // One link to an address, one to a page and two found in the text make four.
  EXPECT_NE(added.out.find(R"("count": 4)"), std::string::npos) << added.out;
  // Three addresses for four links: the link to page 1 has none to list.
  EXPECT_EQ(pdfinfo_urls(dir / "linked.pdf"),
            (std::vector<std::string>{"https://example.org", "mailto:john@example.com", "http://www.example.org"}));
  const auto warnings = qpdf_check(dir / "linked.pdf");
  ASSERT_TRUE(warnings);
  EXPECT_EQ(*warnings, "");

  // The addresses in the text are already covered by links in this file, so a second search must
  // create no duplicates. Finding nothing new is reported as an error with exit code 1.
  const auto again = script("linked.pdf", R"({"tool": "links_from_urls", "args": {"doc": 1}})");
  EXPECT_EQ(again.code, 1);
  EXPECT_EQ(again.err, "tavrel-cli: step 2 (links_from_urls): no unlinked web addresses were found in the text\n");

  const auto removed = script("linked.pdf", R"({"tool": "links_remove", "args": {"doc": 1}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                                (dir / "plain.pdf").string() + R"("}})");
  ASSERT_EQ(removed.code, 0) << removed.err;
  // All four are removed, including the page link that pdfinfo cannot show.
  EXPECT_NE(removed.out.find(R"("removed": 4)"), std::string::npos) << removed.out;
  EXPECT_TRUE(pdfinfo_urls(dir / "plain.pdf").empty());
  EXPECT_EQ(qpdf_check(dir / "plain.pdf"), "");

  const auto none = script("plain.pdf", R"({"tool": "links_remove", "args": {"doc": 1}})");
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.err, "tavrel-cli: step 2 (links_remove): there are no links to remove\n");
}

}  // namespace
}  // namespace tavrel::cli
