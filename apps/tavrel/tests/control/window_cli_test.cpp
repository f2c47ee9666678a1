// The console program's `ui` client driving the running program on a
// virtual X display: the command list, a picture of a region, a click that
// names no widget, a wrong token and quitting.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_client.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "json/write.h"
#include "platform/files.h"
#include "platform/process.h"
#include "running_program.h"
#include "test_files.h"
#include "ui/images.h"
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

// Runs the real program and sends it requests through the console client, with the control file as
// the link: the window publishes its port and token there, and each `ui` call is given that file.
// A test sets up the display and folders first, then starts the window and waits for the file, as
// an earlier request would have nothing to connect to. Results are judged by exit status, standard
// output and standard error, the JSON being parsed again. Each test ends by waiting for the
// window's process.
TEST(DesktopCli, TheConsoleClientListsCommandsTakesPicturesClicksAndQuits) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  const std::filesystem::path control = dir.path / "control.json";
  const pid_t window = start({"--control", control.string()}, dir.path, dir.path / "out");
  const auto details = testing::wait_for_control_file(control);
  ASSERT_TRUE(details) << read_all(dir.path / "out.err");

  const CliRun commands = ui(control, {"commands"});
  ASSERT_EQ(commands.code, 0) << commands.err;
  const auto listing = json::parse(commands.out);
  ASSERT_TRUE(listing) << commands.out.substr(0, 300);
  const json::Array& entries = *(*listing)["commands"].as_array();
  // The same exact count as in the test of the listing itself, so the two change together.
  ASSERT_EQ(entries.size(), 187u);
  EXPECT_EQ(*entries.back()["id"].as_string(), "ui.dock");
  // Printed indented, and never the token.
  EXPECT_TRUE(commands.out.starts_with("{\n  \"commands\": [\n")) << commands.out.substr(0, 100);
  EXPECT_EQ(commands.out.find(details->token), std::string::npos);

  const std::filesystem::path shot = dir.path / "s.png";
  const CliRun picture = ui(control, {"screenshot", "region=[0,0,10,10]", "--out", shot.string()});
  ASSERT_EQ(picture.code, 0) << picture.err;
  const auto result = json::parse(picture.out);
  ASSERT_TRUE(result) << picture.out;
  // With --out the picture goes to the file, and the printed field holds a note of the place
  // instead of the base64 text.
  EXPECT_EQ(*(*result)["png_base64"].as_string(), "written to " + shot.string());
  const auto ppp = (*result)["pixels_per_point"].as_f64();
  ASSERT_TRUE(ppp);
  // The region is given in points and the picture measured in pixels: at 1.5 pixels per point, ten
  // points make a side of 15.
  const auto side = static_cast<int>(std::lround(10 * *ppp));
  EXPECT_EQ((*result)["width"].as_u64(), static_cast<std::uint64_t>(side));
  const std::string png = read_all(shot);
  // The file is decoded as well, so the size stated in the reply is held against the picture
  // really written.
  const auto image = ui::rasterise_image(std::vector<std::uint8_t>(png.begin(), png.end()), "s.png", 0, 0);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, side);
  EXPECT_EQ(image->height, side);

  const CliRun nope = ui(control, {"click", "label=Nope"});
  // A refused request gives status 1 and leaves standard output empty, so a script never takes an
  // error for a result. The message carries the full method name, "ui.click", for the short word
  // "click".
  EXPECT_EQ(nope.code, 1);
  EXPECT_EQ(nope.out, "");
  EXPECT_EQ(nope.err,
            "tavrel-cli: ui.click: no enabled clickable widget labelled \"Nope\" (try ui.inspect with query)\n");

  const CliRun state = ui(control, {"state"});
  ASSERT_EQ(state.code, 0) << state.err;
  const auto report = json::parse(state.out);
  ASSERT_TRUE(report) << state.out;
  EXPECT_EQ((*report)["home"], json::Value(true));
  // The report of TavrelApp::state() has no "window" key; the size is added on the way to the
  // client.
  EXPECT_TRUE((*report)["window"]["width"].is_number()) << state.out;

  // A control file with another token: refused by the window.
  const std::filesystem::path forged = dir.path / "forged.json";
  // The port is the real one, so the client reaches the window and the refusal comes from there,
  // not from a failed connection.
  std::ofstream(forged) << R"({"port":)" << details->port << R"(,"token":"00000000000000000000000000000000"})";
  const CliRun refused = ui(forged, {"state"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, "tavrel-cli: authenticate first: auth {token}\n");

  // Nothing is unsaved: the window closes.
  const CliRun quit = ui(control, {"quit"});
  EXPECT_EQ(quit.code, 0) << quit.err;
  EXPECT_EQ(quit.out, "{\n  \"needs_confirmation\": false,\n  \"quitting\": true\n}\n");
  // No signal is sent in this test, so status 0 shows that the program ended by itself after
  // answering.
  EXPECT_EQ(finish(window), 0) << read_all(dir.path / "out.err");
}

// The stream is a temporary, closed at the end of the statement, so the file is complete before
// another process opens it.
void write_pdf(const std::filesystem::path& path, int pages) {
  const cos::SharedBuffer pdf = engine::testing::make_pdf(pages);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
}

// pdfinfo's page count of a file; 0 when it does not say.
std::uint64_t pdfinfo_pages(const std::filesystem::path& path) {
  platform::RunOptions options;
  options.time_limit = std::chrono::seconds(20);
  // `env` finds pdfinfo through PATH. A run that fails to start gives 0, like output without a
  // count.
  const auto run = platform::run_captured({"/usr/bin/env", "pdfinfo", path.string()}, options);
  if (!run) return 0;
  const std::size_t at = run->out.find("Pages:");
  // The 6 steps over "Pages:", and strtoull skips the blanks that follow: "Pages:   4" gives 4.
  return at == std::string::npos ? 0 : std::strtoull(run->out.c_str() + at + 6, nullptr, 10);
}

// The documents of a state report named `name`.
std::vector<json::Value> documents_named(const json::Value& report, std::string_view name) {
  std::vector<json::Value> found;
  // A report without a list of documents gives an empty result, and an entry without a text name
  // is passed over, so callers only need to check the size.
  if (const json::Array* documents = report["documents"].as_array()) {
    for (const json::Value& d : *documents) {
      if (const std::string* n = d["name"].as_string(); n != nullptr && *n == name) found.push_back(d);
    }
  }
  return found;
}

// One window is kept through the whole sequence, so each step also shows that the refusals and the
// waiting prompt before it did not stop the window from answering.
TEST(DesktopCli, FilesOpenFromTheCommandLineAndTheClientAndAProtectedOneWaits) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  write_pdf(dir.path / "a.pdf", 4);
  write_pdf(dir.path / "b.pdf", 1);
  const auto encrypted = platform::run_quietly({"timeout", "20", "qpdf", "--encrypt", "u", "o", "256", "--",
                                                (dir.path / "b.pdf").string(), (dir.path / "locked.pdf").string()});
  ASSERT_TRUE(encrypted && (*encrypted == 0 || *encrypted == 3));
  const std::filesystem::path control = dir.path / "ctl.json";
  // "a.pdf" is a relative name, found because the program is started in the temporary folder.
  const pid_t window = start({"--control", control.string(), "a.pdf"}, dir.path, dir.path / "out");
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir.path / "out.err");

  const CliRun first = ui(control, {"state"});
  ASSERT_EQ(first.code, 0) << first.err;
  const auto report = json::parse(first.out);
  ASSERT_TRUE(report) << first.out;
  const auto listed = documents_named(*report, "a.pdf");
  ASSERT_EQ(listed.size(), 1u) << first.out;
  // The fixed 4 is needed beside the comparison below: pdfinfo_pages() gives 0 on failure, and two
  // zeros would otherwise pass as agreement.
  EXPECT_EQ(pdfinfo_pages(dir.path / "a.pdf"), 4u);
  EXPECT_EQ(listed[0]["pages"].as_u64(), pdfinfo_pages(dir.path / "a.pdf"));

  const CliRun missing = ui(control, {"open", "path=" + (dir.path / "missing.pdf").string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("Couldn't read missing.pdf: No such file or directory (os error 2)"), std::string::npos)
      << missing.err;
  // A FIFO is refused at once; the window never waits for a writer.
  const std::filesystem::path fifo = dir.path / "pipe.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const CliRun pipe = ui(control, {"open", "path=" + fifo.string()});
  EXPECT_EQ(pipe.code, 1);
  EXPECT_NE(pipe.err.find("Couldn't read pipe.pdf: " + fifo.string() + " is not a regular file"), std::string::npos)
      << pipe.err;

  const CliRun locked = ui(control, {"open", "path=" + (dir.path / "locked.pdf").string()});
  ASSERT_EQ(locked.code, 0) << locked.err;
  const auto asked = json::parse(locked.out);
  ASSERT_TRUE(asked) << locked.out;
  EXPECT_EQ((*asked)["password_prompt"], json::Value(true));

  // Another file opens meanwhile; the prompt still waits.
  const CliRun plain = ui(control, {"open", "path=" + (dir.path / "b.pdf").string()});
  EXPECT_EQ(plain.code, 0) << plain.err;
  const CliRun second = ui(control, {"state"});
  const auto after = json::parse(second.out);
  ASSERT_TRUE(after) << second.out;
  EXPECT_EQ((*after)["password_prompt"], json::Value(true)) << second.out;
  EXPECT_EQ(documents_named(*after, "b.pdf").size(), 1u);
  // The protected file is not listed while its password is awaited.
  EXPECT_EQ(documents_named(*after, "locked.pdf").size(), 0u);

  ::kill(window, SIGTERM);
  // The status is not compared, since the program was ended by a signal rather than asked to quit.
  finish(window);
}

}  // namespace
}  // namespace tavrel::desktop
