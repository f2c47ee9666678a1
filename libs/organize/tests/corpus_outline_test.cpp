// Outlines of real-world files listed as mutool lists them, before and after
// a long run of random edits, and the edited files clean for qpdf.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "corpus.h"
#include "cos/writer.h"
#include "organize/outline.h"
#include "organize/pages.h"

namespace tavrel::organize::outline {
namespace {

using cos::testing::capture;

std::filesystem::path corpus_file(const char* name) { return std::filesystem::path(TAVREL_CORPUS_DIR) / name; }

// One line per bookmark: its mark ("-" open with children, as a tree view
// shows the control that folds them, "+" closed with children, "|" without), depth, title and 1-based page ("-" for
// none).
std::vector<std::string> ours(const cos::Document& doc) {
  const std::vector<Bookmark> rows = list(doc, 32, 0, kNoLimit).bookmarks;
  std::vector<std::string> out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool parent = i + 1 < rows.size() && rows[i + 1].path.size() > rows[i].path.size();
    const char mark = parent ? (rows[i].open ? '-' : '+') : '|';
    out.push_back(fmt::format("{} {} {} {}", mark, rows[i].path.size() - 1, rows[i].title,
                              rows[i].page ? std::to_string(*rows[i].page + 1) : "-"));
  }
  return out;
}

// The same from `mutool show FILE outline`: a mark, a tab per level, the
// title in quotes, a tab and the link ("#page=N&…" for a page).
std::vector<std::string> mutool(const std::filesystem::path& path) {
  const auto run = capture({"mutool", "show", path.string(), "outline"});
  if (!run || run->status != 0) return {"mutool failed"};
  std::vector<std::string> out;
  std::istringstream lines(run->out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t open = line.find('"');
    const std::size_t link = line.rfind('\t');
    const std::size_t close = line.rfind('"', link);
    if (open == std::string::npos || link == std::string::npos || close <= open) {
      out.push_back("unreadable line: " + line);
      continue;
    }
    std::string_view title(line.data() + open + 1, close - open - 1);
    while (!title.empty() && (title.front() == ' ' || title.front() == '\t')) title.remove_prefix(1);
    while (!title.empty() && (title.back() == ' ' || title.back() == '\t')) title.remove_suffix(1);
    std::string page = "-";
    if (const std::size_t at = line.find("#page=", link); at != std::string::npos)
      page = line.substr(at + 6, line.find_first_not_of("0123456789", at + 6) - at - 6);
    out.push_back(fmt::format("{} {} {} {}", line[0], open - 2, title, page));
  }
  return out;
}

cos::Document open(const std::filesystem::path& path) {
  return cos::Document::open(cos::testing::read_file(path)).value();
}

std::filesystem::path save(const cos::Document& doc, const std::filesystem::path& out) {
  const auto bytes = cos::writer::write_full(doc, {}).value();
  cos::testing::write_file(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return out;
}

TEST(CorpusOutline, ListingMatchesMutool) {
  for (const char* name : {"qpdf/outlines-with-actions.pdf", "qpdf/outlines-with-old-root-dests.pdf",
                           "qpdf/page-labels-and-outlines.pdf"}) {
    const auto path = corpus_file(name);
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
    const std::vector<std::string> listed = ours(open(path));
    EXPECT_GT(listed.size(), 10u) << name;
    EXPECT_EQ(listed, mutool(path)) << name;
  }
}

// 200 random edits of a real outline; every failure is one of the refusals
// the edit may meet, and the saved file reads back as we list it.
TEST(CorpusOutline, RandomEditsStayReadable) {
  const auto source = corpus_file("qpdf/outlines-with-actions.pdf");
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "no corpus";
  cos::Document doc = open(source);
  const std::size_t pages = page_count(doc).value();
  std::mt19937 random(20240531);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  const char* kinds[] = {"add", "rename", "delete", "move", "set page"};
  int refused = 0;
  for (int step = 0; step < 200; ++step) {
    const std::vector<Bookmark> rows = list(doc, 32, 0, kNoLimit).bookmarks;
    const std::string kind = rows.size() < 15 ? "add" : kinds[pick(std::size(kinds))];
    const Path path = rows.empty() ? Path{} : rows[pick(rows.size())].path;
    const Path other = rows.empty() || pick(4) == 0 ? Path{} : rows[pick(rows.size())].path;
    const std::string title = fmt::format("{} {} É{}", kind, step, pick(3) == 0 ? " " : "");
    std::string failure;
    if (kind == "add") {
      if (auto r = add_bookmark(doc, other, pick(6), title, pick(pages)); !r) failure = r.error().display();
    } else if (kind == "rename") {
      if (auto r = rename_bookmark(doc, path, title); !r) failure = r.error().display();
    } else if (kind == "delete") {
      if (auto r = delete_bookmark(doc, path); !r) failure = r.error().display();
    } else if (kind == "move") {
      if (auto r = move_bookmark(doc, path, other, pick(6)); !r) failure = r.error().display();
    } else if (auto r = set_bookmark_page(doc, path, pick(pages)); !r) {
      failure = r.error().display();
    }
    if (!failure.empty()) {
      EXPECT_EQ(failure, "a bookmark cannot be moved inside itself") << step << " " << kind;
      ++refused;
    }
  }
  EXPECT_LT(refused, 100);

  const cos::testing::TempDir dir;
  const auto out = save(doc, dir / "edited.pdf");
  const auto check = capture({"qpdf", "--check", out.string()}, true);
  ASSERT_TRUE(check);
  EXPECT_EQ(check->status, 0) << check->out;
  const std::vector<std::string> listed = ours(open(out));
  EXPECT_EQ(listed, ours(doc));
  EXPECT_GT(listed.size(), 10u);
  EXPECT_EQ(listed, mutool(out));
}

}  // namespace
}  // namespace tavrel::organize::outline
