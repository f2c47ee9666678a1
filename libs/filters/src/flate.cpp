#include <zlib.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "bounded.h"

namespace tavrel::filters {
// The decompressor's driver; named (not anonymous) so that the bounded
// driver below can reach it.
namespace flate {

constexpr std::string_view kName = "FlateDecode";

class Inflater {
 public:
  Inflater() {
    if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~Inflater() { inflateEnd(&z_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  z_stream* get() { return &z_; }

 private:
  z_stream z_{};
};

// How one run of the decompressor over the data ended.
enum class End { Done, Error, NeedDict, Truncated, TooLarge };

// One pass of the decompressor: `out` receives the output while it fits,
// and is grown by the caller's rule through `grow` (which returns false when
// it may not grow any more); past that the output is only counted.
struct Pass {
  End end = End::Done;
  std::uint64_t produced = 0;
};

template <class Grow>
Pass run_inflate(ByteSpan data, std::uint64_t bound, Buffer& out, Grow&& grow) {
  Inflater inflater;
  z_stream* z = inflater.get();
  Buffer scratch;
  bool counting = false;
  std::uint64_t produced = 0;  // all output, counted or kept
  std::size_t kept = 0;        // output held in `out`
  std::size_t consumed = 0;
  for (;;) {
    if (!counting && kept == out.size() && !grow(out)) {
      counting = true;
      scratch.resize(1 << 20);
    }
    const std::size_t in_avail = std::min<std::size_t>(data.size() - consumed, UINT_MAX);
    std::uint8_t* target = counting ? scratch.data() : out.data() + kept;
    const std::size_t out_avail = std::min<std::size_t>(counting ? scratch.size() : out.size() - kept, UINT_MAX);
    z->next_in = const_cast<Bytef*>(data.data() + consumed);
    z->avail_in = static_cast<uInt>(in_avail);
    z->next_out = target;
    z->avail_out = static_cast<uInt>(out_avail);
    const int rc = ::inflate(z, Z_NO_FLUSH);
    const std::size_t took = in_avail - z->avail_in;
    const std::size_t gave = out_avail - z->avail_out;
    consumed += took;
    produced += gave;
    if (!counting) kept += gave;
    if (produced > bound) return {End::TooLarge, produced};
    if (rc == Z_STREAM_END) return {End::Done, produced};
    if (rc == Z_NEED_DICT) return {End::NeedDict, produced};
    if (rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR || rc == Z_MEM_ERROR) return {End::Error, produced};
    // Z_OK, or Z_BUF_ERROR (no progress for want of space): an ordinary pass.
    if (z->avail_out == 0) continue;
    if (consumed < data.size() && (took > 0 || gave > 0)) continue;
    return {End::Truncated, produced};
  }
}

StepResult inflate_raw(ByteSpan data, std::uint64_t bound) {
  return detail::inflate_raw_direct(data, bound, detail::kDirectInflate);
}

}  // namespace flate

namespace detail {

StepResult inflate_raw_direct(ByteSpan data, std::uint64_t bound, std::uint64_t direct) {
  using flate::End;
  const std::uint64_t allowed = sat_add(bound, 1);
  const std::uint64_t cap = std::min(allowed, direct);
  const std::uint64_t grow_floor = std::max<std::uint64_t>(sat_mul(data.size(), 2), 4096);
  Buffer out;
  flate::Pass pass = flate::run_inflate(data, bound, out, [&](Buffer& b) {
    if (b.size() >= cap) return false;
    const std::uint64_t grow = std::max<std::uint64_t>(b.size(), grow_floor);
    const auto next = static_cast<std::size_t>(std::min(cap, sat_add(b.size(), grow)));
    b.reserve(next);  // exactly: the capacity never passes the cap
    b.resize(next);
    return true;
  });
  if (pass.end == End::TooLarge) return std::unexpected(too_large(bound));
  if (pass.produced > out.size()) {
    // Only counted so far: inflate again into the exact size.
    out = Buffer();
    out.resize(static_cast<std::size_t>(pass.produced));
    flate::run_inflate(data, bound, out, [](Buffer&) { return false; });
  }
  out.resize(static_cast<std::size_t>(pass.produced));
  switch (pass.end) {
    case End::Done: return out;
    case End::NeedDict:
      return std::unexpected(
          corrupt(flate::kName, "deflate decompression error: requires a dictionary", std::move(out)));
    case End::Error: return std::unexpected(corrupt(flate::kName, "deflate decompression error", std::move(out)));
    default: return std::unexpected(corrupt(flate::kName, "unexpected end of deflate data", std::move(out)));
  }
}

}  // namespace detail

namespace flate {

StepResult inflate(ByteSpan data, std::uint64_t bound) {
  const bool zlib_header =
      data.size() >= 2 && (data[0] & 0x8F) == 8 && (static_cast<unsigned>(data[0]) * 256 + data[1]) % 31 == 0;
  if (!zlib_header) return inflate_raw(data, bound);
  if (data[1] & 0x20) return std::unexpected(detail::corrupt(kName, "zlib preset dictionary is not allowed in PDF"));
  auto first = inflate_raw(data.subspan(2), bound);
  if (first || !first.error().partial.empty() || first.error().error.kind() != FilterError::Kind::Corrupt) return first;
  // Raw Deflate data whose first bytes happen to look like a zlib header.
  auto second = inflate_raw(data, bound);
  if (second) return second;
  return first;
}

Buffer encode(ByteSpan data) {
  z_stream z{};
  if (deflateInit(&z, 6) != Z_OK) throw std::runtime_error("deflateInit failed");
  Buffer out(data.size() / 2 + 64);
  std::size_t consumed = 0;
  std::size_t produced = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (produced == out.size()) out.resize(out.size() * 2);
    const std::size_t in_avail = std::min<std::size_t>(data.size() - consumed, UINT_MAX);
    const std::size_t out_avail = std::min<std::size_t>(out.size() - produced, UINT_MAX);
    z.next_in = const_cast<Bytef*>(data.data() + consumed);
    z.avail_in = static_cast<uInt>(in_avail);
    z.next_out = out.data() + produced;
    z.avail_out = static_cast<uInt>(out_avail);
    const bool last = consumed + in_avail == data.size();
    rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      deflateEnd(&z);
      throw std::runtime_error("deflate failed");
    }
    consumed += in_avail - z.avail_in;
    produced += out_avail - z.avail_out;
  }
  deflateEnd(&z);
  out.resize(produced);
  return out;
}

}  // namespace flate

Buffer encode_flate(ByteSpan data) { return flate::encode(data); }

}  // namespace tavrel::filters
