// The creation tools from the console: a summary printed by `run`, and a
// script whose saved file pdfinfo reads back; a phone-style photo stored
// sideways becomes an upright page with its JPEG stream unchanged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>

#include "cli_fixture.h"
#include "image_headers.h"

namespace tavrel::cli {
namespace {

using namespace testing;

TEST(CreateTools, BlankSummaryAndImagesSavedAtTheirResolution) {
  const auto blank = run_cli({"run", "doc_create", "from=blank"});
  ASSERT_EQ(blank.code, 0) << blank.err;
  EXPECT_NE(blank.out.find("\"dirty\": true"), std::string::npos) << blank.out;
  EXPECT_NE(blank.out.find("\"name\": \"Untitled.pdf\""), std::string::npos) << blank.out;

  TempDir dir;
  const auto photo = create::testing::jpeg_file(3000, 2000, 72);
  write_file(dir / "photo.jpg", std::string(photo.begin(), photo.end()));
  write_file(dir / "steps.json", R"([{"tool": "doc_create", "args": {"from": "images", "dpi": 300, "paths": [")" +
                                     (dir / "photo.jpg").string() + R"("]}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                     (dir / "photo.pdf").string() + R"("}}])");
  const auto r = run_cli({"run", "--script", (dir / "steps.json").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto info = cos::testing::capture({"pdfinfo", (dir / "photo.pdf").string()});
  ASSERT_TRUE(info && info->status == 0);
  EXPECT_TRUE(std::regex_search(info->out, std::regex(R"(\nPage size:\s+720 x 480 pts)"))) << info->out;
  EXPECT_TRUE(std::regex_search(info->out, std::regex(R"((^|\n)Title:\s+photo\n)"))) << info->out;
}

// A binary PPM's size and pixels.
struct Pixels {
  unsigned width = 0, height = 0;
  std::string rgb;
};
Pixels ppm(const std::string& file) {
  std::istringstream in(file);
  std::string magic;
  Pixels p;
  unsigned max = 0;
  in >> magic >> p.width >> p.height >> max;
  in.get();
  p.rgb = file.substr(static_cast<std::size_t>(in.tellg()));
  return p;
}

TEST(CreateTools, SidewaysPhonePhotoBecomesAnUprightPage) {
  // ImageMagick's -orient writes the tag into the photo's EXIF data, so the
  // photo gets EXIF data first, as a phone's has.
  const auto version = cos::testing::capture({"convert-im6.q16", "-version"});
  if (!version || version->status != 0) GTEST_SKIP() << "ImageMagick is not installed";
  TempDir dir;
  const auto base = cos::testing::capture({"convert-im6.q16", "(", "-size", "32x16", "xc:red", "xc:lime", "+append",
                                           ")", "(", "-size", "32x16", "xc:blue", "xc:white", "+append", ")", "-append",
                                           "-quality", "95", "jpg:-"});
  ASSERT_TRUE(base && base->status == 0);
  const auto exif = create::testing::app1_exif(create::testing::exif_tiff({.orientation = 1}));
  std::string tagged = base->out;
  tagged.insert(tagged.begin() + 2, exif.begin(), exif.end());
  write_file(dir / "tagged.jpg", tagged);
  const auto photo = dir / "photo.jpg";
  const auto turned =
      cos::testing::capture({"convert-im6.q16", (dir / "tagged.jpg").string(), "-orient", "RightTop", photo.string()});
  ASSERT_TRUE(turned && turned->status == 0);

  write_file(dir / "steps.json", R"([{"tool": "doc_create", "args": {"from": "images", "paths": [")" + photo.string() +
                                     R"("]}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                     (dir / "photo.pdf").string() + R"("}}])");
  const auto r = run_cli({"run", "--script", (dir / "steps.json").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string pdf = (dir / "photo.pdf").string();

  // Stored 64 × 32, turned a quarter: a page 32 points wide and 64 high.
  const auto info = cos::testing::capture({"pdfinfo", pdf});
  ASSERT_TRUE(info && info->status == 0);
  EXPECT_TRUE(std::regex_search(info->out, std::regex(R"(\nPage size:\s+32 x 64 pts)"))) << info->out;
  // The image is the stored JPEG: listed at its stored size, and extracted
  // byte for byte.
  const auto list = cos::testing::capture({"pdfimages", "-list", pdf});
  ASSERT_TRUE(list && list->status == 0);
  EXPECT_TRUE(std::regex_search(list->out, std::regex(R"(\n\s+1\s+0\s+image\s+64\s+32\s+rgb\s+3\s+8\s+jpeg\s)")))
      << list->out;
  const auto extracted = cos::testing::capture({"pdfimages", "-j", pdf, (dir / "out").string()});
  ASSERT_TRUE(extracted && extracted->status == 0);
  const auto original = cos::testing::read_file(photo);
  const auto embedded = cos::testing::read_file(dir / "out-000.jpg");
  ASSERT_TRUE(original && embedded);
  EXPECT_TRUE(*original == *embedded);

  // Drawn, the page is the photo as ImageMagick turns it upright.
  const auto drawn = cos::testing::capture({"pdftoppm", "-r", "72", "-singlefile", pdf});
  const auto want = cos::testing::capture({"convert-im6.q16", photo.string(), "-auto-orient", "ppm:-"});
  ASSERT_TRUE(drawn && want);
  const Pixels a = ppm(drawn->out), b = ppm(want->out);
  ASSERT_EQ(a.width, 32u);
  ASSERT_EQ(a.height, 64u);
  ASSERT_EQ(b.width, a.width);
  ASSERT_EQ(b.height, a.height);
  ASSERT_EQ(a.rgb.size(), b.rgb.size());
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i)
    wrong += std::abs(int{static_cast<unsigned char>(a.rgb[i])} - int{static_cast<unsigned char>(b.rgb[i])}) > 48;
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace tavrel::cli
