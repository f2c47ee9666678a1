// Document commands in the running program on a virtual X display, driven
// by the console program's `ui` client: the page's text selected with
// Ctrl+A and highlighted, a blank page inserted, both saved and read back
// by the peer tools; the tool, hint, panel and dialog other commands leave
// in the state report; a command whose feature is missing answers an error.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "cli_client.h"
#include "engine_fixture.h"
#include "json/read.h"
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

// Two Letter pages; the first shows one line of Helvetica.
void write_pdf(const fs::path& path) {
  const std::string content = "BT /F1 14 Tf 72 700 Td (Marked words) Tj ET";
  const cos::SharedBuffer pdf = engine::testing::pdf_of(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 6 0 R >> >> "
       ">>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      "/Root 1 0 R");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
}

json::Value state_of(const fs::path& control) {
  const CliRun run = ui(control, {"state"});
  auto parsed = json::parse(run.out);
  return parsed ? std::move(*parsed) : json::Value();
}

bool dirty(const json::Value& state) {
  const json::Array* documents = state["documents"].as_array();
  return documents != nullptr && !documents->empty() && (*documents)[0]["dirty"] == json::Value(true);
}

TEST(DesktopDocumentCommands, HighlightAndBlankPageAreSavedAndCommandsLeaveTheirToolsHintsAndDialogs) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "words.pdf";
  write_pdf(pdf);
  const fs::path control = dir.path / "control.json";
  const pid_t window = testing::start({"--control", control.string(), pdf.string()}, dir.path, dir.path / "out");
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir.path / "out.err");

  // Ctrl+A selects the page's text once its text has arrived; until then
  // the command only arms the tool, so both are repeated.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  json::Value state;
  while (std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(ui(control, {"key", "key=A", R"(modifiers=["command"])"}).code, 0);
    const CliRun ran = ui(control, {"command", "id=comment.highlight"});
    ASSERT_EQ(ran.code, 0) << ran.err;
    state = state_of(control);
    if (dirty(state)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(dirty(state)) << "the highlight was made";
  EXPECT_EQ(state["quick_tool"], json::Value("highlight"));
  ASSERT_EQ(ui(control, {"command", "id=page.insert_blank"}).code, 0);
  ASSERT_EQ(ui(control, {"command", "id=file.save"}).code, 0);
  for (int i = 0; i < 100 && dirty(state_of(control)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(dirty(state_of(control)));

  const std::string listing = testing::peer_output({"/usr/bin/qpdf", "--show-npages", pdf.string()});
  EXPECT_EQ(listing, "3\n") << "the blank page follows the current page";
  const auto sizes = testing::pdfinfo_page_sizes(pdf);
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes[1], (std::pair<double, double>{612, 792}));
  const std::string qdf =
      testing::peer_output({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", pdf.string(), "-"});
  std::size_t highlights = 0;
  for (std::size_t at = qdf.find("/Subtype /Highlight"); at != std::string::npos;
       at = qdf.find("/Subtype /Highlight", at + 1)) {
    ++highlights;
  }
  EXPECT_EQ(highlights, 1u);

  struct Expect {
    std::string_view id;
    std::string_view key;
    json::Value value;
  };
  const Expect expected[] = {
      {"page.crop", "quick_tool", json::Value("crop")},
      {"page.crop", "notice",
       json::Value("Drag a rectangle on a page to crop it; double-click a page for Set Page Boxes")},
      {"form.add.text", "quick_tool", json::Value("field-text")},
      {"form.add.text", "left_panel", json::Value(R"(Tool("form"))")},
      {"sign.validate", "right_panel", json::Value("Signatures")},
      {"edit.bates", "dialog", json::Value("Marks(HeaderFooter)")},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.id);
    const CliRun ran = ui(control, {"command", "id=" + std::string(e.id)});
    ASSERT_EQ(ran.code, 0) << ran.err;
    EXPECT_EQ(state_of(control)[std::string(e.key)], e.value);
  }
  // Every command runs now; one the window doesn't know is refused.
  const CliRun unknown = ui(control, {"command", "id=measure.nothing"});
  EXPECT_EQ(unknown.code, 1);
  EXPECT_NE(unknown.err.find("unknown command"), std::string::npos) << unknown.err;

  ::kill(window, SIGTERM);
  testing::finish(window);
}

}  // namespace
}  // namespace tavrel::desktop
