// The control channel of the running program on a virtual X display: the
// control file it publishes, and a client that resizes the window and takes
// its picture.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "json/read.h"
#include "json/write.h"
#include "line_client.h"
#include "platform/base64.h"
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

// Starts the program, reads the port and token it publishes, and speaks JSON-RPC to it over one
// connection without the console client. The token has to be sent first; the resize comes before
// the picture, so that the picture can be held against the size asked for. The window is ended
// before the reply is decoded, as the remaining checks need only the text in hand. The other test
// covers a start that must fail because of its control path.
TEST(DesktopControl, TheControlFileLetsAClientResizeTheWindowAndTakeItsPicture) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  // A wider file of that name is replaced by one only its owner can read.
  const fs::path control_file = dir.path / "control.json";
  std::ofstream(control_file) << "earlier";
  ::chmod(control_file.c_str(), 0644);

  const pid_t window = start({"--control", control_file.string()}, dir.path, dir.path / "out");
  // Exactly {"pid":…,"port":…,"token":"…"}: compact, in that order, no line feed.
  const auto details = testing::wait_for_control_file(control_file);
  ASSERT_TRUE(details) << read_all(control_file) << read_all(dir.path / "out.err");
  // Ties the file to the process just started, so the text written earlier cannot pass for it.
  EXPECT_EQ(details->pid, static_cast<std::uint64_t>(window));
  EXPECT_EQ(details->token.size(), 32u);
  // npos means that no other character was found: the token is 32 lower-case hex digits, which is
  // 128 bits.
  EXPECT_EQ(details->token.find_first_not_of("0123456789abcdef"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(control_file.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission and special bits, so a set-user-ID bit
  // would fail too.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Only the file itself is left in the folder: no temporary copy.
  for (const auto& entry : fs::directory_iterator(dir.path)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".control.json.")) << entry.path();
  }

  LineClient client(details->port, 30);
  ASSERT_TRUE(client.connected());
  EXPECT_EQ(client.call(testing::auth_request(details->token)), R"({"id":1,"jsonrpc":"2.0","result":{"ok":true}})");
  // The reply repeats the size requested, not the size the window has; the picture taken next
  // shows that one.
  EXPECT_EQ(testing::call_once_drawing(
                client, R"({"jsonrpc":"2.0","id":2,"method":"ui.resize","params":{"width":800,"height":600}})"),
            R"({"id":2,"jsonrpc":"2.0","result":{"requested":[800.0,600.0]}})");
  const std::string shot = client.call(R"({"jsonrpc":"2.0","id":3,"method":"ui.screenshot"})");
  ::kill(window, SIGTERM);
  finish(window);

  const auto reply = json::parse(shot);
  ASSERT_TRUE(reply) << shot.substr(0, 300);
  const json::Value& result = (*reply)["result"];
  const auto ppp = result["pixels_per_point"].as_f64();
  const auto width = result["width"].as_u64();
  const auto height = result["height"].as_u64();
  ASSERT_TRUE(ppp && width && height) << shot.substr(0, 300);
  // The scale comes from the same reply, so the check holds on any display: at 1.25 pixels per
  // point, 800 points make 1000 pixels.
  EXPECT_EQ(*width, static_cast<std::uint64_t>(std::lround(800 * *ppp)));
  EXPECT_EQ(*height, static_cast<std::uint64_t>(std::lround(600 * *ppp)));
  const auto png = platform::base64_decode(*result["png_base64"].as_string());
  ASSERT_TRUE(png);
  const auto image = ui::rasterise_image(*png, "shot.png", 0, 0);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(static_cast<std::uint64_t>(image->width), *width);
  EXPECT_EQ(static_cast<std::uint64_t>(image->height), *height);
  bool opaque = true;
  // A pixel is four bytes with alpha last, so starting at 3 and stepping by 4 reads the alpha
  // bytes alone: 3, 7, 11 and so on.
  for (std::size_t i = 3; i < image->rgba.size(); i += 4) opaque = opaque && image->rgba[i] == 255;
  EXPECT_TRUE(opaque);
}

TEST(DesktopControl, AControlPathThatNamesNoFileStopsTheStart) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  fs::create_directories(dir.path / "sub");
  // The path ends in "..", which names a folder. "sub" is created so that the path exists and the
  // refusal concerns the name, not a missing folder.
  const std::string path = (dir.path / "sub" / "..").string();
  // No signal is sent: the program has to give up by itself, with status 1.
  const int status = finish(start({"--control", path}, dir.path, dir.path / "out"), std::chrono::seconds(60));
  EXPECT_EQ(status, 1);
  const std::string message = "--control " + path +
                              ": not a file name. Use a control file in a folder only you can write, such as "
                              "~/.tavrel-control.json";
  const std::string errors = read_all(dir.path / "out.err");
  // The message is searched for, so other lines on standard error do not matter; the line feed at
  // its end makes sure that nothing follows it on its line.
  EXPECT_NE(errors.find("tavrel: the application could not start: " + message + "\n"), std::string::npos) << errors;
}

}  // namespace
}  // namespace tavrel::desktop
