// Document Properties in the running program on a virtual X display, driven
// by the console client: the Advanced tab agrees with pdfinfo and lists the
// revisions of a file saved fourteen times, and a title typed in the dialog
// reaches the saved file.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "cli_client.h"
#include "dialogs/properties.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "peer_tools.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::read_all;
using testing::ui;

// A three-page file whose Info was changed and saved incrementally, so that
// it has `revisions` revisions.
void write_revisions(const fs::path& path, int revisions) {
  engine::Session session;
  const auto id = session.open("r.pdf", std::nullopt, engine::testing::make_pdf(3, "/Title (Old)"), std::nullopt);
  ASSERT_TRUE(id);
  for (int i = 1; i < revisions; ++i) {
    ASSERT_TRUE(session.apply(*id, engine::Edit::SetInfo{"Subject", "step " + std::to_string(i)}));
    auto bytes = session.save_bytes(*id);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(session.mark_saved(*id, *bytes, std::nullopt));
  }
  const cos::SharedBuffer bytes = session.get(*id)->bytes;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

// The value pdfinfo prints after "{key}:", trimmed.
std::string pdfinfo_value(const fs::path& pdf, std::string_view key) {
  std::istringstream lines(testing::peer_output({"/usr/bin/pdfinfo", pdf.string()}));
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(lines, line)) {
    if (!line.starts_with(prefix)) continue;
    const std::size_t at = line.find_first_not_of(' ', prefix.size());
    return at == std::string::npos ? std::string() : line.substr(at);
  }
  return "missing";
}

// The labels of every widget `ui inspect` lists.
std::vector<std::string> labels(const fs::path& control) {
  const testing::CliRun run = ui(control, {"inspect", "limit=2000"});
  std::vector<std::string> found;
  const auto reply = json::parse(run.out);
  if (!reply) return found;
  if (const json::Array* widgets = (*reply)["widgets"].as_array()) {
    for (const json::Value& w : *widgets) {
      if (const std::string* l = w["label"].as_string()) found.push_back(*l);
    }
  }
  return found;
}

bool has(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

TEST(DesktopProperties, AdvancedAgreesWithPdfinfoAndATypedTitleIsSaved) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  testing::TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "report.pdf";
  write_revisions(pdf, 14);
  const fs::path control = dir.path / "control.json";
  const pid_t window =
      testing::start({"--control", control.string(), "--dialog", "advanced", pdf.string()}, dir.path, dir.path / "out");
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir.path / "out.err");
  ASSERT_EQ(ui(control, {"state"}).code, 0);

  // The facts as pdfinfo reads them.
  // The dialog's contents draw a few frames after the window's first.
  std::vector<std::string> shown;
  for (int i = 0; i < 50 && !has(shown, "View revision 2"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    shown = labels(control);
  }
  EXPECT_TRUE(has(shown, pdfinfo_value(pdf, "Pages"))) << "pages";
  EXPECT_TRUE(has(shown, pdfinfo_value(pdf, "PDF version")));
  const std::string size = pdfinfo_value(pdf, "File size");  // "1234 bytes"
  EXPECT_TRUE(has(shown, dialogs::file_size_text(std::stoull(size)))) << size;
  const auto sizes = testing::pdfinfo_page_sizes(pdf);
  ASSERT_FALSE(sizes.empty());
  EXPECT_TRUE(has(shown, dialogs::page_size_text(sizes[0].first, sizes[0].second)));
  EXPECT_TRUE(has(shown, "14"));
  std::size_t buttons = 0;
  for (const std::string& l : shown) buttons += l.starts_with("View revision ") ? 1 : 0;
  EXPECT_EQ(buttons, 12u);
  EXPECT_TRUE(has(shown, "View revision 13"));
  EXPECT_FALSE(has(shown, "View revision 1"));

  // A title typed into the Description tab, confirmed and saved.
  ASSERT_EQ(ui(control, {"click", "label=Description"}).code, 0);
  const testing::CliRun focus = ui(control, {"focus", "label=Title"});
  ASSERT_EQ(focus.code, 0) << focus.err;
  ASSERT_EQ(ui(control, {"key", "key=A", "modifiers=[\"command\"]"}).code, 0);
  ASSERT_EQ(ui(control, {"type", "text=Quarterly report"}).code, 0);
  const testing::CliRun ok = ui(control, {"click", "label=OK"});
  ASSERT_EQ(ok.code, 0) << ok.err;
  const testing::CliRun save = ui(control, {"command", "id=file.save"});
  ASSERT_EQ(save.code, 0) << save.err;
  EXPECT_EQ(pdfinfo_value(pdf, "Title"), "Quarterly report");
  ::kill(window, SIGTERM);
  testing::finish(window);
}

}  // namespace
}  // namespace tavrel::desktop
