// The console program on hostile files: a page beyond the interpreter's
// memory bound fails alone and at once in every subcommand, and a page
// tree whose /Count lies opens with the pages it holds.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include "cli_fixture.h"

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

// The program with a limit of five seconds: a run that takes longer fails
// the test.
CliRun run_briefly(const std::vector<std::string>& args) {
  std::vector<std::string> argv{TAVREL_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::RunOptions options;
  options.capture_errors = true;
  options.time_limit = std::chrono::seconds(5);
  auto run = platform::run_captured(argv, options);
  if (!run || !run->exit) {
    ADD_FAILURE() << args.front() << " did not finish within 5 s";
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

}  // namespace
}  // namespace tavrel::cli::testing
