#include "cos/bytes.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/mapping.h"

namespace tavrel::cos {

SharedBuffer::SharedBuffer(std::shared_ptr<const Buffer> vector)
    : std::shared_ptr<const ByteStore>(vector ? std::make_shared<const ByteStore>(std::move(vector)) : nullptr) {}

SharedBuffer::SharedBuffer(std::shared_ptr<Buffer> vector)
    : SharedBuffer(std::shared_ptr<const Buffer>(std::move(vector))) {}

ByteStore::ByteStore(Buffer data) : ByteStore(std::make_shared<const Buffer>(std::move(data))) {}

ByteStore::ByteStore(std::shared_ptr<const Buffer> vector) : vector_(std::move(vector)) {
  if (!vector_) return;
  data_ = vector_->data();
  size_ = vector_->size();
}

ByteStore::ByteStore(std::shared_ptr<const platform::FileMapping> mapping) : mapping_(std::move(mapping)) {
  if (!mapping_) return;
  data_ = mapping_->data();
  size_ = static_cast<std::size_t>(mapping_->size());
}

bool ByteStore::intact() const { return !mapping_ || mapping_->intact(); }

void ByteStore::release(std::uint64_t from, std::uint64_t to) const {
  if (mapping_) mapping_->release(from, to);
}

int ByteStore::write_to(int fd) const {
  if (mapping_) return mapping_->write_to(fd);
  return platform::write_all(fd, std::string_view(reinterpret_cast<const char*>(data_), size_));
}

Buffer ByteStore::gather(std::span<const std::uint64_t> offsets) const {
  Buffer out;
  out.reserve(offsets.size());
  const std::uint64_t from_file = mapping_ ? mapping_->file_length() : 0;
  for (const std::uint64_t at : offsets) {
    std::uint8_t b = 0;
    // A file that can no longer give the byte: the mapping's (guarded) copy.
    if (at >= from_file || ::pread(mapping_->fd(), &b, 1, static_cast<off_t>(at)) != 1) b = data_[at];
    out.push_back(b);
  }
  return out;
}

int ByteStore::move_file_to(int fd) const { return mapping_ ? mapping_->move_to(fd) : 0; }

SharedBuffer ByteStore::joined(const SharedBuffer& head, std::span<const std::uint8_t> tail) {
  return joined_with(head, tail.size(), [tail](std::uint8_t* at) {
    if (!tail.empty()) std::memcpy(at, tail.data(), tail.size());
  });
}

SharedBuffer ByteStore::joined_pieces(const SharedBuffer& head, std::vector<Buffer> pieces) {
  std::uint64_t size = 0;
  for (const Buffer& piece : pieces) size += piece.size();
  return joined_with(head, size, [&pieces](std::uint8_t* at) {
    for (Buffer& piece : pieces) {
      if (!piece.empty()) std::memcpy(at, piece.data(), piece.size());
      at += piece.size();
      Buffer().swap(piece);
    }
  });
}

SharedBuffer ByteStore::joined_with(const SharedBuffer& head, std::uint64_t size,
                                    const std::function<void(std::uint8_t*)>& fill) {
  if (head && head->mapping_) {
    const platform::FileMapping& m = *head->mapping_;
    // The head's own tail, if any, comes along; the file part stays mapped.
    const std::span<const std::uint8_t> own(head->data_ + m.file_length(), head->data_ + head->size_);
    auto mapping = m.followed_by(own.size() + size, [&](std::uint8_t* at) {
      if (!own.empty()) std::memcpy(at, own.data(), own.size());
      fill(at + own.size());
    });
    if (mapping) return std::make_shared<const ByteStore>(std::move(*mapping));
  }
  // A store in memory, or a mapping that can no longer be extended (its
  // file shrank): one vector, as the bytes read now.
  const std::size_t before = head ? head->size() : 0;
  Buffer out(before + static_cast<std::size_t>(size));
  if (before > 0) std::memcpy(out.data(), head->data(), before);
  fill(out.data() + before);
  return std::make_shared<const ByteStore>(std::move(out));
}

std::expected<SharedBuffer, platform::Error> map_file(const std::string& path) {
  auto mapping = platform::FileMapping::open(path);
  if (mapping) return std::make_shared<const ByteStore>(std::move(*mapping));
  // A file system that cannot map, or a full table of guarded mappings:
  // the regular file is read instead. Nothing else is read, so a FIFO or a
  // device is never waited on or read without end.
  const platform::Error& e = mapping.error();
  if (e.kind() != platform::Error::Kind::Io || (e.code() != ENODEV && e.code() != ENOMEM))
    return std::unexpected(std::move(mapping.error()));
  auto read = platform::read_file_bytes(path);
  if (!read) return std::unexpected(std::move(read.error()));
  return std::make_shared<const ByteStore>(std::move(*read));
}

}  // namespace tavrel::cos
