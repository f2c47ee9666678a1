// Data files read into documents from a script: our own XFDF and FDF files
// imported into a copy without comments (the counts, the same file again,
// the saved file checked by qpdf), the refusals, and an FDF that pdftk
// generated from the form with values written in.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_fixture.h"
#include "test_file.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// A text field "name" and a check box "agree"; with `comments`, a square
// with a pop-up note, a reply to it and a highlight.
std::string form(bool comments) {
  // Numbers 10 and 11 are the fields, 20 to 23 the annotations added for comments. The fields are
  // the same in both variants, so a file exported from one fits the other.
  cos::testing::TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R] /DA (/Helv 0 Tf 0 g) >> >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3, std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R") +
                  (comments ? " 20 0 R 21 0 R 22 0 R 23 0 R" : "") + "] >>");
  // This empty drawing serves as the look of both states of the check box. The state names come
  // from the keys under /N, so "Yes" is the value that means checked.
  f.object(5, "<< /Type /XObject /Subtype /Form /BBox [0 0 12 12] /Length 0 >>\nstream\n\nendstream");
  f.object(10, "<< /Type /Annot /Subtype /Widget /P 3 0 R /T (name) /FT /Tx /Rect [50 700 250 720] >>");
  f.object(11,
           "<< /Type /Annot /Subtype /Widget /P 3 0 R /T (agree) /FT /Btn /Rect [50 670 62 682] "
           "/AP << /N << /Yes 5 0 R /Off 5 0 R >> >> /AS /Off >>");
  if (comments) {
    // The square, the reply and the highlight each have a name in /NM, and the reply points at the
    // square through /IRT. The pop-up belongs to the square and has no name. The import reports 3
    // comments for these four annotations, so the pop-up isn't counted.
    f.object(20,
             "<< /Type /Annot /Subtype /Square /P 3 0 R /NM (sq) /T (Ann) /Rect [100 100 200 200] /C [1 0 0] "
             "/Contents (Look here) /Popup 21 0 R >>");
    f.object(21, "<< /Type /Annot /Subtype /Popup /P 3 0 R /Parent 20 0 R /Rect [300 300 400 400] >>");
    f.object(22, "<< /Type /Annot /Subtype /Text /P 3 0 R /NM (re) /IRT 20 0 R /Rect [100 100 120 120] >>");
    f.object(23,
             "<< /Type /Annot /Subtype /Highlight /P 3 0 R /NM (hi) /Rect [50 500 150 520] "
             "/QuadPoints [50 520 150 520 50 500 150 500] /C [1 1 0] >>");
  }
  f.xref_table("/Size 24 /Root 1 0 R");
  return f.text();
}

// Each test gets a directory of its own with both forms in it. The helpers return steps as JSON
// text, which the caller joins with commas and hands to script().
struct Files {
  TempDir dir;
  Files() {
    write_file(dir / "commented.pdf", form(true));
    write_file(dir / "clean.pdf", form(false));
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  testing::CliRun script(const std::string& steps) const {
    // The file is overwritten on each call, and each call is a new run of the program, so document
    // numbers start again at 1.
    write_file(dir / "steps.json", "[" + steps + "]");
    return run_cli({"run", "--script", (dir / "steps.json").string()});
  }
  std::string step(const std::string& tool, const std::string& args) const {
    return R"({"tool": ")" + tool + R"(", "args": )" + args + "}";
  }
  std::string open(const std::string& name) const { return step("doc_open", R"({"path": ")" + path(name) + R"("})"); }
  // The number is the place of the document in the order of the open() steps of the same script.
  // It isn't checked here, so a step put in the wrong place would import into another document.
  std::string import(int doc, const std::string& name) const {
    return step("doc_import_data", R"({"doc": )" + std::to_string(doc) + R"(, "path": ")" + path(name) + R"("})");
  }
};

// The values of every "comments" key in the output, in order.
std::vector<std::string> comment_counts(const std::string& out) {
  std::vector<std::string> counts;
  // The search needs the space after the colon, as the indented output has it. The key with its
  // quotes, colon and space is 12 characters long, and the value runs up to the next comma, line
  // end or brace: "comments": 3, gives "3".
  for (std::size_t at = out.find("\"comments\": "); at != std::string::npos; at = out.find("\"comments\": ", at + 1)) {
    const std::size_t from = at + 12;
    counts.push_back(out.substr(from, out.find_first_of(",\n}", from) - from));
  }
  return counts;
}

// One script does it all: document 1 is the commented form and writes both data files, then
// clean.pdf is opened twice, as 2 for the XFDF and as 3 for the FDF. Document 2 is saved under
// another name, so clean.pdf still has no comments when it is opened again.
TEST(DataImport, OwnFilesIntoACleanCopy) {
  Files f;
  std::string steps = f.open("commented.pdf") + ", ";
  for (const char* name : {"d.xfdf", "d.fdf"})
    steps += f.step("doc_export_data", R"({"doc": 1, "path": ")" + f.path(name) + R"("})") + ", ";
  steps += f.open("clean.pdf") + ", " + f.import(2, "d.xfdf") + ", " + f.import(2, "d.xfdf") + ", " +
           f.step("doc_save", R"({"doc": 2, "path": ")" + f.path("x.pdf") + R"("})") + ", ";
  steps += f.open("clean.pdf") + ", " + f.import(3, "d.fdf") + ", " + f.import(3, "d.fdf") + ", " +
           f.step("doc_save", R"({"doc": 3, "path": ")" + f.path("f.pdf") + R"("})");
  const auto r = f.script(steps);
  ASSERT_EQ(r.code, 0) << r.err;
  // Each file brings in 3 comments the first time and 0 the second, so importing it again makes no
  // duplicates. The list has exactly four entries, which also means that no other step prints this
  // key.
  EXPECT_EQ(comment_counts(r.out), (std::vector<std::string>{"3", "0", "3", "0"})) << r.out;
  for (const char* saved : {"x.pdf", "f.pdf"}) {
    const auto warnings = testing::qpdf_check(f.dir / saved);
    ASSERT_TRUE(warnings) << saved;
    EXPECT_EQ(*warnings, "") << saved;
  }
}

TEST(DataImport, Refusals) {
  Files f;
  write_file(f.dir / "empty.xfdf", "");
  const std::string big = f.path("big.xfdf");
  const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // The file is given its length without any data being written: 257 × 2^20 bytes, one MiB above
  // the limit. Most file systems store this as a hole, so the test needs hardly any disk space.
  ASSERT_EQ(::ftruncate(fd, off_t{257} << 20), 0);
  ::close(fd);
  // The message about the size starts with the full path, the one about the format names no file.
  const struct {
    std::string file;
    std::string message;
  } cases[] = {
      {"empty.xfdf", "this file isn't XFDF, FDF, XML or text form data"},
      {"big.xfdf", big + ": the file is larger than 256 MiB"},
  };
  for (const auto& c : cases) {
    const auto r = f.script(f.open("clean.pdf") + ", " + f.import(1, c.file));
    EXPECT_EQ(r.code, 1);
    // The whole error output is compared, so nothing else may be printed. The import is step 2,
    // after the doc_open.
    EXPECT_EQ(r.err, "tavrel-cli: step 2 (doc_import_data): " + c.message + "\n");
  }
}

TEST(DataImport, PdftkGeneratedFdfWithValues) {
  Files f;
  if (!capture({"pdftk", "--version"})) GTEST_SKIP() << "pdftk is not installed";
  const auto made = capture({"pdftk", f.path("clean.pdf"), "generate_fdf", "output", f.path("g.fdf")}, true);
  ASSERT_TRUE(made && made->status == 0) << (made ? made->out : "");
  const auto bytes = cos::testing::read_file(f.dir / "g.fdf");
  ASSERT_TRUE(bytes);
  std::string fdf(bytes->begin(), bytes->end());
  // The value of each field's dictionary, wherever pdftk put it.
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"name", "(Edited)"}, {"agree", "/Yes"}}) {
    // The key order in pdftk's dictionaries isn't assumed: from the title the search goes back to
    // the opening "<<" and from there forward to /V. The positions are found anew for each field,
    // because the first replacement changes the length of the text.
    const std::size_t title = fdf.find("/T (" + name + ")");
    ASSERT_NE(title, std::string::npos) << fdf;
    const std::size_t start = fdf.rfind("<<", title);
    const std::size_t v = fdf.find("/V ", start);
    // /V must come before the dictionary closes, otherwise it would belong to another field. A
    // missing /V fails here too, as npos is never less than another position.
    ASSERT_LT(v, fdf.find(">>", title)) << fdf;
    const std::size_t end = fdf.find_first_of("\n/>", v + 3);
    fdf.replace(v, end - v, "/V " + value);
  }
  write_file(f.dir / "g.fdf", fdf);
  const auto r =
      f.script(f.open("clean.pdf") + ", " + f.import(1, "g.fdf") + ", " + f.step("form_fields", R"({"doc": 1})"));
  ASSERT_EQ(r.code, 0) << r.err << fdf;
  EXPECT_NE(r.out.find("\"filled_fields\": 2"), std::string::npos) << r.out;
  // form_fields runs last, so the last "fields" key starts its list. The quote in front keeps
  // "filled_fields" from matching. The check box shows there as true, not as the name /Yes.
  const std::string listed = r.out.substr(r.out.rfind("\"fields\""));
  EXPECT_NE(listed.find("\"Edited\""), std::string::npos) << listed;
  EXPECT_NE(listed.find("true"), std::string::npos) << listed;
}

}  // namespace
}  // namespace tavrel::cli
