// Saving through the atomic writer, run by the program: the target keeps
// its mode, and several programs saving onto one file at once leave one
// whole document and no temporary file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "cli_fixture.h"

namespace tavrel::cli {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

fs::path folder_of(const TempDir& dir) { return (dir / "x").parent_path(); }

// Opens `source`, sets its title and saves it as `target`, within a minute.
int save_as(const fs::path& script_dir, const fs::path& source, const fs::path& target, const std::string& title) {
  const fs::path script = script_dir / ("save-" + title + ".json");
  write_file(script, R"([{"tool": "doc_open", "args": {"path": ")" + source.string() + R"("}},
    {"tool": "doc_set_info", "args": {"doc": 1, "key": "Title", "value": ")" +
                         title + R"("}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                         target.string() + R"("}}])");
  platform::RunOptions options;
  options.time_limit = std::chrono::seconds(60);
  const auto run = platform::run_captured({TAVREL_CLI, "run", "--script", script.string()}, options);
  if (!run || !run->exit || !run->exit->code) return -1;
  return *run->exit->code;
}

TEST(AtomicSave, APrivateTargetStaysPrivate) {
  TempDir dir;
  write_file(dir / "in.pdf", testing::pages_pdf({"[0 0 612 792]"}));
  write_file(dir / "out.pdf", "old");
  ::chmod((dir / "out.pdf").c_str(), 0600);
  ASSERT_EQ(save_as(folder_of(dir), dir / "in.pdf", dir / "out.pdf", "Private"), 0);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "out.pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_TRUE(testing::qpdf_check(dir / "out.pdf"));
}

TEST(AtomicSave, EightProgramsSavingOntoOneFileLeaveOneWholeDocument) {
  TempDir dir;
  write_file(dir / "in.pdf", testing::pages_pdf({"[0 0 612 792]", "[0 0 595 842]"}));
  std::vector<std::thread> runs;
  std::vector<int> codes(8, -1);
  for (int i = 0; i < 8; ++i)
    runs.emplace_back(
        [&, i] { codes[i] = save_as(folder_of(dir), dir / "in.pdf", dir / "shared.pdf", "T" + std::to_string(i)); });
  for (std::thread& t : runs) t.join();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(codes[i], 0) << i;
  EXPECT_TRUE(testing::qpdf_check(dir / "shared.pdf"));
  for (const auto& entry : fs::directory_iterator(folder_of(dir)))
    EXPECT_FALSE(entry.path().filename().native().ends_with(".tavrel-tmp")) << entry.path();
}

}  // namespace
}  // namespace tavrel::cli
