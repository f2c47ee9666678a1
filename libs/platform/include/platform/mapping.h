// Read-only memory mappings of files, so that a large document costs what
// is read of it rather than its size.
//
// A mapped file that another program truncates in place would raise SIGBUS
// on the next read of a page past its new end. Every mapping made here is
// guarded: such a fault replaces the page by zeros and marks the mapping
// damaged, so readers see bytes that fail to parse instead of a crash, and
// `intact()` tells the caller to report a read error.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

#include "platform/error.h"

namespace tavrel::platform {

class FileMapping {
 public:
  // Maps the whole of the file at `path`, opened as open_regular (files.h)
  // opens it: a FIFO, folder, device or socket is refused at once with the
  // kind NotRegularFile, before a byte is read; any other failure is of the
  // kind Io with the system's error number (ENOMEM when the fault guard's
  // table is full). A file replaced by a rename afterwards keeps this
  // mapping's bytes.
  static std::expected<std::shared_ptr<const FileMapping>, Error> open(const std::filesystem::path& path);

  // A new mapping of the same file's mapped bytes followed by `tail`, which
  // is copied: one contiguous sequence that costs the tail and one page.
  std::expected<std::shared_ptr<const FileMapping>, int> followed_by(std::span<const std::uint8_t> tail) const;
  // The same for a tail of `tail_size` bytes that `fill` writes where they
  // go, all of them: a tail made in pieces is then copied once, each piece
  // let go as it is copied. `fill` is called only once the mapping is in
  // place, and nothing fails after it.
  std::expected<std::shared_ptr<const FileMapping>, int> followed_by(
      std::uint64_t tail_size, const std::function<void(std::uint8_t*)>& fill) const;

  ~FileMapping();
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  const std::uint8_t* data() const { return data_; }
  std::uint64_t size() const { return size_; }
  // How many of the first bytes come from the file (the rest is the tail).
  std::uint64_t file_length() const { return file_length_; }
  // The open file under the mapping, for copying its bytes by the kernel.
  int fd() const;

  // False once a read ran past the end of the truncated file, or when the
  // file is now shorter than the bytes mapped from it.
  bool intact() const;

  // The caller is done with these bytes for now: the process may drop the
  // pages that hold only file bytes (they are read again on demand).
  void release(std::uint64_t from, std::uint64_t to) const;

  // The file was written out again as the start of the file open at `fd`
  // (a saved copy that replaced it): every mapping of it, and its descriptor,
  // now read those bytes from there, so that the old file's disk blocks can
  // be freed. `fd` must be open for reading and begin with the same
  // `file_length()` bytes. 0, or the error number (nothing may have moved).
  int move_to(int fd) const;

  // Writes every byte to `out`: the file's part copied by the kernel
  // (copy_file_range where the file systems allow, else in bounded chunks),
  // the tail from memory. 0, or the error number (EIO when the file shrank).
  int write_to(int out) const;

  struct File;

 private:
  FileMapping() = default;

  std::shared_ptr<const File> file_;
  std::uint8_t* base_ = nullptr;
  std::uint64_t reserved_ = 0;
  const std::uint8_t* data_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t file_length_ = 0;
  int guard_ = -1;  // the slot in the fault guard's table
};

// Copies `length` bytes of `in` from `offset` to the current position of
// `out`: copy_file_range where the file systems allow it (each 64 MiB piece
// then sent on to the disk while the next is copied), else pread and write
// in 1 MiB chunks. 0, or the error number (EIO when `in` ends early).
int copy_file_bytes(int out, int in, std::uint64_t offset, std::uint64_t length);

}  // namespace tavrel::platform
