// The control channel in the window's frame: requests run in the logic step
// and reach the window's own handling of input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/read.h"
#include "json/write.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

using testing::RecordingApp;
using testing::start_quickly;

// Sends one request and draws frames until its reply arrives, at most ten, since a request is
// served inside a frame of the window. The outcome comes back as one string that the tests compare
// whole: compact JSON for a success, "error: " and the message for a refusal, "none" when no reply
// came. `params` must be valid JSON, as the parsed value is used without a check.
std::string answer_of(ui::Harness& h, TavrelApp& app, control::ControlClient& client, std::string method,
                      std::string_view params) {
  auto reply = client.send(std::move(method), *json::parse(params));
  for (int i = 0; i < 10 && reply->size() == 0; ++i) h.frame(app);
  auto got = reply->try_recv();
  if (!got) return "none";
  return *got ? json::write(**got) : "error: " + got->error();
}

TEST(ControlChannel, KeysSentThroughTheChannelRunTheirShortcut) {
  ui::Harness h;
  RecordingApp app;
  start_quickly(h, app);
  control::ControlClient client = app.attach_control(h.ctx());
  EXPECT_EQ(answer_of(h, app, client, "ui.key", R"({"key":"K","modifiers":["command"]})"), R"({"key":"K"})");
  // The reply only echoes the key; the recorded command shows that the shortcut ran, and ran once.
  EXPECT_EQ(app.executed, std::vector<std::string>{"view.palette"});
}

TEST(ControlChannel, AttachingAgainLeavesOnlyTheNewChannel) {
  ui::Harness h;
  RecordingApp app;
  start_quickly(h, app);
  control::ControlClient first = app.attach_control(h.ctx());
  control::ControlClient second = app.attach_control(h.ctx());
  // The replaced client gets an error rather than silence, so its caller is not left waiting.
  EXPECT_EQ(answer_of(h, app, first, "ui.move", R"({"x":1,"y":2})"), "error: the app has closed");
  EXPECT_EQ(answer_of(h, app, second, "ui.move", R"({"x":1,"y":2})"), R"({"moved":[1.0,2.0]})");
}

}  // namespace
}  // namespace tavrel::desktop
