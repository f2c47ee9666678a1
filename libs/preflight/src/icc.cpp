/*
 * Builds an sRGB display profile in memory as big-endian ICC bytes. The helpers append to a
 * growing buffer, the tag builders each make the data of one tag, and `srgb` joins header, tag
 * table and tag data. Header and table have sizes known in advance, so tag offsets can be worked
 * out while the data is still being gathered. No state outlives a call.
 */
#include "preflight/icc.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace tavrel::preflight::icc {
namespace {

void put32(Bytes& out, std::uint32_t v) {
  // The most significant byte goes first, as ICC needs. `shift` must be signed: it ends the loop
  // by reaching -8.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void put_text(Bytes& out, std::string_view text) {
  for (char c : text) out.push_back(static_cast<std::uint8_t>(c));
}

void zeros(Bytes& out, std::size_t n) { out.insert(out.end(), n, 0); }

// value × 65,536, halves away from zero, clamped to 32 bits; NaN gives 0.
std::uint32_t s15fixed16(double value) {
  if (std::isnan(value)) return 0;
  const double scaled = std::round(value * 65536.0);
  const double lo = std::numeric_limits<std::int32_t>::min();
  const double hi = std::numeric_limits<std::int32_t>::max();
  const double clamped = scaled < lo ? lo : scaled > hi ? hi : scaled;
  // The step through a signed integer keeps negative values as two's complement: -1.0 becomes
  // 0xFFFF0000. Converting a negative double straight to unsigned would be undefined.
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(clamped));
}

// A tag's type signature and reserved bytes, with room for all of it.
Bytes tag_start(std::string_view type, std::size_t size) {
  Bytes out;
  out.reserve(size);
  put_text(out, type);
  zeros(out, 4);
  return out;
}

}  // namespace

Bytes desc() {
  Bytes out = tag_start("desc", 104);
  constexpr std::string_view name = "sRGB (Tavrel)";
  // The count includes the closing zero: 13 characters give 14. With 8 bytes of start, 4 of count
  // and 78 of zeros this makes the 104 reserved.
  put32(out, static_cast<std::uint32_t>(name.size() + 1));
  put_text(out, name);
  out.push_back(0);
  // Unicode language and count, ScriptCode code and count, and the
  // ScriptCode description's 67 bytes.
  zeros(out, 4 + 4 + 2 + 1 + 67);
  return out;
}

Bytes text() {
  Bytes out = tag_start("text", 33);
  put_text(out, "No copyright, use freely");
  out.push_back(0);
  return out;
}

Bytes xyz(double x, double y, double z) {
  Bytes out = tag_start("XYZ ", 20);
  for (double v : {x, y, z}) put32(out, s15fixed16(v));
  return out;
}

Bytes curve() {
  constexpr std::uint32_t kEntries = 1024;
  Bytes out = tag_start("curv", 12 + 2 * kEntries);
  put32(out, kEntries);
  for (std::uint32_t j = 0; j < kEntries; ++j) {
    const double x = static_cast<double>(j) / 1023.0;
    // The sRGB decoding curve, from encoded to linear. Entries 0 to 41 fall on the straight part
    // (41 / 1023 is about 0.0401) and 42 onwards on the power part; the ends come out as 0 and
    // 65535.
    const double linear = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    const double entry = std::round(linear * 65535.0);
    put16(out, static_cast<std::uint16_t>(entry < 0 ? 0 : entry > 65535 ? 65535 : entry));
  }
  return out;
}

Bytes srgb() {
  struct Tag {
    std::string_view signature;
    Bytes data;
  };
  // The red curve must stay last: after the loop below, `trc_offset` and `trc_size` hold the
  // values of the last tag.
  const std::array<Tag, 7> tags{{
      {"desc", desc()},
      {"cprt", text()},
      {"wtpt", xyz(0.9642, 1.0, 0.8249)},
      {"rXYZ", xyz(0.4361, 0.2225, 0.0139)},
      {"gXYZ", xyz(0.3851, 0.7169, 0.0971)},
      {"bXYZ", xyz(0.1431, 0.0606, 0.7141)},
      {"rTRC", curve()},
  }};
  constexpr std::uint32_t kHeader = 128;
  // A count, then 12 bytes per entry: the seven tags above and two that share data. Offsets rest
  // on this size, so a new tag must change both nines.
  constexpr std::uint32_t kTable = 4 + 9 * 12;

  Bytes table;
  table.reserve(kTable);
  Bytes data;
  data.reserve(2280);
  put32(table, 9);
  std::uint32_t trc_offset = 0;
  std::uint32_t trc_size = 0;
  for (const Tag& tag : tags) {
    const auto offset = static_cast<std::uint32_t>(kHeader + kTable + data.size());
    const auto size = static_cast<std::uint32_t>(tag.data.size());
    put_text(table, tag.signature);
    put32(table, offset);
    put32(table, size);
    data.insert(data.end(), tag.data.begin(), tag.data.end());
    // Pads to a multiple of 4 so that the next tag starts aligned. After `cprt` the data is 104 +
    // 33 = 137 bytes long, so 3 zeros follow; the table keeps the unpadded 33.
    zeros(data, (4 - data.size() % 4) % 4);
    trc_offset = offset;
    trc_size = size;
  }
  // The green and blue curves share the red one's data.
  for (std::string_view signature : {"gTRC", "bTRC"}) {
    put_text(table, signature);
    put32(table, trc_offset);
    put32(table, trc_size);
  }

  Bytes out;
  const auto total = static_cast<std::uint32_t>(kHeader + kTable + data.size());
  out.reserve(total);
  put32(out, total);
  zeros(out, 4);
  for (std::uint8_t b : {0x02, 0x10, 0x00, 0x00}) out.push_back(b);
  put_text(out, "mntrRGB XYZ ");
  zeros(out, 12);
  put_text(out, "acsp");
  // The header fields must add up to 128 bytes: 40 are written up to here, these zeros bring it to
  // 68, the white point to 80 and the last 48 zeros to 128.
  zeros(out, 4 + 4 + 4 + 4 + 8 + 4);
  for (double v : {0.9642, 1.0, 0.8249}) put32(out, s15fixed16(v));
  zeros(out, 4 + 44);
  out.insert(out.end(), table.begin(), table.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace tavrel::preflight::icc
