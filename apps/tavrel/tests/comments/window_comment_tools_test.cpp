// The comment tools in the running program on a virtual X display, driven
// with `tavrel-cli ui`: rectangles dragged on an upright page and on a page
// turned a quarter, a polygon clicked, an ink stroke drawn and erased, two
// overlapping pairs of comments moved by the one on top, and a locked
// rectangle left where it is; the saved file read back by qpdf.
#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comment_window.h"
#include "engine_fixture.h"
#include "json/write.h"
#include "peer_tools.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::annotations_of;
using testing::expect_rect;
using testing::numbers;
using testing::on_screen;
using testing::point;
using testing::read_all;
using testing::Rect;
using testing::TempDir;
using testing::text_of;
using testing::Window;

std::string square(const Rect& r, const std::string& extra = "") {
  return "<< /Type /Annot /Subtype /Square /Rect [" + std::to_string(r[0]) + " " + std::to_string(r[1]) + " " +
         std::to_string(r[2]) + " " + std::to_string(r[3]) + "] /C [1 0 0] /F " + (extra.empty() ? "4" : extra) + " >>";
}

// Two Letter pages, the second turned a quarter (/Rotate 90). Page 1 holds
// two overlapping pairs of rectangles (objects 6 and 7, 8 and 9: in each,
// the later one is on top; the first pair's top one has the lower top edge,
// the second pair's the higher) and a locked rectangle (object 10).
void write_pdf(const fs::path& path) {
  const std::vector<std::string> bodies{
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 >>",
      "<< /Producer (test) >>",
      square({100, 100, 200, 200}),
      square({150, 50, 250, 150}),
      square({300, 100, 400, 150}),
      square({350, 120, 450, 220}),
      square({100, 300, 200, 400}, "132"),
  };
  testing::write_pdf_file(path, bodies, "/Root 1 0 R /Info 5 0 R");
}

TEST(DesktopCommentTools, DrawsPlacesMovesAndErasesCommentsOnThePage) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "comments.pdf";
  write_pdf(pdf);
  Window w(dir, pdf);
  ASSERT_TRUE(w.ready) << read_all(dir.path / "out.err");
  const auto one = w.page_rect(1);
  ASSERT_TRUE(one) << json::write(w.state());
  const auto p1 = [&](double px, double py) { return point(on_screen(*one, 0, px, py)); };
  const auto drag = [&](const std::string& from, const std::string& to) {
    const testing::CliRun run = w.ui({"drag", "from=" + from, "to=" + to, "steps=10"});
    EXPECT_EQ(run.code, 0) << run.err;
  };
  const auto tool = [&](const std::string& name) {
    const testing::CliRun run = w.ui({"set", "key=quick", "value=" + name});
    ASSERT_EQ(run.code, 0) << run.err;
  };
  const auto click = [&](const std::array<double, 2>& at) {
    const testing::CliRun run = w.ui({"click", "x=" + std::to_string(at[0]), "y=" + std::to_string(at[1])});
    EXPECT_EQ(run.code, 0) << run.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  };

  tool("square");
  drag(p1(300, 600), p1(400, 500));
  tool("polygon");
  click(on_screen(*one, 0, 100, 600));
  click(on_screen(*one, 0, 200, 600));
  click(on_screen(*one, 0, 150, 700));
  ASSERT_EQ(w.ui({"key", "key=Enter"}).code, 0);
  tool("ink");
  drag(p1(450, 400), p1(470, 410));
  tool("eraser");
  // Along the whole stroke: nothing of it is left.
  drag(p1(440, 395), p1(480, 415));
  tool("select");
  drag(p1(175, 125), p1(205, 145));
  drag(p1(375, 135), p1(405, 155));
  drag(p1(150, 350), p1(180, 370));
  EXPECT_EQ(w.state()["notice"], json::Value("the comment is locked"));

  ASSERT_EQ(w.ui({"set", "key=page", "value=2"}).code, 0);
  std::optional<Rect> two;
  for (int i = 0; i < 50 && !two; ++i) {
    two = w.page_rect(2);
    if (two && (*two)[1] < 0) two.reset();
  }
  ASSERT_TRUE(two);
  EXPECT_GT((*two)[2] - (*two)[0], (*two)[3] - (*two)[1]) << "turned a quarter, the page lies on its side";
  tool("square");
  drag(point(on_screen(*two, 90, 100, 100)), point(on_screen(*two, 90, 300, 250)));

  ASSERT_TRUE(w.save());

  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", pdf.string()}), "failed");
  const auto listing = json::parse(testing::peer_output({"/usr/bin/qpdf", "--json", pdf.string()}));
  ASSERT_TRUE(listing);
  const auto pages = annotations_of(*listing);
  ASSERT_EQ(pages.size(), 2u);
  std::vector<json::Value> squares;
  std::vector<json::Value> polygons;
  std::size_t inks = 0;
  for (const json::Value& a : pages[0]) {
    const std::string subtype = text_of(a["/Subtype"]);
    if (subtype == "/Square") squares.push_back(a);
    if (subtype == "/Polygon") polygons.push_back(a);
    if (subtype == "/Ink") ++inks;
  }
  ASSERT_EQ(squares.size(), 6u) << json::write(*listing).substr(0, 2000);
  expect_rect(squares[0], {100, 100, 200, 200}, "the first pair's lower one stays");
  expect_rect(squares[1], {180, 70, 280, 170}, "the first pair's top one moved");
  expect_rect(squares[2], {300, 100, 400, 150}, "the second pair's lower one stays");
  expect_rect(squares[3], {380, 140, 480, 240}, "the second pair's top one moved");
  expect_rect(squares[4], {100, 300, 200, 400}, "the locked one stays");
  expect_rect(squares[5], {300, 500, 400, 600}, "the drawn rectangle");
  ASSERT_EQ(polygons.size(), 1u);
  const std::vector<double> vertices = numbers(polygons[0]["/Vertices"]);
  ASSERT_EQ(vertices.size(), 6u);
  const std::vector<double> want{100, 600, 200, 600, 150, 700};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(vertices[i], want[i], 1.5) << "vertex number " << i;
  EXPECT_EQ(inks, 0u) << "the stroke was erased";

  ASSERT_EQ(pages[1].size(), 1u);
  EXPECT_EQ(pages[1][0]["/Subtype"], json::Value("/Square"));
  expect_rect(pages[1][0], {100, 100, 300, 250}, "the rectangle on the turned page");
}

}  // namespace
}  // namespace tavrel::desktop
