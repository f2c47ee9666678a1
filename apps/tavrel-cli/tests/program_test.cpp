// The console program run as users run it: exit codes, standard output and
// standard error of the entry and of info, render and text.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli.h"
#include "cli_fixture.h"
#include "json/read.h"
#include "json/write.h"

namespace tavrel::cli::testing {
namespace {

// Runs the built program as a child process and compares its exit code, standard output and
// standard error one by one, so a message that moves to the other stream fails even if its wording
// is right. Most cases go through run_cli, while those that need a pipe or a request file on
// standard input call platform::run_captured directly. Input files are generated into a TempDir of
// the test's own, except for the protected file, which comes from the corpus. The library-loading
// tests also set LD_DEBUG in this process, because the children inherit its environment, and unset
// it before their first assertion can return.
std::string help_line() { return help_text() + "\n"; }

// The rows also fix which complaint wins. Help beats an unknown option and even an unknown
// command, and argument errors are expected for a.pdf although this test creates no such file, so
// they must come before the file is opened. In the row with --password x.pdf the name is consumed
// as the option's value, which leaves no file argument.
TEST(CliProgram, EntryAndMessages) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
  };
  // Called without arguments, the program prints the same help text as --help, but on standard
  // error, behind its own prefix and with exit code 1.
  const std::string usage = "tavrel-cli: usage:\n" + help_line();
  const Case cases[] = {
      {{}, 1, "", usage},
      {{"help"}, 0, help_line(), ""},
      {{"-h"}, 0, help_line(), ""},
      {{"--help"}, 0, help_line(), ""},
      {{"info", "--help"}, 0, help_line(), ""},
      {{"render", "-h", "--bogus"}, 0, help_line(), ""},
      {{"frobnicate", "--help"}, 0, help_line(), ""},
      {{"frobnicate"}, 1, "", "tavrel-cli: unknown command 'frobnicate'; see tavrel-cli --help\n"},
      {{"Info", "a.pdf"}, 1, "", "tavrel-cli: unknown command 'Info'; see tavrel-cli --help\n"},
      {{"--version"},
       0,
       "tavrel-cli 0.6.0\nContact: tavrel@veltrane.example  (help and feedback)\nWeb:     "
       "https://veltrane.example/tavrel\n",
       ""},
      {{"render", "a.pdf", "--out", "x.png", "--size", "3"}, 1, "", "tavrel-cli: render: unknown option --size\n"},
      {{"render", "a.pdf", "--page=2"}, 1, "", "tavrel-cli: render: unknown option --page=2\n"},
      {{"info"}, 1, "", "tavrel-cli: info: missing file\n"},
      {{"info", "--password", "x.pdf"}, 1, "", "tavrel-cli: info: missing file\n"},
      {{"render", "--out", "x.png"}, 1, "", "tavrel-cli: render: missing file\n"},
      {{"text"}, 1, "", "tavrel-cli: text: missing file\n"},
      {{"render", "a.pdf", "--page", "0", "--out", "x.png"}, 1, "", "tavrel-cli: --page must be at least 1\n"},
      {{"render", "a.pdf", "--page", "-3", "--out", "x.png"}, 1, "", "tavrel-cli: bad --page\n"},
      {{"render", "a.pdf", "--dpi", "x", "--out", "x.png"}, 1, "", "tavrel-cli: bad --dpi\n"},
      {{"render", "a.pdf"}, 1, "", "tavrel-cli: render: missing --out (.png, .jpg, .tif or .pam)\n"},
      {{"render", "a.pdf", "--out", "x.bmp"},
       1,
       "",
       "tavrel-cli: render: --out x.bmp: use a .png, .jpg, .tif or .pam name\n"},
      {{"render", "a.pdf", "--out", "dir.png/x"},
       1,
       "",
       "tavrel-cli: render: --out dir.png/x: use a .png, .jpg, .tif or .pam name\n"},
      {{"text", "a.pdf", "--page"}, 1, "", "tavrel-cli: bad --page: expected a positive page number\n"},
      {{"text", "a.pdf", "--page", "2", "--page", "x"},
       1,
       "",
       "tavrel-cli: bad --page: expected a positive page number\n"},
      {{"info", "/nonexistent/a.pdf"},
       1,
       "",
       "tavrel-cli: /nonexistent/a.pdf: No such file or directory (os error 2)\n"},
      {{"check"}, 1, "", "tavrel-cli: check: no PDF files found\n"},
      {{"check-one"}, 1, "", "tavrel-cli: check-one: missing file\n"},
  };
  for (const Case& c : cases) {
    const CliRun run = run_cli(c.args);
    // The label shows only the first argument, so rows of one subcommand share it and are told
    // apart by the expected text. The empty row needs its own label because front() on an empty
    // vector is undefined.
    const std::string label = c.args.empty() ? "(none)" : c.args.front() + " …";
    EXPECT_EQ(run.code, c.code) << label;
    EXPECT_EQ(run.out, c.out) << label;
    EXPECT_EQ(run.err, c.err) << label;
  }
}

// A reader that goes away is no failure: nothing on standard error, exit 0.
// Each option that a subcommand takes is named on that subcommand's lines.
TEST(CliProgram, HelpNamesTheOptionsThatWork) {
  const std::string help = help_text();
  // The last pair names --version as command and option at once, which only asks that the help has
  // a line for it.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"info", "--password"}, {"render", "--password"},  {"text", "--password"},
      {"edit", "--password"}, {"extract", "--password"}, {"split", "--password"},
      {"check", "--edit"},    {"check", "--json"},       {"--version", "--version"},
  };
  for (const auto& [command, option] : cases) {
    // The command's lines: its own and the indented ones after it.
    const std::size_t at = help.find("tavrel-cli " + std::string(command));
    // The test must stop here when the command is absent: substr below would throw if it started
    // at npos.
    ASSERT_NE(at, std::string::npos) << command;
    // The end first sits on the line break of the command's own line, then moves on over each
    // following line that starts with three spaces. If the help ends inside the block it becomes
    // npos, and substr cuts the length to what is there.
    std::size_t end = help.find('\n', at);
    while (end != std::string::npos && help.compare(end + 1, 3, "   ") == 0) end = help.find('\n', end + 1);
    EXPECT_NE(help.substr(at, end - at).find(option), std::string::npos) << command << " " << option;
  }
}

// The reader, head, leaves after one byte, so later writes meet a closed pipe. Sixty pages of text
// and the short help cover a long and a brief output.
TEST(CliProgram, ClosedStandardOutput) {
  TempDir dir;
  write_file(dir / "long.pdf", letter_pages(60));
  for (const std::string& command : {std::string("--help"), "text " + (dir / "long.pdf").string()}) {
    // Bash takes the argument after the script as $0, which is how the program's path gets in
    // without quoting. Because of exec the program replaces the subshell, so PIPESTATUS[0] is its
    // own exit status and not that of head. A program killed by SIGPIPE would show as 141 here
    // instead of 0.
    std::vector<std::string> argv{"/bin/bash", "-c",
                                  "{ sleep 0.3; exec \"$0\" " + command + "; } 2>" + (dir / "err").string() +
                                      " | head -c1 >/dev/null; echo \"${PIPESTATUS[0]}\"",
                                  TAVREL_CLI};
    platform::RunOptions options;
    auto shell = platform::run_captured(argv, options);
    ASSERT_TRUE(shell && shell->exit);
    EXPECT_EQ(shell->out, "0\n") << command;
    // Standard error went to a file because the pipe carries only standard output; it must have
    // stayed empty.
    EXPECT_EQ(platform::run_captured({"/bin/cat", (dir / "err").string()}, options)->out, "") << command;
  }
}

// A Letter page is 612 by 792 points, so 96 dpi gives 612 * 96 / 72 = 816 by 792 * 96 / 72 = 1056
// pixels. The page number is passed as +2, so a leading plus sign has to be accepted.
TEST(CliProgram, RenderWritesTheImage) {
  TempDir dir;
  const std::string pdf = (dir / "letter.pdf").string();
  write_file(pdf, letter_pages(2));
  // Upper-case extensions are accepted; the format follows the extension.
  struct Case {
    std::string name;
    std::string magic;
  };
  // Each format is recognised by the first bytes of the file, not by its name, so a file written
  // in the wrong format under the right extension fails.
  const Case cases[] = {{"p.PNG", "\x89PNG"}, {"p.jpeg", "\xFF\xD8\xFF"}, {"p.Tif", "II*"}, {"p.pam", "P7\n"}};
  for (const Case& c : cases) {
    const std::string out = (dir / c.name).string();
    const CliRun run = run_cli({"render", pdf, "--page", "+2", "--dpi", "96", "--out", out});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // The line ends in a time that differs from run to run, so only the text before and after it
    // is compared.
    EXPECT_TRUE(run.err.starts_with("rendered page 2 at 96 dpi: 816\u00d71056 px in ")) << run.err;
    EXPECT_TRUE(run.err.ends_with(" ms\n")) << run.err;
    const auto file = cos::testing::read_file(out);
    const std::string bytes(file->begin(), file->end());
    EXPECT_TRUE(bytes.starts_with(c.magic)) << c.name;
  }
  const auto pam = cos::testing::read_file(dir / "p.pam");
  const std::string header = "P7\nWIDTH 816\nHEIGHT 1056\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  // Four bytes per pixel make 816 * 1056 * 4 = 3446784 bytes after the header. This has to be an
  // ASSERT because the lines below index into the data by the header's length.
  ASSERT_EQ(pam->size(), header.size() + 816u * 1056 * 4);
  EXPECT_EQ(std::string(pam->begin(), pam->begin() + static_cast<std::ptrdiff_t>(header.size())), header);
  // White paper, opaque.
  EXPECT_EQ((*pam)[header.size()], 255);
  EXPECT_EQ((*pam)[header.size() + 3], 255);

  // A value-taking option in last place counts as absent: page 1.
  CliRun run = run_cli({"render", pdf, "--dpi", "72", "--out", (dir / "a.png").string(), "--page"});
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(run.err.starts_with("rendered page 1 at 72 dpi: 612\u00d7792 px")) << run.err;

  // The scale in the message is 100000 / 72 = 1388.8889. A refused request must not leave an
  // output file behind, not even an empty one.
  run = run_cli({"render", pdf, "--dpi", "100000", "--out", (dir / "big.png").string()});
  EXPECT_EQ(run.code, 1);
  EXPECT_TRUE(run.err.starts_with("tavrel-cli: requested page 1 raster scale 1388.8889 exceeds renderer limits"))
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "big.png"));

  run = run_cli({"render", pdf, "--page", "3", "--out", (dir / "c.png").string()});
  EXPECT_EQ(run.err, "tavrel-cli: page 3 does not exist\n");
  EXPECT_EQ(run.code, 1);

  // The directory in the path is never created, so the failure comes from opening the output, and
  // the message has to name that path and not the PDF.
  run = run_cli({"render", pdf, "--out", (dir / "missing" / "x.png").string()});
  EXPECT_EQ(run.err,
            "tavrel-cli: " + (dir / "missing" / "x.png").string() + ": No such file or directory (os error 2)\n");
}

// Each page's text ends in a line break, and a form feed on a line of its own stands between pages
// but not after the last one.
TEST(CliProgram, TextSeparatesPagesWithFormFeeds) {
  TempDir dir;
  const std::string pdf = (dir / "three.pdf").string();
  write_file(pdf, letter_pages(3));
  CliRun run = run_cli({"text", pdf});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "Page 1\n\f\nPage 2\n\f\nPage 3\n");
  EXPECT_EQ(run.err, "");

  // When --page is repeated the first value counts: page 9 does not exist in this file, yet page 2
  // is printed without error. Later values are still checked for form, as the row with "--page 2
  // --page x" in the table above shows.
  run = run_cli({"text", pdf, "--page", "2", "--page", "9"});
  EXPECT_EQ(run.out, "Page 2\n");
  EXPECT_EQ(run.code, 0);

  // The pages are those of the tree as walked, whatever its /Count says (a
  // page that cannot be read is reported and the others still printed: see
  // hostile_test.cpp).
  std::string counted = letter_pages(3);
  // The replacement has the same eight bytes as the original, so no object moves and the
  // cross-reference offsets still hold. Only the count is then wrong.
  counted.replace(counted.find("/Count 3"), 8, "/Count 4");
  const std::string miscounted = (dir / "miscounted.pdf").string();
  write_file(miscounted, counted);
  run = run_cli({"text", miscounted});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "Page 1\n\f\nPage 2\n\f\nPage 3\n");

  write_file(dir / "junk.pdf", "not a pdf at all");
  run = run_cli({"text", (dir / "junk.pdf").string()});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(
      run.err,
      "tavrel-cli: text: the file is not a readable PDF: no readable page tree or cross-reference data was found\n");
}

// The label ranges start at page index 0 in lower-case roman and at index 3 in decimal, which
// gives i, ii, iii and then 1 onwards. Only eight labels are expected for twenty pages, so the
// list is cut there.
TEST(CliProgram, InfoSummary) {
  TempDir dir;
  const std::string pdf = (dir / "tagged.pdf").string();
  write_file(pdf, pages_pdf(std::vector<std::string>(20, "[0 0 595 842]"),
                            "/MarkInfo << /Marked true >> /PageLabels << /Nums [0 << /S /r >> 3 << /S /D >>] >>"));
  const CliRun run = run_cli({"info", pdf});
  ASSERT_EQ(run.code, 0) << run.err;
  auto value = json::parse(run.out);
  ASSERT_TRUE(value) << run.out;
  std::vector<std::string> keys;
  for (const auto& member : *value->as_object()) keys.push_back(member.key);
  // The whole list of member names is compared, so adding, dropping or renaming a member of the
  // output has to be matched here.
  EXPECT_EQ(keys, (std::vector<std::string>{"annotations", "attachments", "author", "bookmarks",   "creator",
                                            "encrypted",   "fields",      "file",   "file_size",   "first_page_pt",
                                            "javascript",  "layers",      "links",  "page_labels", "pages",
                                            "pdf_version", "producer",    "tagged", "title",       "warnings",
                                            "xfa",         "xfa_layout"}));
  const json::Value& v = *value;
  EXPECT_EQ(v["pages"].as_u64(), 20u);
  EXPECT_EQ(v["tagged"].as_bool(), true);
  EXPECT_EQ(json::write(v["page_labels"]), R"(["i","ii","iii","1","2","3","4","5"])");
  EXPECT_EQ(*v["file"].as_string(), pdf);
  // The raw text is searched because parsing would lose what matters here: the two-space
  // indentation and the ".0" kept on whole numbers.
  EXPECT_TRUE(run.out.find("\"first_page_pt\": [\n    595.0,\n    842.0\n  ],\n") != std::string::npos) << run.out;
  EXPECT_TRUE(run.out.ends_with("\"xfa_layout\": null\n}\n"));
}

// qpdf and the libraries it needs are loaded only when the fallback reader
// runs (here for a file the object layer reads only after repair), not at
// every start.
TEST(CliProgram, InfoLoadsTheFallbackReaderOnlyWhenItRuns) {
  TempDir dir;
  const std::string sound = (dir / "sound.pdf").string();
  const std::string damaged = (dir / "damaged.pdf").string();
  const std::string text = letter_pages(2);
  write_file(sound, text);
  // Everything up to the last startxref is kept and the offset after it is set to 1, where no
  // cross-reference table begins. The pages are untouched, so a repair can recover the same
  // content.
  write_file(damaged, text.substr(0, text.rfind("startxref\n")) + "startxref\n1\n%%EOF\n");
  ::setenv("LD_DEBUG", "files", 1);
  // With LD_DEBUG=files the dynamic loader reports each library it loads on standard error, which
  // run_cli captures along with the program's own messages.
  const CliRun plain = run_cli({"info", sound});
  const CliRun repaired = run_cli({"info", damaged});
  ::unsetenv("LD_DEBUG");
  ASSERT_EQ(plain.code, 0) << plain.err;
  ASSERT_EQ(repaired.code, 0) << repaired.err;
  EXPECT_EQ(plain.err.find("libqpdf"), std::string::npos);
  EXPECT_NE(repaired.err.find("libqpdf"), std::string::npos);
  // The comparison starts at first_page_pt because the file name and size, which differ between
  // the two files, come before it in the output.
  EXPECT_EQ(repaired.out.substr(repaired.out.find("\"first_page_pt\"")),
            plain.out.substr(plain.out.find("\"first_page_pt\"")));
}

// HarfBuzz and what it brings (GLib, Graphite, FreeType's shared library)
// are loaded when text is first shaped, not at every start; the shaping they
// then do still works inside the program.
TEST(CliProgram, ShapingLibrariesLoadOnlyWhenTextIsShaped) {
  TempDir dir;
  const std::string pdf = (dir / "letter.pdf").string();
  write_file(pdf, letter_pages(1));
  // Arabic letters join and run from right to left, so this text cannot be placed without shaping.
  const std::string add = R"({"doc": 1, "page": 1, "at": [300, 100], "text": "مرحبا بالعالم"})";
  // The mcp subcommand gets one JSON-RPC request per line on standard input. The second request
  // says "doc": 1, so it relies on doc_open coming first in a fresh process.
  write_file(dir / "requests",
             R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"doc_open","arguments":{"path":")" +
                 pdf + "\"}}}\n" +
                 R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"page_add_text","arguments":)" +
                 add + "}}\n");
  ::setenv("LD_DEBUG", "files", 1);
  const CliRun help = run_cli({"--help"});
  const CliRun info = run_cli({"info", pdf});
  platform::RunOptions options;
  // The loader's report goes to standard error, so it has to be captured here for the search
  // below.
  options.capture_errors = true;
  options.input_file = (dir / "requests").string();
  const auto shaped = platform::run_captured({TAVREL_CLI, "mcp"}, options);
  ::unsetenv("LD_DEBUG");
  ASSERT_EQ(info.code, 0) << info.err;
  for (const std::string_view library : {"libharfbuzz", "libglib", "libgraphite2", "libfreetype"}) {
    EXPECT_EQ(help.err.find(library), std::string::npos) << library;
    EXPECT_EQ(info.err.find(library), std::string::npos) << library;
  }
  ASSERT_TRUE(shaped && shaped->exit);
  EXPECT_NE(shaped->err.find("libharfbuzz"), std::string::npos);
  EXPECT_NE(shaped->out.find(R"("undo":"Add text")"), std::string::npos) << shaped->out;
}

TEST(CliProgram, InfoOfProtectedFile) {
  const std::string file = std::string(TAVREL_CORPUS_DIR) + "/qpdf/enc-R3,V2,U=view,O=master.pdf";
  // The corpus is optional: without the file the test is skipped and not failed.
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus";
  CliRun run = run_cli({"info", file});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "tavrel-cli: the document is protected by a password\n");
  // A password that is wrong and one that was not given have different messages, so a script can
  // tell them apart.
  run = run_cli({"info", file, "--password", "wrong"});
  EXPECT_EQ(run.err, "tavrel-cli: the password is incorrect\n");
  run = run_cli({"info", file, "--password", "view"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ((*json::parse(run.out))["encrypted"].as_bool(), true);
}

}  // namespace
}  // namespace tavrel::cli::testing
