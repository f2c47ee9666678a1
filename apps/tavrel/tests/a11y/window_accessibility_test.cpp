// The accessibility checker and Set Alternate Text in the running program on
// a virtual display, driven with `tavrel-cli ui`: a check started from the
// options dialog says what the console's check finds and shows the page; a
// figure's text typed, saved and read back by qpdf.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "a11y/checker.h"
#include "a11y/tagged_pdf.h"
#include "comments/comment_window.h"
#include "json/write.h"
#include "peer_tools.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

using testing::Window;

// Some widget of the window shows `text`.
bool shown(Window& w, const std::string& text) { return !testing::widgets(w.control, text).empty(); }

TEST(DesktopAccessibility, ChecksLikeTheConsoleAndSavesAlternateText) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  testing::TempDir dir;
  testing::use_folders_of(dir, x);
  const std::filesystem::path pdf = dir.path / "figures.pdf";
  const cos::SharedBuffer bytes = testing::tagged_pdf({{0, 72, 500, 200, 100}}, 1);
  std::ofstream(pdf, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  const std::filesystem::path script = dir.path / "check.json";
  std::ofstream(script) << R"([{"tool": "doc_open", "args": {"path": ")" << pdf.string()
                        << R"("}}, {"tool": "accessibility_check", "args": {"doc": 1, "all": true}}])";
  const std::string console = testing::peer_output({TAVREL_CLI, "run", "--script", script.string()});
  const std::size_t at = console.find("\"failed\": ");
  ASSERT_NE(at, std::string::npos) << console;
  const std::size_t failed = std::stoul(console.substr(at + 10));

  Window w(dir, pdf);
  ASSERT_TRUE(w.ready) << testing::read_all(dir.path / "out.err");
  ASSERT_EQ(w.ui({"command", "id=a11y.check"}).code, 0);
  ASSERT_TRUE(testing::within_a_minute([&] { return shown(w, "Start Checking"); }));
  ASSERT_EQ(w.ui({"click", "label=Start Checking"}).code, 0);
  const std::string said = a11y_ui::problems_message(failed);
  ASSERT_TRUE(testing::within_a_minute([&] {
    return json::write(w.state()["notice"]).find(said) != std::string::npos;
  })) << json::write(w.state());
  EXPECT_EQ(w.state()["right_panel"], json::Value("Accessibility"));

  ASSERT_EQ(w.ui({"command", "id=a11y.alt_text"}).code, 0);
  ASSERT_TRUE(testing::within_a_minute([&] { return shown(w, "Figure 1 of 1 on page 1"); }));
  ASSERT_EQ(w.ui({"focus", "label=Alternate text"}).code, 0);
  ASSERT_EQ(w.ui({"type", "text=\"A blue bar\""}).code, 0);
  ASSERT_EQ(w.ui({"click", "label=Save & Close"}).code, 0);
  ASSERT_TRUE(w.save());
  const std::string qdf = testing::peer_output({"/usr/bin/qpdf", "--qdf", pdf.string(), "-"});
  EXPECT_NE(qdf.find("/Alt (A blue bar)"), std::string::npos) << qdf.substr(0, 2000);
}

}  // namespace
}  // namespace tavrel::desktop
