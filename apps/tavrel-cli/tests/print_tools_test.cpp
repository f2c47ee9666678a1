// doc_print from a script: booklet, four-up and poster files read back by
// pdfinfo, pdftotext and qpdf, with a layer that is off left unprinted;
// the printers of the spooler CUPS_SERVER names, a spooler that is not
// there, and a job on the test's own spooler.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include <fmt/format.h>

#include "cli_fixture.h"
#include "private_cupsd.h"

namespace tavrel::cli {
namespace {

using print::testing::PrivateCupsd;
using print::testing::ScopedEnv;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// Five Letter pages marked "Page N", the first also showing a word in a
// layer that is on and one in a layer that is off.
std::string layered_pages() {
  render::testing::PdfFixture pdf;
  // Catalog and page tree are numbered ahead because the pages name their parent before the list
  // of kids is complete.
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const int on = pdf.add("<< /Type /OCG /Name (Shown) >>");
  const int off = pdf.add("<< /Type /OCG /Name (Hidden) >>");
  std::string kids;
  for (int i = 1; i <= 5; ++i) {
    std::string content = fmt::format("BT /F1 24 Tf 72 700 Td (Page {}) Tj ET", i);
    // BDC and EMC bracket the text of a layer; the names /On and /Off lead through the page's
    // /Properties to the two OCG objects.
    if (i == 1)
      content +=
          " /OC /On BDC BT /F1 24 Tf 72 600 Td (Visible) Tj ET EMC /OC /Off BDC BT /F1 24 Tf 72 500 Td "
          "(Unprinted) Tj ET EMC";
    const int stream = pdf.add_stream("", content);
    kids += fmt::format("{} 0 R ", pdf.add(fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 612 792] "
                                                       "/Resources << /Font << /F1 {} 0 R >> /Properties << /On {} 0 "
                                                       "R /Off {} 0 R >> >> /Contents {} 0 R >>",
                                                       tree, font, on, off, stream)));
  }
  pdf.set(tree, fmt::format("<< /Type /Pages /Kids [{}] /Count 5 >>", kids));
  // Layers are on unless the default configuration says otherwise, so listing the second one under
  // /OFF is enough.
  pdf.set(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R /OCProperties << /OCGs [{} 0 R {} 0 R] /D << /OFF "
                               "[{} 0 R] >> >> >>",
                               tree, on, off, off));
  return pdf.build(catalog);
}

std::string output_of(const std::vector<std::string>& argv) {
  const auto ran = cos::testing::capture(argv);
  EXPECT_TRUE(ran && ran->status == 0) << argv[0];
  return ran ? ran->out : std::string();
}

// What one printed side shows: its size in points, where each page marker landed, and its words in
// the order read, each followed by a blank.
struct Sheet {
  double width = 0, height = 0;
  std::map<std::string, double> numbers;  // page marker → its word's left edge
  std::string words;
};

// The sheets as pdftotext -bbox reads them.
std::vector<Sheet> read_sheets(const std::filesystem::path& file) {
  const std::string html = output_of({"pdftotext", "-bbox", file.string(), "-"});
  std::vector<Sheet> out;
  // The custom delimiter is needed because the pattern itself contains )" which would end a plain
  // raw string.
  const std::regex page(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
  const std::regex word(R"re(<word xMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
  // Matching both tags in one pass keeps them in document order, so a word can be credited to the
  // page tag seen last.
  const std::regex token_re(R"re(<page [^>]*>|<word [^>]*>[^<]*</word>)re");
  std::string previous;
  for (std::sregex_iterator it(html.begin(), html.end(), token_re), end; it != end; ++it) {
    // The match results point into this string, so it has to be a named variable that outlives
    // them.
    const std::string token = it->str();
    std::smatch m;
    if (std::regex_match(token, m, page)) {
      out.push_back({std::stod(m[1]), std::stod(m[2]), {}, {}});
    } else if (std::regex_match(token, m, word) && !out.empty()) {
      out.back().words += m[2].str() + " ";
      // "Page 3" arrives as two words, so the marker is the word that follows "Page": "3" is
      // stored with its own left edge.
      if (previous == "Page") out.back().numbers[m[2]] = std::stod(m[1]);
      previous = m[2];
    }
  }
  return out;
}

TEST(PrintTools, SavedLayoutsReadBackByPeers) {
  TempDir dir;
  write_file(dir / "in.pdf", layered_pages());
  // `extra` is spliced in after the path, so it is either empty or starts with a comma.
  const auto print_step = [&](const std::string& name, const std::string& extra) {
    return fmt::format(R"(, {{"tool": "doc_print", "args": {{"doc": 1, "path": "{}"{}}}}})", (dir / name).string(),
                       extra);
  };
  write_file(dir / "steps.json",
             fmt::format(R"([{{"tool": "doc_open", "args": {{"path": "{}"}}}})", (dir / "in.pdf").string()) +
                 print_step("booklet.pdf", R"(, "layout": "booklet")") +
                 print_step("four.pdf", R"(, "layout": "multiple", "per_sheet": 4)") +
                 print_step("poster.pdf", R"(, "layout": "poster", "pages": "1")") + print_step("fit.pdf", "") + "]");
  const auto run = run_cli({"run", "--script", (dir / "steps.json").string()});
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  for (const char* name : {"booklet.pdf", "four.pdf", "poster.pdf", "fit.pdf"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(testing::qpdf_check(dir / name), std::string());
  }

  // The booklet: four landscape Letter sides, [blank|1] [2|blank] [blank|3] [4|5].
  const auto booklet = read_sheets(dir / "booklet.pdf");
  // Five pages are filled up to eight, two sheets of two sides. The sides pair 8|1, 2|7, 6|3 and
  // 4|5, and with 6, 7 and 8 blank this leaves the markers listed here.
  ASSERT_EQ(booklet.size(), 4u);
  const std::vector<std::map<std::string, bool>> halves{
      {{"1", true}}, {{"2", false}}, {{"3", true}}, {{"4", false}, {"5", true}}};  // true: right half
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(booklet[i].width, 792);
    EXPECT_EQ(booklet[i].height, 612);
    // Comparing the count first means a page that strayed into a blank half is noticed, not just
    // one that is absent.
    ASSERT_EQ(booklet[i].numbers.size(), halves[i].size()) << booklet[i].words;
    for (const auto& [marker, right] : halves[i]) {
      ASSERT_TRUE(booklet[i].numbers.contains(marker)) << booklet[i].words;
      // 396 is the fold, half of the 792-point width.
      EXPECT_EQ(booklet[i].numbers.at(marker) > 396, right) << marker;
    }
  }
  EXPECT_NE(output_of({"pdfinfo", (dir / "booklet.pdf").string()}).find("Pages:           4"), std::string::npos);

  // Five pages at four to a sheet need two sheets, the second holding page 5 alone.
  EXPECT_EQ(read_sheets(dir / "four.pdf").size(), 2u);
  // "pages" limits the poster to page 1, so the nine sheets come from that one page.
  EXPECT_EQ(read_sheets(dir / "poster.pdf").size(), 9u);
  const auto fit = read_sheets(dir / "fit.pdf");
  // Without a layout each page gets a sheet of its own, so the first sheet is page 1, which
  // carries both layers.
  ASSERT_EQ(fit.size(), 5u);
  EXPECT_NE(fit[0].words.find("Visible"), std::string::npos) << fit[0].words;
  EXPECT_EQ(fit[0].words.find("Unprinted"), std::string::npos) << fit[0].words;
}

// Opens the two-page document, lists the printers and prints on the
// default printer.
testing::CliRun print_script(const TempDir& dir) {
  // The caller decides which spooler answers, by setting it up before this runs. The run is
  // returned unchecked, since one of the tests expects printing to fail.
  write_file(dir / "two.pdf", testing::pages_pdf({"[0 0 612 792]", "[0 0 612 792]"}));
  write_file(dir / "steps.json",
             R"([{"tool": "doc_open", "args": {"path": ")" + (dir / "two.pdf").string() +
                 R"("}}, {"tool": "printers"}, )"
                 R"({"tool": "doc_print", "args": {"doc": 1, "printer": "default", "copies": 2}}])");
  return run_cli({"run", "--script", (dir / "steps.json").string()});
}

TEST(PrintScript, NoSpoolerListsNothingAndCannotPrint) {
  TempDir dir;
  // A free local port has no one listening, so the connection fails and any real spooler of the
  // machine stays out of the test.
  ScopedEnv server("CUPS_SERVER", "127.0.0.1:" + std::to_string(print::testing::free_port()));
  const auto r = print_script(dir);
  // Listing printers without a spooler is an empty answer and not an error, so the script gets as
  // far as the print step.
  EXPECT_NE(r.out.find(R"("count": 0,)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"("printers": [])"), std::string::npos) << r.out;
  // The message is sought in both streams joined, and only up to the colon, as the reason after it
  // depends on the system.
  EXPECT_NE((r.out + r.err).find("the print spooler is not available: "), std::string::npos) << r.out << r.err;
}

TEST(PrintScript, AJobOnThePrivateSpooler) {
  // Must be up before the script runs and stay up afterwards, because the job is queried from it
  // below.
  PrivateCupsd cupsd({{"Laser", true}});
  if (!cupsd.running()) GTEST_SKIP() << "cupsd cannot run here";
  TempDir dir;
  const auto r = print_script(dir);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(R"("name": "Laser")"), std::string::npos) << r.out;
  // The sheets counted are those of one copy: two pages give 2, not 4. The delimiter j is needed
  // because the text contains )" itself.
  EXPECT_NE(r.out.find(R"j("job": "spooled 2 sheet(s)")j"), std::string::npos) << r.out;
  ASSERT_EQ(cupsd.jobs().size(), 1u);
  const std::string attributes = cupsd.job_attributes(cupsd.jobs()[0]);
  // The copies travel as an attribute of a single job, left to the spooler to carry out, which is
  // why one job is expected above.
  EXPECT_NE(attributes.find("copies (integer) = 2"), std::string::npos) << attributes;
  // The job is named after the file, without its directory.
  EXPECT_NE(attributes.find("job-name (nameWithoutLanguage) = two.pdf"), std::string::npos) << attributes;
}

}  // namespace
}  // namespace tavrel::cli
