// The running program on a virtual X display, driven by the console's `ui`
// client: a folder pinned through the file dialog lists the newest of its
// 250 PDFs (its "Show 92 more" pressed below the bottom of the window), a
// PDF copied in appears on its own, and with a release feed on
// this machine's loopback address "Download" hands the release page to the
// browser.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "cli_client.h"
#include "json/read.h"
#include "loopback_server.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

using testing::CliRun;
using testing::finish;
using testing::read_all;
using testing::start;
using testing::TempDir;
using testing::ui;
using testing::use_folders_of;

// How many widgets whose text holds `query` the window shows.
std::uint64_t count_of(const std::filesystem::path& control, const std::string& query) {
  const CliRun run = ui(control, {"inspect", "query=" + query});
  const auto parsed = json::parse(run.out);
  return parsed ? (*parsed)["count"].as_u64().value_or(0) : 0;
}

// Waits up to `seconds` for a widget whose text holds `query`.
bool appears(const std::filesystem::path& control, const std::string& query, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (count_of(control, query) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return false;
}

TEST(DesktopHome, APinnedFolderListsItsNewestPdfsAndTheUpdateDialogOpensTheReleasePage) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  const std::filesystem::path scans = dir.path / "scans";
  std::filesystem::create_directory(scans);
  for (int i = 0; i < 250; ++i) {
    const std::filesystem::path file = scans / ("scan " + std::to_string(i) + ".pdf");
    std::ofstream(file) << "%PDF-1.4\n";
    const timespec times[2] = {{1'000'000 + i, 0}, {1'000'000 + i, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
  }
  const std::filesystem::path answers = dir.path / "answers.txt";
  std::ofstream(answers) << scans.string() << "\n";
  ::setenv("TAVREL_PICKER_ANSWERS", answers.c_str(), 1);

  testing::LoopbackServer feed(
      testing::http("200 OK", R"({"version":"v99.0.0","page":"https://veltrane.example/tavrel/releases/99.0.0"})"));
  ::setenv("TAVREL_RELEASE_FEED", feed.address().c_str(), 1);
  // The browser is a stand-in that notes the address it was given.
  const std::filesystem::path bin = dir.path / "bin";
  std::filesystem::create_directory(bin);
  const std::filesystem::path opened = dir.path / "opened.txt";
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  const std::string before = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  ::setenv("PATH", (bin.string() + ":" + before).c_str(), 1);

  const std::filesystem::path control = dir.path / "control.json";
  const pid_t window = start({"--control", control.string()}, dir.path, dir.path / "out");
  ::unsetenv("TAVREL_PICKER_ANSWERS");
  ::unsetenv("TAVREL_RELEASE_FEED");
  ::setenv("PATH", before.c_str(), 1);
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir.path / "out.err");

  const CliRun pin = ui(control, {"command", "id=file.pin_folder"});
  ASSERT_EQ(pin.code, 0) << pin.err;
  EXPECT_TRUE(appears(control, "Show 92 more", 30)) << ui(control, {"inspect", "query=scan"}).out.substr(0, 2000);
  EXPECT_EQ(count_of(control, "scan 241.pdf"), 0u);

  // Scrolled below the bottom of a short window, the link still acts when
  // pressed by its label.
  ASSERT_EQ(ui(control, {"resize", "width=1000", "height=400"}).code, 0);
  const auto link = testing::rect_of(control, "Show 92 more");
  ASSERT_TRUE(link);
  EXPECT_GT((*link)[1], 400) << "below the window";
  const CliRun more = ui(control, {"click", "label=Show 92 more"});
  EXPECT_EQ(more.code, 0) << more.err;
  EXPECT_TRUE(appears(control, "Show less", 10));
  EXPECT_GT(count_of(control, "scan 241.pdf"), 0u);

  // A PDF copied into the folder shows up without any input, at the top.
  std::ofstream(scans / "fresh.pdf") << "%PDF-1.4\n";
  const auto copied = std::chrono::steady_clock::now();
  EXPECT_TRUE(appears(control, "fresh.pdf", 7));
  EXPECT_LT(std::chrono::steady_clock::now() - copied, std::chrono::seconds(7));

  ASSERT_EQ(ui(control, {"command", "id=help.check_updates"}).code, 0);
  EXPECT_TRUE(appears(control, "Tavrel 99.0.0 is available.", 30)) << ui(control, {"inspect", "query=Tavrel"}).out;
  const CliRun download = ui(control, {"click", "label=Download"});
  EXPECT_EQ(download.code, 0) << download.err;
  for (int i = 0; i < 100 && read_all(opened).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(read_all(opened), "https://veltrane.example/tavrel/releases/99.0.0\n");

  EXPECT_EQ(ui(control, {"quit"}).code, 0);
  EXPECT_EQ(finish(window), 0) << read_all(dir.path / "out.err");
}

}  // namespace
}  // namespace tavrel::desktop
