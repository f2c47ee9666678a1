#include <zlib.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "bounded.h"

namespace tavrel::filters {
namespace flate {
namespace {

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

}  // namespace

StepResult inflate_raw(ByteSpan data, std::uint64_t bound) {
  using detail::sat_add;
  Inflater inflater;
  z_stream* z = inflater.get();
  const std::uint64_t allowed = sat_add(bound, 1);
  const std::uint64_t grow_floor =
      std::max<std::uint64_t>(detail::sat_mul(data.size(), 2), 4096);
  Buffer out;
  std::size_t produced = 0;
  std::size_t consumed = 0;
  for (;;) {
    if (produced == out.size()) {
      if (out.size() >= allowed) return std::unexpected(detail::too_large(bound));
      const std::uint64_t grow = std::max<std::uint64_t>(out.size(), grow_floor);
      const auto next = static_cast<std::size_t>(std::min(allowed, sat_add(out.size(), grow)));
      out.reserve(next);  // exactly: the capacity never passes the bound + 1
      out.resize(next);
    }
    const std::size_t in_avail = std::min<std::size_t>(data.size() - consumed, UINT_MAX);
    const std::size_t out_avail = std::min<std::size_t>(out.size() - produced, UINT_MAX);
    z->next_in = const_cast<Bytef*>(data.data() + consumed);
    z->avail_in = static_cast<uInt>(in_avail);
    z->next_out = out.data() + produced;
    z->avail_out = static_cast<uInt>(out_avail);
    const int rc = ::inflate(z, Z_NO_FLUSH);
    const std::size_t took = in_avail - z->avail_in;
    const std::size_t gave = out_avail - z->avail_out;
    consumed += took;
    produced += gave;
    if (produced > bound) return std::unexpected(detail::too_large(bound));
    if (rc == Z_STREAM_END) {
      out.resize(produced);
      return out;
    }
    if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR || rc == Z_MEM_ERROR) {
      out.resize(produced);
      return std::unexpected(detail::corrupt(
          kName,
          rc == Z_NEED_DICT ? "deflate decompression error: requires a dictionary"
                            : "deflate decompression error",
          std::move(out)));
    }
    // Z_OK, or Z_BUF_ERROR (no progress for want of space): an ordinary pass.
    if (produced == out.size()) continue;
    if (consumed < data.size() && (took > 0 || gave > 0)) continue;
    out.resize(produced);
    return std::unexpected(detail::corrupt(kName, "unexpected end of deflate data", std::move(out)));
  }
}

StepResult inflate(ByteSpan data, std::uint64_t bound) {
  const bool zlib_header = data.size() >= 2 && (data[0] & 0x8F) == 8 &&
                           (static_cast<unsigned>(data[0]) * 256 + data[1]) % 31 == 0;
  if (!zlib_header) return inflate_raw(data, bound);
  if (data[1] & 0x20)
    return std::unexpected(detail::corrupt(kName, "zlib preset dictionary is not allowed in PDF"));
  auto first = inflate_raw(data.subspan(2), bound);
  if (first || !first.error().partial.empty() ||
      first.error().error.kind() != FilterError::Kind::Corrupt)
    return first;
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
