// The form and comment data tools over a small form written by the test:
// the format from the path's extension, the content choice and its
// refusals, and what each format's file holds.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../src/data_tools.h"
#include "automation/paths.h"
#include "automation_fixture.h"
#include "test_file.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Object;

// A text field "name" holding Ann and a square comment named "sq".
void write_form(const fs::path& path) {
  // The numbers passed to object() must match the references inside the bodies, and /Size 6 counts
  // objects 1 to 5 plus the free entry 0.
  cos::testing::TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R] >>");
  // The widget is both the form field and an annotation of the page, so object 4 is listed in
  // /Fields as well as in /Annots.
  f.object(4, "<< /Type /Annot /Subtype /Widget /P 3 0 R /T (name) /FT /Tx /V (Ann) /Rect [50 700 250 720] >>");
  f.object(5, "<< /Type /Annot /Subtype /Square /P 3 0 R /NM (sq) /Rect [10 10 50 50] >>");
  f.xref_table("/Size 6 /Root 1 0 R");
  write_file(path, f.text());
}

TEST(DataTools, Extensions) {
  const struct {
    const char* path;
    // No extension and an empty one are different results: "plain" gives nullopt, "d." gives an
    // empty string.
    std::optional<std::string> extension;
  } cases[] = {
      {"d.xfdf", "xfdf"},   {"a/b.c.CSV", "CSV"}, {".xfdf", std::nullopt}, {"d.", ""},
      {"..", std::nullopt}, {"a/", std::nullopt}, {"plain", std::nullopt}, {".a.tsv", "tsv"},
  };
  // A dot that starts the file name begins no extension, so ".xfdf" has none while ".a.tsv" has
  // "tsv". Dots in folder names don't count either, and the letter case is kept: "CSV" stays
  // "CSV".
  for (const auto& c : cases) EXPECT_EQ(data_extension(c.path), c.extension) << c.path;
}

TEST(DataTools, ExportRefusals) {
  TempDir dir;
  write_form(dir / "form.pdf");
  Automation a;
  ASSERT_TRUE(call_value(a, "doc_open", Object{{"path", (dir / "form.pdf").string()}}).is_object());
  // A path without an extension; each case adds its own ending. It is spliced into raw JSON text,
  // so it must not hold characters that need escaping.
  const std::string d = (dir / "d").string();
  // The cases also fix the order of the checks. A .pdf path with a bad "what" reports the path,
  // while an .fdf path with the same bad "what" reports the type. A .CSV path without "what" is
  // refused, so the default choice includes comments.
  const struct {
    std::string arguments;
    const char* result;
  } cases[] = {
      {R"({"doc": 1, "path": ")" + d + R"(.CSV"})",
       "error: comments travel as .xfdf or .fdf; .xml, .csv and .txt hold form data (use what: fields)"},
      {R"({"doc": 1, "path": ")" + d + R"(.txt", "what": "comments"})",
       "error: comments travel as .xfdf or .fdf; .xml, .csv and .txt hold form data (use what: fields)"},
      {R"({"doc": 1, "path": ")" + (dir / ".xfdf").string() + R"("})",
       "error: the path must end in .xfdf, .fdf, .xml, .csv or .txt"},
      {R"({"doc": 1, "path": ")" + d + R"(."})", "error: the path must end in .xfdf, .fdf, .xml, .csv or .txt"},
      {R"({"doc": 1, "path": ")" + d + R"(.pdf", "what": 5})",
       "error: the path must end in .xfdf, .fdf, .xml, .csv or .txt"},
      {R"({"doc": 1, "path": ")" + d + R"(.fdf", "what": 5})", "error: what must be a string"},
      {R"({"doc": 1, "path": ")" + d + R"(.fdf", "what": "All"})",
       "error: unknown what \"All\" (all, comments, fields)"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(a, "doc_export_data", args(c.arguments)), c.result) << c.arguments;
  // A refusal must come before the output file is created.
  EXPECT_FALSE(fs::exists(d + ".CSV"));
}

TEST(DataTools, ExportsEachFormat) {
  TempDir dir;
  write_form(dir / "form.pdf");
  Automation a;
  ASSERT_TRUE(call_value(a, "doc_open", Object{{"path", (dir / "form.pdf").string()}}).is_object());
  // "holds" is a piece to look for in the file, not its whole content.
  const struct {
    const char* name;
    const char* what;
    const char* holds;
  } cases[] = {
      {"d.xfdf", "all",
       "<square page=\"0\" rect=\"10,10,50,50\" name=\"sq\"></square>\n</annots>\n<fields>\n"
       "<field name=\"name\"><value>Ann</value></field>\n</fields>\n<f href=\"form.pdf\"/>"},
      {"d.fdf", "comments", "/Annots [2 0 R ] /F (form.pdf) >> >>"},
      {"d.xml", "fields", "<name>Ann</name>\n</fields>\n"},
      {"d.Csv", "fields", "name\nAnn\n"},
      {"d.tsv", "fields", "name\nAnn\n"},
  };
  for (const auto& c : cases) {
    // "d.Csv" is accepted, so the extension is matched without regard to case. With a single field
    // no separator is written, which is why the .csv and .tsv cases expect the same text.
    const fs::path path = dir / c.name;
    const json::Value result =
        call_value(a, "doc_export_data", Object{{"doc", 1}, {"path", path.string()}, {"what", std::string(c.what)}});
    const std::string file = read_file(path);
    // The byte count must equal the size of the file read back. The path comes back in canonical
    // form, so the expected one is built the same way, in case the temporary folder is reached
    // through a link.
    EXPECT_EQ(json::write(result),
              json::write(Object{{"bytes", file.size()}, {"path", fs::weakly_canonical(path).string()}}))
        << c.name;
    EXPECT_NE(file.find(c.holds), std::string::npos) << c.name << "\n" << file;
  }
}

// A data file read back: the counts, the same file again, the undo step,
// and the refusals before and after the document is looked up.
TEST(DataTools, ImportCountsAndRefusals) {
  TempDir dir;
  write_form(dir / "form.pdf");
  Automation a;
  ASSERT_TRUE(call_value(a, "doc_open", Object{{"path", (dir / "form.pdf").string()}}).is_object());
  const fs::path xfdf = dir / "d.xfdf";
  // Two comments and one field value. The form already has a comment named "sq", so just the
  // circle is new to it.
  write_file(xfdf,
             "<xfdf><annots><circle page=\"0\" rect=\"1,1,9,9\" name=\"new\"/>"
             "<square page=\"0\" rect=\"1,1,9,9\" name=\"sq\"/></annots>"
             "<fields><field name=\"name\"><value>Bo</value></field></fields></xfdf>");
  const json::Value first = call_value(a, "doc_import_data", Object{{"doc", 1}, {"path", xfdf.string()}});
  // One, not two: the square is left out because its name is already in the document.
  EXPECT_EQ(first["comments"], json::Value(1)) << json::write(first);
  EXPECT_EQ(first["filled_fields"], json::Value(1));
  // The circle from the first import now counts as known too, so nothing is left to add, yet the
  // call still succeeds.
  const json::Value again = call_value(a, "doc_import_data", Object{{"doc", 1}, {"path", xfdf.string()}});
  EXPECT_EQ(again["comments"], json::Value(0)) << json::write(again);
  // The two imports leave two undo steps in all, and taking both back empties the history.
  ASSERT_TRUE(call_value(a, "edit_undo", Object{{"doc", 1}}).is_object());
  ASSERT_TRUE(call_value(a, "edit_undo", Object{{"doc", 1}}).is_object());
  EXPECT_EQ(call(a, "edit_undo", Object{{"doc", 1}}), "error: nothing to undo");

  write_file(dir / "empty.txt", "");
  EXPECT_EQ(call(a, "doc_import_data", Object{{"doc", 1}, {"path", (dir / "empty.txt").string()}}),
            "error: this file isn't XFDF, FDF, XML or text form data");
  // The file itself is well formed, but its field is not in the form. Matching nothing is an
  // error, not a result with zero counts.
  write_file(dir / "other.xfdf", "<xfdf><fields><field name=\"nobody\"><value>x</value></field></fields></xfdf>");
  EXPECT_EQ(call(a, "doc_import_data", Object{{"doc", 1}, {"path", (dir / "other.xfdf").string()}}),
            "error: nothing in the file matches this document");
  // Both the file and document 9 are absent. The message is about the file, so the file is looked
  // at before the document.
  const fs::path missing = dir / "gone.xfdf";
  EXPECT_EQ(call(a, "doc_import_data", Object{{"doc", 9}, {"path", missing.string()}}),
            "error: " + missing.string() + ": " + os_error(ENOENT));
  // A sparse file over the cap is refused without being read.
  const fs::path big = dir / "big.xfdf";
  // The file is only given a length: 257 MiB, one over the cap, without any data being written.
  // The shift is done in off_t, the type that ftruncate takes.
  const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{257} << 20), 0);
  ::close(fd);
  EXPECT_EQ(call(a, "doc_import_data", Object{{"doc", 1}, {"path", big.string()}}),
            "error: " + big.string() + ": the file is larger than 256 MiB");
}

}  // namespace
}  // namespace tavrel::automation
