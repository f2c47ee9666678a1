/*
 * Builds a ZIP archive in memory from classic 32-bit records. Zip::add() appends the local header,
 * name and data to one buffer and the matching central directory entry to another; finish() joins
 * the two and closes them with the end record. fits() guards the field widths, and add() asks it
 * before it writes, so a refused entry leaves the archive as it was.
 */
#include "office/zip.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace tavrel::office::zip {
namespace {

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kLocalHeader = 30;
constexpr std::uint64_t kCentralHeader = 46;
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kUtf8Names = 0x0800;
constexpr std::uint16_t kDate = 0x0021;  // 1 January 1980

const std::array<std::uint32_t, 256>& crc_table() {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      // The reflected CRC-32 polynomial, because bits are taken lowest first.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

// ZIP fields are little-endian. Higher bits are cut off silently, so add() relies on fits() for
// the range.
void put16(std::string& out, std::uint64_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint64_t v) {
  put16(out, v & 0xFFFF);
  put16(out, (v >> 16) & 0xFFFF);
}

// Raw deflate (no zlib header or trailer) at level 6.
std::string deflate_raw(std::string_view bytes) {
  z_stream z{};
  // Negative window bits ask zlib for the raw format with a 32 KiB window, which is what ZIP
  // method 8 holds.
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  std::string out;
  std::array<unsigned char, 65536> chunk{};
  std::size_t at = 0;
  int flush = Z_NO_FLUSH;
  int result = Z_OK;
  do {
    if (z.avail_in == 0 && flush != Z_FINISH) {
      // avail_in is narrower than size_t, so input goes in slices of at most 1 GiB.
      const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1u << 30);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
      z.avail_in = static_cast<uInt>(n);
      at += n;
      // Set together with the last slice. Empty input gets here in the first round too and still
      // yields a complete stream.
      if (at == bytes.size()) flush = Z_FINISH;
    }
    z.next_out = chunk.data();
    z.avail_out = static_cast<uInt>(chunk.size());
    result = deflate(&z, flush);
    if (result == Z_STREAM_ERROR) {
      deflateEnd(&z);
      throw std::runtime_error("deflate failed");
    }
    // What is left in avail_out was not written. The loop goes on with a fresh chunk until zlib
    // reports the end of the stream.
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - z.avail_out);
  } while (result != Z_STREAM_END);
  deflateEnd(&z);
  return out;
}

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
  const auto& table = crc_table();
  std::uint32_t c = 0xFFFFFFFFu;
  for (char ch : bytes) c = table[(c ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

bool fits(std::uint64_t entries, std::uint64_t offset, std::uint64_t name_size, std::uint64_t stored,
          std::uint64_t plain, std::uint64_t directory) {
  // entries is the count before this one, so 65534 passes and the archive can reach 65535.
  // Bounding the terms first also keeps the 64-bit sum below from wrapping.
  if (entries >= 0xFFFF || name_size > 0xFFFF || stored > kMax32 || plain > kMax32 || offset > kMax32) return false;
  // The entry's end is where the central directory starts, and the directory
  // grows by this entry's header: both are 32-bit fields of the end record.
  return offset + kLocalHeader + name_size + stored <= kMax32 && directory + kCentralHeader + name_size <= kMax32;
}

bool Zip::add(std::string_view name, std::string_view bytes, bool compress) {
  const std::uint64_t offset = archive_.size();
  // Sizes that cannot fit are refused before any work is spent on them.
  if (!fits(count_, offset, name.size(), 0, bytes.size(), directory_.size())) return false;
  const std::uint32_t crc = crc32(bytes);
  const std::string packed = compress ? deflate_raw(bytes) : std::string();
  const std::string_view data = compress ? std::string_view(packed) : bytes;
  // The first check passed 0 for the stored size, unknown until now; this one has the real size.
  // Nothing has been appended yet.
  if (!fits(count_, offset, name.size(), data.size(), bytes.size(), directory_.size())) return false;
  const std::uint16_t method = compress ? 8 : 0;

  // From the flags to the extra field's length both headers are alike.
  auto common = [&](std::string& out) {
    put16(out, kUtf8Names);
    put16(out, method);
    put16(out, 0);
    put16(out, kDate);
    put32(out, crc);
    put32(out, data.size());
    put32(out, bytes.size());
    put16(out, name.size());
    put16(out, 0);
  };
  put32(archive_, 0x04034B50);
  put16(archive_, kVersion);
  common(archive_);
  archive_ += name;
  archive_ += data;

  put32(directory_, 0x02014B50);
  put16(directory_, kVersion);
  // The directory entry has two version fields, the one that made it and the one needed to
  // extract.
  put16(directory_, kVersion);
  common(directory_);
  // Comment length, disk number, internal and external attributes are zero.
  put16(directory_, 0);
  put16(directory_, 0);
  put16(directory_, 0);
  put32(directory_, 0);
  // Where the local header starts, taken before anything was appended.
  put32(directory_, offset);
  directory_ += name;
  ++count_;
  return true;
}

std::string Zip::finish() && {
  // Must be read before the directory is appended, as it marks where the directory starts.
  const std::uint64_t directory_offset = archive_.size();
  archive_ += directory_;
  put32(archive_, 0x06054B50);
  put16(archive_, 0);
  put16(archive_, 0);
  // Entries on this disk, then entries in total; the same for an archive of one piece.
  put16(archive_, count_);
  put16(archive_, count_);
  put32(archive_, directory_.size());
  put32(archive_, directory_offset);
  put16(archive_, 0);
  return std::move(archive_);
}

}  // namespace tavrel::office::zip
