// Reads for walks that need each object once: the items of one array of a
// dictionary as the file stores it, read one at a time from the file's
// bytes, so that an array of millions of items is never built; and values
// resolved without filling the document's cache.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "cos/document.h"

namespace tavrel::cos {

class StoredItems {
 public:
  // The items of the array under `key` (its last entry, where the key
  // repeats) of object `num`'s dictionary, when Document::stored_entries
  // would read that object (unencrypted, unchanged, not in memory, not in an
  // object stream), it reads without a fault and is no stream; none
  // otherwise, and none when the entry is no array or its text is shorter
  // than `at_least` bytes (the caller then reads the object whole). Each
  // item is what the whole reading would hold.
  static std::optional<StoredItems> open(const Document& doc, std::uint32_t num, std::string_view key,
                                         std::size_t at_least = 0);

  // The next item; none past the last.
  std::optional<Object> next();

 private:
  StoredItems(SharedBuffer source, std::uint64_t pos) : source_(std::move(source)), pos_(pos) {}

  SharedBuffer source_;
  std::uint64_t pos_;
};

// The value, a reference followed: what the document holds is shared, and
// an object it would read from its file is read without being kept, so that
// a walk over every annotation or element of a large file does not leave
// them all in memory. The same object Document::resolve gives.
SharedObject resolve_unkept(const Document& doc, const Object& value);

}  // namespace tavrel::cos
