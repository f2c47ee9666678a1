// page_enhance_camera on a photographed page made from a drawn picture: the
// sheet found or given, the page replaced by the upright sheet at the
// photograph's resolution, one undo step, and the refusals in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include <fmt/format.h>

#include "automation_fixture.h"
#include "corpus.h"
#include "create/pixels.h"

namespace tavrel::automation::testing {
namespace {

// A 1200 x 1600 photograph: a pale sheet with known corners on a dark ground.
constexpr std::uint32_t kWidth = 1200, kHeight = 1600;
// Pixel coordinates with y growing downwards, listed clockwise from the top left. The corner check
// below relies on this order, because found corners are compared with these index by index.
const std::array<std::array<double, 2>, 4> kSheet{{{260, 210}, {980, 260}, {1010, 1390}, {200, 1330}}};

// The cross product tells on which side of each edge the point lies. A point of the convex sheet
// never gets both signs, and one on an edge gives 0, which counts as inside. For (0.5, 0.5) the
// first edge gives -137865 and the second a positive value, so it lies outside.
bool inside(double x, double y) {
  bool positive = false, negative = false;
  for (std::size_t k = 0; k < 4; ++k) {
    const auto& a = kSheet[k];
    const auto& b = kSheet[(k + 1) % 4];
    const double cross = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
    positive = positive || cross > 0;
    negative = negative || cross < 0;
  }
  return !(positive && negative);
}

std::string photo_png() {
  std::vector<std::uint8_t> rgb(std::size_t{kWidth} * kHeight * 3);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      // Tested at the pixel's centre, so the drawn edge falls where the corner coordinates put it.
      const std::uint8_t v = inside(x + 0.5, y + 0.5) ? 240 : 35;
      std::fill_n(&rgb[(std::size_t{y} * kWidth + x) * 3], 3, v);
    }
  auto png = create::encode_png(kWidth, kHeight, 3, rgb, 6);
  // A failed encoding is reported here, but the caller still gets an empty string and goes on.
  EXPECT_TRUE(png);
  return png ? std::string(png->begin(), png->end()) : std::string();
}

// Reads one flat list of numbers out of the JSON text, without a parser. The list ends at the
// first closing bracket, so nested arrays would be cut short. A missing key and an empty list both
// give an empty vector, which is why callers check the size before indexing.
std::vector<double> numbers_of(const std::string& json_text, const std::string& key) {
  std::vector<double> out;
  const auto at = json_text.find("\"" + key + "\":[");
  if (at == std::string::npos) return out;
  // The 4 counts the two quotes, the colon and the opening bracket around the key.
  std::string list = json_text.substr(at + key.size() + 4, json_text.find(']', at) - at - key.size() - 4);
  for (std::size_t start = 0; start < list.size();) {
    const std::size_t end = list.find(',', start);
    out.push_back(std::stod(list.substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

TEST(CameraTool, StraightensAPhotographedPage) {
  TempDir dir;
  write_file(dir / "photo.png", photo_png());
  Automation a;
  // 150 dpi: 576 x 768 points, two pixels to 0.96 points.
  const std::string made = call(
      a, "doc_create", args(R"({"from": "images", "dpi": 150, "paths": [")" + (dir / "photo.png").string() + R"("]})"));
  ASSERT_EQ(made.rfind("error", 0), std::string::npos) << made;
  const double to_points = 72.0 / 150;

  // Refusals first, in their order, changing nothing.
  EXPECT_EQ(call(a, "page_enhance_camera", args(R"({"doc": 1, "page": 2})")),
            "error: page 2 is out of range: the document has 1 pages");
  // Seven numbers cannot form four points. Only the start of the message is compared, so its
  // wording after "corners" may change.
  EXPECT_EQ(call(a, "page_enhance_camera", args(R"({"doc": 1, "page": 1, "corners": [1, 2, 3, 4, 5, 6, 7]})"))
                .rfind("error: corners", 0),
            0u);
  // Three of these points lie on one diagonal, so they span a triangle and no convex
  // quadrilateral.
  EXPECT_EQ(
      call(a, "page_enhance_camera", args(R"({"doc": 1, "page": 1, "corners": [0, 0, 100, 100, 200, 200, 0, 200]})")),
      "error: the four corners must enclose an area (a convex quadrilateral)");

  // Found without corners: within 2 % of the page's longer side.
  const std::string found = call(a, "page_enhance_camera", args(R"({"doc": 1, "page": 1})"));
  ASSERT_EQ(found.rfind("error", 0), std::string::npos) << found;
  EXPECT_NE(found.find("\"detected\":true"), std::string::npos);
  const auto used = numbers_of(found, "corners");
  ASSERT_EQ(used.size(), 8u) << found;
  // The tolerance is 15.36 points, or 32 pixels of the photograph.
  for (std::size_t c = 0; c < 4; ++c)
    EXPECT_LE(std::hypot(used[2 * c] - kSheet[c][0] * to_points, used[2 * c + 1] - kSheet[c][1] * to_points),
              0.02 * 768)
        << "corner " << c;
  // Brings the photographed page back, which the next call needs: its corners are measured on the
  // photograph, not on the straightened sheet.
  const std::string undone = call(a, "edit_undo", args(R"({"doc": 1})"));
  EXPECT_NE(undone.find("Enhance camera image"), std::string::npos) << undone;

  // Given corners (any order) come back rounded; the page is the sheet's
  // longer opposite sides at 150 dpi.
  std::string corners;
  // The extra 0.001 must vanish in the rounding to two decimals: corner 2 is sent as x = 484.801
  // and expected back as 484.8. It is sent first and looked up first, so the reply keeps the
  // caller's order.
  for (const std::size_t c : {2, 0, 3, 1})
    corners += fmt::format("{}{}, {}", corners.empty() ? "" : ", ", kSheet[c][0] * to_points + 0.001,
                           kSheet[c][1] * to_points);
  const std::string given =
      call(a, "page_enhance_camera", args(R"({"doc": 1, "page": 1, "corners": [)" + corners + "]}"));
  ASSERT_EQ(given.rfind("error", 0), std::string::npos) << given;
  EXPECT_NE(given.find("\"detected\":false"), std::string::npos);
  const auto back = numbers_of(given, "corners");
  ASSERT_EQ(back.size(), 8u);
  EXPECT_DOUBLE_EQ(back[0], std::round(kSheet[2][0] * to_points * 100) / 100);
  ASSERT_EQ(call(a, "doc_save", args(R"({"doc": 1, "path": ")" + (dir / "straight.pdf").string() + R"("})"))
                .rfind("error", 0),
            std::string::npos);
  const auto info = cos::testing::capture({"pdfinfo", (dir / "straight.pdf").string()});
  ASSERT_TRUE(info && info->status == 0);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(info->out, m, std::regex(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)")));
  // The bottom edge, about 812.2 pixels, beats the top's 721.7 and gives 389.9 points. The right
  // edge, about 1130.4 pixels, gives a height of 542.6.
  const double wide = std::max(std::hypot(980 - 260, 260 - 210), std::hypot(1010 - 200, 1390 - 1330)) * to_points;
  const double high = std::max(std::hypot(200 - 260, 1330 - 210), std::hypot(1010 - 980, 1390 - 260)) * to_points;
  EXPECT_NEAR(std::stod(m[1]), wide, 1.0);
  EXPECT_NEAR(std::stod(m[2]), high, 1.0);
  // The straightened page is the sheet: nearly white.
  const auto gray = cos::testing::capture({"pdftoppm", "-r", "20", "-gray", (dir / "straight.pdf").string()});
  ASSERT_TRUE(gray && gray->status == 0);
  const std::string& pgm = gray->out;
  // The header of a binary PGM ends with the maximum value and one newline, and the gray bytes
  // follow.
  const std::size_t header = pgm.find("255\n") + 4;
  std::size_t pale = 0;
  // Without the cast a signed char would make 240 negative, and pale pixels would not count.
  for (std::size_t i = header; i < pgm.size(); ++i) pale += static_cast<unsigned char>(pgm[i]) > 200;
  // More than 97 % pale, in whole numbers. Leftover dark ground along the edges would push the
  // share down.
  EXPECT_GT(pale * 100, (pgm.size() - header) * 97);

  // Nothing to find on a blank page.
  ASSERT_EQ(call(a, "doc_create", args(R"({"from": "blank"})")).rfind("error", 0), std::string::npos);
  EXPECT_EQ(call(a, "page_enhance_camera", args(R"({"doc": 2, "page": 1})")),
            "error: the document's edges could not be found on this page: pass `corners` [x1, y1, x2, y2, x3, y3, "
            "x4, y4]");
}

}  // namespace
}  // namespace tavrel::automation::testing
