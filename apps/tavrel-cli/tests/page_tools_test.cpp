// The page and document-information tools run from a script, with the saved
// files read back by qpdf, pdfinfo and pdftotext.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// Runs the steps (JSON text) as a script.
testing::CliRun script(const TempDir& dir, const std::string& steps) {
  // The step file is overwritten on each call, so a test can run several scripts in one directory.
  // Documents are numbered afresh in each run, and the first one opened is doc 1.
  write_file(dir / "steps.json", steps);
  return run_cli({"run", "--script", (dir / "steps.json").string()});
}

// Gives a bare object without brackets or comma; the caller supplies both. The path goes in
// unescaped, so it must hold nothing that JSON would need escaped.
std::string open_step(const std::filesystem::path& path) {
  return R"({"tool": "doc_open", "args": {"path": ")" + path.string() + R"("}})";
}

// What pdfinfo -box says of each page's rotation and boxes, one line each.
std::string page_lines(const std::filesystem::path& path, int pages) {
  const auto run = capture({"pdfinfo", "-box", "-f", "1", "-l", std::to_string(pages), path.string()});
  if (!run || run->status != 0) return "pdfinfo failed";
  std::istringstream lines(run->out);
  std::string kept;
  // Keeping just the "Page " lines drops the file size, dates and other details in which two
  // equally rotated files may differ. The trailing blank in the prefix also leaves out the
  // "Pages:" total.
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("Page ")) kept += line + "\n";
  return kept;
}

TEST(PageTools, RotatingEvenPagesMatchesQpdf) {
  TempDir dir;
  write_file(dir / "five.pdf", testing::letter_pages(5));
  // doc_save overwrites five.pdf, so qpdf needs an untouched copy to rotate.
  write_file(dir / "source.pdf", testing::letter_pages(5));
  const auto r = script(dir, "[" + open_step(dir / "five.pdf") + R"(,
    {"tool": "page_rotate", "args": {"doc": 1, "degrees": 90, "subset": "even"}},
    {"tool": "doc_save", "args": {"doc": 1}}])");
  ASSERT_EQ(r.code, 0) << r.err;
  // Of pages 1 to 5, the even ones are 2 and 4.
  EXPECT_NE(r.out.find("\"rotated\": 2"), std::string::npos) << r.out;

  // +90 adds to the rotation a page already has, 1-z takes the whole document, and :even picks
  // every second page of that range.
  const auto peer =
      capture({"qpdf", "--rotate=+90:1-z:even", (dir / "source.pdf").string(), (dir / "peer.pdf").string()});
  ASSERT_TRUE(peer && peer->status == 0);
  const std::string ours = page_lines(dir / "five.pdf", 5);
  EXPECT_EQ(ours, page_lines(dir / "peer.pdf", 5));
  // page_lines returns the same text for any failed run, so equality alone could hold between two
  // failures; this needs a real line.
  EXPECT_NE(ours.find("Page    2 rot:   90\n"), std::string::npos) << ours;
  const auto check = capture({"qpdf", "--check", (dir / "five.pdf").string()});
  EXPECT_TRUE(check && check->status == 0);
}

TEST(PageTools, MovingTheFirstPageToTheEnd) {
  TempDir dir;
  write_file(dir / "five.pdf", testing::letter_pages(5));
  // Target 6 is one past the last of the five pages, which makes the order 2, 3, 4, 5, 1. The
  // first and last pages are then checked by their text.
  const auto r = script(dir, "[" + open_step(dir / "five.pdf") + R"(,
    {"tool": "page_move", "args": {"doc": 1, "pages": [1], "to": 6}},
    {"tool": "doc_save", "args": {"doc": 1}}])");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const auto& [page, text] : std::vector<std::pair<int, std::string>>{{1, "Page 2"}, {5, "Page 1"}}) {
    const auto shown = capture(
        {"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), (dir / "five.pdf").string(), "-"});
    ASSERT_TRUE(shown && shown->status == 0);
    // A prefix is compared because pdftotext ends a page with a newline and a form feed.
    EXPECT_EQ(shown->out.substr(0, text.size()), text) << page;
  }
  const auto count = capture({"qpdf", "--show-npages", (dir / "five.pdf").string()});
  EXPECT_EQ(count ? count->out : "", "5\n");
}

TEST(PageTools, TitleIsStoredTrimmed) {
  TempDir dir;
  write_file(dir / "one.pdf", testing::letter_pages(1));
  const auto r = script(dir, "[" + open_step(dir / "one.pdf") + R"(,
    {"tool": "doc_set_info", "args": {"doc": 1, "key": "Title", "value": "  Ünïcode  "}},
    {"tool": "doc_save", "args": {"doc": 1}}])");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto info = capture({"pdfinfo", (dir / "one.pdf").string()});
  ASSERT_TRUE(info && info->status == 0);
  // The value was given with two blanks on either side. The newline straight after the word shows
  // that the trailing ones are gone, and the fixed label padding does the same for the leading
  // ones.
  EXPECT_NE(info->out.find("Title:           Ünïcode\n"), std::string::npos) << info->out;
}

TEST(PageTools, OpeningAnEarlierRevision) {
  TempDir dir;
  write_file(dir / "F.pdf", testing::letter_pages(2));
  // Saving over the opened file keeps the earlier state as revision 1 and adds the new one as
  // revision 2, which the later scripts rely on.
  auto r = script(dir, "[" + open_step(dir / "F.pdf") + R"(,
    {"tool": "doc_set_info", "args": {"doc": 1, "key": "Title", "value": "Later"}},
    {"tool": "doc_save", "args": {"doc": 1}}])");
  ASSERT_EQ(r.code, 0) << r.err;

  r = script(dir, "[" + open_step(dir / "F.pdf") + R"(,
    {"tool": "doc_open_revision", "args": {"doc": 1, "revision": 1}},
    {"tool": "doc_list", "args": {}}])");
  ASSERT_EQ(r.code, 0) << r.err;
  // The revision opens as a document of its own, numbered after the one it came from, with the
  // revision in its name.
  EXPECT_NE(r.out.find("\"name\": \"F (revision 1).pdf\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"doc\": 2"), std::string::npos) << r.out;

  // Revision 3 is one past the end. The error counts steps from 1, so doc_open is step 1 and the
  // failing one is step 2.
  r = script(dir, "[" + open_step(dir / "F.pdf") + R"(,
    {"tool": "doc_open_revision", "args": {"doc": 1, "revision": 3}}])");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "tavrel-cli: step 2 (doc_open_revision): the document has 2 revision(s)\n");
}

TEST(PageTools, RenderingAPageIntoAPngFile) {
  TempDir dir;
  write_file(dir / "letter.pdf", testing::letter_pages(1));
  // "out" stands beside "args", not inside it: it belongs to the step and sends the image to a
  // file, whose path then appears as "image" in the answer. A Letter page at 96 dpi gives 612 × 96
  // / 72 = 816 by 792 × 96 / 72 = 1056 pixels.
  const auto r = script(dir, "[" + open_step(dir / "letter.pdf") + R"(,
    {"tool": "page_render", "args": {"doc": 1, "page": 1}, "out": ")" +
                                 (dir / "p.png").string() + R"("}])");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find(R"({"height":1056,"image":")" + (dir / "p.png").string() + R"(","width":816})"),
            std::string::npos)
      << r.out;
  const auto png = cos::testing::read_file(dir / "p.png");
  const std::string bytes(png->begin(), png->end());
  // The header parts read below end at byte 24: 8 of signature, 4 of chunk length, 4 of chunk
  // name, then 4 each for width and height.
  ASSERT_GT(bytes.size(), 24u);
  // The explicit lengths are needed because the literals hold zero bytes, at which a plain C
  // string would stop.
  EXPECT_EQ(bytes.substr(0, 16), std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
  // PNG stores sizes with the high byte first: 0x0330 is 816 and 0x0420 is 1056.
  EXPECT_EQ(bytes.substr(16, 8), std::string("\0\0\x03\x30\0\0\x04\x20", 8));  // 816 × 1056
}

}  // namespace
}  // namespace tavrel::cli
