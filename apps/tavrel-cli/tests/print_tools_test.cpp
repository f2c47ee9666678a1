// Printing from a script: the printers of the spooler CUPS_SERVER names, a
// spooler that is not there, and a job on the test's own spooler.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli_fixture.h"
#include "private_cupsd.h"

namespace tavrel::cli {
namespace {

namespace fs = std::filesystem;
using print::testing::PrivateCupsd;
using print::testing::ScopedEnv;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// Opens the two-page document, lists the printers and prints on the
// default printer.
testing::CliRun print_script(const TempDir& dir) {
  write_file(dir / "two.pdf", testing::pages_pdf({"[0 0 612 792]", "[0 0 612 792]"}));
  write_file(dir / "steps.json", R"([{"tool": "doc_open", "args": {"path": ")" + (dir / "two.pdf").string() +
                                     R"("}}, {"tool": "printers"}, )"
                                     R"({"tool": "doc_print", "args": {"doc": 1, "printer": "default", "copies": 2}}])");
  return run_cli({"run", "--script", (dir / "steps.json").string()});
}

TEST(PrintScript, NoSpoolerListsNothingAndCannotPrint) {
  TempDir dir;
  ScopedEnv server("CUPS_SERVER", "127.0.0.1:" + std::to_string(print::testing::free_port()));
  const auto r = print_script(dir);
  EXPECT_NE(r.out.find(R"("count": 0,)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"("printers": [])"), std::string::npos) << r.out;
  EXPECT_NE((r.out + r.err).find("the print spooler is not available: "), std::string::npos) << r.out << r.err;
}

TEST(PrintScript, AJobOnThePrivateSpooler) {
  PrivateCupsd cupsd({{"Laser", true}});
  if (!cupsd.running()) GTEST_SKIP() << "cupsd cannot run here";
  TempDir dir;
  const auto r = print_script(dir);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find(R"("name": "Laser")"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(R"j("job": "spooled 2 sheet(s)")j"), std::string::npos) << r.out;
  ASSERT_EQ(cupsd.jobs().size(), 1u);
  const std::string attributes = cupsd.job_attributes(cupsd.jobs()[0]);
  EXPECT_NE(attributes.find("copies (integer) = 2"), std::string::npos) << attributes;
  EXPECT_NE(attributes.find("job-name (nameWithoutLanguage) = two.pdf"), std::string::npos) << attributes;
}

}  // namespace
}  // namespace tavrel::cli
