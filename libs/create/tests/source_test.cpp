/*
 * Runs source_kind and decode_text over tables of inputs with exact expected results. Small
 * helpers build the byte vectors, so a row shows only the bytes or offsets that matter to it. Both
 * loops use EXPECT_EQ, which lets the later rows run after one has failed.
 */
#include "create/source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel::create {
namespace {

// A literal passed here ends at its first zero byte, so signatures that contain zeros, such as the
// TIFF ones, are written as byte lists instead.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A 2,000-byte file of spaces with `text` at `at`.
std::vector<std::uint8_t> with_at(std::string_view text, std::size_t at, std::size_t size = 2000) {
  std::vector<std::uint8_t> b(size, ' ');
  // Nothing checks the bounds: at + text.size() must not exceed size. At 1019 the five bytes of
  // %PDF- fill indexes 1019 to 1023, the last of the first 1,024; at 1020 the final one lands on
  // index 1024.
  std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  return b;
}

// A "BM" file whose information-header size field is `header`, `size` bytes long.
std::vector<std::uint8_t> bitmap(std::uint32_t header, std::size_t size) {
  std::vector<std::uint8_t> b(size, 0);
  b[0] = 'B';
  b[1] = 'M';
  // Little-endian at offset 14, cut off where the file ends. With 18 bytes the field just fits (40
  // gives 28 00 00 00); with 17 its top zero byte is dropped, so that row tests length alone. Size
  // must be at least 2 for the letters above.
  for (std::size_t i = 0; i < 4 && 14 + i < size; ++i) b[14 + i] = static_cast<std::uint8_t>(header >> (8 * i));
  return b;
}

// Content outranks the name: notes.txt holding %PDF- is a Pdf. The extension counts once no
// signature matches, as for b.text with header size 41.
TEST(SourceKind, FirstBytesThenName) {
  using K = SourceKind;
  struct Case {
    const char* what;
    std::string name;
    std::vector<std::uint8_t> data;
    std::optional<K> want;
  };
  const std::vector<Case> cases = {
      {"%PDF- ending at byte 1024", "a.bin", with_at("%PDF-", 1019), K::Pdf},
      {"%PDF- reaching past byte 1024", "a.bin", with_at("%PDF-", 1020), std::nullopt},
      {"%PDF- past 1024 of a .txt", "a.txt", with_at("%PDF-", 1020), K::Text},
      {"5-byte %PDF-", "", bytes("%PDF-"), K::Pdf},
      {"4-byte %PDF", "", bytes("%PDF"), std::nullopt},
      {"PDF named .txt", "notes.txt", bytes("xx%PDF-1.7"), K::Pdf},
      {"bare FF D8", "", {0xFF, 0xD8}, K::Image},
      {"GIF8", "", bytes("GIF8"), K::Image},
      {"GIF8 and anything", "", bytes("GIF8z"), K::Image},
      {"PNG", "", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, K::Image},
      {"PNG signature cut", "", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, std::nullopt},
      {"TIFF II", "", {'I', 'I', 0x2A, 0x00}, K::Image},
      {"TIFF MM", "", {'M', 'M', 0x00, 0x2A}, K::Image},
      {"JP2", "", {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A}, K::Image},
      {"J2K codestream", "", {0xFF, 0x4F, 0xFF, 0x51}, K::Image},
      {"image named .txt", "photo.txt", {0xFF, 0xD8, 0xFF}, K::Image},
      {"BM header 40", "", bitmap(40, 18), K::Image},
      {"BM header 124", "", bitmap(124, 18), K::Image},
      {"BM header 41", "", bitmap(41, 18), std::nullopt},
      {"BM header 40, 17 bytes", "", bitmap(40, 17), std::nullopt},
      {"BM header 41 named .text", "b.text", bitmap(41, 18), K::Text},
      {"NOTES.TXT", "NOTES.TXT", {}, K::Text},
      {"report.text", "report.text", {}, K::Text},
      {"notes.txt.gz", "notes.txt.gz", {}, std::nullopt},
      {"notes.txtx", "notes.txtx", {}, std::nullopt},
      {"nothing", "", {}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(source_kind(c.name, c.data), c.want) << c.what;
}

// The surrogate row reads as D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Byte F0 is
// expected as ğ beside E7 but as ð beside E1, so the code page depends on the whole input.
TEST(DecodeText, ByteOrderMarksUtf8AndCodePages) {
  struct Case {
    std::vector<std::uint8_t> in;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{0xFF, 0xFE}, ""},
      {{0xEF, 0xBB, 0xBF}, ""},
      {{0xEF, 0xBB, 0xBF, 0xC3}, "\uFFFD"},
      {{0xEF, 0xBB, 0xBF, 'a', 0xE2, 0x82, 0xAC}, "a€"},
      // UTF-16 both ways, a surrogate pair, a lone surrogate, an odd last byte.
      {{0xFF, 0xFE, 'h', 0, 'i', 0}, "hi"},
      {{0xFE, 0xFF, 0, 'h', 0, 'i'}, "hi"},
      {{0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}, "\U0001F600"},
      {{0xFE, 0xFF, 0xD8, 0x3D, 0, 'x'}, "\uFFFDx"},
      {{0xFE, 0xFF, 0, 'x', 'y'}, "x\uFFFD"},
      // A byte-order mark never falls through to the code pages.
      {{0xFE, 0xFF, 0xF0}, "\uFFFD"},
      // Valid UTF-8 stays, even with windows-1254's letters in it.
      {{'g', 0xC4, 0x9F}, "gğ"},
      {{0x61, 0xF0, 0xE7}, "ağç"},
      {{0xF0, 0xE1}, "ðá"},
      {{0xD0, 0xDD, 0xDE, 0xFD, 0xFE}, "ĞİŞış"},
      // windows-1252: every byte maps, the five holes to C1 controls.
      {{0x80, 0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x9F, 0xFF}, "€\u0081\u008D\u008F\u0090\u009DŸÿ"},
      {{0x8E, 0x9E}, "Žž"},
      // windows-1254 at the places where it differs from 1252.
      {{0x8E, 0x9E, 0xF0}, "\u008E\u009Eğ"},
  };
  for (const auto& c : cases) {
    std::string hex;
    // The label lists the bytes in decimal: FF FE is shown as 255 254.
    for (auto b : c.in) hex += std::to_string(b) + " ";
    EXPECT_EQ(decode_text(c.in), c.want) << hex;
  }
}

}  // namespace
}  // namespace tavrel::create
