// File pickers on the headless harness: one dialog at a time on a worker,
// its answer taken by the last part of the logic step, cancelled and failed
// dialogs, and zenity as the system's dialog (a fake one on PATH).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "eventually.h"
#include "recording_app.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

using testing::open_tab;
using testing::RecordingApp;
using testing::start_quickly;

using platform::testing::eventually;

// A dialog that stays up until the test answers it (or 20 seconds pass, so
// that a fault never hangs the suite), then gives the scripted paths or
// fails.
struct FakeDialog {
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Ask> shown;
    std::optional<Paths> answer;
    bool fail = false;
  };
  std::shared_ptr<State> state = std::make_shared<State>();

  std::function<Paths(const Ask&)> show() {
    return [s = state](const Ask& ask) {
      std::unique_lock lock(s->mutex);
      s->shown.push_back(ask);
      s->cv.notify_all();
      s->cv.wait_for(lock, std::chrono::seconds(20), [&] { return s->answer.has_value() || s->fail; });
      if (s->fail) throw std::runtime_error("the dialog failed");
      return std::exchange(s->answer, std::nullopt).value_or(Paths{});
    };
  }
  void answer(Paths paths) {
    std::lock_guard lock(state->mutex);
    state->answer = std::move(paths);
    state->cv.notify_all();
  }
  void fail() {
    std::lock_guard lock(state->mutex);
    state->fail = true;
    state->cv.notify_all();
  }
  std::size_t shown() {
    std::lock_guard lock(state->mutex);
    return state->shown.size();
  }
};

struct CountingWaker : ui::RepaintSignal {
  std::atomic<int> repaints{0};
  void request_repaint() override { ++repaints; }
  void request_repaint_after(double) override { ++repaints; }
};

std::size_t waiting(TavrelApp& app) {
  return app.pickers.inbox->with([](std::vector<Picked>& list) { return list.size(); });
}

Ask open_many() {
  Ask a;
  a.kind = AskKind::OpenMany;
  return a;
}

TEST(Pickers, ASecondPickerIsRefusedWhileOneIsUpAndUntilItsResultIsTaken) {
  ui::Harness h;
  RecordingApp app;
  start_quickly(h, app);
  FakeDialog dialog;
  app.pickers.show = dialog.show();
  auto waker = std::make_shared<CountingWaker>();
  app.waker = waker;
  std::vector<Paths> got;
  auto record = [&](TavrelApp&, Paths p) { got.push_back(std::move(p)); };

  app.ask(open_many(), std::nullopt, record);
  ASSERT_TRUE(eventually([&] { return dialog.shown() == 1; }));
  app.ask(open_many(), std::nullopt, record);
  EXPECT_EQ(app.status, "Another file dialog is still open. Finish with it first.");

  // Answered, but not yet taken by a frame: still refused, and the window
  // was woken for it.
  app.status.reset();
  dialog.answer({"/tmp/one.pdf", "/tmp/two.pdf"});
  ASSERT_TRUE(eventually([&] { return waiting(app) == 1 && waker->repaints == 1; }));
  app.ask(open_many(), std::nullopt, record);
  EXPECT_EQ(app.status, "Another file dialog is still open. Finish with it first.");
  EXPECT_EQ(dialog.shown(), 1u);
  EXPECT_TRUE(got.empty());

  // The frame runs the callback once, with the paths in their order.
  app.status.reset();
  h.frame(app);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (Paths{"/tmp/one.pdf", "/tmp/two.pdf"}));
  EXPECT_FALSE(*app.pickers.open);
  EXPECT_FALSE(app.status);
}

TEST(Pickers, ACancelledPickerRunsNothingSaysNothingAndTheNextOneWorks) {
  ui::Harness h;
  RecordingApp app;
  start_quickly(h, app);
  FakeDialog dialog;
  app.pickers.show = dialog.show();
  int runs = 0;
  app.ask(open_many(), std::nullopt, [&](TavrelApp&, Paths) { ++runs; });
  dialog.answer({});
  ASSERT_TRUE(eventually([&] { return waiting(app) == 1; }));
  h.frame(app);
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(app.status);
  EXPECT_FALSE(*app.pickers.open);

  // ask_one: the first of several paths.
  std::optional<std::filesystem::path> first;
  app.ask_one(open_many(), std::nullopt, [&](TavrelApp&, std::filesystem::path p) { first = std::move(p); });
  dialog.answer({"/a.pdf", "/b.pdf"});
  ASSERT_TRUE(eventually([&] { return waiting(app) == 1; }));
  h.frame(app);
  EXPECT_EQ(first, std::filesystem::path("/a.pdf"));
  EXPECT_FALSE(app.status);
}

TEST(Pickers, APickerThatCannotStartOrFailsLowersTheFlag) {
  ui::Harness h;
  RecordingApp app;
  start_quickly(h, app);
  FakeDialog dialog;
  app.pickers.show = dialog.show();
  bool ran = false;

  // No thread: said at once, and the flag is down again.
  app.pickers.start = [](std::function<void()>) { return false; };
  app.ask(open_many(), std::nullopt, [&](TavrelApp&, Paths) { ran = true; });
  EXPECT_EQ(app.status, "Couldn't show the file picker. Please try again.");
  EXPECT_FALSE(*app.pickers.open);

  // A dialog that fails: no message, no callback, the flag down.
  app.pickers.start = nullptr;
  app.status.reset();
  app.ask(open_many(), std::nullopt, [&](TavrelApp&, Paths) { ran = true; });
  ASSERT_TRUE(eventually([&] { return dialog.shown() == 1; }));
  EXPECT_TRUE(*app.pickers.open);
  dialog.fail();
  ASSERT_TRUE(eventually([&] { return !*app.pickers.open; }));
  h.frame(app);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(app.status);
  EXPECT_EQ(waiting(app), 0u);
}

TEST(Pickers, APickerWithoutAPurposeOpensEveryChosenFileInOrder) {
  ui::Harness h;
  RecordingApp app;
  start_quickly(h, app);
  FakeDialog dialog;
  app.pickers.show = dialog.show();
  app.pick(std::nullopt, Ask{}, true);
  dialog.answer({"/docs/c.pdf", "/docs/a.pdf", "/docs/b.pdf"});
  ASSERT_TRUE(eventually([&] { return waiting(app) == 1; }));
  h.frame(app);
  EXPECT_EQ(app.opened, (std::vector<std::string>{"/docs/c.pdf", "/docs/a.pdf", "/docs/b.pdf"}));
  ASSERT_EQ(dialog.state->shown.size(), 1u);
  EXPECT_EQ(dialog.state->shown[0].kind, AskKind::OpenMany);
}

TEST(Pickers, ACommandThatNeedsADocumentAsksForOneThroughThePicker) {
  ui::Harness h;
  RecordingApp app;
  start_quickly(h, app);
  FakeDialog dialog;
  app.pickers.show = dialog.show();
  // The recording application records commands; the real one runs them.
  app.TavrelApp::run_command("page.rotate");
  ASSERT_TRUE(app.file_dialog);
  h.frame(app);
  ASSERT_TRUE(eventually([&] { return dialog.shown() == 1; }));
  EXPECT_FALSE(app.file_dialog);
  const Ask shown = dialog.state->shown[0];
  EXPECT_EQ(shown.kind, AskKind::OpenOne);
  EXPECT_EQ(shown.title, "Rotate pages clockwise");
  ASSERT_EQ(shown.filters.size(), 2u);
  EXPECT_EQ(shown.filters[0].name, "PDF");
  // While it is up, another command's request is refused.
  app.TavrelApp::run_command("page.extract");
  EXPECT_EQ(app.status, "Another file dialog is still open. Finish with it first.");
  dialog.answer({"/docs/report.pdf", "/docs/other.pdf"});
  ASSERT_TRUE(eventually([&] { return waiting(app) == 1; }));
  h.frame(app);
  EXPECT_EQ(app.opened, std::vector<std::string>{"/docs/report.pdf"});
}

// zenity on PATH shows the dialog: a fake that records its arguments and
// prints what a user chose.
TEST(Pickers, AZenityPickerOnThePathAnswersThroughTheRealWorker) {
  char pattern[] = "/tmp/tavrel-zenity-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  const std::filesystem::path args = dir / "args";
  {
    std::ofstream script(dir / "zenity");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << args.string() << "'; done\n"
           << "printf '/home/u/one.pdf\\037/home/u/two words.pdf\\n'\n";
  }
  ::chmod((dir / "zenity").c_str(), 0755);
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const char* saved_answers = std::getenv("TAVREL_PICKER_ANSWERS");
  const std::string answers = saved_answers ? saved_answers : "";
  ::unsetenv("TAVREL_PICKER_ANSWERS");
  ::setenv("PATH", dir.c_str(), 1);

  ui::Harness h;
  RecordingApp app;
  start_quickly(h, app);
  Ask request = open_many();
  request.title = "Add files";
  request.filters.push_back({"PDF", {"pdf"}});
  std::vector<Paths> got;
  app.ask(request, std::nullopt, [&](TavrelApp&, Paths p) { got.push_back(std::move(p)); });
  const bool arrived = eventually([&] { return waiting(app) == 1; });
  ::setenv("PATH", saved_path.c_str(), 1);
  if (saved_answers) ::setenv("TAVREL_PICKER_ANSWERS", answers.c_str(), 1);
  ASSERT_TRUE(arrived);
  h.frame(app);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (Paths{"/home/u/one.pdf", "/home/u/two words.pdf"}));

  std::ifstream in(args);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<std::string> expected = ui::file_dialog::zenity_args(request);
  expected.erase(expected.begin());
  EXPECT_EQ(lines, expected);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tavrel::desktop
