// The canvas keys and middle-button panning in the running program on a
// virtual X display, driven by keys and a drag that the control channel
// injects and seen through its state report: first and last page, zoom
// steps and fits, spreads, page history, and pages following the pointer.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "controlled_window.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "json/write.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::finish;
using testing::read_all;
using testing::start;
using testing::TempDir;
using testing::use_folders_of;

// A PDF of `count` pages of 400 × 500 points, each with a box.
void write_pages(const fs::path& path, int count) {
  // One content stream serves every page. An object's number is its place in `bodies` counted from
  // 1: catalog 1, page tree 2, this stream 3, and the pages from 4 on.
  const std::string content = "0.2 0.4 0.8 rg 50 50 300 400 re f\n";
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  // Page `i` is object 4 + i, so twelve pages give the references 4 0 R to 15 0 R. The page loop
  // below must push in this same order, right after the stream.
  for (int i = 0; i < count; ++i) kids += std::to_string(4 + i) + " 0 R ";
  bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
  // The length counts the newline that ends `content`, but not the one written before `endstream`.
  bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  for (int i = 0; i < count; ++i) {
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Contents 3 0 R >>");
  }
  const cos::SharedBuffer pdf = engine::testing::pdf_of(bodies, "/Root 1 0 R");
  // The stream is a temporary that closes at the end of this statement, so the whole file is on
  // disk before a window is started on it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
}

using Window = testing::ControlledWindow;

// A report without a page gives 0, which matches no page a test waits for, as they count from 1.
std::uint64_t page_of(const json::Value& v) { return v["page"].as_u64().value_or(0); }
double zoom_of(const json::Value& v) { return v["zoom_percent"].as_f64().value_or(0); }

// Coordinate `at` (0 left, 1 top) of page `page`'s rectangle on screen in
// the report, if it is shown.
std::optional<double> edge_of(const json::Value& v, std::uint64_t page, std::size_t at) {
  const json::Array* shown = v["pages_on_screen"].as_array();
  if (shown == nullptr) return std::nullopt;
  for (const json::Value& entry : *shown) {
    // An entry without a page number compares unequal too and is passed over.
    if (entry["page"].as_u64() != page) continue;
    const json::Array* rect = entry["rect"].as_array();
    if (rect == nullptr || rect->size() != 4) return std::nullopt;
    return (*rect)[at].as_f64();
  }
  return std::nullopt;
}
std::optional<double> top_of(const json::Value& v, std::uint64_t page) { return edge_of(v, page, 1); }
std::optional<double> left_of(const json::Value& v, std::uint64_t page) { return edge_of(v, page, 0); }

// One window runs through all the blocks, and each starts from the state the one before left, so
// their order matters.
TEST(DesktopCanvasNav, KeysMoveThroughPagesZoomAndHistoryAndTheMiddleButtonPans) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  const fs::path pdf = dir.path / "twelve.pdf";
  write_pages(pdf, 12);
  // Declared after the display and the folder, the window is destroyed first: the program is ended
  // while both still exist.
  Window w(dir, {"--left", "closed", "--zoom", "100", pdf.string()});
  // Without a control file the constructor leaves `client` empty, and every call dereferences it,
  // so this must be checked first.
  ASSERT_TRUE(w.client) << read_all(dir.path / "out.err");
  // `until` returns its last report even when the 20 seconds run out, so the value is compared
  // again here and after the other waits.
  ASSERT_EQ(zoom_of(w.until([](const json::Value& v) { return zoom_of(v) == 100; })), 100);

  {
    SCOPED_TRACE("End and Home");
    w.key("End");
    EXPECT_EQ(page_of(w.until([](const json::Value& v) { return page_of(v) == 12; })), 12u);
    w.key("Home");
    EXPECT_EQ(page_of(w.until([](const json::Value& v) { return page_of(v) == 1; })), 1u);
  }
  {
    SCOPED_TRACE("zoom steps and fits");
    w.key("Plus", true);
    EXPECT_EQ(zoom_of(w.view()), 125);
    // Two steps down from 125 pass 100 and end at 75.
    w.key("Minus", true);
    w.key("Minus", true);
    EXPECT_EQ(zoom_of(w.view()), 75);
    for (int i = 0; i < 20; ++i) w.key("Plus", true);
    EXPECT_EQ(zoom_of(w.view()), 3200);
    w.key("Num0", true);
    EXPECT_EQ(*w.view()["fit"].as_string(), "Page");
    w.key("Num2", true);
    EXPECT_EQ(*w.view()["fit"].as_string(), "Width");
  }
  {
    SCOPED_TRACE("two-up with the cover");
    w.call("ui.set", R"({"key":"layout","value":"two-up"})");
    w.call("ui.set", R"({"key":"cover","value":"on"})");
    w.key("Home");
    // Page 1 must be reached before the arrows are counted. The cover stands alone, so each
    // ArrowRight moves a whole spread and the page reported is its left one: 2, 4, 6, 8.
    ASSERT_EQ(page_of(w.until([](const json::Value& v) { return page_of(v) == 1; })), 1u);
    for (std::uint64_t expected : {2, 4, 6, 8}) {
      w.key("ArrowRight");
      EXPECT_EQ(page_of(w.until([&](const json::Value& v) { return page_of(v) == expected; })), expected);
    }
  }
  {
    SCOPED_TRACE("back and forth over a jump");
    w.call("ui.set", R"({"key":"page","value":"11"})");
    ASSERT_EQ(page_of(w.until([](const json::Value& v) { return page_of(v) == 11; })), 11u);
    // Page 8 is where the spread block stopped, so going back over the jump to 11 must return
    // there.
    w.key("OpenBracket", true);
    EXPECT_EQ(page_of(w.until([](const json::Value& v) { return page_of(v) == 8; })), 8u);
    w.key("CloseBracket", true);
    EXPECT_EQ(page_of(w.until([](const json::Value& v) { return page_of(v) == 11; })), 11u);
  }
  {
    SCOPED_TRACE("a middle-button drag");
    w.call("ui.set", R"({"key":"layout","value":"continuous"})");
    w.call("ui.set", R"({"key":"zoom","value":"100"})");
    w.call("ui.set", R"({"key":"page","value":"3"})");
    // Page 4, the one after the page jumped to, is the one measured, so its rectangle has to be in
    // the report before the drag.
    const json::Value before = w.until([](const json::Value& v) { return top_of(v, 4).has_value(); });
    const auto top = top_of(before, 4);
    ASSERT_TRUE(top) << json::write(before);
    const json::Array* viewport = before["viewport"].as_array();
    ASSERT_TRUE(viewport != nullptr && viewport->size() == 4);
    // The viewport is left, top, right, bottom. The drag runs through its centre, 200 upward in
    // all: with the centre at 450 it goes from 550 to 350, and a page top at 600 should end at
    // 400.
    const double cx = ((*viewport)[0].as_f64().value_or(0) + (*viewport)[2].as_f64().value_or(0)) / 2;
    const double cy = ((*viewport)[1].as_f64().value_or(0) + (*viewport)[3].as_f64().value_or(0)) / 2;
    const std::string from = "[" + std::to_string(cx) + "," + std::to_string(cy + 100) + "]";
    const std::string to = "[" + std::to_string(cx) + "," + std::to_string(cy - 100) + "]";
    const std::string dragged =
        w.call("ui.drag", R"({"from":)" + from + R"(,"to":)" + to + R"(,"button":"middle","steps":10})");
    ASSERT_NE(dragged.find("\"dragged\""), std::string::npos) << dragged;
    const json::Value after = w.until([&](const json::Value& v) {
      const auto now = top_of(v, 4);
      // Testing `now` first keeps a report without page 4 from being dereferenced. The position
      // alone does not end the wait: auto-scrolling must be reported off as well.
      return now && std::fabs(*now - (*top - 200)) <= 2 && v["auto_scrolling"] == json::Value(false);
    });
    const auto moved = top_of(after, 4);
    ASSERT_TRUE(moved) << json::write(after);
    EXPECT_NEAR(*moved, *top - 200, 2);
    EXPECT_EQ(after["auto_scrolling"], json::Value(false));
  }
}

// Opened at a zoom, the view scrolled to the content's left edge: the cover
// stands 7 points right of the content's centre and the right-hand pages
// below it share its column, whether the pages fit the window or not.
TEST(DesktopCanvasNav, TwoUpCoverStandsBesideTheCentreAtEveryZoom) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  const fs::path pdf = dir.path / "six.pdf";
  write_pages(pdf, 6);
  for (const int zoom : {60, 100, 150}) {
    SCOPED_TRACE(::testing::Message() << "zoom " << zoom);
    // Each zoom gets its own window and its own names, such as z60.json, so the wait for the
    // control file cannot pick up the one of an earlier zoom.
    Window w(dir, {"--left", "closed", "--zoom", std::to_string(zoom), pdf.string()}, "z" + std::to_string(zoom));
    ASSERT_TRUE(w.client);
    w.call("ui.set", R"({"key":"layout","value":"two-up"})");
    w.call("ui.set", R"({"key":"cover","value":"on"})");
    const json::Value v = w.until([](const json::Value& v) { return left_of(v, 1).has_value(); });
    const json::Array* viewport = v["viewport"].as_array();
    ASSERT_TRUE(viewport != nullptr && viewport->size() == 4) << json::write(v);
    const double min_x = (*viewport)[0].as_f64().value_or(0);
    const double available = (*viewport)[2].as_f64().value_or(0) - min_x;
    // Points become screen units at 4/3: 320 wide at zoom 60, about 533 at 100 and 800 at 150.
    const double page_width = 400.0 * zoom / 100 * 4 / 3;
    // The content is as wide as the two pages plus 140, or as the viewport if that is wider. At
    // 150 the pages win with 1740, in a window 1200 wide, and the cover is expected 870 + 7 = 877
    // from the viewport's left edge.
    const double content = std::max(available, 2 * page_width + 140);
    const auto cover = left_of(v, 1);
    ASSERT_TRUE(cover) << json::write(v);
    EXPECT_NEAR(*cover - min_x, content / 2 + 7, 1) << json::write(v);
    // Page 3 is compared only when it is on screen. At 150 a page is 1000 tall in a window 900
    // high, so the spread below the cover can be out of view.
    if (const auto right = left_of(v, 3)) {
      EXPECT_NEAR(*right, *cover, 1) << json::write(v);
    }
  }
}

}  // namespace
}  // namespace tavrel::desktop
