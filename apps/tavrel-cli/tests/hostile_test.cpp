// The console program on hostile files: a page beyond the interpreter's
// memory bound fails alone and at once in every subcommand, a page tree
// whose /Count lies opens with the pages it holds, and a document that is
// not a regular file is refused before a byte of it is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <limits>
#include <vector>

#include "cli_fixture.h"
#include "cos/document.h"

namespace tavrel::cli::testing {
namespace {

using render::testing::hostile_pdf;
using render::testing::HostilePage;

// The children take a bound far below the 450 MB that the JBIG2 page asks
// for, so that it is refused at once.
class SmallMemoryBound {
 public:
  SmallMemoryBound() { ::setenv("TAVREL_RENDER_MEMORY_MIB", "256", 1); }
  ~SmallMemoryBound() { ::unsetenv("TAVREL_RENDER_MEMORY_MIB"); }
};

// The program with a time limit (five seconds unless said): a run that
// takes longer fails the test.
CliRun run_briefly(const std::vector<std::string>& args, std::chrono::seconds limit = std::chrono::seconds(5)) {
  std::vector<std::string> argv{TAVREL_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::RunOptions options;
  options.capture_errors = true;
  options.time_limit = limit;
  auto run = platform::run_captured(argv, options);
  if (!run || !run->exit) {
    ADD_FAILURE() << args.front() << " did not finish within " << limit.count() << " s";
    return {};
  }
  return {run->exit->code.value_or(-1), run->out, run->err};
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The largest resident size any finished child of this test reached.
std::uint64_t children_peak() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

constexpr const char* kMemoryFailure =
    "page 2 needed more than 256 MiB of memory and was skipped; the page may be damaged or extremely complex";
constexpr const char* kTextMemoryFailure =
    "text extraction for page 2 needed more than 256 MiB of memory and was skipped; the page may be damaged or "
    "extremely complex";

TEST(CliHostile, APageBeyondTheMemoryBoundFailsAloneInEverySubcommand) {
  const SmallMemoryBound bound;
  struct Case {
    const char* name;
    HostilePage kind;
    // Whether the page fails (MuPDF refuses the huge image before taking
    // any memory and draws the page without it).
    bool fails;
  } const cases[] = {{"jbig2", HostilePage::Jbig2Content, true}, {"image", HostilePage::HugeImage, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string pdf = (dir / "hostile.pdf").string();
    write_file(pdf, hostile_pdf(c.kind));

    CliRun run = run_briefly({"render", pdf, "--page", "2", "--dpi", "150", "--out", (dir / "p2.png").string()});
    EXPECT_EQ(run.code, c.fails ? 1 : 0);
    if (c.fails) {
      EXPECT_EQ(run.err, std::string("tavrel-cli: ") + kMemoryFailure + "\n");
    }
    for (const char* page : {"1", "3"}) {
      run = run_briefly({"render", pdf, "--page", page, "--dpi", "150", "--out", (dir / "p.png").string()});
      EXPECT_EQ(run.code, 0) << run.err;
    }

    run = run_briefly({"text", pdf});
    EXPECT_TRUE(run.out.starts_with("first page\n")) << run.out;
    EXPECT_TRUE(run.out.ends_with("third page\n")) << run.out;
    if (c.fails) {
      EXPECT_EQ(run.code, 1);
      EXPECT_EQ(run.err,
                std::string("page 2: ") + kTextMemoryFailure + "\ntavrel-cli: text: page(s) 2 could not be read\n");
    } else {
      EXPECT_EQ(run.code, 0) << run.err;
    }

    run = run_briefly({"info", pdf});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("\"pages\": 3,"), std::string::npos) << run.out;

    const std::string report = (dir / "report.json").string();
    run = run_briefly({"check", pdf, "--json", report});
    EXPECT_EQ(run.code, 0) << run.err;
    const json::Value records = read_json(report);
    ASSERT_TRUE(records.as_array() && records.as_array()->size() == 1);
    const json::Value& record = (*records.as_array())[0];
    EXPECT_EQ(*record["status"].as_string(), c.fails ? "page-errors" : "ok");
    if (c.fails) {
      EXPECT_EQ(*record["detail"].as_string(),
                std::string("p2 text: ") + kTextMemoryFailure + " | p2: " + kMemoryFailure);
    }
  }
  if (!kSanitized) {
    EXPECT_LT(children_peak(), std::uint64_t{1536} << 20);
  }
}

TEST(CliHostile, APageTreeWhoseCountLiesOpensWithItsPages) {
  TempDir dir;
  const std::string pdf = (dir / "count.pdf").string();
  std::string file = letter_pages(1);
  const std::string count = "/Count 1";
  file.replace(file.find(count), count.size(), "/Count 9999999999");
  write_file(pdf, file);

  CliRun run = run_briefly({"info", pdf});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("\"pages\": 1,"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"The page tree could not be read as it stands; it was rebuilt to display this file\""),
            std::string::npos)
      << run.out;
  run = run_briefly({"render", pdf, "--page", "1", "--dpi", "72", "--out", (dir / "p1.png").string()});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(run.err.starts_with("rendered page 1 at 72 dpi: 612\u00d7792 px")) << run.err;
  run = run_briefly({"render", pdf, "--page", "2", "--out", (dir / "p2.png").string()});
  EXPECT_EQ(run.err, "tavrel-cli: page 2 does not exist\n");
  if (!kSanitized) {
    EXPECT_LT(children_peak(), std::uint64_t{256} << 20);
  }
}

// A FIFO no one writes to would hold a reader for ever; one whose writer is
// silent, and /dev/zero, would be read without end. Every subcommand that
// opens a document refuses them at once (each run has 2 s), and a socket
// and a folder too; a link to a regular file still opens.
TEST(CliHostile, DocumentsThatAreNotRegularFilesAreRefusedAtOnce) {
  TempDir dir;
  const std::string pdf = (dir / "doc.pdf").string();
  write_file(pdf, letter_pages(2));
  const std::string fifo = (dir / "fifo.pdf").string(), silent = (dir / "silent.pdf").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(silent.c_str(), 0600), 0);
  const int writer = ::open(silent.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string socket_path = (dir / "socket.pdf").string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  const std::string out = (dir / "out.pdf").string(), folder = (dir / "folder").string();
  std::filesystem::create_directory(folder);
  for (const std::string& path : {fifo, silent, std::string("/dev/zero"), socket_path, folder}) {
    SCOPED_TRACE(path);
    const std::vector<std::vector<std::string>> commands = {
        {"info", path},
        {"render", path, "--page", "1", "--out", (dir / "p.png").string()},
        {"text", path},
        {"edit", path, "--out", out, "--title", "T"},
        {"extract", path, "--pages", "1", "--out", out},
        {"combine", pdf, path, "--out", out},
        {"split", path, "--every", "1", "--out-dir", folder},
        {"check-one", path},
        {"run", "doc_open", "path=" + path},
    };
    for (const auto& command : commands) {
      const CliRun run = run_briefly(command, std::chrono::seconds(2));
      EXPECT_EQ(run.code, 1) << command.front();
      EXPECT_EQ(run.err, "tavrel-cli: " + path + " is not a regular file\n") << command.front();
    }
  }
  ::close(writer);
  ::close(listener);

  const std::string link = (dir / "link.pdf").string();
  ASSERT_EQ(::symlink(pdf.c_str(), link.c_str()), 0);
  CliRun run = run_briefly({"info", link});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("\"pages\": 2,"), std::string::npos) << run.out;
  run = run_briefly({"run", "doc_open", "path=" + link});
  EXPECT_EQ(run.code, 0) << run.err;
}

// A real with more digits than a double holds, or a token read as an
// infinity, is legal in a file and must not stop a full save: the written
// file holds the largest single-precision real of its sign instead.
TEST(CliHostile, RealsBeyondADoubleAreSavedAsTheLargestReal) {
  TempDir dir;
  const std::string pdf = (dir / "reals.pdf").string(), out = (dir / "out.pdf").string();
  write_file(pdf, pages_pdf({"[0 0 200 200]"}, "/X [1" + std::string(400, '0') + ".5 -1e400 5.3e555 -Inf 1e5]"));
  const CliRun run = run_briefly({"edit", pdf, "--out", out, "--full", "--title", "y"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(qpdf_check(out), "");
  auto written = cos::Document::open(cos::testing::read_file(out));
  ASSERT_TRUE(written) << written.error().display();
  const cos::SharedObject x = written->resolve(*written->get(*written->root())->as_dict()->get("X"));
  std::vector<double> values;
  for (const cos::Object& v : *x->as_array()) values.push_back(v.as_f64().value_or(-1));
  const double largest = std::numeric_limits<float>::max();
  EXPECT_EQ(values, (std::vector<double>{largest, -largest, largest, -largest, 100000}));
  EXPECT_EQ(run_briefly({"info", out}).code, 0);
}

}  // namespace
}  // namespace tavrel::cli::testing
