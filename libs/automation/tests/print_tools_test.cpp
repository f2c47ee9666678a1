// doc_print saving the print-ready PDF or printing it: its arguments with
// their words, defaults, clamps and refusals, in the order the tool reads
// them; the printers listed; the dry run that draws the sheets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "automation_fixture.h"
#include "corpus.h"
#include "cos/document.h"
#include "cos/writer.h"
#include "crypt/security.h"
#include "png_reader.h"
#include "private_cupsd.h"

namespace tavrel::automation::testing {
namespace {

// Each page carries its own number as text, so the order and choice of pages can be read back from
// the output by markers().
std::string pages_pdf(int count) {
  std::vector<std::vector<std::string>> pages;
  for (int i = 1; i <= count; ++i) pages.push_back({"Marker" + std::to_string(i)});
  return text_pdf(pages);
}

// The markers of a saved file's sheets in reading order.
std::vector<std::string> markers(const fs::path& file) {
  const auto ran = cos::testing::capture({"pdftotext", file.string(), "-"});
  EXPECT_TRUE(ran && ran->status == 0);
  std::vector<std::string> out;
  const std::string text = ran ? ran->out : "";
  // Steps past the six letters of "Marker" and takes all digits that follow, so page 10 gives "10"
  // and not "1". If pdftotext fails, the text is empty and the list too, after the check above has
  // reported it.
  for (std::size_t at = 0; (at = text.find("Marker", at)) != std::string::npos; at += 6) {
    std::size_t end = at + 6;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    out.push_back(text.substr(at + 6, end - at - 6));
  }
  return out;
}

TEST(PrintTool, ArgumentsAndTheirAnswers) {
  TempDir dir;
  write_file(dir / "ten.pdf", pages_pdf(10));
  Automation a;
  ASSERT_EQ(call(a, "doc_open", args(R"({"path": ")" + (dir / "ten.pdf").string() + R"("})")).rfind("error", 0),
            std::string::npos);
  const std::string out = (dir / "out.pdf").string();
  struct Case {
    std::string extra;                    // members after "doc": 1
    std::string want;                     // the answer, or "error: …"; "" only checks success
    std::vector<std::string> pages = {};  // the markers printed, when given
  };
  // Starts with a comma, like each extra, because it is appended directly after "doc": 1 in the
  // arguments.
  const std::string path = R"(, "path": ")" + out + R"(")";
  // "subset" counts places in the chosen range, not page numbers: of 2-5 the odd places are pages
  // 2 and 4. per_sheet is adjusted, not refused: 0 and -4 give one page a sheet, and 3 gives three
  // sheets for ten pages, as four a sheet would. The booklet fills ten pages up to twelve, three
  // leaves with two sides each, hence 6. Rows with two bad arguments fix which is read first:
  // subset before pages, layout before orientation. An unknown order is refused only where the
  // layout uses it.
  const std::vector<Case> cases{
      {"", R"(error: pass either path (save the print-ready PDF) or printer (a name from printers, or "default"))"},
      {path + R"(, "printer": "default")",
       R"(error: pass either path (save the print-ready PDF) or printer (a name from printers, or "default"))"},
      {path, R"({"bytes":)", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {path + R"(, "pages": "3-1")", "", {"3", "2", "1"}},
      {path + R"(, "pages": "-2")", "", {"1", "2"}},
      {path + R"(, "pages": "9-")", "", {"9", "10"}},
      {path + R"(, "pages": "1, 1")", R"("pages":2,)", {"1", "1"}},
      {path + R"(, "pages": 2)", "error: pages must be a string"},
      {path + R"(, "pages": "0")",
       "error: page 0 is out of range (1\u2013"
       "10)"},
      {path + R"(, "pages": "2-5", "subset": "odd")", "", {"2", "4"}},
      {path + R"(, "pages": "2-5", "subset": "even")", "", {"3", "5"}},
      {path + R"(, "pages": "2-5", "subset": "even", "reverse": true)", "", {"5", "3"}},
      {path + R"(, "subset": "Odd", "pages": 7)", R"(error: unknown subset "Odd")"},
      {path + R"(, "layout": "custom")", "error: custom needs scale (percent)"},
      {path + R"(, "layout": "custom", "scale": 0)", "error: the scale must be more than 0%"},
      {path + R"(, "layout": "custom", "scale": 50, "pages": "1")", R"("sheets":1})"},
      {path + R"(, "layout": "poster", "pages": "1")", R"("sheets":9})"},
      {path + R"(, "layout": "multiple", "per_sheet": 0)", R"("sheets":10})"},
      {path + R"(, "layout": "multiple", "per_sheet": -4)", R"("sheets":10})"},
      {path + R"(, "layout": "multiple", "per_sheet": 1000)", R"("sheets":1})"},
      {path + R"(, "layout": "multiple", "per_sheet": 3)", R"("sheets":3})"},
      {path + R"(, "layout": "multiple", "order": "cut-stack", "duplex": "long-edge")",
       "error: cut-and-stack printing needs duplex off (single-sided sheets)"},
      {path + R"(, "layout": "multiple", "order": "sideways")", R"(error: unknown order "sideways")"},
      {path + R"(, "layout": "fit", "order": "cut-stack")", "error: cut-stack order needs layout multiple"},
      {path + R"(, "layout": "fit", "order": "sideways", "duplex": "both")", R"("sheets":10})"},
      {path + R"(, "layout": "booklet", "binding": "top")", R"("sheets":6})"},
      {path + R"(, "layout": "booklet", "booklet_subset": "inside")", R"(error: unknown booklet_subset "inside")"},
      {path + R"(, "layout": "folded")", R"(error: unknown layout "folded")"},
      {path + R"(, "layout": "folded", "orientation": "up")", R"(error: unknown layout "folded")"},
      {path + R"(, "orientation": "up")", R"(error: unknown orientation "up")"},
      {path + R"(, "comments_forms": "all")", R"(error: unknown comments_forms "all")"},
      {path + R"(, "paper": "a4")", ""},
      {path + R"(, "paper": "Legal")", ""},
      {path + R"(, "paper": "us LEGAL")", ""},
      {path + R"(, "paper": "Letter Plus")",
       R"(error: unknown paper "Letter Plus" (Letter, Legal, Tabloid, A3, A4, A5))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    std::error_code ec;
    // Removes the previous row's output, so that the checks for the file speak about this call
    // alone. The error code is ignored because after a refused row there is nothing to remove.
    fs::remove(out, ec);
    const std::string got = call(a, "doc_print", args(R"({"doc": 1)" + c.extra + "}"));
    // rfind with position 0 tests for a prefix. Refusals are compared in full, as their wording is
    // what the caller has to act on.
    if (c.want.rfind("error", 0) == 0) {
      EXPECT_EQ(got, c.want);
      EXPECT_FALSE(fs::exists(out)) << "a refused call wrote the file";
      continue;
    }
    ASSERT_EQ(got.rfind("error", 0), std::string::npos) << got;
    // A success is matched by a fragment only, since the byte count varies; an empty fragment is
    // found in any answer.
    EXPECT_NE(got.find(c.want), std::string::npos) << got;
    ASSERT_TRUE(fs::exists(out));
    if (!c.pages.empty()) {
      EXPECT_EQ(markers(out), c.pages);
    }
  }
  // The result's keys in their order.
  const std::string whole = call(a, "doc_print", args(R"({"doc": 1)" + path + "}"));
  // The size is taken from the file after the call, so "bytes" must be what was really written.
  EXPECT_EQ(whole, R"({"bytes":)" + std::to_string(fs::file_size(out)) + R"(,"pages":10,"path":")" + out +
                       R"(","sheets":10})");
}

// A document encrypted with the open password "user" that allows printing
// unless `printable` is false.
std::string locked_pdf(int pages, bool printable) {
  // The plain file is built first, then reopened and written again with encryption. Each failure
  // is reported and gives an empty string, so callers end up with an empty file that doesn't open.
  const std::string plain = pages_pdf(pages);
  auto doc = cos::Document::open(std::make_shared<const cos::Buffer>(plain.begin(), plain.end()));
  EXPECT_TRUE(doc);
  if (!doc) return {};
  crypt::EncryptionRequest request;
  request.user_password = "user";
  request.owner_password = "owner";
  // In PDF's permission flags the bit of value 4 allows printing. -1 has all bits set, and
  // clearing that one gives -5, so everything else stays allowed.
  request.permissions = printable ? -1 : -1 & ~4;
  request.level = crypt::EncryptLevel::Aes_128;
  doc->set_encryption(request);
  auto written = cos::writer::write_full(*doc, {});
  EXPECT_TRUE(written);
  return written ? std::string(written->begin(), written->end()) : std::string();
}

TEST(PrintTool, AFileThatForbidsPrintingWritesNothing) {
  TempDir dir;
  write_file(dir / "locked.pdf", locked_pdf(2, false));
  Automation a;
  // Opened with the user password, because the owner password would lift the restriction under
  // test.
  ASSERT_EQ(call(a, "doc_open", args(R"({"path": ")" + (dir / "locked.pdf").string() + R"(", "password": "user"})"))
                .rfind("error", 0),
            std::string::npos);
  // No printer is involved: saving the print-ready PDF counts as printing and needs the same
  // permission.
  const std::string got = call(a, "doc_print", args(R"({"doc": 1, "path": ")" + (dir / "out.pdf").string() + R"("})"));
  EXPECT_EQ(got,
            "error: the document's security settings don't allow printing; open it with the owner password to make "
            "this change");
  EXPECT_FALSE(fs::exists(dir / "out.pdf"));
}

// Returns void because ASSERT_EQ leaves the function with a plain return; a failure ends only this
// helper, not the test that called it. "extra" goes in before the closing brace and so must begin
// with a comma.
void open_doc(Automation& a, const fs::path& file, std::string extra = "") {
  ASSERT_EQ(call(a, "doc_open", args(R"({"path": ")" + file.string() + "\"" + extra + "}")).rfind("error", 0),
            std::string::npos);
}

TEST(PrintTool, PrintersAndPrintingOnThem) {
  // Two queues on a private spooler, with Laser as the default. Where the daemon can't be started
  // the test is skipped rather than failed.
  print::testing::PrivateCupsd cupsd({{"Laser", true}, {"Office"}});
  if (!cupsd.running()) GTEST_SKIP() << "cupsd cannot run here";
  TempDir dir;
  write_file(dir / "three.pdf", pages_pdf(3));
  Automation a;
  open_doc(a, dir / "three.pdf");
  struct Case {
    std::string tool;
    std::string arguments;
    std::string want;            // the answer (a prefix for a job), or "error: …"
    std::string attribute = {};  // a line the job's attributes hold
  };
  // Saves the same document to a file first. Its size goes into the expected answers, and its
  // bytes are compared with what the spooler receives.
  const std::string bytes = call(a, "doc_print", args(R"({"doc": 1, "path": ")" + (dir / "out.pdf").string() + "\"}"));
  // Keeps the answer up to the first comma, that is the opening brace and the "bytes" member, to
  // which the rest of a print answer is joined.
  const std::string ready_size = bytes.substr(0, bytes.find(','));
  const std::string printed = ready_size + R"j(,"job":"spooled 3 sheet(s)","pages":3,"sheets":3})j";
  // Both "default" and an empty name reach the default queue, but "Default" is taken as a
  // printer's name and refused. Copies are clamped, 0 to 1 and 5000 to 999, while a string is an
  // error. Option values may not hold blanks, and document-format is refused although it is well
  // formed as a name. Asking for the options of an unknown printer gives an empty list, not an
  // error.
  const std::vector<Case> cases{
      {"printers", R"({"doc": 1})", R"(error: printers: unknown argument "doc" (expected: ))"},
      {"printers", "{}",
       R"({"count":2,"printers":[{"default":true,"name":"Laser"},{"default":false,"name":"Office"}]})"},
      {"printer_options", R"({"printer": 5})", "error: printer must be a string"},
      {"printer_options", R"({"printer": ""})", R"({"count":0,"options":[],"printer":""})"},
      {"printer_options", R"({"printer": "Nowhere"})", R"({"count":0,"options":[],"printer":"Nowhere"})"},
      {"doc_print", R"({"doc": 1, "printer": "default"})", printed, "copies (integer) = 1"},
      {"doc_print", R"({"doc": 1, "printer": "default"})", printed,
       "multiple-document-handling (keyword) = separate-documents-collated-copies"},
      {"doc_print", R"({"doc": 1, "printer": "", "copies": 0})", printed, "copies (integer) = 1"},
      {"doc_print", R"({"doc": 1, "printer": "Office", "copies": 5000})", printed, "copies (integer) = 999"},
      {"doc_print", R"({"doc": 1, "printer": "Office", "collate": false, "duplex": "short-edge"})", printed,
       "sides (keyword) = two-sided-short-edge"},
      {"doc_print", R"({"doc": 1, "printer": "Office", "options": {"media": "iso_a4_210x297mm"}})", printed,
       "media (keyword) = iso_a4_210x297mm"},
      {"doc_print", R"({"doc": 1, "printer": "Default"})", "error: the printer is not available: Default"},
      {"doc_print", R"({"doc": 1, "printer": "default", "duplex": "sideways"})", R"(error: unknown duplex "sideways")"},
      {"doc_print", R"({"doc": 1, "printer": "default", "copies": "2"})", "error: copies must be an integer"},
      {"doc_print", R"({"doc": 1, "printer": "default", "options": {"tray": 2}})",
       "error: options.tray must be a string (a choice from printer_options)"},
      {"doc_print", R"({"doc": 1, "printer": "default", "options": "x"})",
       "error: options must be an object of option keys and choices from printer_options"},
      {"doc_print", R"({"doc": 1, "printer": "default", "options": {"media": "A4 x"}})",
       "error: options.media must be a choice without blanks, quotes or backslashes"},
      {"doc_print", R"({"doc": 1, "printer": "default", "options": {"a b": "1"}})",
       "error: options.a b is not a printer option name"},
      {"doc_print", R"({"doc": 1, "printer": "default", "options": {"document-format": "text/plain"}})",
       "error: options.document-format is not a printer option name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.arguments);
    // Counted before the call, so that each row can tell its own job from those of the rows before
    // it.
    const std::size_t jobs = cupsd.jobs().size();
    const std::string got = call(a, c.tool, args(c.arguments));
    if (c.want.rfind("error", 0) == 0) {
      // Compares only the beginning, so an error may go on after the expected text, for example
      // with a list of known arguments.
      EXPECT_EQ(got.substr(0, c.want.size()), c.want) << got;
      EXPECT_EQ(cupsd.jobs().size(), jobs) << "a refused call printed";
      continue;
    }
    EXPECT_EQ(got, c.want);
    // Rows without an attribute are the listing tools, which print nothing, so there is no new job
    // to examine.
    if (c.attribute.empty()) continue;
    const auto now = cupsd.jobs();
    ASSERT_EQ(now.size(), jobs + 1);
    const std::string attributes = cupsd.job_attributes(now.back());
    EXPECT_NE(attributes.find(c.attribute), std::string::npos) << attributes;
    EXPECT_NE(attributes.find("job-name (nameWithoutLanguage) = three.pdf"), std::string::npos);
    // The spooled data must equal the saved file byte for byte: both ways of calling the tool
    // share one print-ready PDF, and copies or sides travel as job attributes instead of changing
    // it.
    EXPECT_EQ(cupsd.job_file(now.back()), read_file(dir / "out.pdf"));
  }
}

TEST(PrintTool, AnEncryptedDocumentPrintsWithoutATemporaryFile) {
  print::testing::PrivateCupsd cupsd({{"Laser", true}});
  if (!cupsd.running()) GTEST_SKIP() << "cupsd cannot run here";
  TempDir dir;
  // A folder of its own, apart from the one holding the document, so that it starts empty and
  // whatever is left in it comes from printing.
  TempDir tmp;
  write_file(dir / "locked.pdf", locked_pdf(2, true));
  // Declared after the folder it points to, so the variable is restored before that folder is
  // removed.
  print::testing::ScopedEnv env("TMPDIR", tmp.path.string());
  Automation a;
  open_doc(a, dir / "locked.pdf", R"(, "password": "user")");
  const std::string got = call(a, "doc_print", args(R"({"doc": 1, "printer": "default"})"));
  EXPECT_NE(got.find(R"j("job":"spooled 2 sheet(s)")j"), std::string::npos) << got;
  ASSERT_EQ(cupsd.jobs().size(), 1u);
  EXPECT_TRUE(fs::is_empty(tmp.path));
  // The job itself is plain: the document was opened with its password, and a printer couldn't ask
  // for one. The blanks in the texts below are pdfinfo's column padding and must match exactly.
  const auto info = cos::testing::capture({"pdfinfo", cupsd.job_path(cupsd.jobs()[0]).string()});
  ASSERT_TRUE(info);
  EXPECT_NE(info->out.find("Pages:           2"), std::string::npos) << info->out;
  EXPECT_NE(info->out.find("Encrypted:       no"), std::string::npos) << info->out;
}

TEST(PrintTool, TheDryRunDrawsTheSheets) {
  TempDir dir;
  TempDir tmp;
  write_file(dir / "three.pdf", pages_pdf(3));
  print::testing::ScopedEnv folder("TMPDIR", tmp.path.string());
  // No spooler is needed.
  print::testing::ScopedEnv server("CUPS_SERVER", "127.0.0.1:" + std::to_string(print::testing::free_port()));
  Automation a;
  open_doc(a, dir / "three.pdf");
  const std::string got =
      call(a, "doc_print",
           args(R"({"doc": 1, "printer": "default", "layout": "multiple", "per_sheet": 2, "dry_run": true})"));
  EXPECT_NE(got.find(R"j("job":"rendered 2 sheet(s)","pages":3,"sheets":2})j"), std::string::npos) << got;
  // The folder name ends in the process id; the tool runs inside the test's own process, so
  // getpid() gives the same number.
  const fs::path out = tmp.path / ("tavrel-dryrun-" + std::to_string(::getpid()));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  // Three pages at two a sheet make two sheets, the second half filled; the numbering starts at 0.
  EXPECT_EQ(names, (std::vector<std::string>{"sheet-0.png", "sheet-1.png"}));
  for (const std::string& name : names) {
    const Png png = read_png(read_file(out / name));
    // The sheet is wider than high, as two upright pages lie side by side. One pixel of tolerance
    // allows for rounding.
    EXPECT_NEAR(png.width, 1125, 1) << name;
    EXPECT_NEAR(png.height, 870, 1) << name;
  }
}

}  // namespace
}  // namespace tavrel::automation::testing
