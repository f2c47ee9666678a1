// The combine, split, edit and extract subcommands: their messages, and the
// files they write read back by pdfinfo, pdftotext, qpdf and mutool.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace tavrel::cli {
namespace {

namespace fs = std::filesystem;
using cos::testing::capture;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// A peer program under a time limit.
std::optional<cos::testing::Captured> peer(std::vector<std::string> args, bool with_stderr = false) {
  // The limit is put in front of the program's own name, so a peer that hangs is ended after 60
  // seconds and comes back with a nonzero status. The list is a copy, so the caller's is
  // untouched.
  args.insert(args.begin(), {"timeout", "60"});
  return capture(args, with_stderr);
}

std::string page_text(const fs::path& path, int page) {
  const auto run =
      peer({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), "-layout", path.string(), "-"});
  return run && run->status == 0 ? run->out : "pdftotext failed";
}

// pdfinfo's value of one field ("Pages", "Title", "Page    1 size", …).
std::string info_field(const fs::path& path, const std::string& field, int last_page = 0) {
  std::vector<std::string> args{"pdfinfo"};
  // Rows for single pages, such as "Page    1 size", appear only when a range is asked for.
  // Document fields like Pages or Title need none, hence the default of 0.
  if (last_page > 0) args.insert(args.end(), {"-f", "1", "-l", std::to_string(last_page)});
  args.push_back(path.string());
  const auto run = peer(args);
  if (!run || run->status != 0) return "pdfinfo failed";
  std::istringstream lines(run->out);
  for (std::string line; std::getline(lines, line);) {
    // The colon makes the name match in full, so "Page" does not pick up the "Pages" row.
    if (!line.starts_with(field + ":")) continue;
    // pdfinfo pads its values into a column. A field that is present but blank gives the same
    // empty string as one that is absent.
    const std::size_t value = line.find_first_not_of(' ', field.size() + 1);
    return value == std::string::npos ? "" : line.substr(value);
  }
  return "";
}

int page_count(const fs::path& path) {
  const std::string pages = info_field(path, "Pages");
  // Both kinds of failure are turned into -1 before stoi, which would throw on text without a
  // number.
  return pages.empty() || pages == "pdfinfo failed" ? -1 : std::stoi(pages);
}

bool qpdf_clean(const fs::path& path) {
  const auto run = peer({"qpdf", "--check", path.string()});
  // qpdf ends with 3 when it has only warnings, so a file that merely causes warnings fails here
  // too.
  return run && run->status == 0;
}

TEST(PageCommands, CommandLinesThatAreRefusedWriteNothing) {
  TempDir dir;
  const std::string in = (dir / "in.pdf").string();
  const std::string out = (dir / "out.pdf").string();
  write_file(dir / "in.pdf", testing::letter_pages(5));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each row is a full command line with its exact message. Numbers that do not parse and numbers
  // out of range are told apart: --move 5:-1 is a bad target, while 5:0 parses and is then refused
  // as below 1. A trailing --out counts as missing for combine, but edit says that it needs a
  // value. Deleting 1 to 5 removes every page of the five-page input, and naming an input as
  // output is refused by combine, edit and extract.
  const std::vector<Case> cases = {
      {{"combine", in, "--out", out}, "combine: give at least two input files"},
      {{"combine", in, in}, "combine: missing --out"},
      {{"combine", in, in, "--out"}, "combine: missing --out"},
      {{"combine", in, in, "--out", out, "--pages", "1"}, "combine: unknown option --pages"},
      {{"split", in, "--every", "2", "--before", "3"}, "split: give either --every N or --before PAGES"},
      {{"split", in}, "split: give either --every N or --before PAGES"},
      {{"split", "--every", "2"}, "split: missing file"},
      {{"split", in, "--before", "2,x"}, "bad page number \"x\""},
      {{"split", in, "--before", "2,,3"}, "bad page number \"\""},
      {{"split", in, "--every", "-1"}, "bad --every"},
      {{"edit", in, "--out", out, "--rotate", "1:"}, "bad degrees"},
      {{"edit", in, "--out", out, "--rotate", "1:+"}, "bad degrees"},
      {{"edit", in, "--out", out, "--rotate", "1:+-90"}, "bad degrees"},
      {{"edit", in, "--out", out, "--rotate", "1:99999999999999999999"}, "bad degrees"},
      {{"edit", in, "--out", out, "--rotate", "1"}, "--rotate PAGES:DEGREES"},
      {{"edit", in, "--out", out, "--rotate", "0:90"}, "bad page number \"0\""},
      {{"edit", in, "--out", out, "--move", "5:-1"}, "bad target"},
      {{"edit", in, "--out", out, "--move", "x:0"}, "bad page number \"x\""},
      {{"edit", in, "--out", out, "--move", "5:0"}, "--move target must be at least 1"},
      {{"edit", in, "--out", out, "--move", "5"}, "--move PAGES:TO"},
      {{"edit", in, "--out", out, "--insert-blank", "+"}, "bad position"},
      {{"edit", in, "--out", out, "--insert-blank", "0"}, "--insert-blank must be at least 1"},
      {{"edit", in, "--out"}, "edit: --out needs a value"},
      {{"edit", in, "out.pdf"}, "edit: unexpected argument \"out.pdf\" (one input file, then options)"},
      {{"edit", in, "--out", out, "--size", "3"},
       "edit: unknown option \"--size\" (expected one of: --out, --password, --full, --rotate, --delete, --move, "
       "--insert-blank, --title, --author)"},
      {{"edit", "--out", out}, "edit: missing file"},
      {{"edit", in, "--title", "X"}, "edit: missing --out"},
      {{"edit", in, "--out", out, "--delete", "1,2,3,4,5"}, "a document must keep at least one page"},
      {{"edit", in, "--out", in, "--title", "X"}, in + ": this is an input file; write the result to another file"},
      {{"extract", in, "--out", out}, "extract: missing --pages"},
      {{"extract", in, "--pages", "1"}, "extract: missing --out"},
      {{"extract", "--pages", "1", "--out", out}, "extract: missing file"},
      {{"extract", in, "--pages", "1", "--out", out, "--size", "1"}, "extract: unknown option --size"},
      {{"extract", in, "--pages", "1", "--out", in}, in + ": this is an input file; write the result to another file"},
      {{"combine", in, (dir / "missing.pdf").string(), "--out", out},
       (dir / "missing.pdf").string() + ": No such file or directory (os error 2)"},
      {{"combine", in, in, "--out", in}, in + ": this is an input file; write the result to another file"},
  };
  // The bytes are kept from before the runs because several rows name the input as the output; it
  // must come through unaltered.
  const auto before = cos::testing::read_file(dir / "in.pdf");
  for (const Case& c : cases) {
    const auto r = run_cli(c.args);
    EXPECT_EQ(r.code, 1) << c.message;
    // The comparison is for equality, so the error stream holds this one line and nothing more.
    EXPECT_EQ(r.err, "tavrel-cli: " + c.message + "\n");
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_FALSE(fs::exists(out)) << c.message;
  }
  EXPECT_EQ(*cos::testing::read_file(dir / "in.pdf"), *before);
  // The input is the only entry left in the folder, which also rules out temporary files and
  // half-written results under other names.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / ""), fs::directory_iterator()), 1);
}

TEST(PageCommands, SplitWritesAndPrintsEachPart) {
  TempDir dir;
  write_file(dir / "in.pdf", testing::letter_pages(5));
  write_file(dir / "ten.pdf", testing::letter_pages(10));
  struct Case {
    std::string file;
    std::vector<std::string> options;
    std::vector<std::pair<std::string, std::vector<int>>> parts;  // name and its pages
  };
  // Part names are built from the input's stem and the page range, with a single number when the
  // part has one page. Each page given to --before starts a new part: 3,7 on ten pages yields 1-2,
  // 3-6 and 7-10. Starting at page 1 adds no empty part in front, and --every 0 behaves like 1.
  const std::vector<Case> cases = {
      {"in.pdf", {"--every", "2"}, {{"in-p1-2.pdf", {1, 2}}, {"in-p3-4.pdf", {3, 4}}, {"in-p5.pdf", {5}}}},
      {"ten.pdf",
       {"--before", "3,7"},
       {{"ten-p1-2.pdf", {1, 2}}, {"ten-p3-6.pdf", {3, 4, 5, 6}}, {"ten-p7-10.pdf", {7, 8, 9, 10}}}},
      {"in.pdf", {"--before", "1"}, {{"in-p1-5.pdf", {1, 2, 3, 4, 5}}}},
      {"in.pdf",
       {"--every", "0"},
       {{"in-p1.pdf", {1}}, {"in-p2.pdf", {2}}, {"in-p3.pdf", {3}}, {"in-p4.pdf", {4}}, {"in-p5.pdf", {5}}}},
  };
  for (const Case& c : cases) {
    // Neither folder level exists yet, so split has to create both. The option's value is part of
    // the name, which gives each case a folder of its own; options must therefore hold at least
    // two entries.
    const fs::path out_dir = dir / ("parts-" + c.file + c.options[1]) / "nested";
    std::vector<std::string> args{"split", (dir / c.file).string(), "--out-dir", out_dir.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = run_cli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string printed;
    for (const auto& [name, pages] : c.parts) {
      // The expected output is collected in part order, one full path per line, and compared as a
      // whole after the loop.
      printed += (out_dir / name).string() + "\n";
      ASSERT_EQ(page_count(out_dir / name), static_cast<int>(pages.size())) << name;
      // Pages in a part count from 1 again, while the text still carries the source's number: page
      // 1 of in-p3-4.pdf must read "Page 3".
      for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_NE(page_text(out_dir / name, static_cast<int>(i) + 1).find("Page " + std::to_string(pages[i])),
                  std::string::npos)
            << name;
    }
    EXPECT_EQ(r.out, printed);
  }
  // Without --out-dir the parts go to the current folder.
  const auto run = peer({"env", "-C", (dir / "").string(), TAVREL_CLI, "split", "in.pdf", "--every", "4"});
  // env -C starts the program inside the temporary folder, so the relative input is found there
  // and the parts are written beside it. The printed paths then begin with "./".
  ASSERT_TRUE(run && run->status == 0);
  EXPECT_EQ(run->out, "./in-p1-4.pdf\n./in-p5.pdf\n");
  EXPECT_EQ(page_count(dir / "in-p5.pdf"), 1);
}

TEST(PageCommands, EditAppliesTheEditsInOrder) {
  TempDir dir;
  // Four pages of different widths, so that the output shows which is which.
  write_file(dir / "in.pdf", testing::pages_pdf({"[0 0 301 400]", "[0 0 302 400]", "[0 0 303 400]", "[0 0 304 400]"}));
  const fs::path out = dir / "out.pdf";

  // Rotation comes before deletion, so 1 and 3 are the input's page numbers. After page 2 is gone,
  // the 303-wide page is second and has been turned. If the deletion ran first, 3 would mean the
  // 304-wide page, and the check of output page 2 would fail.
  auto r = run_cli({"edit", (dir / "in.pdf").string(), "--out", out.string(), "--rotate", "1,3:90", "--delete", "2"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(page_count(out), 3);
  // pdfinfo pads the page number to four places, so the spaces in the field name have to match.
  EXPECT_EQ(info_field(out, "Page    1 rot", 2), "90");
  EXPECT_EQ(info_field(out, "Page    2 rot", 2), "90");
  EXPECT_EQ(info_field(out, "Page    2 size", 2), "303 x 400 pts");

  // There is a page 5 only once the blank page has been inserted in front. The order then is
  // blank, 301, 302, 303, 304, and moving the fifth page to place 2 puts the 304-wide page right
  // after the blank one.
  r = run_cli({"edit", (dir / "in.pdf").string(), "--out", out.string(), "--insert-blank", "1", "--move", "5:2"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(page_count(out), 5);
  EXPECT_EQ(info_field(out, "Page    1 size", 2), "612 x 792 pts (letter)");
  EXPECT_EQ(info_field(out, "Page    2 size", 2), "304 x 400 pts");

  // An update keeps the input's bytes in front; the title is set.
  r = run_cli({"edit", (dir / "in.pdf").string(), "--out", out.string(), "--title", "X", "--author", ""});
  // The empty --author is a value like any other and does not count as missing.
  ASSERT_EQ(r.code, 0) << r.err;
  const auto input = cos::testing::read_file(dir / "in.pdf");
  // Only as many bytes as the input has are compared. The output has to be longer, because the
  // change is appended behind them.
  const auto cmp = peer({"cmp", "-n", std::to_string(input->size()), (dir / "in.pdf").string(), out.string()});
  EXPECT_TRUE(cmp && cmp->status == 0);
  EXPECT_GT(fs::file_size(out), input->size());
  EXPECT_EQ(info_field(out, "Title"), "X");

  // A full rewrite, over the output of the run before.
  r = run_cli({"edit", (dir / "in.pdf").string(), "--full", "--out", out.string(), "--rotate", "2:-90"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(qpdf_clean(out));
  // A turn of -90 is stored as 270, within the range from 0 to 360.
  EXPECT_EQ(info_field(out, "Page    2 rot", 2), "270");
  // The run starts again from in.pdf, which has no title, so the X written to the same output by
  // the run before must be gone.
  EXPECT_EQ(info_field(out, "Title"), "");
}

// A damaged file whose cross-reference stream stops decoding after the
// catalog: the page the reader shows is written, with its information, and
// the file reads back as one page for the peers.
TEST(PageCommands, FullRewriteOfADamagedFileWritesTheShownPage) {
  // These samples lie in a folder next to the corpus, not inside it.
  const fs::path finding = fs::path(TAVREL_CORPUS_DIR).parent_path() / "findings" / "rewrite-loses-page-tree.pdf";
  if (!fs::exists(finding)) GTEST_SKIP() << "no findings";
  TempDir dir;
  const fs::path out = dir / "out.pdf";
  const auto info = run_cli({"info", finding.string()});
  ASSERT_EQ(info.code, 0) << info.err;
  // This confirms what the reader shows before the rewrite is judged against it. The comma after
  // the 1 keeps a count such as 10 from matching.
  ASSERT_NE(info.out.find("\"pages\": 1,"), std::string::npos) << info.out;
  const auto r = run_cli({"edit", finding.string(), "--full", "--out", out.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(page_count(out), 1);
  EXPECT_EQ(info_field(out, "Page    1 size", 1), "612 x 792 pts (letter)");
  EXPECT_EQ(info_field(out, "Producer"), "Adobe PDF Library 15.0");
  // The interactive form hangs from the catalog rather than from the page, so it would be lost if
  // only the page itself were carried over.
  EXPECT_EQ(info_field(out, "Form"), "AcroForm");
  const auto pages = peer({"qpdf", "--show-npages", out.string()});
  // qpdf gives a second opinion on the count, found by its own reading of the page tree.
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->out, "1\n");
}

TEST(PageCommands, ExtractKeepsTheOrderGiven) {
  TempDir dir;
  write_file(dir / "in.pdf", testing::letter_pages(4));
  const fs::path out = dir / "out.pdf";
  // The list is out of order on purpose: 3,1 must give a file whose first page reads "Page 3", not
  // one sorted by page number.
  const auto r = run_cli({"extract", (dir / "in.pdf").string(), "--pages", "3,1", "--out", out.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.out.empty());
  ASSERT_EQ(page_count(out), 2);
  EXPECT_NE(page_text(out, 1).find("Page 3"), std::string::npos);
  EXPECT_NE(page_text(out, 2).find("Page 1"), std::string::npos);
  EXPECT_TRUE(qpdf_clean(out));
}

fs::path corpus(const std::string& name) { return fs::path(TAVREL_CORPUS_DIR) / "qpdf" / name; }

// Real files combined by us and by qpdf: the same pages with the same text,
// and our outline starts with one bookmark per file.
TEST(PageCommands, CombineAgreesWithQpdfOnRealFiles) {
  if (!fs::exists(corpus("11-pages.pdf"))) GTEST_SKIP() << "no corpus";
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"11-pages.pdf", "page-labels-and-outlines.pdf"},
      {"link-annots.pdf", "form-fields-and-annotations.pdf"},
      {"outlines-with-actions.pdf", "11-pages.pdf"},
  };
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(a + " + " + b);
    const fs::path ours = dir / "ours.pdf";
    const fs::path ref = dir / "ref.pdf";
    // The name is reused for each pair, so the old result is removed first. Otherwise a run that
    // wrote nothing could be judged by the file of the pair before.
    fs::remove(ours);
    const auto r = run_cli({"combine", corpus(a).string(), corpus(b).string(), "--out", ours.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // The reference starts from an empty document, takes all pages of both files in order, and
    // ends the file list with the double dash.
    const auto q = peer({"qpdf", "--empty", "--pages", corpus(a).string(), corpus(b).string(), "--", ref.string()});
    // Status 3 means that qpdf wrote the file but had warnings, which real input files may cause.
    // The reference can still be used.
    ASSERT_TRUE(q && (q->status == 0 || q->status == 3));
    const int pages = page_count(ref);
    ASSERT_GT(pages, 0);
    ASSERT_EQ(page_count(ours), pages);
    for (int p = 1; p <= pages; ++p) EXPECT_EQ(page_text(ours, p), page_text(ref, p)) << "page " << p;
    EXPECT_TRUE(qpdf_clean(ours));
    const auto outline = peer({"mutool", "show", ours.string(), "outline"});
    ASSERT_TRUE(outline && outline->status == 0);
    std::vector<std::string> top;
    std::istringstream lines(outline->out);
    for (std::string line; std::getline(lines, line);) {
      // Each row is its open or closed mark, a tab per level, the title.
      if (line.size() > 2 && line[1] == '\t' && line[2] != '\t') top.push_back(line);
    }
    // The outlines of the two sources have to sit below these two entries, so a source bookmark
    // left at the top level would raise the count.
    ASSERT_EQ(top.size(), 2u) << outline->out;
    // The quotes are part of the match, so the bookmark title must be the whole file name without
    // its suffix.
    EXPECT_NE(top[0].find('"' + fs::path(a).stem().string() + '"'), std::string::npos) << top[0];
    EXPECT_NE(top[1].find('"' + fs::path(b).stem().string() + '"'), std::string::npos) << top[1];
  }
}

TEST(PageCommands, SplitAgreesWithQpdfOnRealFiles) {
  if (!fs::exists(corpus("11-pages.pdf"))) GTEST_SKIP() << "no corpus";
  TempDir dir;
  for (const std::string name : {"11-pages.pdf", "page-labels-and-outlines.pdf"}) {
    SCOPED_TRACE(name);
    const fs::path ours = dir / ("ours-" + name);
    const fs::path theirs = dir / ("qpdf-" + name);
    // The folder for qpdf's parts is made here, whereas ours is left for split to create.
    fs::create_directories(theirs);
    const auto r = run_cli({"split", corpus(name).string(), "--every", "3", "--out-dir", ours.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // qpdf adds the page range to the given name, before the suffix, and writes one file for each
    // group of three pages.
    const auto q = peer({"qpdf", "--split-pages=3", corpus(name).string(), (theirs / "part.pdf").string()});
    ASSERT_TRUE(q && (q->status == 0 || q->status == 3));
    // Ours in the order printed; qpdf's numbers are zero-padded, so their
    // names sort in page order.
    std::vector<fs::path> our_parts, their_parts;
    std::istringstream printed(r.out);
    // The parts are found through the printed paths alone, so this also checks that the output
    // names real files, one per line and in page order.
    for (std::string line; std::getline(printed, line);) our_parts.emplace_back(line);
    for (const auto& e : fs::directory_iterator(theirs)) their_parts.push_back(e.path());
    // A directory is listed in no fixed order, so without sorting the parts could be paired
    // wrongly.
    std::sort(their_parts.begin(), their_parts.end());
    // With equal counts the lists can be walked by one index. The last part may be shorter: 11
    // pages in threes give 3, 3, 3 and 2.
    ASSERT_EQ(our_parts.size(), their_parts.size());
    for (std::size_t i = 0; i < our_parts.size(); ++i) {
      const int pages = page_count(their_parts[i]);
      ASSERT_EQ(page_count(our_parts[i]), pages) << our_parts[i];
      for (int p = 1; p <= pages; ++p) EXPECT_EQ(page_text(our_parts[i], p), page_text(their_parts[i], p));
    }
  }
}

}  // namespace
}  // namespace tavrel::cli
