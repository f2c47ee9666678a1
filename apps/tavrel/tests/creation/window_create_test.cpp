// Creating documents in the running program on a virtual X display, driven
// by the console program's `ui` client, with the file dialogs answered from
// TAVREL_PICKER_ANSWERS and xclip holding the clipboard: a blank page saved
// where Save As answers, two images at 72 DPI, a PNG and texts on the
// clipboard.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_client.h"
#include "json/read.h"
#include "json/write.h"
#include "peer_tools.h"
#include "platform/files.h"
#include "platform/process.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::finish;
using testing::read_all;
using testing::start;
using testing::TempDir;
using testing::ui;
using testing::use_folders_of;

const auto run = testing::peer_output;

// The window's state report; null when it cannot be had.
json::Value state_of(const fs::path& control) {
  const CliRun state = ui(control, {"state"});
  auto report = json::parse(state.out);
  return state.code == 0 && report ? std::move(*report) : json::Value();
}

// Asks for the state until `holds` is true of it, for up to 30 s; the last
// report.
json::Value wait_for(const fs::path& control, const std::function<bool(const json::Value&)>& holds) {
  json::Value report;
  for (int i = 0; i < 150; ++i) {
    report = state_of(control);
    if (!report.is_null() && holds(report)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return report;
}

// The active document of a report (null without one).
json::Value active_document(const json::Value& report) {
  if (const json::Array* documents = report["documents"].as_array()) {
    for (const json::Value& d : *documents)
      if (d["active"] == json::Value(true)) return d;
  }
  return json::Value();
}

bool notice_is(const json::Value& report, std::string_view text) {
  const std::string* notice = report["notice"].as_string();
  return notice != nullptr && *notice == text;
}

// Saves the active document through Save As (answered by the next line of
// the answers file) and waits until it is written and clean.
void save_as(const fs::path& control, const fs::path& path) {
  ASSERT_EQ(ui(control, {"command", "id=file.save_as"}).code, 0);
  const json::Value report = wait_for(control, [&](const json::Value& r) {
    const json::Value doc = active_document(r);
    return doc["dirty"] == json::Value(false) && fs::exists(path);
  });
  ASSERT_TRUE(fs::exists(path)) << json::write(report);
}

// Puts a file on the clipboard as `target` through xclip, which stays to
// serve it until the display ends or another owner comes.
void hold_on_clipboard(const fs::path& file, std::string_view target) {
  const auto done = platform::run_quietly(
      {"/usr/bin/xclip", "-selection", "clipboard", "-t", std::string(target), "-i", file.string()});
  ASSERT_TRUE(done && *done == 0);
}

TEST(DesktopCreate, BlankPagesImagesAndTheClipboardBecomeNewDocuments) {
  if (!fs::exists("/usr/bin/xclip")) GTEST_SKIP() << "xclip is not installed (scripts/setup installs it)";
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  ASSERT_TRUE(testing::write_png(dir / "wide.png", 600, 300, 300));
  ASSERT_TRUE(testing::write_png(dir / "small.png", 90, 45));
  ASSERT_TRUE(testing::write_png(dir / "clip.png", 320, 200));
  std::ofstream(dir / "answers") << (dir / "blank.pdf").string() << "\n"
                                 << (dir / "wide.png").string() << "\t" << (dir / "small.png").string() << "\n"
                                 << (dir / "images.pdf").string() << "\n"
                                 << (dir / "clipboard.pdf").string() << "\n";
  ::setenv("TAVREL_PICKER_ANSWERS", (dir / "answers").c_str(), 1);
  const fs::path control = dir / "control.json";
  const pid_t window = start({"--control", control.string()}, dir.path, dir / "out");
  ::unsetenv("TAVREL_PICKER_ANSWERS");
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir / "out.err");

  // A blank page: unsaved, without a file, then written where Save As says.
  ASSERT_EQ(ui(control, {"command", "id=create.blank"}).code, 0);
  json::Value blank = active_document(state_of(control));
  EXPECT_EQ(blank["name"], json::Value("Untitled.pdf"));
  EXPECT_EQ(blank["dirty"], json::Value(true));
  EXPECT_EQ(blank["pages"].as_u64(), 1u);
  EXPECT_TRUE(blank["path"].is_null());
  save_as(control, dir / "blank.pdf");
  EXPECT_EQ(testing::pdfinfo_page_sizes(dir / "blank.pdf"), (std::vector<std::pair<double, double>>{{612, 792}}));

  // Two images at one point a pixel.
  ASSERT_EQ(ui(control, {"command", "id=create.images"}).code, 0);
  const json::Value asking =
      wait_for(control, [](const json::Value& r) { return r["dialog"] == json::Value("CreateImages"); });
  ASSERT_EQ(asking["dialog"], json::Value("CreateImages"));
  ASSERT_EQ(ui(control, {"click", "label=Use 72 DPI (one point per pixel)"}).code, 0);
  const CliRun create = ui(control, {"click", "label=Create"});
  ASSERT_EQ(create.code, 0) << create.err;
  const json::Value images =
      wait_for(control, [](const json::Value& r) { return active_document(r)["name"] == json::Value("Images.pdf"); });
  EXPECT_EQ(active_document(images)["pages"].as_u64(), 2u);
  EXPECT_TRUE(images["dialog"].is_null());
  save_as(control, dir / "images.pdf");
  EXPECT_EQ(testing::pdfinfo_page_sizes(dir / "images.pdf"),
            (std::vector<std::pair<double, double>>{{600, 300}, {90, 45}}));

  // A PNG on the clipboard.
  hold_on_clipboard(dir / "clip.png", "image/png");
  ASSERT_EQ(ui(control, {"command", "id=create.clipboard"}).code, 0);
  const json::Value clipped = state_of(control);
  EXPECT_EQ(active_document(clipped)["name"], json::Value("Clipboard.pdf")) << json::write(clipped["notice"]);
  save_as(control, dir / "clipboard.pdf");
  const std::string listing = run({"/usr/bin/pdfimages", "-list", (dir / "clipboard.pdf").string()});
  EXPECT_NE(listing.find("   320   200 "), std::string::npos) << listing;

  // Texts the window reads as text: white space alone, and one the standard
  // fonts cannot draw.
  std::ofstream(dir / "blank.txt") << "  \n\t";
  hold_on_clipboard(dir / "blank.txt", "UTF8_STRING");
  ASSERT_EQ(ui(control, {"command", "id=create.clipboard"}).code, 0);
  EXPECT_TRUE(notice_is(state_of(control), "The clipboard has no image or text"));
  std::ofstream(dir / "cyrillic.txt") << "Привет";
  hold_on_clipboard(dir / "cyrillic.txt", "UTF8_STRING");
  ASSERT_EQ(ui(control, {"command", "id=create.clipboard"}).code, 0);
  const json::Value refused = state_of(control);
  EXPECT_TRUE(notice_is(refused,
                        "Couldn't create a PDF: the standard fonts can't draw \"П\" (U+041F); only Western European "
                        "characters can be added as text for now"))
      << json::write(refused["notice"]);
  EXPECT_EQ(refused["documents"].as_array()->size(), 3u);

  // The three new documents are saved: the window closes without asking.
  const CliRun quit = ui(control, {"quit"});
  EXPECT_EQ(quit.code, 0) << quit.err;
  EXPECT_EQ(finish(window), 0) << read_all(dir / "out.err");
  for (const char* file : {"blank.pdf", "images.pdf", "clipboard.pdf"})
    EXPECT_NE(run({"/usr/bin/qpdf", "--check", (dir / file).string()}), "failed") << file;
}

// The peak memory of process `pid` so far, in KiB (0 when unknown).
std::uint64_t peak_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// An image stream far past the limit on the clipboard: the window answers
// while it is read, refuses it with the limit in the notice, and its memory
// grows by no more than the limit's worth.
TEST(DesktopCreate, AClipboardImagePastTheLimitIsRefusedWithoutHoldingTheWindow) {
  if (!fs::exists("/usr/bin/xclip")) GTEST_SKIP() << "xclip is not installed (scripts/setup installs it)";
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  {
    std::ofstream big(dir / "big.png", std::ios::binary);
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 160; ++i) big << block;
  }
  hold_on_clipboard(dir / "big.png", "image/png");
  const fs::path control = dir / "control.json";
  const pid_t window = start({"--control", control.string()}, dir.path, dir / "out");
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir / "out.err");
  ASSERT_FALSE(state_of(control).is_null());
  const std::uint64_t before = peak_kib(window);
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_EQ(ui(control, {"command", "id=create.clipboard"}).code, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3)) << "the command waited for the read";
  const std::string refused = "Couldn't create a PDF: the clipboard image is larger than 64 MiB";
  const json::Value said = wait_for(control, [&](const json::Value& r) { return notice_is(r, refused); });
  EXPECT_TRUE(notice_is(said, refused)) << json::write(said["notice"]);
  EXPECT_TRUE(said["progress"].is_null());
  EXPECT_TRUE(said["documents"].as_array() == nullptr || said["documents"].as_array()->empty());
  EXPECT_LT(peak_kib(window) - before, 200u * 1024) << "KiB more at the peak";
  ::kill(window, SIGTERM);
  finish(window);
}

}  // namespace
}  // namespace tavrel::desktop
