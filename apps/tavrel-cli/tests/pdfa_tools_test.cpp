// The PDF/A tools from a script: a converted and saved file read back by
// qpdf, xmllint, exiftool, mutool and the colour engine's transicc, and a
// file with an unembedded font, which claims no conformance.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include <fmt/format.h>

#include "cli_fixture.h"
#include "json/write.h"

namespace tavrel::cli {
namespace {

using testing::CliRun;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// Runs the steps (JSON objects, comma-separated) and returns the run with the
// last PDF/A answer.
std::pair<CliRun, json::Value> run_steps(const TempDir& dir, const std::string& steps) {
  write_file(dir / "steps.json", "[" + steps + "]");
  CliRun run = run_cli({"run", "--script", (dir / "steps.json").string()});
  json::Value answer;
  // Searching from the end finds the last answer whose first key is "compliant", so the answer of
  // a doc_save step after it doesn't get in the way.
  const std::size_t last = run.out.rfind("{\n  \"compliant\"");
  // Each step's answer is printed as an object of its own lines.
  const std::size_t end = last == std::string::npos ? last : run.out.find("\n}\n", last);
  // The closing brace is sought in the first column, which passes over the indented braces of
  // nested objects. end + 2 takes in the newline and the brace but not the newline after it. If
  // the run failed or no such answer was printed, the value stays default-constructed, so callers
  // check the exit code first.
  if (run.code == 0 && end != std::string::npos) answer = *json::parse(run.out.substr(last, end + 2 - last));
  return {std::move(run), std::move(answer)};
}

std::string open_step(const std::filesystem::path& path) {
  // Doubled braces are how fmt writes a literal one; the single pair inside the quotes takes the
  // path.
  return fmt::format(R"({{"tool": "doc_open", "args": {{"path": "{}"}}}})", path.string());
}

// A command's standard output; its input read from `input` when given.
std::string output_of(std::vector<std::string> argv, std::optional<std::filesystem::path> input = {}) {
  platform::RunOptions options;
  if (input) options.input_file = input->string();
  if (const auto program = platform::find_program(argv[0])) argv[0] = program->string();
  const auto run = platform::run_captured(argv, options);
  // ASSERT can't be used in a function that returns a value, so a failure is recorded here and the
  // caller goes on with whatever output there is. An empty result that happens to match an
  // expected "" therefore still fails the test.
  EXPECT_TRUE(run && run->exit && run->exit->code == 0) << argv[0];
  return run ? run->out : "";
}

// An RGB colour through a profile into Lab, by the colour engine's own tool.
std::array<double, 3> lab(const TempDir& dir, const std::string& profile, const std::string& rgb) {
  write_file(dir / "colour.txt", rgb + "\n");
  // transicc takes the colour from its standard input; -n asks for terse output and *Lab names a
  // built-in profile.
  std::istringstream in(output_of({"transicc", "-i" + profile, "-o*Lab", "-n"}, dir / "colour.txt"));
  std::array<double, 3> out{};
  std::string line, last;
  // The last non-empty line is the one holding the result, whatever is printed before it.
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  std::istringstream values(last);
  values >> out[0] >> out[1] >> out[2];
  return out;
}

TEST(PdfaTools, AConvertedFileSavesAsPdfaThatPeersAccept) {
  TempDir dir;
  // Device colours need an output intent and JavaScript actions are forbidden in PDF/A, so the
  // conversion has work to do before the file can comply.
  write_file(dir / "in.pdf",
             render::testing::one_page("0 0 1 rg 0 0 10 10 re f 0.5 g 20 20 10 10 re f",
                                       "/MediaBox [0 0 612 792] /AA << /O << /S /JavaScript /JS (1) >> >>", "", ""));
  const auto [run, converted] =
      run_steps(dir, open_step(dir / "in.pdf") + R"(, {"tool": "pdfa_convert", "args": {"doc": 1}},
      {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                         (dir / "out.pdf").string() + R"("}})");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(converted["compliant"], json::Value(true)) << run.out;

  const std::filesystem::path out = dir / "out.pdf";
  // Verifying in a second run judges the bytes on disk, not the state the converting run held in
  // memory.
  const auto [check, verified] = run_steps(dir, open_step(out) + R"(, {"tool": "pdfa_verify", "args": {"doc": 1}})");
  ASSERT_EQ(check.code, 0) << check.err;
  EXPECT_EQ(verified["compliant"], json::Value(true)) << check.out;
  EXPECT_EQ(testing::qpdf_check(out), std::string());

  const std::string xmp = output_of({"mutool", "show", "-b", out.string(), "trailer/Root/Metadata"});
  write_file(dir / "xmp.xml", xmp);
  EXPECT_EQ(output_of({"xmllint", "--noout", (dir / "xmp.xml").string()}), "");
  // Part and conformance come out on a line each. No level was passed above, so this also pins the
  // default to 2b.
  EXPECT_EQ(output_of({"exiftool", "-s3", "-XMP-pdfaid:all", out.string()}), "2\nB\n");
  const std::string dates = output_of({"exiftool", "-s3", "-PDF:ModifyDate", "-XMP:ModifyDate", out.string()});
  const std::size_t cut = dates.find('\n');
  ASSERT_NE(cut, std::string::npos) << dates;
  // Two equal dates print as "D\nD\n": the text up to and including the first newline must equal
  // the rest. Were one date absent, the rest would be empty and differ.
  EXPECT_EQ(dates.substr(0, cut + 1), dates.substr(cut + 1)) << dates;

  const std::string profile =
      output_of({"mutool", "show", "-b", out.string(), "trailer/Root/OutputIntents/1/DestOutputProfile"});
  ASSERT_EQ(profile.size(), 2520u);
  write_file(dir / "srgb.icc", profile);
  // The three primaries and a mid gray exercise both the colour matrix and the tone curves of the
  // embedded profile against the engine's built-in sRGB.
  for (const char* rgb : {"255 0 0", "0 255 0", "0 0 255", "128 128 128"}) {
    const auto ours = lab(dir, (dir / "srgb.icc").string(), rgb);
    const auto reference = lab(dir, "*sRGB", rgb);
    // The straight-line distance in Lab is the 1976 colour difference; below 1 it is hardly
    // visible.
    const double de = std::hypot(ours[0] - reference[0], ours[1] - reference[1], ours[2] - reference[2]);
    EXPECT_LT(de, 1.0) << rgb;
  }
}

TEST(PdfaTools, AnUnembeddedFontLeavesTheFileUndeclared) {
  TempDir dir;
  write_file(dir / "text.pdf", testing::letter_pages(1));
  const auto [run, answer] =
      run_steps(dir, open_step(dir / "text.pdf") + R"(, {"tool": "pdfa_convert", "args": {"doc": 1, "level": "3b"}})");
  // A conversion that can't reach the level is still a successful step; the shortfall shows in the
  // answer.
  ASSERT_EQ(run.code, 0) << run.err;
  // The output intent is added all the same, but "pdfa" stays null while an issue remains that
  // can't be resolved.
  EXPECT_EQ(json::write(answer["declared"]), R"({"output_intents":["sRGB IEC61966-2.1"],"pdfa":null,"pdfua":null})");
  // The comparison is on the written text, so the order of the issues and of their keys counts.
  EXPECT_EQ(
      json::write(answer["issues"]),
      R"([{"clause":"6.6.4","fixable":true,"message":"The metadata doesn't identify the file as PDF/A-3b","page":null},)"
      R"({"clause":"6.2.11.4","fixable":false,"message":"The font Helvetica isn't embedded","page":null}])");
}

}  // namespace
}  // namespace tavrel::cli
