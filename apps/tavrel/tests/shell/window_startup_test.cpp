// The desktop program's start-up as users meet it: "--version" without a
// display, later launches handing their files to the running window, and
// the settings kept between runs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/tavrel_app.h"
#include "cli_client.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "running_program.h"
#include "shell/desktop.h"
#include "shell/logging.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::finish;
using testing::read_all;
using testing::start;
using testing::TempDir;
using testing::ui;
using testing::use_folders_of;
using Clock = std::chrono::steady_clock;

TEST(DesktopStartup, VersionNeedsNoDisplayAndWritesNoLog) {
  TempDir dir;
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("HOME", dir.path.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir.path / "data").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (dir.path / "run").c_str(), 1);
  const int status = finish(start({"--version", "a.pdf"}, dir.path, dir.path / "out"));
  EXPECT_EQ(status, 0) << read_all(dir.path / "out.err");
  EXPECT_EQ(read_all(dir.path / "out"), "tavrel 0.6.0\n");
  EXPECT_EQ(read_all(dir.path / "out.err"), "");
  EXPECT_FALSE(fs::exists(dir.path / "data"));
  EXPECT_FALSE(fs::exists(dir.path / "run"));
}

// Runs frames of the window until `done` holds or many frames have passed.
class Driver : public ui::App {
 public:
  Driver(std::unique_ptr<ui::App> inner, std::function<bool(TavrelApp&)> step)
      : inner_(std::move(inner)), step_(std::move(step)) {}
  void logic(ui::Context& ctx) override {
    inner_->logic(ctx);
    if (++frames_ > 2 && !finished_) finished_ = step_(dynamic_cast<TavrelApp&>(*inner_));
    if (finished_ || frames_ > 5000) ctx.send_viewport_cmd(ui::viewport::Close{});
  }
  void ui(ui::Context& ctx) override {
    inner_->ui(ctx);
    ctx.request_repaint_after(0.01);
  }

 private:
  std::unique_ptr<ui::App> inner_;
  std::function<bool(TavrelApp&)> step_;
  int frames_ = 0;
  bool finished_ = false;
};

// The window shows the file at `path` in a tab.
bool shows(const TavrelApp& window, const fs::path& path) {
  return std::any_of(window.tabs.begin(), window.tabs.end(), [&](const DocView& tab) {
    const engine::Document* doc = window.session.get(tab.doc_id);
    return doc != nullptr && doc->path == path;
  });
}

void write_pdf(const fs::path& path) {
  const cos::SharedBuffer pdf = engine::testing::make_pdf();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
}

TEST(DesktopStartup, LaterLaunchesHandTheirFilesToTheFirstWindow) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  fs::create_directories(dir.path / "elsewhere");
  const fs::path elsewhere = dir.path / "elsewhere";
  write_pdf(elsewhere / "a.pdf");
  write_pdf(elsewhere / "c.pdf");

  // This process is the first window, started as the program starts it.
  logging::install(logging::kDefaultFilter);
  const fs::path logs = dir.path / "data" / "Tavrel" / "logs";
  const auto election = single_instance::elect({}, false);
  ASSERT_TRUE(std::holds_alternative<single_instance::Serving>(election));
  ASSERT_TRUE(logging::installed()->open_file(dir.path / "data" / "Tavrel"));
  struct stat log_before {};
  ASSERT_EQ(::stat((logs / "tavrel.log").c_str(), &log_before), 0);

  int stage = 0;
  pid_t second_window = 0;
  double handover_seconds = 0;
  int handover_status = -1;
  int third_status = -1;
  auto step = [&](TavrelApp& window) {
    switch (stage) {
      case 0: {
        // "tavrel a.pdf" from another folder hands the file over and ends.
        const auto t0 = Clock::now();
        handover_status = finish(start({"a.pdf"}, elsewhere, dir.path / "handover"));
        handover_seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        ++stage;
        return false;
      }
      case 1:
        if (!shows(window, elsewhere / "a.pdf")) return false;
        // A second window of its own, with its own data folder.
        ::setenv("XDG_DATA_HOME", (dir.path / "data2").c_str(), 1);
        second_window = start({"--new-window", "b.pdf"}, elsewhere, dir.path / "second");
        ::setenv("XDG_DATA_HOME", (dir.path / "data").c_str(), 1);
        ++stage;
        return false;
      case 2: {
        // Its log file opens once it is past the election.
        const std::string log = read_all(dir.path / "data2" / "Tavrel" / "logs" / "tavrel.log");
        if (log.find(", log file ") == std::string::npos) return false;
        third_status = finish(start({"c.pdf"}, elsewhere, dir.path / "third"));
        ++stage;
        return false;
      }
      default: return shows(window, elsewhere / "c.pdf");
    }
  };
  auto options = window_options(dir.path / "settings.txt");
  options.vsync = false;
  auto ran =
      ui::run(kAppName, options, [&](ui::CreationContext& cc) -> std::expected<std::unique_ptr<ui::App>, std::string> {
        auto inner = create_app(cc, {}, std::get<single_instance::Serving>(election).server);
        if (!inner) return std::unexpected(inner.error());
        return std::make_unique<Driver>(std::move(*inner), step);
      });
  bool second_was_running = false;
  if (second_window > 0) {
    second_was_running = ::waitpid(second_window, nullptr, WNOHANG) == 0;
    ::kill(second_window, SIGTERM);
    finish(second_window);
  }
  platform::set_logger(nullptr);
  ASSERT_TRUE(ran.has_value()) << ran.error().display();
  EXPECT_EQ(stage, 3) << read_all(dir.path / "second.err");
  EXPECT_EQ(handover_status, 0) << read_all(dir.path / "handover.err");
  EXPECT_LT(handover_seconds, 1.0);
  EXPECT_TRUE(second_was_running) << read_all(dir.path / "second.err");
  EXPECT_EQ(third_status, 0) << read_all(dir.path / "third.err");
  // The launch that handed its file over left the running window's log alone.
  struct stat log_after {};
  ASSERT_EQ(::stat((logs / "tavrel.log").c_str(), &log_after), 0);
  EXPECT_EQ(log_after.st_ino, log_before.st_ino);
  EXPECT_FALSE(fs::exists(logs / "tavrel.1.log"));
}

TEST(DesktopStartup, EarlierSettingsAreReadAndSavedUnderTheNewKeyEveryThirtySeconds) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  const fs::path settings = dir.path / "data" / "Tavrel" / ui::kSettingsFileName;
  fs::create_directories(settings.parent_path());
  std::ofstream(settings) << "tavrel-settings 1\n"
                          << "lumvandrel\t{\"theme\":\"Dark\",\"language\":\"de\",\"default_zoom\":\"125 %\"}\n";
  const auto stored = [&]() -> std::optional<std::string> {
    auto store = ui::FileStorage::open(settings);
    return store ? store->get_string(kSettingsKey) : std::nullopt;
  };

  // The program as users start it; its first save comes after 30 seconds.
  const auto t0 = Clock::now();
  const pid_t pid = start({}, dir.path, dir.path / "out");
  std::optional<std::string> first;
  while (!first && Clock::now() - t0 < std::chrono::seconds(60)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    first = stored();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  ::kill(pid, SIGTERM);
  finish(pid);
  ASSERT_TRUE(first.has_value()) << read_all(dir.path / "out.err");
  EXPECT_GE(seconds, 30.0);
  const auto doc = json::parse_object(*first);
  ASSERT_TRUE(doc.has_value()) << *first;
  EXPECT_EQ(doc->size(), 33u);
  EXPECT_EQ(*doc->find("theme"), json::Value("Dark"));
  EXPECT_EQ(*doc->find("language"), json::Value("de"));
  EXPECT_EQ(*doc->find("default_zoom"), json::Value("125%"));
  EXPECT_TRUE(ui::FileStorage::open(settings)->get_string(ui::kToolkitMemoryKey).has_value());

  // A second run reads that text and stores the same again (at its exit).
  auto options = window_options(settings);
  options.vsync = false;
  auto ran =
      ui::run(kAppName, options, [&](ui::CreationContext& cc) -> std::expected<std::unique_ptr<ui::App>, std::string> {
        auto inner = create_app(cc);
        if (!inner) return std::unexpected(inner.error());
        return std::make_unique<Driver>(std::move(*inner), [](TavrelApp&) { return true; });
      });
  ASSERT_TRUE(ran.has_value()) << ran.error().display();
  EXPECT_EQ(stored(), first);
}

// The KiB of the program's code, constant tables and compiled-in data that
// process `pid` holds (its file's read-only mappings, as the file has them).
std::uint64_t program_code_kib(pid_t pid) {
  const std::string program = fs::canonical(TAVREL_DESKTOP).string();
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::uint64_t kib = 0;
  std::uint64_t rss = 0;
  bool counted = false;
  for (std::string line; std::getline(smaps, line);) {
    std::istringstream fields(line);
    std::string range, perms;
    fields >> range >> perms;
    if (range.find('-') != std::string::npos && perms.size() == 4) {
      counted = perms[1] != 'w' && line.ends_with(" " + program);
    } else if (counted && range == "Rss:") {
      rss = std::strtoull(perms.c_str(), nullptr, 10);
    } else if (counted && range == "Anonymous:") {
      kib += rss - std::min<std::uint64_t>(rss, std::strtoull(perms.c_str(), nullptr, 10));
    }
  }
  return kib;
}

// The KiB of process `pid`'s main heap that are resident.
std::uint64_t main_heap_kib(pid_t pid) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  bool heap = false;
  for (std::string line; std::getline(smaps, line);) {
    std::istringstream fields(line);
    std::string range, value;
    fields >> range >> value;
    if (range.find('-') != std::string::npos) {
      heap = line.ends_with(" [heap]");
    } else if (heap && range == "Rss:") {
      return std::strtoull(value.c_str(), nullptr, 10);
    }
  }
  return 0;
}

// Waits up to 20 s for `measure` of process `pid` to come below `limit`
// KiB; what it measured last.
std::uint64_t wait_below(pid_t pid, std::uint64_t limit, std::uint64_t (*measure)(pid_t)) {
  std::uint64_t kib = measure(pid);
  for (const auto t0 = Clock::now(); kib >= limit && Clock::now() - t0 < std::chrono::seconds(20);) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    kib = measure(pid);
  }
  return kib;
}

std::uint64_t wait_for_code_below(pid_t pid, std::uint64_t limit) { return wait_below(pid, limit, program_code_kib); }

// Waits up to 30 s for the window behind `control` to have a page's image
// in view.
bool page_in_view_soon(const fs::path& control) {
  for (const auto t0 = Clock::now(); Clock::now() - t0 < std::chrono::seconds(30);) {
    const auto report = json::parse(ui(control, {"state"}).out);
    const json::Value* pages = report ? &(*report)["active"]["raster_memory"]["page_count"] : nullptr;
    if (pages != nullptr && pages->as_i64().value_or(0) > 0) return true;
  }
  return false;
}

// Starting and opening a document run much code and read many tables once
// (about 14 MiB of the program's pages): the window lets go of them when it
// is next idle, and keeps drawing. So it does of the graphics driver's
// shader compiler once the renderer's shaders are built (the software
// driver keeps every built-in function of the shading language, about
// 6 MiB of heap).
TEST(DesktopStartup, CodeRunOnlyToStartOrOpenIsLetGoOnceTheWindowIsIdle) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  write_pdf(dir.path / "a.pdf");
  const fs::path control = dir.path / "control.json";
  const pid_t pid = start({"--control", control.string()}, dir.path, dir.path / "out");
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir.path / "out.err");
  constexpr std::uint64_t kLimit = 4096;
  EXPECT_LT(wait_for_code_below(pid, kLimit), kLimit) << "KiB after starting";
  ASSERT_EQ(ui(control, {"open", "path=" + (dir.path / "a.pdf").string()}).code, 0);
  // Once the page is in view, the code that opened and drew it is back.
  ASSERT_TRUE(page_in_view_soon(control));
  EXPECT_LT(wait_for_code_below(pid, kLimit), kLimit) << "KiB after opening";
  // Idle with a page in view: 12-14 MiB of main heap, 18-20 MiB with the
  // compiler's state kept.
  constexpr std::uint64_t kHeapLimit = 16 * 1024;
  EXPECT_LT(wait_below(pid, kHeapLimit, main_heap_kib), kHeapLimit) << "KiB of main heap";
  EXPECT_EQ(ui(control, {"quit"}).code, 0);
  EXPECT_EQ(finish(pid), 0) << read_all(dir.path / "out.err");
}

}  // namespace
}  // namespace tavrel::desktop
