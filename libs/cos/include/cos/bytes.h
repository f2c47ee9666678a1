// A read-only view into a shared, reference-counted byte buffer: the whole
// source file of a document, or a vector made for one stream.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace tavrel::cos {

using Buffer = std::vector<std::uint8_t>;
using SharedBuffer = std::shared_ptr<const Buffer>;

struct Bytes {
  SharedBuffer buffer;
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  Bytes() = default;
  Bytes(SharedBuffer buf, std::uint64_t from, std::uint64_t to) : buffer(std::move(buf)), start(from), end(to) {}

  // A view over the whole of a new buffer holding `data`.
  static Bytes owned(Buffer data);
  static Bytes owned(std::string_view data);

  bool valid() const { return buffer && start <= end && end <= buffer->size(); }
  // The viewed bytes; empty when the range is invalid.
  std::span<const std::uint8_t> span() const {
    if (!valid()) return {};
    return {buffer->data() + start, static_cast<std::size_t>(end - start)};
  }
  std::string_view view() const {
    auto s = span();
    return {reinterpret_cast<const char*>(s.data()), s.size()};
  }
  std::size_t size() const { return span().size(); }
  bool empty() const { return size() == 0; }
  Buffer to_vector() const {
    auto s = span();
    return Buffer(s.begin(), s.end());
  }

  // Same buffer and range compare equal at once; otherwise the contents.
  bool operator==(const Bytes& other) const;
};

}  // namespace tavrel::cos
