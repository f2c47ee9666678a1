// A paragraph moved with the Edit text tool in the running program on a
// virtual X display, driven with `tavrel-cli ui`: the saved words read back
// by pdftotext have moved by the drag, the other paragraph's have not, and
// after undo the saved words stand where they began.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>

#include "comments/comment_window.h"
#include "json/write.h"
#include "page_edit/page_edit_pdf.h"
#include "page_edit/pdf_words.h"
#include "peer_tools.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;

// Each word's left edge as pdftotext -bbox places it (page points from the
// left).
std::map<std::string, double> word_lefts(const fs::path& pdf) {
  std::map<std::string, double> out;
  for (const auto& [name, box] : testing::word_boxes(pdf)) out[name] = box[0];
  return out;
}

TEST(DesktopPageEdit, AParagraphDraggedMovesInTheSavedFileAndUndoPutsItBack) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  testing::TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "paragraphs.pdf";
  testing::write_pdf_file(pdf, testing::paragraph_bodies(), "/Root 1 0 R");
  const std::map<std::string, double> before = word_lefts(pdf);
  ASSERT_TRUE(before.contains("First") && before.contains("Second")) << testing::read_all(pdf);

  testing::Window w(dir, pdf);
  ASSERT_TRUE(w.ready) << testing::read_all(dir.path / "out.err");
  ASSERT_EQ(w.ui({"set", "key=quick", "value=edit-text"}).code, 0);
  const auto shown = w.page_rect(1);
  ASSERT_TRUE(shown) << json::write(w.state());
  const double scale = ((*shown)[2] - (*shown)[0]) / 612;
  const auto from = testing::on_screen(*shown, 0, 100, 704);
  const std::array<double, 2> to{from[0] + 40, from[1]};
  const testing::CliRun run = w.ui({"drag", "from=" + testing::point(from), "to=" + testing::point(to), "steps=10"});
  ASSERT_EQ(run.code, 0) << run.err;
  ASSERT_TRUE(w.save());

  const std::map<std::string, double> moved = word_lefts(pdf);
  ASSERT_TRUE(moved.contains("First") && moved.contains("Second")) << json::write(w.state()["notice"]);
  EXPECT_NEAR(moved.at("First") - before.at("First"), 40 / scale, 0.5);
  EXPECT_NEAR(moved.at("paragraph") - before.at("paragraph"), 40 / scale, 0.5);
  EXPECT_NEAR(moved.at("Second"), before.at("Second"), 0.5) << "the other paragraph stays";

  ASSERT_EQ(w.ui({"command", "id=edit.undo"}).code, 0);
  ASSERT_TRUE(w.save());
  const std::map<std::string, double> undone = word_lefts(pdf);
  ASSERT_TRUE(undone.contains("First"));
  EXPECT_NEAR(undone.at("First"), before.at("First"), 0.5);
  EXPECT_NEAR(undone.at("Second"), before.at("Second"), 0.5);
}

}  // namespace
}  // namespace tavrel::desktop
