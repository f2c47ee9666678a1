// Pictures: header sizes, the pixel limits applied before anything is
// decoded, PNG and GIF decoding into samples and alpha, and the exact
// messages of every refusal. The files are written by the tests.
#include <gtest/gtest.h>

#include "image_fixtures.h"
#include "xfa/image.h"

namespace tavrel::xfa::image {
namespace {

using testing::Bytes;
using testing::gif;
using testing::GifFrame;
using testing::png;
using testing::PngSpec;

// Tests compare this text whole, so it must match the library's message character for character.
const std::string kTooMany = "an image has more than 20 million pixels and is left out";
// Called with an empty string it gives the shared prefix alone, which lets a test check how a
// message begins when the decoder's own wording isn't fixed.
std::string left_out(std::string_view why) {
  return "an image could not be decoded and is left out: " + std::string(why);
}

// An IHDR that announces the size; the data holds only a stub.
Bytes png_header(std::uint32_t w, std::uint32_t h) {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  testing::put_be32(b, w);
  testing::put_be32(b, h);
  // Depth 8, gray, no interlace, then four zero bytes where the CRC belongs. The file ends there,
  // so the size can be read but there are no pixels to decode.
  b.insert(b.end(), {8, 0, 0, 0, 0, 0, 0, 0, 0});
  return b;
}

Bytes gray_png(std::uint32_t w, std::uint32_t h) {
  PngSpec s;
  s.width = w;
  s.height = h;
  s.colour_type = 0;
  // Gray has one channel, so png() reads exactly w * h values.
  s.values.resize(std::size_t{w} * h, 7);
  return png(s);
}

TEST(ImageHeader, SizeFromEachFormat) {
  // JPEG stores the height before the width, both big-endian: 0, 30 and then 0, 40 must come back
  // as 40 by 30.
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 30, 0, 40, 3, 1, 0x11, 0};
  // GIF sizes are little-endian: 0x2C, 0x01 is 0x012C, or 300. These ten bytes are the least that
  // hold both sizes, and the nine-byte case below loses half of the height.
  const Bytes gif_head = {'G', 'I', 'F', '8', '7', 'a', 0x2C, 0x01, 0x10, 0};
  using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  const Bytes short_png = [] {
    Bytes b = png_header(3, 3);
    // The height fills bytes 20 to 23, so a length of 23 cuts off its last byte.
    b.resize(23);
    return b;
  }();
  const std::pair<Bytes, Size> cases[] = {
      {jpeg, Size{{40, 30}}},
      {png_header(300, 200), Size{{300, 200}}},
      {png_header(0, 10), std::nullopt},
      {short_png, std::nullopt},
      {gif_head, Size{{300, 16}}},
      {Bytes(gif_head.begin(), gif_head.begin() + 9), std::nullopt},
      {Bytes{'B', 'M', 0, 0}, std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(header_size(cases[i].first), cases[i].second) << i;
}

// Two limits share one message. 65,536 by 1 is far below 20 million pixels and is refused for its
// side alone, while 5,000 by 4,001 has short sides but 20,005,000 pixels.
TEST(ImageDecode, LimitsComeBeforeDecoding) {
  // The headers alone: nothing after them could be decoded.
  EXPECT_EQ(decode(png_header(65'536, 1)).error(), kTooMany);
  EXPECT_EQ(decode(png_header(5'000, 4'001)).error(), kTooMany);
  // Exactly at the limits the decoder is asked, and fails on the stub.
  EXPECT_EQ(decode(png_header(5'000, 4'000)).error().rfind(left_out(""), 0), 0u);
  EXPECT_NE(decode(png_header(5'000, 4'000)).error(), kTooMany);
  // The longest side allowed, in a complete file, so this one must decode.
  const auto wide = decode(gray_png(65'535, 1));
  ASSERT_TRUE(wide) << wide.error();
  EXPECT_EQ(wide->width, 65'535u);
  EXPECT_EQ(wide->samples.size(), 65'535u);

  // A small screen holding a huge first frame.
  const Bytes huge = gif(10, 10, {}, {GifFrame{0, 0, 60'000, 60'000, false, {}}});
  // The screen has only 100 pixels and each frame side is under 65,536, so the refusal must come
  // from the frame's own 3.6 billion pixels.
  EXPECT_EQ(decode(huge).error(), kTooMany);
}

TEST(ImageDecode, RefusalsSayWhy) {
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 30, 0, 40, 3, 1, 0x11, 0};
  // Same as the JPEG above but with a height of zero, which moves the refusal from the format to
  // the header.
  const Bytes bad_jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 0, 0, 40, 3, 1, 0x11, 0};
  Bytes truncated = gray_png(20, 20);
  // IEND takes 12 bytes and the CRC of IDAT 4, so cutting 30 reaches into the compressed pixels
  // while the header stays whole.
  truncated.resize(truncated.size() - 30);
  const std::pair<Bytes, std::string> cases[] = {
      {jpeg, left_out("not a PNG or GIF")},
      {bad_jpeg, left_out("unreadable header")},
      {png_header(0, 10), left_out("unreadable header")},
      {Bytes{}, left_out("unreadable header")},
      {Bytes{'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, left_out("unreadable header")},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(decode(cases[i].first).error(), cases[i].second) << i;
  // The decoder's own text follows the colon.
  const auto broken = decode(truncated);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().rfind(left_out(""), 0), 0u);
  EXPECT_GT(broken.error().size(), left_out("").size());
}

TEST(ImageDecode, PngColourTypesBecomeGrayOrRgbWithAlpha) {
  PngSpec palette;
  palette.width = 2;
  palette.colour_type = 3;
  palette.values = {0, 1};
  palette.palette = {255, 0, 0, 0, 0, 255};
  auto plain = decode(png(palette));
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->color_space, "DeviceRGB");
  EXPECT_EQ(plain->samples, (Bytes{255, 0, 0, 0, 0, 255}));
  EXPECT_FALSE(plain->alpha);

  // One alpha byte per palette entry: entry 0 stays opaque and entry 1 becomes clear, and the
  // pixels use them in that order.
  palette.transparency = {255, 0};
  auto clear = decode(png(palette));
  ASSERT_TRUE(clear) << clear.error();
  EXPECT_EQ(clear->color_space, "DeviceRGB");
  EXPECT_EQ(clear->alpha, (Bytes{255, 0}));

  PngSpec deep;
  deep.width = 2;
  deep.colour_type = 0;
  deep.depth = 16;
  // Samples come out as 8 bits: 0x8000 becomes 128.
  deep.values = {0xFFFF, 0x8000};
  auto gray = decode(png(deep));
  ASSERT_TRUE(gray) << gray.error();
  EXPECT_EQ(gray->color_space, "DeviceGray");
  EXPECT_EQ(gray->samples, (Bytes{255, 128}));

  PngSpec low;
  low.width = 3;
  low.colour_type = 0;
  low.depth = 2;
  // Two-bit values run from 0 to 3 and are stretched to the full range in steps of 255 / 3 = 85.
  low.values = {0, 1, 3};
  auto raised = decode(png(low));
  ASSERT_TRUE(raised) << raised.error();
  EXPECT_EQ(raised->samples, (Bytes{0, 85, 255}));

  PngSpec rgba;
  rgba.colour_type = 6;
  rgba.width = 2;
  // Both alpha values are 255, so the result must carry no alpha at all, just three samples per
  // pixel.
  rgba.values = {1, 2, 3, 255, 4, 5, 6, 255};
  auto opaque = decode(png(rgba));
  ASSERT_TRUE(opaque) << opaque.error();
  EXPECT_EQ(opaque->samples, (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(opaque->alpha);
}

TEST(ImageDecode, InterlacedFilesEqualTheirPlainTwins) {
  PngSpec s;
  s.width = 13;
  s.height = 11;
  s.colour_type = 2;
  // 13 by 11 is no multiple of the 8 by 8 interlace pattern, so passes end in partial blocks. The
  // step of 7 gives every pixel a different red value, so a misplaced pixel shows.
  for (std::uint32_t i = 0; i < s.width * s.height * 3; ++i)
    s.values.push_back(static_cast<std::uint16_t>(i * 7 % 256));
  const auto flat = decode(png(s));
  s.interlaced = true;
  const auto laced = decode(png(s));
  ASSERT_TRUE(flat && laced);
  EXPECT_EQ(flat->samples, laced->samples);
  EXPECT_EQ(laced->width, 13u);

  GifFrame f{0, 0, 9, 10, false, {}};
  // Indices stay within the seven colours below. Each row starts 3 further on modulo 7, so
  // neighbouring rows differ and a wrong row order shows; the interlaced file stores them as 0, 8,
  // 4, 2, 6, 1, 3, 5, 7, 9.
  for (int i = 0; i < 90; ++i) f.indices.push_back(static_cast<std::uint8_t>(i * 5 % 7));
  const Bytes colours = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9, 1, 2, 3, 200, 100, 50};
  const auto g_flat = decode(gif(9, 10, colours, {f}));
  f.interlaced = true;
  const auto g_laced = decode(gif(9, 10, colours, {f}));
  ASSERT_TRUE(g_flat) << g_flat.error();
  ASSERT_TRUE(g_laced) << g_laced.error();
  EXPECT_EQ(g_flat->samples, g_laced->samples);
  EXPECT_EQ(g_flat->color_space, "DeviceRGB");
  EXPECT_EQ(g_flat->samples.size(), 90u * 3);
}

TEST(ImageDecode, GifFirstFrameGraysAndTransparency) {
  // Entry 3 is red and only frames after the first use it. A gray result therefore shows that
  // later frames were ignored and that an unused palette colour doesn't force RGB.
  const Bytes grays = {0, 0, 0, 128, 128, 128, 255, 255, 255, 255, 0, 0};
  std::vector<GifFrame> frames;
  for (std::uint8_t k = 0; k < 5; ++k)
    frames.push_back(GifFrame{0, 0, 2, 1, false, {k == 0 ? std::uint8_t{1} : std::uint8_t{3}, 2}});
  const auto first = decode(gif(2, 1, grays, frames));
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->color_space, "DeviceGray");
  EXPECT_EQ(first->samples, (Bytes{128, 255}));
  EXPECT_FALSE(first->alpha);

  // One transparent pixel; a frame smaller than its screen leaves the rest
  // transparent too.
  const auto clear = decode(gif(3, 1, grays, {GifFrame{0, 0, 2, 1, false, {0, 2}, 0}}));
  ASSERT_TRUE(clear) << clear.error();
  EXPECT_EQ(clear->color_space, "DeviceGray");
  // Pixel 0 has the transparent index 0, pixel 1 is white and opaque, and pixel 2 lies outside the
  // two-pixel frame.
  EXPECT_EQ(clear->alpha, (Bytes{0, 255, 0}));
  EXPECT_EQ(clear->width, 3u);
}

}  // namespace
}  // namespace tavrel::xfa::image
