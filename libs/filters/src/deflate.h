// Deflate with lazy matching, written to give exactly the bytes zlib's
// levels 4 to 9 give (window of 32 KiB, memory level 8, default strategy,
// raw Deflate), so that what was written before this compressor stays
// byte-identical, but faster: the hash of a string is taken from its three
// bytes rather than carried along, a run of strings with one hash is linked
// without reading the table back, matches are compared eight bytes at a
// time and the tables slide in vector steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tavrel::filters::detail {

class LazyDeflater {
 public:
  LazyDeflater();
  ~LazyDeflater();
  LazyDeflater(const LazyDeflater&) = delete;
  LazyDeflater& operator=(const LazyDeflater&) = delete;

  // A new stream at `level` (4 to 9), as zlib's deflateReset leaves one.
  void reset(int level);
  // As deflateSetDictionary on a fresh stream: the input the stream may
  // refer back to (its last 32 KiB are used).
  void set_dictionary(std::span<const std::uint8_t> before);
  // As deflate with Z_NO_FLUSH: all of `data` is taken.
  void write(std::span<const std::uint8_t> data);
  // As deflate with Z_FINISH (`last`) or Z_SYNC_FLUSH once all is written:
  // the stream then ends, or is on a byte boundary and may go on.
  void flush(bool last);

  // The bytes made since the last take, handed over.
  struct Output {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
  };
  Output take();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace tavrel::filters::detail
