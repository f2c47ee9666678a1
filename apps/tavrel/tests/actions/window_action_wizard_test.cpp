// The Action Wizard in the running program on a virtual X display, driven
// by the console program's `ui` client, with the file dialogs answered from
// TAVREL_PICKER_ANSWERS: "Add Page Numbers" over two plain files and an
// encrypted one into a folder that already holds a.pdf, and a new action
// refused under a built-in action's name.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "cli_client.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "json/write.h"
#include "peer_tools.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::read_all;
using testing::TempDir;
using testing::ui;

// Gives a null value when the client exits with an error or prints something that isn't JSON, so
// callers can treat "not answering yet" and "unreadable" alike.
json::Value state_of(const fs::path& control) {
  const CliRun state = ui(control, {"state"});
  auto report = json::parse(state.out);
  return state.code == 0 && report ? std::move(*report) : json::Value();
}

// Asks for the state until `holds` is true of it, for up to a minute.
json::Value wait_for(const fs::path& control, const std::function<bool(const json::Value&)>& holds) {
  json::Value report;
  // 300 tries with 200 ms between them make 60 seconds, plus the time the client itself takes.
  // Running out of tries is no error here: the last report is returned, and the caller has to
  // check it.
  for (int i = 0; i < 300; ++i) {
    report = state_of(control);
    if (!report.is_null() && holds(report)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return report;
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the program that reads them is started.
void write(const fs::path& path, const cos::SharedBuffer& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

TEST(DesktopActionWizard, RunsAnActionIntoAFolderAndRefusesATakenName) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path in = dir / "in";
  const fs::path out = dir / "out";
  fs::create_directories(in);
  fs::create_directories(out);
  write(in / "a.pdf", engine::testing::make_pdf(1));
  write(in / "b.pdf", engine::testing::make_pdf(1));
  write(in / "c.pdf", engine::testing::encrypted_pdf(-4));
  std::ofstream(out / "a.pdf") << "kept";
  // One line for each dialog, in the order they open, with tabs between the paths of one answer:
  // three inputs, then the output folder.
  std::ofstream(dir / "answers") << (in / "a.pdf").string() << "\t" << (in / "b.pdf").string() << "\t"
                                 << (in / "c.pdf").string() << "\n"
                                 << out.string() << "\n";
  ::setenv("TAVREL_PICKER_ANSWERS", (dir / "answers").c_str(), 1);
  const fs::path control = dir / "control.json";
  // The child copies the environment when it starts, so the variable has to be set before this
  // call and can be removed right after it.
  const pid_t window = testing::start({"--control", control.string()}, dir.path, dir / "log");
  ::unsetenv("TAVREL_PICKER_ANSWERS");
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir / "log.err");

  ASSERT_EQ(ui(control, {"command", "id=actions.wizard"}).code, 0);
  wait_for(control, [](const json::Value& r) { return r["dialog"] == json::Value("ActionWizard"); });
  const CliRun pick = ui(control, {"click", "label=Add Page Numbers"});
  ASSERT_EQ(pick.code, 0) << pick.err;
  const CliRun start = ui(control, {"click", "label=Start"});
  ASSERT_EQ(start.code, 0) << start.err;
  // `as_string` gives null for a notice that isn't a string, so the pointer is tested before use.
  // The prefix tells the summary from the progress text shown before it.
  const json::Value done = wait_for(control, [](const json::Value& r) {
    const std::string* notice = r["notice"].as_string();
    return notice != nullptr && notice->starts_with("Add Page Numbers:");
  });
  EXPECT_EQ(done["notice"],
            json::Value("Add Page Numbers: 2 files done; failed: c.pdf: the document is protected by a password"))
      << json::write(done);
  EXPECT_EQ(read_all(out / "a.pdf"), "kept");
  // a.pdf was taken in the output folder, so the result has a number, and its text holds the
  // footer of a document with one page. b.pdf found its name free and keeps it.
  EXPECT_NE(testing::peer_output({"/usr/bin/pdftotext", (out / "a (2).pdf").string(), "-"}).find("Page 1 of 1"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(out / "b.pdf"));
  EXPECT_FALSE(fs::exists(out / "c.pdf"));

  ASSERT_EQ(ui(control, {"command", "id=actions.wizard"}).code, 0);
  ASSERT_EQ(ui(control, {"click", "label=New Action…"}).code, 0);
  const CliRun focus = ui(control, {"focus", "label=Action name:"});
  ASSERT_EQ(focus.code, 0) << focus.err;
  ASSERT_EQ(ui(control, {"type", "text=Sanitize Documents"}).code, 0);
  // Gives the window time to take in the typed text and draw the refusal before it is looked up;
  // the lookup itself does not wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const CliRun found = ui(control, {"inspect", "query=An action with this name already exists."});
  EXPECT_NE(found.out.find("An action with this name already exists."), std::string::npos) << found.out;

  EXPECT_EQ(ui(control, {"quit"}).code, 0);
  // The program has to end by itself after `quit` with exit code 0; the log is printed if it does
  // not.
  EXPECT_EQ(testing::finish(window), 0) << read_all(dir / "log.err");
}

}  // namespace
}  // namespace tavrel::desktop
