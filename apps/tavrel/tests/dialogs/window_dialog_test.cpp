// A dialog of the running program on a virtual X display: opened from the
// command line, it darkens the window behind its backdrop, and Escape sent
// through the control channel closes it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "engine_fixture.h"
#include "json/read.h"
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

// The signing dialog's "Use a Digital ID from a file" page is drawn below
// its file row: its Continue button shows its own colour on screen.
TEST(DesktopDialog, TheDigitalIdFilePageIsDrawnBelowItsFileRow) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  const fs::path pdf = dir.path / "report.pdf";
  {
    const cos::SharedBuffer bytes = engine::testing::make_pdf(1);
    std::ofstream(pdf, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  const fs::path control_file = dir.path / "control.json";
  const pid_t window = start({pdf.string(), "--control", control_file.string()}, dir.path, dir.path / "out");
  const auto details = testing::wait_for_control_file(control_file);
  ASSERT_TRUE(details) << read_all(dir.path / "out.err");
  LineClient client(details->port, 30);
  ASSERT_TRUE(client.connected());
  ASSERT_EQ(client.call(testing::auth_request(details->token)), R"({"id":1,"jsonrpc":"2.0","result":{"ok":true}})");
  int id = 10;
  const auto call = [&](const std::string& method, const std::string& params) {
    return client.call(R"({"jsonrpc":"2.0","id":)" + std::to_string(id++) + R"(,"method":")" + method +
                       R"(","params":)" + params + "}");
  };
  // The rectangle of the last widget labelled `label`, once it is listed.
  const auto rect_of = [&](const std::string& label) -> std::optional<ui::Rect> {
    for (int i = 0; i < 100; ++i) {
      const auto listing = json::parse(call("ui.inspect", R"({"query":")" + label + R"("})"));
      std::optional<ui::Rect> found;
      if (const json::Array* list = listing ? (*listing)["result"]["widgets"].as_array() : nullptr)
        for (const json::Value& w : *list)
          if (w["label"] == json::Value(label))
            if (const json::Array* r = w["rect"].as_array(); r && r->size() == 4)
              found = ui::Rect{
                  {static_cast<float>((*r)[0].as_f64().value_or(0)), static_cast<float>((*r)[1].as_f64().value_or(0))},
                  {static_cast<float>((*r)[2].as_f64().value_or(0)), static_cast<float>((*r)[3].as_f64().value_or(0))}};
      if (found) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::nullopt;
  };
  ASSERT_TRUE(rect_of("report.pdf"));
  call("ui.command", R"({"id":"sign.certify_invisible"})");
  ASSERT_TRUE(rect_of("Use a Digital ID from a file"));
  call("ui.click", R"({"label":"Use a Digital ID from a file"})");
  const auto file_row = rect_of("File (.p12, .pfx)");
  const auto button = rect_of("Continue");
  ASSERT_TRUE(file_row && button);
  EXPECT_GT(button->min.y, file_row->max.y);
  // The darkest pixel inside the button, once two pictures agree.
  int darkest = -1;
  for (int i = 0, previous = -2; i < 40; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    darkest = 3 * 255;
    const std::string reply = call("ui.screenshot", "{}");
    for (float y = button->min.y + 2; y < button->max.y - 2; y += 2)
      for (float x = button->min.x + 2; x < button->max.x - 2; x += 2) {
        const int b = brightness_at(reply, x, y);
        if (b >= 0) darkest = std::min(darkest, b);
      }
    if (darkest == previous) break;
    previous = darkest;
  }
  ::kill(window, SIGTERM);
  finish(window);
  EXPECT_LT(darkest, 600) << "the button is not drawn: only the dialog's white shows there";
}

}  // namespace
}  // namespace tavrel::desktop
