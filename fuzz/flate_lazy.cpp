// Arbitrary data through the lazy-matching compressor and through zlib with
// the same calls (a level, a window the stream may refer back to, pieces of
// a size, a flush part-way): the bytes must be zlib's and inflate back to
// the data. The data is stretched by repeating it, so that long inputs with
// far matches and slid windows are reached.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "byte_reader.h"
#include "deflate.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void zlib_run(z_stream& z, Bytes& out, std::span<const std::uint8_t> data, int flush) {
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  do {
    std::uint8_t chunk[16384];
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    deflate(&z, flush);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
  } while (z.avail_out == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavrel::fuzz::ByteReader in{data, size};
  const int level = 4 + in.byte() % 6;
  const std::size_t piece = 1 + std::size_t{in.byte()} * 509;
  const std::size_t repeat = 1 + in.byte() % 64;
  const std::size_t window_share = in.byte();
  const std::size_t flush_share = in.byte();
  Bytes all;
  for (std::size_t r = 0; r < repeat; ++r) all.insert(all.end(), data + in.at, data + size);
  const std::size_t window = all.size() * window_share / 256;
  const std::span<const std::uint8_t> before(all.data(), window);
  const std::span<const std::uint8_t> rest(all.data() + window, all.size() - window);
  const std::size_t split = rest.size() * flush_share / 256;
  const std::span<const std::uint8_t> parts[2] = {rest.first(split), rest.subspan(split)};

  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
  tavrel::filters::detail::LazyDeflater ours;
  ours.reset(level);
  if (!before.empty()) {
    const auto last = before.last(std::min<std::size_t>(before.size(), 32768));
    deflateSetDictionary(&z, last.data(), static_cast<uInt>(last.size()));
    ours.set_dictionary(before);
  }
  Bytes expected, made;
  for (int p = 0; p < 2; ++p) {
    for (std::size_t at = 0; at < parts[p].size(); at += piece) {
      const auto bit = parts[p].subspan(at, std::min(piece, parts[p].size() - at));
      zlib_run(z, expected, bit, Z_NO_FLUSH);
      ours.write(bit);
    }
    zlib_run(z, expected, {}, p == 1 ? Z_FINISH : Z_SYNC_FLUSH);
    ours.flush(p == 1);
    const auto out = ours.take();
    made.insert(made.end(), out.bytes.get(), out.bytes.get() + out.size);
  }
  deflateEnd(&z);
  if (made != expected) std::abort();

  z_stream back{};
  if (inflateInit2(&back, -15) != Z_OK) return 0;
  if (!before.empty()) {
    const auto last = before.last(std::min<std::size_t>(before.size(), 32768));
    inflateSetDictionary(&back, last.data(), static_cast<uInt>(last.size()));
  }
  Bytes plain(rest.size() + 1);
  back.next_in = made.data();
  back.avail_in = static_cast<uInt>(made.size());
  back.next_out = plain.data();
  back.avail_out = static_cast<uInt>(plain.size());
  const int rc = inflate(&back, Z_FINISH);
  inflateEnd(&back);
  if (rc != Z_STREAM_END || back.total_out != rest.size() || !std::equal(rest.begin(), rest.end(), plain.begin()))
    std::abort();
  return 0;
}
