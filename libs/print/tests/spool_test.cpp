// Print jobs on CUPS: the job's options, the checks of driver options, and
// the printers and jobs of a private spooler, including one that is not
// there and one that never answers.
#include "print/spool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "corpus.h"
#include "pdf_fixture.h"
#include "private_cupsd.h"

namespace tavrel::print::spool {
namespace {

using testing::PrivateCupsd;
using testing::ScopedEnv;
using testing::SilentListener;
using Options = std::vector<std::pair<std::string, std::string>>;

// A PDF of empty pages of these sizes (points).
std::vector<std::uint8_t> sheets_pdf(const std::vector<std::pair<int, int>>& sizes) {
  // The catalog and page tree get their object numbers first, because each page must name its
  // parent before the parent's list of kids is known.
  render::testing::PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  std::string kids;
  for (const auto& [w, h] : sizes) {
    // Each sheet has its own content stream with one short diagonal stroke.
    const int content = pdf.add_stream("", "0 0 m 10 10 l S");
    const int page =
        pdf.add("<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox [0 0 " + std::to_string(w) + " " +
                std::to_string(h) + "] /Contents " + std::to_string(content) + " 0 R >>");
    kids += std::to_string(page) + " 0 R ";
  }
  // The page tree is filled in after the loop, when kids holds a reference for each sheet; Count
  // comes from the same list, so the two agree.
  pdf.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sizes.size()) + " >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  const std::string bytes = pdf.build(catalog);
  return {bytes.begin(), bytes.end()};
}

TEST(SpoolOptions, TheJobBecomesCupsOptions) {
  // The sheet is width and height in points. The wanted options are compared as a vector, so their
  // order is part of the expectation.
  struct Case {
    std::string what;
    Job job;
    std::pair<double, double> sheet;
    Options want;
  };
  Job plain;
  Job everything;
  everything.copies = 3;
  everything.collate = false;
  everything.duplex = DuplexMode::ShortEdge;
  everything.grayscale = true;
  // Zero copies come out as "1". A 500 by 500 sheet matches no known paper, so no media entry is
  // produced. The caller's print-scaling takes the place of the job's own entry, while InputSlot
  // and MEDIA are appended in the caller's order with their spelling kept.
  Job overriding;
  overriding.copies = 0;
  overriding.duplex = DuplexMode::LongEdge;
  overriding.options = {{"InputSlot", "Tray2"}, {"MEDIA", "iso_a4_210x297mm"}, {"print-scaling", "none"}};
  // In the second row the sheet turned upright is 592 by 846 points, about 3 and 4 points away
  // from A4 (595 by 842), so it still counts as A4.
  const std::vector<Case> cases{
      {"defaults on Letter",
       plain,
       {612, 792},
       {{"copies", "1"},
        {"multiple-document-handling", "separate-documents-collated-copies"},
        {"sides", "one-sided"},
        {"media", "na_letter_8.5x11in"},
        {"print-scaling", "auto-fit"}}},
      {"every setting, landscape A4 within an eighth of an inch",
       everything,
       {846, 592},
       {{"copies", "3"},
        {"multiple-document-handling", "separate-documents-uncollated-copies"},
        {"sides", "two-sided-short-edge"},
        {"print-color-mode", "monochrome"},
        {"media", "iso_a4_210x297mm"},
        {"print-scaling", "auto-fit"}}},
      {"no paper of ours: the printer's own stays; the caller's options replace ours by name",
       overriding,
       {500, 500},
       {{"copies", "1"},
        {"multiple-document-handling", "separate-documents-collated-copies"},
        {"sides", "two-sided-long-edge"},
        {"print-scaling", "none"},
        {"InputSlot", "Tray2"},
        {"MEDIA", "iso_a4_210x297mm"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cups_options(c.job, c.sheet), c.want);
  }
}

TEST(SpoolOptions, PapersAndDryRunSizes) {
  struct Paper {
    double w, h;
    std::optional<std::string_view> want;
  };
  // Either orientation gives the same name: 1008 by 612 is Legal on its side. The two Letter rows
  // fix the tolerance: 4 points too large on both sides still matches, 5 points does not. An empty
  // sheet matches nothing.
  for (const Paper& p : std::vector<Paper>{{612, 792, "na_letter_8.5x11in"},
                                           {1008, 612, "na_legal_8.5x14in"},
                                           {792, 1224, "na_ledger_11x17in"},
                                           {842, 1191, "iso_a3_297x420mm"},
                                           {419.53, 595.28, "iso_a5_148x210mm"},
                                           {612 + 5, 792 + 5, std::nullopt},
                                           {612 + 4, 792 + 4, "na_letter_8.5x11in"},
                                           {0, 0, std::nullopt}}) {
    SCOPED_TRACE(std::to_string(p.w) + " x " + std::to_string(p.h));
    EXPECT_EQ(media_name(p.w, p.h), p.want);
  }
  // A sheet fitted into 7.5 × 10 inches at 150 dpi: Letter 1125 × 1456,
  // landscape Letter 1125 × 870 pixels.
  const double portrait = dry_run_scale(612, 792);
  // The width decides here: 7.5 inches at 150 dpi is 1125 pixels, so the scale is 1125 / 612,
  // about 1.838, and 792 points become 1455.9, rounded up to 1456. Taking off 1e-9 keeps a
  // rounding error just above 1125 from being lifted to 1126.
  EXPECT_EQ(std::ceil(612 * portrait - 1e-9), 1125);
  EXPECT_EQ(std::ceil(792 * portrait - 1e-9), 1456);
  const double landscape = dry_run_scale(792, 612);
  // On its side the scale is 1125 / 792, about 1.42, and 612 points become 869.3, rounded up to
  // 870.
  EXPECT_EQ(std::ceil(792 * landscape - 1e-9), 1125);
  EXPECT_EQ(std::ceil(612 * landscape - 1e-9), 870);
}

TEST(Spooler, ADryRunJobNeedsNoSpoolerAndDrawsEachSheet) {
  const auto pdf = sheets_pdf({{612, 792}, {792, 612}});
  cos::testing::TempDir tmp;
  ScopedEnv folder("TMPDIR", (tmp / "").string());
  // The server address is a free port of this machine, so a dry run that tried to reach a spooler
  // would not get the expected success.
  ScopedEnv server("CUPS_SERVER", "127.0.0.1:" + std::to_string(testing::free_port()));
  Job job;
  job.dry_run = true;
  std::vector<std::pair<std::size_t, double>> drawn;
  // Notes each request and answers with three bytes instead of a real image. That is enough, since
  // the test checks only the size of the written file.
  const SheetDrawer drawer = [&](std::size_t sheet, double scale) {
    drawn.emplace_back(sheet, scale);
    return std::expected<std::vector<std::uint8_t>, std::string>(std::vector<std::uint8_t>{'P', 'N', 'G'});
  };
  auto sent = submit(pdf, job, drawer);
  EXPECT_EQ(sent ? *sent : sent.error().display(), "rendered 2 sheet(s)");
  // The drawer is asked once for each sheet, in order, with a zero-based index and a scale worked
  // out from that sheet's own size.
  EXPECT_EQ(drawn,
            (std::vector<std::pair<std::size_t, double>>{{0, dry_run_scale(612, 792)}, {1, dry_run_scale(792, 612)}}));
  // The output folder is named after the process id, so the test builds the same name. Files count
  // from 1: sheet 0 is written to sheet-1.png.
  const auto out = tmp / ("tavrel-dryrun-" + std::to_string(::getpid()));
  EXPECT_EQ(std::filesystem::file_size(out / "sheet-1.png"), 3u);
  // Without a drawer the dry run is an error, not an empty success.
  sent = submit(pdf, job);
  EXPECT_EQ(sent ? *sent : sent.error().display(), "the dry run cannot draw sheets here");
}

TEST(SpoolOptions, DriverOptionsAndPreferencesAreChecked) {
  struct Case {
    Options options;
    std::string want;  // "" when accepted
  };
  // The message repeats the name as given, so an empty name leaves "options." followed by a blank.
  // The row with "ok" first shows that options after an accepted one are checked too.
  // "Printer-URI" is refused in mixed case, and "document-format" although it is spelled like an
  // ordinary name.
  const std::vector<Case> cases{
      {{{"InputSlot", "Tray-2"}, {"cups.opt_1", "a,b"}}, ""},
      {{{"a b", "1"}}, "options.a b is not a printer option name"},
      {{{"", "1"}}, "options. is not a printer option name"},
      {{{"media", "A4 x"}}, "options.media must be a choice without blanks, quotes or backslashes"},
      {{{"media", "A4\"x"}}, "options.media must be a choice without blanks, quotes or backslashes"},
      {{{"media", "x\\y"}}, "options.media must be a choice without blanks, quotes or backslashes"},
      {{{"media", "tab\t"}}, "options.media must be a choice without blanks, quotes or backslashes"},
      {{{"ok", "1"}, {"bad=key", "1"}}, "options.bad=key is not a printer option name"},
      {{{"document-format", "application/postscript"}}, "options.document-format is not a printer option name"},
      {{{"Printer-URI", "ipp://elsewhere/printers/x"}}, "options.Printer-URI is not a printer option name"},
  };
  for (const Case& c : cases) {
    auto checked = check_options(c.options);
    EXPECT_EQ(checked ? "" : checked.error().display(), c.want);
  }
  // The name is checked before the system's support: quotes give the name error, while the
  // well-formed "Office" gets as far as the message that preferences are not available.
  EXPECT_EQ(open_printer_preferences("Say \"hi\"").error().display(), "not a printer name");
  EXPECT_EQ(open_printer_preferences("Office").error().display(),
            "printer preferences are not available on this system");
}

TEST(Spooler, PrintersAndWhereAJobGoes) {
  const auto pdf = sheets_pdf({{612, 792}});
  {
    // Each block has a spooler of its own that ends with the block, so its printers and jobs do
    // not show up in the next one.
    PrivateCupsd cupsd({{"Office"}, {"Laser", true}, {"Archive"}});
    if (!cupsd.running()) GTEST_SKIP() << "cupsd cannot run here";
    // The list comes back sorted by name, not in the order in which the printers were set up, and
    // the flag marks the default.
    EXPECT_EQ(printers(), (std::vector<Printer>{{"Archive", false}, {"Laser", true}, {"Office", false}}));
    struct Case {
      std::optional<std::string> printer;
      std::string want;
    };
    // An absent and an empty name both mean the default printer, here Laser. "Default" is no
    // keyword but a name like the others, and no printer has it.
    for (const Case& c : std::vector<Case>{{std::nullopt, "spooled 1 sheet(s)"},
                                           {"", "spooled 1 sheet(s)"},
                                           {"Office", "spooled 1 sheet(s)"},
                                           {"Default", "the printer is not available: Default"},
                                           {"laser/none", "the printer is not available: laser/none"}}) {
      SCOPED_TRACE(c.printer.value_or("(none)"));
      Job job;
      job.printer = c.printer;
      auto sent = submit(pdf, job);
      EXPECT_EQ(sent ? *sent : sent.error().display(), c.want);
    }
    // Just the first three rows reach the queue; the two refused ones leave no job behind.
    EXPECT_EQ(cupsd.jobs().size(), 3u);
  }
  {
    PrivateCupsd cupsd({{"Office"}, {"Laser"}});
    // The first block has shown that cupsd runs on this machine, so a failure to start is now an
    // error and no reason to skip.
    ASSERT_TRUE(cupsd.running());
    EXPECT_EQ(printers(), (std::vector<Printer>{{"Laser", false}, {"Office", false}}));
    auto sent = submit(pdf, Job{});
    EXPECT_EQ(sent ? *sent : sent.error().display(), "no default printer is set (pass a name from printers)");
    // Without a default the job is refused before anything is queued.
    EXPECT_TRUE(cupsd.jobs().empty());
  }
  {
    PrivateCupsd cupsd({});
    ASSERT_TRUE(cupsd.running());
    EXPECT_TRUE(printers().empty());
  }
}

TEST(Spooler, NoSpoolerOrASilentOneIsBounded) {
  const auto pdf = sheets_pdf({{612, 792}});
  using std::chrono::milliseconds;
  {
    // A free port of this machine stands for a spooler that is not there. Listing printers then
    // gives an empty list, while submitting gives an error.
    ScopedEnv env("CUPS_SERVER", "127.0.0.1:" + std::to_string(testing::free_port()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(printers().empty());
    auto sent = submit(pdf, Job{});
    ASSERT_FALSE(sent);
    // Only the start of the message is compared, because the reason after the colon is not fixed
    // by this test.
    EXPECT_TRUE(sent.error().display().starts_with("the print spooler is not available: ")) << sent.error().display();
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(5000));
  }
  {
    SilentListener silent;
    ScopedEnv env("CUPS_SERVER", silent.server());
    // The second limit is the one that submitting reports: 1500 ms appears as "1.5 s" in the
    // message below.
    const Limits limits{milliseconds(1000), milliseconds(1500)};
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(printers(limits).empty());
    // The bounds on elapsed time are much wider than the limits, so a slow machine passes while an
    // endless wait does not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(6000));
    start = std::chrono::steady_clock::now();
    auto sent = submit(pdf, Job{}, {}, limits);
    EXPECT_EQ(sent ? *sent : sent.error().display(), "the print spooler did not answer within 1.5 s");
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(8000));
  }
}

TEST(Spooler, AJobArrivesWholeWithItsSettings) {
  PrivateCupsd cupsd({{"Laser", true}});
  if (!cupsd.running()) GTEST_SKIP() << "cupsd cannot run here";
  const auto pdf = sheets_pdf({{612, 792}, {612, 792}});
  Job job;
  job.title = "Quarterly report.pdf";
  job.copies = 2;
  job.duplex = DuplexMode::LongEdge;
  job.grayscale = true;
  // An option from the caller travels with the job's own settings and must arrive as an integer
  // attribute, not as text.
  job.options = {{"job-priority", "60"}};
  auto sent = submit(pdf, job);
  ASSERT_TRUE(sent) << sent.error().display();
  // The message counts the sheets of the document, not the printed total: two copies of two pages
  // are still 2.
  EXPECT_EQ(*sent, "spooled 2 sheet(s)");
  const std::vector<int> jobs = cupsd.jobs();
  ASSERT_EQ(jobs.size(), 1u);
  // The queued document must equal the submitted bytes exactly, so nothing may rewrite the PDF on
  // the way.
  EXPECT_EQ(cupsd.job_file(jobs[0]), std::string(pdf.begin(), pdf.end()));
  const std::string attributes = cupsd.job_attributes(jobs[0]);
  // Each needle holds the attribute's type as well as its value, so a value sent with the wrong
  // type fails too.
  for (const char* line :
       {"copies (integer) = 2", "sides (keyword) = two-sided-long-edge", "print-color-mode (keyword) = monochrome",
        "job-name (nameWithoutLanguage) = Quarterly report.pdf", "media (keyword) = na_letter_8.5x11in",
        "job-priority (integer) = 60", "multiple-document-handling (keyword) = separate-documents-collated-copies"})
    EXPECT_NE(attributes.find(line), std::string::npos) << line << "\n" << attributes;
  // An independent reader must also find both pages in the queued file. If pdfinfo cannot be run,
  // the test fails and is not skipped.
  const auto info = cos::testing::capture({"pdfinfo", cupsd.job_path(jobs[0]).string()});
  ASSERT_TRUE(info);
  EXPECT_NE(info->out.find("Pages:           2"), std::string::npos) << info->out;
}

// A job is spooled only when the spooler said so: a connection dropped or
// an answer that is no IPP answer, at creating the job or sending its
// document, is an error, with no left-over system error as its reason.
TEST(Spooler, AJobIsSpooledOnlyWhenTheSpoolerConfirmsIt) {
  PrivateCupsd cupsd({{"Laser", true}});
  if (!cupsd.running()) GTEST_SKIP() << "cupsd cannot run here";
  const auto pdf = sheets_pdf({{612, 792}, {612, 792}, {612, 792}, {612, 792}, {612, 792}});
  using Fault = testing::FaultySpooler::Fault;
  // Names the request to be spoiled and the way it is spoiled; the rows try both faults on each of
  // two operations.
  struct Case {
    int operation;
    Fault fault;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {6, Fault::Drop, "the print job was refused"},
           {6, Fault::Garbage, "the print job was refused"},
           {5, Fault::Drop, "the print job was refused"},
           {5, Fault::Garbage, "the print job was refused"},
       }) {
    SCOPED_TRACE(std::to_string(c.operation) + (c.fault == Fault::Drop ? " dropped" : " garbage"));
    // The faulty spooler is given the real one's address, and CUPS_SERVER then leads the client to
    // the faulty one. It has to exist first, because the variable takes its address.
    testing::FaultySpooler faulty(cupsd.server(), c.operation, c.fault);
    ScopedEnv env("CUPS_SERVER", faulty.server());
    auto sent = submit(pdf, Job{}, {}, Limits{std::chrono::milliseconds(5000), std::chrono::milliseconds(5000)});
    // Proves that the planned fault took place. Without this check, a job refused for another
    // reason would pass as well.
    EXPECT_TRUE(faulty.struck());
    EXPECT_EQ(sent ? *sent : sent.error().display(), c.want);
  }
}

}  // namespace
}  // namespace tavrel::print::spool
