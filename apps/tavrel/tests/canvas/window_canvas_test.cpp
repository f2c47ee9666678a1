// Pages in the running program on a virtual X display, seen through the
// control channel's screenshots: where a page stands at fit Width, and the
// pixels of a page at 100 % (a large one drawn from tiles) against pdftoppm's
// rendering at 96 dots per inch, and a long book whose zoom changes at once
// still drawing every page shown.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controlled_window.h"
#include "engine_fixture.h"
#include "json/write.h"
#include "line_client.h"
#include "running_program.h"
#include "test_files.h"
#include "ui/images.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using control::testing::LineClient;
using testing::finish;
using testing::start;
using testing::TempDir;
using testing::use_folders_of;

// The pages' ground colour, which nothing else of the window uses.
constexpr std::uint8_t kGround[3] = {250, 235, 200};

// A one-page PDF of `w` × `h` points: the ground colour over the whole page,
// then a grid of coloured boxes at fractional places and diagonal strokes.
void write_page(const fs::path& path, int w, int h) {
  std::string content = "0.98039 0.92157 0.78431 rg 0 0 " + std::to_string(w) + " " + std::to_string(h) + " re f\n";
  int n = 0;
  for (int y = 20; y + 100 < h; y += 150) {
    for (int x = 20; x + 100 < w; x += 150) {
      ++n;
      const double r = (n * 37 % 200) / 255.0;
      const double g = (n * 71 % 200) / 255.0;
      const double b = (n * 13 % 200) / 255.0;
      content += std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " rg " +
                 std::to_string(x + 10.3) + " " + std::to_string(y + 15.6) + " 90.5 60.25 re f\n";
      content += "0 0 0.6 RG 2.5 w " + std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string(x + 120) +
                 " " + std::to_string(y + 110) + " l S\n";
    }
  }
  const std::vector<std::string> bodies{
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " + std::to_string(h) +
          "] /Contents 3 0 R >>"};
  const cos::SharedBuffer pdf = engine::testing::pdf_of(bodies, "/Root 1 0 R");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  const std::uint8_t* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
  // Within `levels` of `c` in each channel.
  bool same(int x, int y, const std::uint8_t* c, int levels = 2) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const std::uint8_t* p = at(x, y);
    return std::abs(p[0] - c[0]) <= levels && std::abs(p[1] - c[1]) <= levels && std::abs(p[2] - c[2]) <= levels;
  }
};

std::optional<Picture> decode_png(const std::vector<std::uint8_t>& png) {
  auto image = ui::rasterise_image(png, "shot.png", 0, 0);
  if (!image) return std::nullopt;
  return Picture{image->width, image->height, std::move(image->rgba)};
}

std::optional<Picture> screenshot(LineClient& client) {
  auto shot = testing::screenshot_of(client.call(R"({"jsonrpc":"2.0","id":9,"method":"ui.screenshot"})"));
  if (!shot) return std::nullopt;
  return Picture{shot->image.width, shot->image.height, std::move(shot->image.rgba)};
}

// The smallest rectangle holding every pixel of the ground colour: the
// visible part of the page. Left, top, right, bottom (exclusive). The page's
// outermost pixels take a little of the border's soft edge.
std::optional<std::array<int, 4>> ground_box(const Picture& p) {
  std::array<int, 4> box{p.width, p.height, -1, -1};
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (!p.same(x, y, kGround, 8)) continue;
      box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1), std::max(box[3], y + 1)};
    }
  }
  if (box[2] < 0 || box[2] - box[0] < 50 || box[3] - box[1] < 50) return std::nullopt;
  return box;
}

// The share of the box's pixels (less `inset` at its right and bottom,
// where scroll bars float) within 32 levels of pdftoppm's pixel at the same
// place of the page, whose top-left corner is at `origin`.
double agreement(const Picture& shot, const std::array<int, 4>& box, std::array<int, 2> origin, const Picture& ref,
                 int inset) {
  std::size_t close = 0;
  std::size_t total = 0;
  for (int y = box[1]; y < box[3] - inset; ++y) {
    for (int x = box[0]; x < box[2] - inset; ++x) {
      const int rx = x - origin[0];
      const int ry = y - origin[1];
      ++total;
      if (rx < 0 || ry < 0 || rx >= ref.width || ry >= ref.height) continue;
      const std::uint8_t* a = shot.at(x, y);
      const std::uint8_t* b = ref.at(rx, ry);
      if (std::abs(a[0] - b[0]) <= 32 && std::abs(a[1] - b[1]) <= 32 && std::abs(a[2] - b[2]) <= 32) ++close;
    }
  }
  return total == 0 ? 0 : static_cast<double>(close) / static_cast<double>(total);
}

std::optional<Picture> reference(const fs::path& pdf, const fs::path& stem) {
  const std::string command =
      "timeout 60 pdftoppm -r 96 -png -singlefile '" + pdf.string() + "' '" + stem.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  const std::string text = testing::read_all(stem.string() + ".png");
  return decode_png(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// One running window with a document and its control channel.
struct Window : testing::ControlledWindow {
  Window(const TempDir& dir, const std::string& name, std::vector<std::string> args)
      : ControlledWindow(dir, std::move(args), name) {}
  // Screenshots until `done` holds for one, at most two minutes.
  template <class Done>
  std::optional<Picture> until(Done done) {
    std::optional<Picture> last;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (client && std::chrono::steady_clock::now() < deadline) {
      last = screenshot(*client);
      if (last && done(*last)) return last;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return last;
  }
};

TEST(DesktopCanvas, APageFitsTheWidthAndMatchesAReferenceRenderingAtActualSize) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  const fs::path pdf = dir.path / "page.pdf";
  write_page(pdf, 600, 810);
  const auto ref = reference(pdf, dir.path / "page-ref");
  ASSERT_TRUE(ref) << "pdftoppm did not render the page";
  ASSERT_EQ(ref->width, 800);

  // Without the tools panel the canvas reaches the window's left edge.
  Window w(dir, "page", {"--left", "closed", pdf.string()});
  ASSERT_TRUE(w.client) << testing::read_all(dir.path / "page.err");
  {
    SCOPED_TRACE("fit Width");
    // Sharp once the page's own image is drawn: its ground reaches both sides.
    const auto shot = w.until([](const Picture& p) { return ground_box(p).has_value(); });
    ASSERT_TRUE(shot);
    const auto box = *ground_box(*shot);
    const std::uint8_t* canvas = shot->at(box[0] - 40, shot->height - 30);
    const std::uint8_t ground[3] = {canvas[0], canvas[1], canvas[2]};
    // 70 points of canvas on each side of the page and 28 above it, each
    // ending where the canvas ends.
    const int low = shot->height - 30;
    EXPECT_EQ(box[0], 70);
    for (int px = box[0] - 70; px < box[0] - 20; ++px) EXPECT_TRUE(shot->same(px, low, ground)) << px;
    for (int px = box[2] + 20; px < box[2] + 70; ++px) EXPECT_TRUE(shot->same(px, low, ground)) << px;
    EXPECT_TRUE(box[2] + 70 == shot->width || !shot->same(box[2] + 70, low, ground));
    // Right of the quick bar at the canvas's top left.
    const int column = box[2] - 100;
    for (int py = box[1] - 28; py < box[1] - 12; ++py) EXPECT_TRUE(shot->same(column, py, ground)) << py;
    EXPECT_FALSE(shot->same(column, box[1] - 29, ground));
  }
  {
    SCOPED_TRACE("100 %");
    const std::string set =
        w.client->call(R"({"jsonrpc":"2.0","id":3,"method":"ui.set","params":{"key":"zoom","value":"100"}})");
    ASSERT_NE(set.find(R"("result")"), std::string::npos) << set;
    // The zoom kept the canvas's centre; going to page 1 brings the page's
    // top-left corner back into view.
    const std::string page =
        w.client->call(R"({"jsonrpc":"2.0","id":4,"method":"ui.set","params":{"key":"page","value":"1"}})");
    ASSERT_NE(page.find(R"("result")"), std::string::npos) << page;
    double share = 0;
    w.until([&](const Picture& p) {
      const auto box = ground_box(p);
      if (!box || (*box)[2] - (*box)[0] != 800) return false;
      share = agreement(p, *box, {(*box)[0], (*box)[1]}, *ref, 12);
      return share >= 0.97;
    });
    EXPECT_GE(share, 0.97);
  }
}

TEST(DesktopCanvas, ALargePageIsDrawnFromTilesThatMatchAReferenceRendering) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  const fs::path pdf = dir.path / "large.pdf";
  write_page(pdf, 3600, 3600);
  const auto ref = reference(pdf, dir.path / "large-ref");
  ASSERT_TRUE(ref) << "pdftoppm did not render the page";
  ASSERT_EQ(ref->width, 4800);

  Window w(dir, "large", {"--left", "closed", "--zoom", "100", pdf.string()});
  ASSERT_TRUE(w.client) << testing::read_all(dir.path / "large.err");
  double share = 0;
  w.until([&](const Picture& p) {
    const auto box = ground_box(p);
    if (!box) return false;
    // 4,800 pixels wide: the page starts 70 points into the canvas and runs
    // past its right edge; its top is in view.
    share = agreement(p, *box, {(*box)[0], (*box)[1]}, *ref, 12);
    return share >= 0.97;
  });
  EXPECT_GE(share, 0.97);
}

// A book of `pages` Letter pages, each of the ground colour with lines of
// text on its left half, sharing one font.
void write_book(const fs::path& path, int pages) {
  std::string content = "0.98039 0.92157 0.78431 rg 0 0 612 792 re f 0 g BT /F1 11 Tf 72 720 Td 14 TL\n";
  for (int line = 0; line < 40; ++line) content += "(A line of the book that fills the page with words.) '\n";
  content += "ET\n";
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(5 + i) + " 0 R ";
  std::vector<std::string> bodies{
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  for (int i = 0; i < pages; ++i) {
    bodies.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R /Resources << /Font << /F1 4 0 R >> "
        ">> >>");
  }
  const cos::SharedBuffer pdf = engine::testing::pdf_of(bodies, "/Root 1 0 R");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
}

// Every page the view reports on screen shows its ground colour at the
// middle of its visible part, and no page has an error.
bool every_shown_page_drawn(const json::Value& view, const Picture& shot) {
  if (const json::Array* errors = view["page_errors"].as_array(); errors == nullptr || !errors->empty()) return false;
  const json::Array* shown = view["pages_on_screen"].as_array();
  if (shown == nullptr || shown->empty()) return false;
  const json::Array* port = view["viewport"].as_array();
  if (port == nullptr || port->size() != 4) return false;
  const auto at = [](const json::Array& a, std::size_t i) { return a[i].as_f64().value_or(0); };
  for (const json::Value& page : *shown) {
    const json::Array* rect = page["rect"].as_array();
    if (rect == nullptr || rect->size() != 4) return false;
    const double x0 = std::max(at(*rect, 0), at(*port, 0)), x1 = std::min(at(*rect, 2), at(*port, 2));
    const double y0 = std::max(at(*rect, 1), at(*port, 1)), y1 = std::min(at(*rect, 3), at(*port, 3));
    if (x1 - x0 < 4 || y1 - y0 < 4) continue;  // barely in view
    // Right of the text, which ends before the page's middle.
    if (!shot.same(static_cast<int>(x0 + 0.85 * (x1 - x0)), static_cast<int>((y0 + y1) / 2), kGround, 8)) return false;
  }
  return true;
}

TEST(DesktopCanvas, AZoomChangedAtOnceOnALongBookStillDrawsEveryPageShown) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  use_folders_of(dir, x);
  const fs::path pdf = dir.path / "book.pdf";
  write_book(pdf, 352);
  for (const char* zoom : {"50", "150"}) {
    SCOPED_TRACE(zoom);
    Window w(dir, std::string("book") + zoom, {"--left", "closed"});
    ASSERT_TRUE(w.client) << testing::read_all(dir.path / (std::string("book") + zoom + ".err"));
    // Opened while the window runs, the zoom changed on the next request.
    const std::string open = w.call("ui.open", R"({"path":")" + pdf.string() + R"("})");
    ASSERT_NE(open.find(R"("result")"), std::string::npos) << open;
    const std::string set = w.call("ui.set", std::string(R"({"key":"zoom","value":")") + zoom + R"("})");
    ASSERT_NE(set.find(R"("result")"), std::string::npos) << set;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool drawn = false;
    json::Value view;
    while (!drawn && std::chrono::steady_clock::now() < deadline) {
      const auto shot = screenshot(*w.client);
      view = w.view();
      drawn = shot && every_shown_page_drawn(view, *shot);
      if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(drawn) << json::write(view);
  }
}

}  // namespace
}  // namespace tavrel::desktop
