// The DOCX package's own ZIP writer: entries stored or raw-deflated at level
// 6, with UTF-8 names, no extra fields, no comment and no ZIP64 records, so
// the plain records' limits hold: at most 65,535 entries, and every size and
// offset within 32 bits. An entry that would pass them is refused rather
// than written with counts or sizes that overflow.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tavrel::office::zip {

// CRC-32 as ZIP and PNG use it (reflected 0xEDB88320); 0 for no bytes.
std::uint32_t crc32(std::string_view bytes);

// Whether an entry fits the plain records: `entries` already in the
// archive, its local header at `offset`, a name of `name_size` bytes, data
// of `stored` bytes written for `plain` bytes given, and a central directory
// of `directory` bytes before it.
bool fits(std::uint64_t entries, std::uint64_t offset, std::uint64_t name_size, std::uint64_t stored,
          std::uint64_t plain, std::uint64_t directory);

class Zip {
 public:
  // Appends one entry, deflated when `compress` is set; false, with the
  // archive unchanged, when the entry would not fit.
  [[nodiscard]] bool add(std::string_view name, std::string_view bytes, bool compress);
  // The whole archive: the entries, the central directory and its end record.
  std::string finish() &&;

  std::uint16_t entries() const { return count_; }

 private:
  std::string archive_;
  std::string directory_;
  std::uint16_t count_ = 0;
};

}  // namespace tavrel::office::zip
