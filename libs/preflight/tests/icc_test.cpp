/*
 * Checks the sRGB profile that icc::srgb() builds in two ways: byte by byte against the layout of
 * an ICC file, and by having Little CMS convert colours with it. The first test pins offsets,
 * sizes and values, the second shows that a colour engine agrees with its own sRGB profile.
 */
#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <cstring>

#include "preflight/icc.h"

namespace tavrel::preflight {
namespace {

// ICC numbers are big-endian: 00 00 09 D8 reads as 0x9D8 = 2520. Neither this helper nor text_at
// checks bounds, so the size is asserted before they are used.
std::uint32_t be32(const icc::Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

std::string text_at(const icc::Bytes& b, std::size_t at, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data()) + at, n);
}

TEST(Icc, HeaderTableAndCurve) {
  const icc::Bytes p = icc::srgb();
  ASSERT_EQ(p.size(), 2520u);
  EXPECT_EQ(be32(p, 0), 2520u);
  EXPECT_EQ(be32(p, 8), 0x02100000u);
  EXPECT_EQ(text_at(p, 12, 12), "mntrRGB XYZ ");
  EXPECT_EQ(text_at(p, 36, 4), "acsp");
  EXPECT_EQ(be32(p, 68), 0x0000F6D6u);
  EXPECT_EQ(be32(p, 72), 0x00010000u);
  EXPECT_EQ(be32(p, 76), 0x0000D32Du);
  EXPECT_EQ(be32(p, 128), 9u);
  struct Entry {
    const char* signature;
    std::uint32_t offset, size;
  };
  // The 128-byte header, the count (4) and nine entries of 12 bytes end at 240, where the first
  // tag starts. Tags are aligned to 4 bytes: 344 + 33 = 377, so the next begins at 380. The three
  // curves share one block, which ends at 460 + 2060 = 2520, the file size.
  const std::array<Entry, 9> table{{{"desc", 240, 104},
                                    {"cprt", 344, 33},
                                    {"wtpt", 380, 20},
                                    {"rXYZ", 400, 20},
                                    {"gXYZ", 420, 20},
                                    {"bXYZ", 440, 20},
                                    {"rTRC", 460, 2060},
                                    {"gTRC", 460, 2060},
                                    {"bTRC", 460, 2060}}};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::size_t at = 132 + 12 * i;
    EXPECT_EQ(text_at(p, at, 4), table[i].signature);
    EXPECT_EQ(be32(p, at + 4), table[i].offset) << table[i].signature;
    EXPECT_EQ(be32(p, at + 8), table[i].size) << table[i].signature;
  }
  // Rows are red, green and blue, columns X, Y and Z in 16.16 fixed point. The Y values add up to
  // exactly 0x10000, or 1.0.
  const std::array<std::array<std::uint32_t, 3>, 3> colorants{
      {{0x6FA4, 0x38F6, 0x038F}, {0x6296, 0xB787, 0x18DC}, {0x24A2, 0x0F83, 0xB6CF}}};
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(be32(p, 400 + 20 * c + 8 + 4 * k), colorants[c][k]);
  EXPECT_EQ(text_at(p, 344 + 8, 24), "No copyright, use freely");
  EXPECT_EQ(text_at(p, 240 + 12, 13), "sRGB (Tavrel)");
  const auto entry = [&](std::size_t j) { return (std::uint32_t{p[460 + 12 + 2 * j]} << 8) | p[460 + 12 + 2 * j + 1]; };
  // The first entries lie on the straight part of the sRGB curve: entry 1 is 65535 / (1023 *
  // 12.92) = 4.96, rounded to 5.
  const std::vector<std::pair<std::size_t, std::uint32_t>> samples = {
      {0, 0},       {1, 5},       {10, 50},      {11, 55},      {100, 634},   {255, 3315},
      {511, 13998}, {512, 14057}, {1000, 62233}, {1022, 65389}, {1023, 65535}};
  for (const auto& [j, v] : samples) EXPECT_EQ(entry(j), v) << j;
  EXPECT_EQ(icc::srgb(), p);
}

TEST(Icc, AColourEngineReadsItAsItsOwnSrgb) {
  const icc::Bytes p = icc::srgb();
  cmsHPROFILE ours = cmsOpenProfileFromMem(p.data(), static_cast<cmsUInt32Number>(p.size()));
  ASSERT_NE(ours, nullptr);
  cmsHPROFILE reference = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM a = cmsCreateTransform(ours, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
  cmsHTRANSFORM b = cmsCreateTransform(reference, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The grey tests the middle of the curve; the other colours use only its two ends, 0 and 255.
  const std::array<std::array<std::uint8_t, 3>, 5> colours{
      {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 128, 128}, {255, 255, 255}}};
  for (const auto& rgb : colours) {
    cmsCIELab x{}, y{};
    cmsDoTransform(a, rgb.data(), &x, 1);
    cmsDoTransform(b, rgb.data(), &y, 1);
    EXPECT_LT(cmsDeltaE(&x, &y), 1.0) << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
  }
  cmsDeleteTransform(a);
  cmsDeleteTransform(b);
  cmsCloseProfile(ours);
  cmsCloseProfile(reference);
  cmsCloseProfile(lab);
}

}  // namespace
}  // namespace tavrel::preflight
