// The lazy-matching compressor against zlib itself: the same calls must give
// the same bytes, whatever the data, the level, the window and the pieces.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "deflate.h"

namespace tavrel::filters::detail {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One stream: an optional window, then parts, each written in pieces of
// `piece` bytes and ended by a flush (the last by the stream's end).
struct Stream {
  Bytes window;
  std::vector<Bytes> parts;
  std::size_t piece;
};

Bytes with_zlib(const Stream& s, int level) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  if (!s.window.empty()) {
    const std::size_t n = std::min<std::size_t>(s.window.size(), 32768);
    deflateSetDictionary(&z, s.window.data() + s.window.size() - n, static_cast<uInt>(n));
  }
  Bytes out;
  auto run = [&](const std::uint8_t* data, std::size_t size, int flush) {
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    do {
      std::uint8_t chunk[65536];
      z.next_out = chunk;
      z.avail_out = sizeof chunk;
      deflate(&z, flush);
      out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    } while (z.avail_out == 0);
  };
  for (std::size_t p = 0; p < s.parts.size(); ++p) {
    const Bytes& part = s.parts[p];
    for (std::size_t at = 0; at < part.size(); at += s.piece)
      run(part.data() + at, std::min(s.piece, part.size() - at), Z_NO_FLUSH);
    run(nullptr, 0, p + 1 == s.parts.size() ? Z_FINISH : Z_SYNC_FLUSH);
  }
  deflateEnd(&z);
  return out;
}

Bytes with_ours(const Stream& s, int level, LazyDeflater& d) {
  d.reset(level);
  if (!s.window.empty()) d.set_dictionary(s.window);
  Bytes out;
  for (std::size_t p = 0; p < s.parts.size(); ++p) {
    const Bytes& part = s.parts[p];
    for (std::size_t at = 0; at < part.size(); at += s.piece)
      d.write(std::span(part).subspan(at, std::min(s.piece, part.size() - at)));
    d.flush(p + 1 == s.parts.size());
    const LazyDeflater::Output made = d.take();
    out.insert(out.end(), made.bytes.get(), made.bytes.get() + made.size);
  }
  return out;
}

Bytes inflated(const Bytes& deflated) {
  z_stream z{};
  inflateInit2(&z, -15);
  Bytes out;
  z.next_in = const_cast<Bytef*>(deflated.data());
  z.avail_in = static_cast<uInt>(deflated.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    std::uint8_t chunk[65536];
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
  }
  inflateEnd(&z);
  EXPECT_EQ(rc, Z_STREAM_END);
  return out;
}

struct Random {
  std::uint64_t state;
  unsigned next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>(state >> 33);
  }
};

Bytes random_bytes(std::size_t n, std::uint64_t seed, unsigned alphabet = 256) {
  Random r{seed};
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(r.next() % alphabet);
  return b;
}

// Rows of a page as the PNG writer filters them: mostly blank, a few marks.
Bytes page_rows(std::size_t rows, std::size_t line, std::uint64_t seed) {
  Random r{seed};
  Bytes b(rows * line, 0);
  for (std::size_t y = 0; y < rows; ++y) {
    b[y * line] = static_cast<std::uint8_t>(y % 7 == 0 ? 1 : 2);
    if (y % 13 < 5)
      for (int k = 0; k < 40; ++k) b[y * line + 1 + r.next() % (line - 1)] = static_cast<std::uint8_t>(r.next());
  }
  return b;
}

// A smooth picture with grain.
Bytes photo(std::size_t n, std::uint64_t seed) {
  Random r{seed};
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i / 3 % 251) + r.next() % 9);
  return b;
}

// A block repeated at a given distance: matches at the far edge of the
// window, or three-byte matches just past and inside the distance zlib drops.
Bytes repeated_at(std::size_t block, std::size_t distance, int times, std::uint64_t seed) {
  const Bytes unit = random_bytes(block, seed);
  Bytes b;
  for (int t = 0; t < times; ++t) {
    b.insert(b.end(), unit.begin(), unit.end());
    const Bytes filler = random_bytes(distance - block, seed + 1 + t);
    b.insert(b.end(), filler.begin(), filler.end());
  }
  return b;
}

// Frequencies that grow as Fibonacci numbers, which make codes longer than
// Deflate allows until they are held back.
Bytes skewed(std::uint64_t seed) {
  Bytes b;
  unsigned a = 1, c = 1;
  for (int symbol = 0; symbol < 24; ++symbol) {
    b.insert(b.end(), std::min(a, 20000u), static_cast<std::uint8_t>(symbol * 11));
    const unsigned next = a + c;
    a = c;
    c = next;
  }
  Random r{seed};
  for (std::size_t i = b.size(); i > 1; --i) std::swap(b[i - 1], b[r.next() % i]);
  return b;
}

std::string text_lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "line " + std::to_string(i * 7919 % 1000) + " of the sample text\n";
  return s;
}

struct Case {
  const char* name;
  std::function<Bytes()> data;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"nothing", [] { return Bytes{}; }},
      {"one byte", [] { return Bytes{7}; }},
      {"three bytes",
       [] {
         return Bytes{1, 2, 3};
       }},
      {"noise (stored blocks)", [] { return random_bytes(150000, 1); }},
      {"two letters (full blocks of symbols)", [] { return random_bytes(120000, 2, 2); }},
      {"text",
       [] {
         const std::string s = text_lines(4000);
         return Bytes(s.begin(), s.end());
       }},
      {"zeros", [] { return Bytes(400000, 0); }},
      {"page rows", [] { return page_rows(120, 5101, 3); }},
      {"photo", [] { return photo(300000, 4); }},
      {"repeats at the window's edge", [] { return repeated_at(300, 32506, 4, 5); }},
      {"repeats just past the edge", [] { return repeated_at(300, 32507, 4, 6); }},
      {"three bytes around the far limit",
       [] {
         Bytes b = random_bytes(60000, 7, 64);
         for (std::size_t at = 0; at + 4200 < b.size(); at += 4100) {
           b[at + 4097] = b[at];
           b[at + 4098] = b[at + 1];
           b[at + 4099] = b[at + 2];
         }
         return b;
       }},
      {"skewed frequencies", [] { return skewed(8); }},
  };
  return all;
}

TEST(LazyDeflate, GivesZlibsBytesAtEveryLazyLevel) {
  {
    // A new compressor, never reset, is a stream at level 6.
    const std::string s = text_lines(500);
    const Bytes data(s.begin(), s.end());
    LazyDeflater fresh;
    fresh.write(data);
    fresh.flush(true);
    const LazyDeflater::Output made = fresh.take();
    EXPECT_EQ(Bytes(made.bytes.get(), made.bytes.get() + made.size), with_zlib({{}, {data}, data.size()}, 6));
  }
  LazyDeflater ours;
  for (const Case& c : cases()) {
    const Bytes data = c.data();
    for (int level = 4; level <= 9; ++level) {
      const Stream s{{}, {data}, 1 << 16};
      const Bytes z = with_zlib(s, level);
      ASSERT_EQ(with_ours(s, level, ours), z) << c.name << " at level " << level;
      ASSERT_EQ(inflated(z), data) << c.name;
    }
  }
}

// Primed with the data before (longer than the window, shorter, none), cut
// in pieces of other sizes, in parts that each end on a byte boundary and go
// on in the same stream, as the writers of large streams use it.
TEST(LazyDeflate, GivesZlibsBytesPrimedInPiecesAndParts) {
  LazyDeflater ours;
  for (const Case& c : cases()) {
    const Bytes data = c.data();
    const std::size_t half = data.size() / 2;
    const Bytes first(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(half));
    const Bytes second(data.begin() + static_cast<std::ptrdiff_t>(half), data.end());
    const Bytes before = photo(50000, 9);
    const std::vector<Stream> streams = {
        {before, {data}, 7919},
        {Bytes(before.begin(), before.begin() + 1000), {data}, 1},
        {Bytes(before.begin(), before.begin() + 32768), {first, second}, 65536},
        {{}, {first, {}, second}, 1000},
        {{}, {first, second, {}}, 300000},
    };
    for (std::size_t i = 0; i < streams.size(); ++i) {
      if (streams[i].piece == 1 && data.size() > 20000) continue;
      const Bytes z = with_zlib(streams[i], 6);
      ASSERT_EQ(with_ours(streams[i], 6, ours), z) << c.name << ", stream " << i;
    }
  }
}

}  // namespace
}  // namespace tavrel::filters::detail
