// A dialog of the running program on a virtual X display: opened from the
// command line, it darkens the window behind its backdrop, and Escape sent
// through the control channel closes it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "line_client.h"
#include "running_program.h"
#include "test_files.h"
#include "ui/images.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using control::testing::LineClient;
using testing::finish;
using testing::read_all;
using testing::start;
using testing::TempDir;
using testing::use_folders_of;

// The brightness (R + G + B) of the pixel at a point of a screenshot reply.
int brightness_at(const std::string& reply, float x, float y) {
  const auto shot = testing::screenshot_of(reply);
  if (!shot) return -1;
  const ui::ColorImage& image = shot->image;
  const int px = static_cast<int>(x * shot->pixels_per_point);
  const int py = static_cast<int>(y * shot->pixels_per_point);
  if (px >= image.width || py >= image.height) return -1;
  const std::size_t at = (static_cast<std::size_t>(py) * static_cast<std::size_t>(image.width) + px) * 4;
  return image.rgba[at] + image.rgba[at + 1] + image.rgba[at + 2];
}

TEST(DesktopDialog, TheBackdropDarkensTheWindowAndEscapeClosesTheDialog) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  const fs::path control_file = dir.path / "control.json";
  const pid_t window = start({"--control", control_file.string(), "--dialog", "about"}, dir.path, dir.path / "out");
  const auto details = testing::wait_for_control_file(control_file);
  ASSERT_TRUE(details) << read_all(dir.path / "out.err");
  LineClient client(details->port, 30);
  ASSERT_TRUE(client.connected());
  ASSERT_EQ(client.call(testing::auth_request(details->token)), R"({"id":1,"jsonrpc":"2.0","result":{"ok":true}})");
  // The window draws from its second frame and the dialog's contents from
  // theirs: wait until two pictures agree.
  const auto shot = [&](int id) {
    return client.call(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ui.screenshot"})");
  };
  // A point of the tab strip, far from the dialog in the middle.
  constexpr float kX = 6;
  constexpr float kY = 6;
  int with_dialog = -1;
  for (int i = 0, previous = -2; i < 40; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    with_dialog = brightness_at(shot(10 + i), kX, kY);
    if (with_dialog >= 0 && with_dialog == previous) break;
    previous = with_dialog;
  }
  const std::string key = client.call(R"({"jsonrpc":"2.0","id":2,"method":"ui.key","params":{"key":"Escape"}})");
  EXPECT_EQ(key, R"({"id":2,"jsonrpc":"2.0","result":{"key":"Escape"}})");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int without = brightness_at(shot(3), kX, kY);
  ::kill(window, SIGTERM);
  finish(window);

  ASSERT_GT(with_dialog, 0);
  ASSERT_GT(without, 0);
  // Black at alpha 100 of 255 leaves 155/255 of the light strip.
  EXPECT_NEAR(with_dialog, without * 155 / 255, 6) << with_dialog << " against " << without;
}

}  // namespace
}  // namespace tavrel::desktop
