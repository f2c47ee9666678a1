// The page organiser in the running program on a virtual X display, driven
// by the console program's `ui` client: pages selected by rule and moved
// later, a refused deletion of every page, a rotation, a blank page, a drag
// to the end and the thumbnail zoom; the saved order read back by
// pdftotext, the rotation by pdfinfo.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli_client.h"
#include "outlined_pdf.h"
#include "peer_tools.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::rect_of;
using testing::TempDir;
using testing::ui;
using testing::within_a_minute;

void click(const fs::path& control, const std::string& label) {
  ASSERT_TRUE(within_a_minute([&] { return ui(control, {"click", "label=" + label}).code == 0; })) << label;
}

std::string point(double x, double y) { return "[" + std::to_string(x) + "," + std::to_string(y) + "]"; }

TEST(DesktopOrganiser, SelectsMovesRotatesInsertsDragsZoomsAndSaves) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path file = dir / "ten.pdf";
  {
    const cos::SharedBuffer bytes = testing::outlined_pdf(10, false);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  const fs::path control = dir / "control.json";
  const pid_t window = testing::start({"--control", control.string(), file.string()}, dir.path, dir / "out");
  ASSERT_TRUE(testing::wait_for_control_file(control)) << testing::read_all(dir / "out.err");
  ASSERT_EQ(ui(control, {"resize", "width=1800", "height=1060"}).code, 0);
  ASSERT_EQ(ui(control, {"set", "key=organize", "value=on"}).code, 0);
  ASSERT_TRUE(within_a_minute([&] { return rect_of(control, "Page 10").has_value(); }));

  // The odd pages (P1, P3, …) one place later: P2 P1 P3 P5 P7 P9 P4 P6 P8 P10.
  click(control, "Select pages");
  click(control, "Odd pages");
  ASSERT_TRUE(within_a_minute([&] { return rect_of(control, "5 pages selected").has_value(); }));
  click(control, "Move later");

  // Every page selected: the Delete key deletes nothing.
  click(control, "Select pages");
  click(control, "All pages");
  ASSERT_TRUE(within_a_minute([&] { return rect_of(control, "10 pages selected").has_value(); }));
  ASSERT_EQ(ui(control, {"key", "key=Delete"}).code, 0);

  // Page 1 (P2) turned, and a blank page after it, dragged to the end.
  click(control, "Page 1");
  ASSERT_TRUE(within_a_minute([&] { return rect_of(control, "1 page selected").has_value(); }));
  click(control, "Rotate clockwise");
  click(control, "Insert a blank page after the selection");
  ASSERT_TRUE(within_a_minute([&] { return rect_of(control, "Page 11").has_value(); }));
  const auto from = *rect_of(control, "Page 2");
  const auto last = *rect_of(control, "Page 11");
  const CliRun dragged = ui(control, {"drag", "from=" + point((from[0] + from[2]) / 2, (from[1] + from[3]) / 2),
                                      "to=" + point(last[2] - 5, (last[1] + last[3]) / 2), "steps=10"});
  ASSERT_EQ(dragged.code, 0) << dragged.err;

  click(control, "Larger pages");
  EXPECT_TRUE(within_a_minute([&] { return !testing::widgets(control, "125%").empty(); }));

  const CliRun saving = ui(control, {"command", "id=file.save"});
  ASSERT_EQ(saving.code, 0) << saving.err;
  const char* order[] = {"P2", "P1", "P3", "P5", "P7", "P9", "P4", "P6", "P8", "P10", ""};
  EXPECT_TRUE(within_a_minute(
      [&] { return testing::pdftotext_page(file, 2) == "P1" && testing::pdftotext_page(file, 11).empty(); }));
  for (int k = 1; k <= 11; ++k) EXPECT_EQ(testing::pdftotext_page(file, k), order[k - 1]) << "page " << k;
  const std::string info = testing::peer_output({"/usr/bin/pdfinfo", "-f", "1", "-l", "11", file.string()});
  EXPECT_NE(info.find("Page    1 rot:   90\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page   11 size:  400 x 400 pts"), std::string::npos) << info;

  ::kill(window, SIGTERM);
  testing::finish(window);
}

}  // namespace
}  // namespace tavrel::desktop
