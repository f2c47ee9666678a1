// The Bookmarks page and the page clipboard in the running program on a
// virtual X display, driven by the console program's `ui` client: a
// bookmark added with its key, renamed by typing, indented, deleted,
// outdented and moved up through a row's menu, saved and read back by qpdf;
// then pages cut, pasted and copied by their commands, saved and read back
// by pdftotext.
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

// Opens the menu of the bookmark row titled `title` with a secondary click
// and clicks its item `item`.
void row_menu(const fs::path& control, const std::string& title, const std::string& item) {
  ASSERT_TRUE(within_a_minute([&] { return rect_of(control, title).has_value(); })) << title;
  const auto r = *rect_of(control, title);
  const CliRun opened = ui(control, {"click", "x=" + std::to_string((r[0] + r[2]) / 2),
                                     "y=" + std::to_string((r[1] + r[3]) / 2), "button=secondary"});
  ASSERT_EQ(opened.code, 0) << opened.err;
  ASSERT_TRUE(within_a_minute([&] { return ui(control, {"click", "label=" + item}).code == 0; })) << item;
}

std::string first_line(const fs::path& pdf, int page) {
  const std::string k = std::to_string(page);
  std::string text = testing::peer_output({"/usr/bin/pdftotext", "-f", k, "-l", k, pdf.string(), "-"});
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\f')) text.pop_back();
  return text;
}

TEST(DesktopBookmarks, ChangesTheOutlineAndMovesPagesByClicksKeysAndCommands) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path file = dir / "five.pdf";
  {
    const cos::SharedBuffer bytes = testing::outlined_pdf();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  const fs::path control = dir / "control.json";
  const pid_t window = testing::start({"--control", control.string(), file.string()}, dir.path, dir / "out");
  ASSERT_TRUE(testing::wait_for_control_file(control)) << testing::read_all(dir / "out.err");
  ASSERT_EQ(ui(control, {"resize", "width=1200", "height=900"}).code, 0);
  ASSERT_EQ(ui(control, {"set", "key=panel", "value=bookmarks"}).code, 0);
  ASSERT_TRUE(within_a_minute([&] { return rect_of(control, "Results").has_value(); }));
  ASSERT_EQ(ui(control, {"set", "key=page", "value=5"}).code, 0);

  // A new bookmark at page 5, renamed as it appears.
  ASSERT_EQ(ui(control, {"key", "key=B", R"(modifiers=["ctrl"])"}).code, 0);
  ASSERT_TRUE(within_a_minute([&] { return rect_of(control, "Bookmark title").has_value(); }));
  ASSERT_EQ(ui(control, {"type", "text=Appendix"}).code, 0);
  ASSERT_EQ(ui(control, {"key", "key=Enter"}).code, 0);
  row_menu(control, "Appendix", "Indent");
  row_menu(control, "Method", "Delete");
  row_menu(control, "Appendix", "Outdent");
  row_menu(control, "Appendix", "Move up");
  const CliRun saving = ui(control, {"command", "id=file.save"});
  ASSERT_EQ(saving.code, 0) << saving.err;
  EXPECT_TRUE(within_a_minute([&] {
    return testing::qpdf_outline(file) == "Intro@1(Scope@1,Terms@2),Body@3(Results@4),Appendix@5,End@5";
  })) << testing::qpdf_outline(file);

  // Page 1 cut and pasted after the last page, then copied and pasted
  // again after itself.
  ASSERT_EQ(ui(control, {"set", "key=page", "value=1"}).code, 0);
  const CliRun cut = ui(control, {"command", "id=page.cut"});
  ASSERT_EQ(cut.code, 0) << cut.err;
  ASSERT_EQ(ui(control, {"set", "key=page", "value=4"}).code, 0);
  ASSERT_EQ(ui(control, {"command", "id=page.paste"}).code, 0);
  ASSERT_EQ(ui(control, {"command", "id=page.copy"}).code, 0);
  ASSERT_EQ(ui(control, {"command", "id=page.paste"}).code, 0);
  ASSERT_EQ(ui(control, {"command", "id=file.save"}).code, 0);
  const char* order[] = {"P2", "P3", "P4", "P5", "P1", "P1"};
  EXPECT_TRUE(within_a_minute([&] { return first_line(file, 6) == "P1"; }));
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(first_line(file, k), order[k - 1]) << "page " << k;
  EXPECT_EQ(testing::peer_output({"/usr/bin/qpdf", "--check", file.string()}) != "failed", true);

  ::kill(window, SIGTERM);
  testing::finish(window);
}

}  // namespace
}  // namespace tavrel::desktop
