// The robustness check: which files it finds, how it classifies what the
// children report, its progress, summary and report.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "cli.h"
#include "cli_fixture.h"
#include "json/read.h"

namespace tavrel::cli::testing {
namespace {

namespace fs = std::filesystem;

// `v` must be an object, since the pointer is used unchecked. The keys keep the order of the
// object, so comparing them with a list checks the order as well.
std::vector<std::string> keys_of(const json::Value& v) {
  std::vector<std::string> keys;
  for (const auto& m : *v.as_object()) keys.push_back(m.key);
  return keys;
}

// A member that is missing or no string gives an empty string, so an expected "" does not show
// that the member exists; the key lists are compared for that.
std::string field(const json::Value& record, std::string_view key) {
  const json::Value* v = record.as_object()->find(key);
  return v && v->as_string() ? *v->as_string() : std::string();
}

// Anything but an array becomes an empty one, so the size assertions in the tests stop before a
// record is indexed.
json::Array report(const fs::path& path) {
  const json::Value value = read_json(path);
  return value.as_array() ? *value.as_array() : json::Array{};
}

TEST(CliCheck, FindsPdfFilesInPathOrderAndEndsLinkLoops) {
  TempDir dir;
  fs::create_directories(dir / "set" / "sub");
  // The names try the edges of the match: upper case counts, a longer extension does not, and
  // ".pdf" alone is a name without an extension.
  write_file(dir / "set" / "b.pdf", letter_pages(1));
  write_file(dir / "set" / "a.PDF", letter_pages(2));
  write_file(dir / "set" / "notes.txt", "not checked");
  write_file(dir / "set" / ".pdf", "not checked either");
  write_file(dir / "set" / "x.pdfa", "nor this");
  write_file(dir / "set" / "sub" / "c.pdf", letter_pages(1));
  // The target is resolved from the folder of the link, so "loop" leads back to "set", and a walk
  // that followed it blindly would go round through sub/loop/sub/loop.
  fs::create_directory_symlink("..", dir / "set" / "sub" / "loop");
  const fs::path json = dir / "report.json";
  const CliRun run = run_cli({"check", (dir / "set").string(), "--json", json.string()});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // The whole text is compared, so this also shows that files with status "ok" get no progress
  // line.
  EXPECT_EQ(run.err, "\nchecked 3 files: {\"ok\": 3}\n");
  const json::Array records = report(json);
  ASSERT_EQ(records.size(), 3u);
  const std::string set = (dir / "set").string();
  EXPECT_EQ(field(records[0], "file"), set + "/a.PDF");
  EXPECT_EQ(field(records[1], "file"), set + "/b.pdf");
  EXPECT_EQ(field(records[2], "file"), set + "/sub/c.pdf");
  EXPECT_EQ(keys_of(records[0]),
            (std::vector<std::string>{"detail", "failed_pages", "file", "ms", "pages", "status", "warnings"}));
  EXPECT_EQ(records[0]["pages"].as_u64(), 2u);
  EXPECT_EQ(field(records[0], "status"), "ok");
  EXPECT_EQ(field(records[0], "detail"), "");

  // Only folders without PDF files.
  EXPECT_EQ(run_cli({"check", (dir / "set" / "notes.txt").string(), (dir / "nothing").string()}).err,
            "tavrel-cli: check: no PDF files found\n");
  // The time-out is read only once files were found.
  EXPECT_EQ(run_cli({"check", (dir / "set" / "b.pdf").string(), "--timeout", "x"}).err, "tavrel-cli: bad --timeout\n");
}

TEST(CliCheck, ClassifiesOpenFailuresAndTimeouts) {
  TempDir dir;
  // Cut inside a leading stream: no page tree and no cross-reference data.
  render::testing::PdfFixture pdf;
  pdf.add_stream("", std::string(8000, 'x'));
  // The number is reserved first because the catalog names the page tree, whose number is known
  // only after the next line; set() then fills the object in.
  const int catalog = pdf.reserve();
  const int pages = pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  const std::string whole = pdf.build(catalog);
  write_file(dir / "cut.pdf", whole.substr(0, 5000));
  const std::string protected_file = std::string(TAVREL_CORPUS_DIR) + "/qpdf/enc-R3,V2,U=view,O=master.pdf";
  // The skip leaves the test here, so without the corpus the time-out and report cases below do
  // not run either.
  if (!fs::exists(protected_file)) GTEST_SKIP() << "no corpus";
  const fs::path json = dir / "report.json";
  CliRun run = run_cli({"check", (dir / "cut.pdf").string(), protected_file, "--json", json.string()});
  // Files that cannot be opened are results of the check, not a failure of the run.
  EXPECT_EQ(run.code, 0);
  json::Array records = report(json);
  ASSERT_EQ(records.size(), 2u);
  // Sorted by path: the corpus lies outside the temporary folder.
  const json::Value& cut = fs::path(field(records[0], "file")).filename() == "cut.pdf" ? records[0] : records[1];
  // The addresses tell which record was taken as `cut`. Both names refer into `records`, so they
  // must not be used once it is assigned again below.
  const json::Value& locked = &cut == &records[0] ? records[1] : records[0];
  // The status is made of the first four words of the message, joined by hyphens: "the file is not
  // a readable PDF" gives "the-file-is-not".
  EXPECT_EQ(field(cut, "status"), "open-error:the-file-is-not");
  EXPECT_TRUE(field(cut, "detail").starts_with("the file is not a readable PDF: ")) << field(cut, "detail");
  EXPECT_EQ(cut["pages"].as_u64(), 0u);
  EXPECT_EQ(field(locked, "status"), "open-error:the-document-is-protected");
  EXPECT_EQ(field(locked, "detail"), "the document is protected by a password");
  // The summary counts by the part before the colon, so the two different open errors add up to
  // one entry of 2.
  EXPECT_TRUE(run.err.ends_with("\nchecked 2 files: {\"open-error\": 2}\n")) << run.err;
  // This status has 36 characters, more than the padding, so a single space follows it. The
  // counter before "]" is left out because it depends on how the two paths sort.
  const std::string progress =
      "open-error:the-document-is-protected " + protected_file + "  the document is protected by a password\n";
  EXPECT_NE(run.err.find("] " + progress), std::string::npos) << run.err;
  // Statuses are padded to 28 characters.
  EXPECT_NE(run.err.find("] open-error:the-file-is-not   " + (dir / "cut.pdf").string() + "  the file is not"),
            std::string::npos)
      << run.err;

  write_file(dir / "ok.pdf", letter_pages(1));
  // A limit of 0 seconds stops the readable file as well as the cut one.
  run = run_cli(
      {"check", (dir / "ok.pdf").string(), (dir / "cut.pdf").string(), "--timeout", "0", "--json", json.string()});
  records = report(json);
  ASSERT_EQ(records.size(), 2u);
  for (const json::Value& r : records) {
    // A child that was stopped reports no page counts or warnings, so its record has three members
    // instead of seven.
    EXPECT_EQ(keys_of(r), (std::vector<std::string>{"detail", "file", "status"}));
    EXPECT_EQ(field(r, "status"), "timeout");
    EXPECT_EQ(field(r, "detail"), "exceeded 0s");
  }
  EXPECT_TRUE(run.err.ends_with("\nchecked 2 files: {\"timeout\": 2}\n")) << run.err;
  // The file named second comes first, as the files are taken in path order. "timeout" has 7
  // characters, so 21 of padding and one separating space follow.
  EXPECT_NE(run.err.find("[1/2] timeout                      " + (dir / "cut.pdf").string() + "  exceeded 0s\n"),
            std::string::npos)
      << run.err;

  // A report in a missing folder fails after the summary.
  run = run_cli({"check", (dir / "ok.pdf").string(), "--json", (dir / "no" / "r.json").string()});
  EXPECT_EQ(run.code, 1);
  EXPECT_TRUE(run.err.starts_with("\nchecked 1 files: {\"ok\": 1}\ntavrel-cli: ")) << run.err;
}

// The process whose command line holds `needle`; none when there is none.
std::optional<pid_t> process_with(const std::string& needle) {
  // With the error code given, an unreadable /proc yields an empty range instead of an exception,
  // and the answer is none.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only the entries named by digits alone are processes; this also keeps std::stol below from
    // failing on a name such as "meminfo".
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    // The arguments are separated by zero bytes, which the string keeps. A process that has ended
    // in the meantime reads as empty and does not match.
    const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmdline.find(needle) != std::string::npos) return static_cast<pid_t>(std::stol(name));
  }
  return std::nullopt;
}

// None of the three children prints a record: two exit with code 1 and one is killed. The check
// has to build their records from the way each child ended.
TEST(CliCheck, ReportsChildrenThatEndWithoutARecord) {
  TempDir dir;
  const fs::path set = dir / "set";
  fs::create_directory(set);
  // A link to nothing is still checked: its child cannot read it and ends
  // with exit code 1.
  fs::create_symlink(dir / "nowhere", set / "gone.pdf");
  // The child for this file never ends: it waits until it is killed.
  const fs::path stalled = set / "hang.pdf";
  write_file(stalled, letter_pages(1));
  // A FIFO is refused by its child at once, as a file it cannot read: the
  // run is not held until the time limit.
  ASSERT_EQ(::mkfifo((set / "pipe.pdf").c_str(), 0600), 0);
  const fs::path json = dir / "report.json";
  // The check runs here, so its children are the program's own, started
  // through the seam; the stalled file's child is a shell that loops.
  const CheckChildRunner runner = [&](std::vector<std::string> argv, const platform::RunOptions& options) {
    // The file to check is argv[2], after the program and its command. The shell ignores the two
    // arguments after its script, but they show in its command line, where the search below finds
    // them. The other children get the console program as argv[0], since the check itself runs
    // inside the test binary.
    if (argv.size() > 2 && argv[2] == stalled.string())
      argv = {"/bin/sh", "-c", "while :; do sleep 0.1; done", "stall", stalled.string()};
    else
      argv.front() = TAVREL_CLI;
    return platform::run_captured(argv, options);
  };
  CliRun run;
  // check() returns only after its children have ended, so it needs a thread of its own while this
  // one looks for the stalled child and kills it. `run` is written there and read only after the
  // join, so it needs no lock.
  std::thread check_thread([&] {
    ::testing::internal::CaptureStderr();
    const std::vector<std::string> args{set.string(), "--timeout", "120", "--json", json.string()};
    const auto result = check(args, runner);
    run.err = ::testing::internal::GetCapturedStderr();
    run.code = result ? 0 : 1;
  });
  std::optional<pid_t> child;
  // The zero bytes are added as single characters because a C string literal would be cut at the
  // first one. "stall" directly before the path keeps other processes that merely name the file
  // from matching.
  const std::string needle = std::string("stall") + '\0' + stalled.string() + '\0';
  // 6000 tries with 20 ms between them wait for about 120 seconds at the least, and the loop ends
  // as soon as the child is found.
  for (int tries = 0; tries < 6000 && !(child = process_with(needle)); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (child) ::kill(*child, SIGKILL);
  // The join comes before the assertion: a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the whole program.
  check_thread.join();
  ASSERT_TRUE(child) << "no child process for " << stalled;

  EXPECT_EQ(run.code, 0) << run.err;
  const json::Array records = report(json);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(field(records[0], "file"), (set / "gone.pdf").string());
  EXPECT_EQ(field(records[0], "status"), "crash");
  EXPECT_EQ(field(records[0], "detail"), "child exited with exit code: 1");
  // Sorted by path, the second record is hang.pdf; signal 9 is the SIGKILL sent above.
  EXPECT_EQ(field(records[1], "status"), "crash");
  EXPECT_EQ(field(records[1], "detail"), "child exited with signal 9");
  EXPECT_EQ(keys_of(records[1]), (std::vector<std::string>{"detail", "file", "status"}));
  EXPECT_EQ(field(records[2], "file"), (set / "pipe.pdf").string());
  EXPECT_EQ(field(records[2], "status"), "crash");
  EXPECT_EQ(field(records[2], "detail"), "child exited with exit code: 1");
  EXPECT_TRUE(run.err.ends_with("\nchecked 3 files: {\"crash\": 3}\n")) << run.err;
}

TEST(CliCheck, CheckOnePrintsOneRecord) {
  TempDir dir;
  write_file(dir / "short.pdf", letter_pages(2));
  const CliRun run = run_cli({"check-one", (dir / "short.pdf").string(), "--edit", "--dpi", "20"});
  EXPECT_EQ(run.code, 0) << run.err;
  ASSERT_TRUE(run.out.ends_with("}\n"));
  // The first line break is also the last character, so the record stands on exactly one line.
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);
  auto record = json::parse(run.out);
  ASSERT_TRUE(record);
  EXPECT_EQ(keys_of(*record),
            (std::vector<std::string>{"detail", "failed_pages", "file", "ms", "pages", "status", "warnings"}));
  EXPECT_EQ(field(*record, "status"), "ok");
  EXPECT_EQ((*record)["pages"].as_u64(), 2u);
  EXPECT_EQ((*record)["failed_pages"].as_u64(), 0u);
  EXPECT_EQ((*record)["warnings"].as_u64(), 0u);
  EXPECT_EQ(field(*record, "detail"), "");
  EXPECT_EQ(field(*record, "file"), (dir / "short.pdf").string());

  EXPECT_EQ(run_cli({"check-one", (dir / "short.pdf").string(), "--dpi", "x"}).err, "tavrel-cli: bad --dpi\n");
}

// A page whose content has a filter that is no PDF filter is a page error
// of its own for its text and its picture, not a crash of the interpreter.
TEST(CliCheck, AnUnknownFilterIsAPageErrorNotACrash) {
  TempDir dir;
  render::testing::PdfFixture pdf;
  // Both numbers are reserved because the objects refer to each other: the page names its parent,
  // and the page tree lists the page.
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int content = pdf.add_stream("/Filter /PlateDecode", "BT /F1 24 Tf 72 700 Td (Hello) Tj ET");
  const int page = pdf.add(fmt::format(
      "<< /Type /Page /Parent {} 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font /Subtype "
      "/Type1 /BaseFont /Helvetica >> >> >> /Contents {} 0 R >>",
      pages, content));
  pdf.set(pages, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 >>", page));
  pdf.set(catalog, fmt::format("<< /Type /Catalog /Pages {} 0 R >>", pages));
  write_file(dir / "plate.pdf", pdf.build(catalog));
  const CliRun run = run_cli({"check-one", (dir / "plate.pdf").string()});
  // Page errors do not change the exit code; only the record tells of them.
  EXPECT_EQ(run.code, 0) << run.err;
  auto record = json::parse(run.out);
  ASSERT_TRUE(record) << run.out;
  EXPECT_EQ(field(*record, "status"), "page-errors");
  // The document has one page, but its text and its picture fail separately and count as one
  // failure each. The detail below lists both, the text first, joined by " | ".
  EXPECT_EQ((*record)["failed_pages"].as_u64(), 2u);
  EXPECT_EQ(
      field(*record, "detail"),
      "p1 text: text of page 1 could not be read: unsupported filter: PlateDecode | p1: page 1 could not be read: "
      "unsupported filter: PlateDecode");
}

}  // namespace
}  // namespace tavrel::cli::testing
