// The creation tools from the console: a summary printed by `run`, and a
// script whose saved file pdfinfo reads back.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "cli_fixture.h"
#include "image_headers.h"

namespace tavrel::cli {
namespace {

using namespace testing;

TEST(CreateTools, BlankSummaryAndImagesSavedAtTheirResolution) {
  const auto blank = run_cli({"run", "doc_create", "from=blank"});
  ASSERT_EQ(blank.code, 0) << blank.err;
  EXPECT_NE(blank.out.find("\"dirty\": true"), std::string::npos) << blank.out;
  EXPECT_NE(blank.out.find("\"name\": \"Untitled.pdf\""), std::string::npos) << blank.out;

  TempDir dir;
  const auto photo = create::testing::jpeg_file(3000, 2000, 72);
  write_file(dir / "photo.jpg", std::string(photo.begin(), photo.end()));
  write_file(dir / "steps.json", R"([{"tool": "doc_create", "args": {"from": "images", "dpi": 300, "paths": [")" +
                                     (dir / "photo.jpg").string() + R"("]}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                     (dir / "photo.pdf").string() + R"("}}])");
  const auto r = run_cli({"run", "--script", (dir / "steps.json").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto info = cos::testing::capture({"pdfinfo", (dir / "photo.pdf").string()});
  ASSERT_TRUE(info && info->status == 0);
  EXPECT_TRUE(std::regex_search(info->out, std::regex(R"(\nPage size:\s+720 x 480 pts)"))) << info->out;
  EXPECT_TRUE(std::regex_search(info->out, std::regex(R"((^|\n)Title:\s+photo\n)"))) << info->out;
}

}  // namespace
}  // namespace tavrel::cli
