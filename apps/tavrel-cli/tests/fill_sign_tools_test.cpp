// Fill & Sign from a script on a Letter page: a picture signature placed
// and read back by qpdf and pdftoppm, its two preview layers, and a WebP
// refused.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "cli_fixture.h"
#include "create/pixels.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::run_script;
using testing::TempDir;
using testing::write_file;

// A 300 × 100 picture: a dark bar across a transparent ground.
std::string signature_png() {
  // Zero in all four channels leaves each pixel transparent; only rows 40 to 59 and columns 10 to
  // 289 are then made opaque.
  std::vector<std::uint8_t> rgba(300 * 100 * 4, 0);
  for (int y = 40; y < 60; ++y)
    for (int x = 10; x < 290; ++x) {
      std::uint8_t* px = rgba.data() + (y * 300 + x) * 4;
      px[0] = 10, px[1] = 20, px[2] = 120, px[3] = 255;
    }
  const auto file = create::encode_png(300, 100, 4, rgba, 6).value();
  return std::string(file.begin(), file.end());
}

TEST(FillSignConsole, PictureSignatureInOtherReaders) {
  TempDir dir;
  write_file(dir / "letter.pdf", testing::letter_pages(1));
  write_file(dir / "sig.png", signature_png());
  write_file(dir / "sig.webp", "RIFF\x24\x00\x00\x00WEBPVP8 ");
  const std::string file = (dir / "letter.pdf").string();
  // The final doc_save gives no path and so writes back over letter.pdf, the file that qpdf and
  // pdftoppm read below. The y in "at" counts down from the top of the page: 300 on a page 792
  // high is 492 in PDF coordinates.
  const auto r = run_script(dir, R"([{"tool": "doc_open", "args": {"path": ")" + file + R"("}},
      {"tool": "fill_sign_add", "args": {"doc": 1, "page": 1, "type": "signature", "path": ")" +
                                     (dir / "sig.png").string() + R"(", "at": [300, 300]}},
      {"tool": "comment_image_preview", "args": {"doc": 1, "page": 1, "index": 1, "layer": "image"}},
      {"tool": "comment_image_preview", "args": {"doc": 1, "page": 1, "index": 1, "dpi": 72}},
      {"tool": "doc_save", "args": {"doc": 1}}])");
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("\"undo\": \"Add signature\""), std::string::npos) << r.out;
  // The image layer keeps the picture's own 300 × 100 pixels, while the preview at 72 dpi has the
  // size of the whole Letter page, 612 × 792.
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"("height":100,[^\n]*"width":300)"))) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"("height":792,[^\n]*"width":612)"))) << r.out;

  // The rewrite in QDF form without object streams leaves the dictionaries as plain text, so the
  // searches below can find their keys.
  const auto dump = capture({"qpdf", "--qdf", "--object-streams=disable", file, (dir / "plain.pdf").string()});
  ASSERT_TRUE(dump);
  const auto plain = cos::testing::read_file(dir / "plain.pdf");
  ASSERT_TRUE(plain);
  const std::string text(plain->begin(), plain->end());
  EXPECT_NE(text.find("/Subtype /Stamp"), std::string::npos);
  EXPECT_NE(text.find("/Name /LVCustomSignature"), std::string::npos);
  EXPECT_NE(text.find("/LVPictureImage true"), std::string::npos);
  // 96 × 32 pt, the middle of its left edge at (300, 492).
  EXPECT_TRUE(
      std::regex_search(text, std::regex(R"(/Rect \[\s*300(\.0*)?\s+476(\.0*)?\s+396(\.0*)?\s+508(\.0*)?\s*\])")));
  const auto warnings = testing::qpdf_check(file);
  ASSERT_TRUE(warnings);
  EXPECT_EQ(*warnings, "");
  // At 72 dpi one pixel is one point, so the boxes below are page points counted from the top.
  const auto drawn = capture({"pdftoppm", "-r", "72", file, (dir / "p").string()}, true);
  ASSERT_TRUE(drawn);
  ASSERT_EQ(drawn->status, 0);
  const testing::Picture page = testing::read_ppm(dir / "p-1.ppm");
  ASSERT_EQ(page.width, 612);
  // The bar's ink inside the stamp; white outside it.
  EXPECT_TRUE(page.inked({310, 298, 390, 302}));
  // The stamp covers rows 284 to 316, and at 0.32 point per pixel the bar fills about 296.8 to
  // 303.2. This box lies inside the stamp but above the bar, so it stays white only if the
  // picture's transparency is kept.
  EXPECT_FALSE(page.inked({300, 285, 396, 293}));
  EXPECT_FALSE(page.inked({300, 400, 400, 500}));

  // This run opens the file saved above. Both output streams are searched, so the check doesn't
  // depend on which one carries the message.
  const auto refused = run_script(dir, R"([{"tool": "doc_open", "args": {"path": ")" + file + R"("}},
      {"tool": "fill_sign_add", "args": {"doc": 1, "page": 1, "type": "initials", "path": ")" +
                                           (dir / "sig.webp").string() + R"(", "at": [100, 100]}}])");
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE((refused.out + refused.err).find("Choose a PNG or JPEG image."), std::string::npos)
      << refused.out << refused.err;
}

}  // namespace
}  // namespace tavrel::cli
