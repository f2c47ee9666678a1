// A read-only view into a shared, reference-counted byte store: the whole
// source file of a document, or a vector made for one stream.
//
// A store holds its bytes in a vector or in a read-only mapping of a file
// (optionally followed by bytes appended in memory, which is how an edited
// document's bytes are the source plus its update without a copy of the
// source). Every reader sees one contiguous sequence either way.
#pragma once

#include <cstdint>
#include <cstring>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace tavrel::platform {
class FileMapping;
}

namespace tavrel::cos {

using Buffer = std::vector<std::uint8_t>;
class ByteStore;

// A shared store. It also takes a shared vector, which it holds without a copy.
class SharedBuffer : public std::shared_ptr<const ByteStore> {
 public:
  SharedBuffer() = default;
  SharedBuffer(std::nullptr_t) {}
  SharedBuffer(std::shared_ptr<const ByteStore> store) : std::shared_ptr<const ByteStore>(std::move(store)) {}
  SharedBuffer(std::shared_ptr<ByteStore> store) : std::shared_ptr<const ByteStore>(std::move(store)) {}
  SharedBuffer(std::shared_ptr<const Buffer> vector);
  SharedBuffer(std::shared_ptr<Buffer> vector);
};

class ByteStore {
 public:
  ByteStore() = default;
  explicit ByteStore(Buffer data);
  template <class It>
  ByteStore(It first, It last) : ByteStore(Buffer(first, last)) {}
  explicit ByteStore(std::shared_ptr<const Buffer> vector);
  explicit ByteStore(std::shared_ptr<const platform::FileMapping> mapping);

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const std::uint8_t* begin() const { return data_; }
  const std::uint8_t* end() const { return data_ + size_; }
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }
  std::uint8_t back() const { return data_[size_ - 1]; }
  std::span<const std::uint8_t> span() const { return {data_, size_}; }
  operator std::span<const std::uint8_t>() const { return span(); }
  // Stores compare by their bytes, wherever they are held.
  friend bool operator==(const ByteStore& a, const ByteStore& b) {
    return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_) == 0);
  }

  // Whether the bytes are (partly) a mapped file.
  bool mapped() const { return mapping_ != nullptr; }
  // False when the mapped file was truncated under the store since it was
  // opened, so that its bytes can no longer be trusted; vectors are always intact.
  bool intact() const;
  // The caller has finished reading these bytes for now: a mapped store lets
  // the system drop them from the process's memory.
  void release(std::uint64_t from, std::uint64_t to) const;
  // The bytes at these offsets (each below size()), in their order. A mapped
  // file's are read from the file, so that a few scattered samples of a large
  // file do not bring its pages, and the pages around them, into the process.
  Buffer gather(std::span<const std::uint64_t> offsets) const;
  // Writes every byte to the file descriptor (a mapped file's part copied
  // by the kernel): 0, or the error number.
  int write_to(int fd) const;

  // The mapped file was saved again as the start of the file open at `fd`
  // (which replaced it): every store of that file reads from the new one from
  // now on, so the old file's disk space is given back. A store in memory has
  // nothing to move. 0, or the error number.
  int move_file_to(int fd) const;

  // `head` followed by `tail`: for a mapped head, a new mapping of the same
  // file with the tail after it, so the file is not copied.
  static SharedBuffer joined(const SharedBuffer& head, std::span<const std::uint8_t> tail);
  // The same for a tail given in pieces, in their order, each let go once
  // copied: the tail is never held twice over.
  static SharedBuffer joined_pieces(const SharedBuffer& head, std::vector<Buffer> pieces);

 private:
  // `head` followed by `size` bytes that `fill` writes where they go.
  static SharedBuffer joined_with(const SharedBuffer& head, std::uint64_t size,
                                  const std::function<void(std::uint8_t*)>& fill);

  std::shared_ptr<const Buffer> vector_;
  std::shared_ptr<const platform::FileMapping> mapping_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// The bytes of the file at `path`, mapped read-only (read into memory where
// the file cannot be mapped). Only a regular file is read: anything else is
// refused at once with the kind NotRegularFile and "{path} is not a regular
// file"; other failures are of the kind Io with the system's error number.
std::expected<SharedBuffer, platform::Error> map_file(const std::string& path);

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
