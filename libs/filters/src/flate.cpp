#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/thread.h"

#include "adler.h"
#include "bounded.h"
#include "deflate.h"
#include "filters/flate_pieces.h"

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

// How a call of the decompressor that returned `rc` ends the pass; none
// when the pass goes on.
std::optional<End> ending(int rc, const z_stream& z, bool input_left, bool progressed) {
  if (rc == Z_STREAM_END) return End::Done;
  if (rc == Z_NEED_DICT) return End::NeedDict;
  if (rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR || rc == Z_MEM_ERROR) return End::Error;
  // Z_OK, or Z_BUF_ERROR (no progress for want of space): an ordinary pass.
  if (z.avail_out == 0) return std::nullopt;
  if (input_left && progressed) return std::nullopt;
  return End::Truncated;
}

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
    if (auto end = ending(rc, *z, consumed<data.size(), took> 0 || gave > 0)) return {*end, produced};
  }
}

StepResult inflate_raw(ByteSpan data, std::uint64_t bound, std::uint64_t expect) {
  return detail::inflate_raw_direct(data, bound, detail::kDirectInflate, expect);
}

}  // namespace flate

namespace detail {

StepResult inflate_raw_direct(ByteSpan data, std::uint64_t bound, std::uint64_t direct, std::uint64_t expect) {
  using flate::End;
  const std::uint64_t allowed = sat_add(bound, 1);
  const std::uint64_t expected = std::min(allowed, expect);
  const std::uint64_t cap = std::max(std::min(allowed, direct), expected);
  const std::uint64_t grow_floor = std::max<std::uint64_t>(sat_mul(data.size(), 2), 4096);
  Buffer out;
  flate::Pass pass = flate::run_inflate(data, bound, out, [&](Buffer& b) {
    if (b.size() >= cap) return false;
    // Address space only: the growth below commits what the output needs.
    if (b.capacity() < expected) b.reserve(static_cast<std::size_t>(expected));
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

// Whether the data opens with a zlib header (Deflate, a window size, a check
// that divides by 31); PDF writers also store raw Deflate data.
bool starts_zlib_header(ByteSpan data) {
  return data.size() >= 2 && (data[0] & 0x8F) == 8 && (static_cast<unsigned>(data[0]) * 256 + data[1]) % 31 == 0;
}

StepResult inflate(ByteSpan data, std::uint64_t bound, std::uint64_t expect) {
  const bool zlib_header = starts_zlib_header(data);
  if (!zlib_header) return inflate_raw(data, bound, expect);
  if (data[1] & 0x20) return std::unexpected(detail::corrupt(kName, "zlib preset dictionary is not allowed in PDF"));
  auto first = inflate_raw(data.subspan(2), bound, expect);
  if (first || !first.error().partial.empty() || first.error().error.kind() != FilterError::Kind::Corrupt) return first;
  // Raw Deflate data whose first bytes happen to look like a zlib header.
  auto second = inflate_raw(data, bound);
  if (second) return second;
  return first;
}

namespace {

// One pass of the decompressor handing each piece to `sink`; `produced`
// counts what was handed on.
Pass each_raw(ByteSpan data, std::uint64_t bound, const std::function<bool(ByteSpan)>& sink) {
  Inflater inflater;
  z_stream* z = inflater.get();
  Buffer piece(std::size_t{1} << 20);
  std::uint64_t produced = 0;
  std::size_t consumed = 0;
  for (;;) {
    const std::size_t in_avail = std::min<std::size_t>(data.size() - consumed, UINT_MAX);
    z->next_in = const_cast<Bytef*>(data.data() + consumed);
    z->avail_in = static_cast<uInt>(in_avail);
    z->next_out = piece.data();
    z->avail_out = static_cast<uInt>(piece.size());
    const int rc = ::inflate(z, Z_NO_FLUSH);
    const std::size_t took = in_avail - z->avail_in;
    const std::size_t gave = piece.size() - z->avail_out;
    consumed += took;
    produced += gave;
    if (produced > bound) return {End::TooLarge, produced};
    if (gave > 0 && !sink(ByteSpan(piece.data(), gave))) return {End::Done, produced};
    if (auto end = ending(rc, *z, consumed<data.size(), took> 0 || gave > 0)) return {*end, produced};
  }
}

std::expected<void, FilterError> ended(const Pass& pass, std::uint64_t bound) {
  switch (pass.end) {
    case End::Done: return {};
    case End::TooLarge: return std::unexpected(FilterError::too_large(bound));
    case End::NeedDict:
      return std::unexpected(FilterError::corrupt(kName, "deflate decompression error: requires a dictionary"));
    case End::Error: return std::unexpected(FilterError::corrupt(kName, "deflate decompression error"));
    default: return std::unexpected(FilterError::corrupt(kName, "unexpected end of deflate data"));
  }
}

}  // namespace

std::expected<void, FilterError> inflate_each(ByteSpan data, std::uint64_t bound,
                                              const std::function<bool(ByteSpan)>& sink) {
  const bool zlib_header = starts_zlib_header(data);
  if (!zlib_header) return ended(each_raw(data, bound, sink), bound);
  if (data[1] & 0x20)
    return std::unexpected(FilterError::corrupt(kName, "zlib preset dictionary is not allowed in PDF"));
  const Pass first = each_raw(data.subspan(2), bound, sink);
  if (first.end == End::Done || first.end == End::TooLarge || first.produced > 0) return ended(first, bound);
  // Raw Deflate data whose first bytes happen to look like a zlib header, as
  // inflate reads it: used only when all of it reads (rare enough to be held).
  auto second = inflate_raw(data, bound);
  if (!second) return ended(first, bound);
  for (std::size_t at = 0; at < second->size(); at += std::size_t{1} << 20) {
    const std::size_t n = std::min<std::size_t>(second->size() - at, std::size_t{1} << 20);
    if (!sink(ByteSpan(second->data() + at, n))) break;
  }
  return {};
}

// Raw Deflate bytes of one part of the data, in more space than they fill
// (zlib's worst-case size, or our compressor's doubled buffer), so only the
// pages written are committed.
struct Part {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};

// zlib's compressor for the fast levels, kept by each thread for its last
// level as our own is for the others: setting one up takes and clears about
// 256 KiB, which costs thousands of small streams more than compressing
// them. A reset one compresses as a new one would.
class Deflater {
 public:
  ~Deflater() {
    if (level_ >= 0) deflateEnd(&z_);
  }
  z_stream& ready(int level) {
    if (level_ == level && deflateReset(&z_) == Z_OK) return z_;
    if (level_ >= 0) deflateEnd(&z_);
    level_ = -1;
    z_ = z_stream{};
    if (deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    level_ = level;
    return z_;
  }
  // As the last part left it.
  z_stream& current() { return z_; }

 private:
  z_stream z_{};
  int level_ = -1;
};

// A fuzzing build instruments our own compressor, where zlib is not, and
// targets that export pages then run a hundred times slower: there zlib
// compresses every stream at its fastest level (the compressor has a fuzz
// target of its own, and no target compares compressed bytes).
#ifdef TAVREL_FUZZING
constexpr bool kFastestOnly = true;
#else
constexpr bool kFastestOnly = false;
#endif

// Compresses one part as its maker writes it. The window (the input just
// before the part) primes the compressor, so a part compresses as if the
// stream had never been cut. The last part ends the stream; the others end
// on a byte boundary (an empty stored block), so the parts joined in order
// are one Deflate stream. The pieces go to the compressor without a flush:
// it decides on what it has read alone (it waits for enough input before it
// matches), so the bytes are those of the part written at once.
class PartWriter final : public FlateWriter {
 public:
  // `follows`: this thread compressed the part before, whose flush left the
  // compressor as a reset one primed with the part's window would be, so
  // the part goes on from there without a window.
  PartWriter(int level, bool last, bool follows) : last_(last), follows_(follows) {
    // The lazy-matching levels have a compressor of our own that writes
    // zlib's bytes faster; the fast levels stay with zlib.
    if (level >= 4) {
      thread_local detail::LazyDeflater deflater;
      lazy_ = &deflater;
      if (!follows) deflater.reset(level);
    } else {
      thread_local Deflater deflater;
      z_ = follows ? &deflater.current() : &deflater.ready(level);
    }
  }
  bool wants_window() const override { return !follows_; }
  void window(ByteSpan before) override {
    if (follows_) return;
    before = before.last(std::min<std::size_t>(before.size(), 32768));
    if (before.empty()) return;
    if (lazy_) return lazy_->set_dictionary(before);
    if (deflateSetDictionary(z_, before.data(), static_cast<uInt>(before.size())) != Z_OK)
      throw std::runtime_error("deflateSetDictionary failed");
  }
  void write(ByteSpan data) override {
    if (data.empty()) return;
    sum_ = detail::adler32(sum_, data);
    length_ += data.size();
    if (lazy_) return lazy_->write(data);
    run(data, Z_NO_FLUSH);
  }
  // The part as compressed, its Adler-32 and its length.
  Part finish(uLong& sum, std::size_t& length) {
    if (lazy_) {
      lazy_->flush(last_);
      detail::LazyDeflater::Output made = lazy_->take();
      part_ = Part{std::move(made.bytes), made.size};
    } else {
      run({}, last_ ? Z_FINISH : Z_SYNC_FLUSH);
    }
    sum = sum_;
    length = length_;
    return std::move(part_);
  }

 private:
  void run(ByteSpan data, int flush) {
    if (!part_.bytes) {
      // The flush marker of a part that does not end the stream takes a
      // few bytes beyond the bound; only the pages written are committed.
      capacity_ = deflateBound(z_, static_cast<uLong>(std::max<std::size_t>(data.size(), 1))) + 16;
      part_.bytes.reset(new std::uint8_t[capacity_]);
    }
    std::size_t consumed = 0;
    for (;;) {
      if (part_.size == capacity_) {
        std::unique_ptr<std::uint8_t[]> larger(new std::uint8_t[capacity_ * 2]);
        std::memcpy(larger.get(), part_.bytes.get(), part_.size);
        part_.bytes = std::move(larger);
        capacity_ *= 2;
      }
      const std::size_t in_avail = std::min<std::size_t>(data.size() - consumed, UINT_MAX);
      const std::size_t out_avail = std::min<std::size_t>(capacity_ - part_.size, UINT_MAX);
      z_->next_in = const_cast<Bytef*>(data.data() + consumed);
      z_->avail_in = static_cast<uInt>(in_avail);
      z_->next_out = part_.bytes.get() + part_.size;
      z_->avail_out = static_cast<uInt>(out_avail);
      const bool all_in = consumed + in_avail == data.size();
      const int rc = deflate(z_, all_in ? flush : Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw std::runtime_error("deflate failed");
      consumed += in_avail - z_->avail_in;
      part_.size += out_avail - z_->avail_out;
      if (rc == Z_STREAM_END) break;
      // Done once all is in and the output had space to spare (a flush is
      // then complete).
      if (all_in && z_->avail_in == 0 && z_->avail_out != 0) break;
    }
  }

  z_stream* z_ = nullptr;
  detail::LazyDeflater* lazy_ = nullptr;
  bool last_;
  bool follows_;
  Part part_;
  std::size_t capacity_ = 0;
  uLong sum_ = 1;
  std::size_t length_ = 0;
};

std::atomic<std::size_t> thread_limit{0};

// The zlib header for `level` (its level field as zlib itself writes it),
// the Deflate stream of the parts that `make` writes, then the Adler-32 of
// the data. Parts are compressed on several threads, the caller's among
// them; the bytes depend only on the parts and the level.
Buffer encode(std::size_t count, int level, const std::function<void(std::size_t, FlateScratch&, FlateWriter&)>& make,
              std::span<const std::size_t> same_as = {}) {
  if (kFastestOnly) level = 1;
  count = std::max<std::size_t>(count, 1);
  // The part whose bytes part i takes: itself, or an earlier part with the
  // same window and data, which compresses to the same bytes (a primed
  // compressor starts from nothing else; the last part, which ends the
  // stream, is always made).
  auto source = [&](std::size_t i) { return i + 1 < count && i < same_as.size() && same_as[i] < i ? same_as[i] : i; };
  std::vector<Part> parts(count);
  std::vector<uLong> sums(count);
  std::vector<std::size_t> lengths(count);
  // Asked once: the answer is read from the file system, and small streams
  // (thousands of appearances) are encoded here one after another.
  static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t limit = thread_limit.load(std::memory_order_relaxed);
  const std::size_t threads = std::min<std::size_t>(count, limit == 0 ? cores : limit);
  // The parts in one run for each thread, [front, back): a thread goes
  // through its own run from the front, one part after the other without
  // priming the compressor again; then it takes the last part of the run
  // with the most left.
  std::vector<std::pair<std::size_t, std::size_t>> runs(threads);
  for (std::size_t t = 0; t < threads; ++t) runs[t] = {t * count / threads, (t + 1) * count / threads};
  std::mutex runs_mutex;
  auto take_any = [&](std::size_t own) -> std::optional<std::size_t> {
    if (runs[own].first < runs[own].second) return runs[own].first++;
    auto most = std::ranges::max_element(runs, {}, [](const auto& r) { return r.second - r.first; });
    if (most->first == most->second) return std::nullopt;
    return --most->second;
  };
  // The next part to make; repeats are left for the end.
  auto take = [&](std::size_t own) -> std::optional<std::size_t> {
    std::lock_guard lock(runs_mutex);
    std::optional<std::size_t> i;
    while ((i = take_any(own)) && source(*i) != *i) {
    }
    return i;
  };
  // zlib's fast levels (1 to 3) leave the strings inside long matches out
  // of the compressor's tables, where priming puts in every string of the
  // window: their parts always start primed.
  const bool can_follow = level >= 4;
  // With one scratch buffer for all the parts a thread makes.
  auto work = [&](std::size_t own) {
    FlateScratch scratch;
    std::optional<std::size_t> before;
    while (const std::optional<std::size_t> i = take(own)) {
      PartWriter writer(level, *i + 1 == count, can_follow && before && *before + 1 == *i);
      make(*i, scratch, writer);
      parts[*i] = writer.finish(sums[*i], lengths[*i]);
      before = i;
    }
  };
  platform::run_parallel(threads, threads, work, platform::Caller::Works);

  const std::uint8_t level_field = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const auto flags = static_cast<std::uint8_t>((level_field << 6) + 31 - (0x78 * 256 + (level_field << 6)) % 31);
  std::size_t total = 6;
  for (std::size_t i = 0; i < count; ++i) total += parts[source(i)].size;
  Buffer out;
  out.reserve(total);
  out.push_back(0x78);
  out.push_back(flags);
  uLong sum = sums[0];
  // A part is let go once no later part repeats it.
  std::vector<std::size_t> last_use(count);
  for (std::size_t i = 0; i < count; ++i) last_use[source(i)] = i;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t from = source(i);
    const Part& made = parts[from];
    out.insert(out.end(), made.bytes.get(), made.bytes.get() + made.size);
    if (i > 0) sum = adler32_combine(sum, sums[from], static_cast<z_off_t>(lengths[from]));
    if (last_use[from] == i) parts[from] = Part();
  }
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(sum >> shift));
  return out;
}

// Parts that their maker gives whole.
Buffer encode(std::size_t count, int level, const std::function<FlatePart(std::size_t, FlateScratch&)>& make) {
  return encode(count, level, [&](std::size_t i, FlateScratch& scratch, FlateWriter& writer) {
    const FlatePart piece = make(i, scratch);
    if (writer.wants_window()) writer.window(piece.window);
    writer.write(piece.data);
  });
}

// The data cut into parts of `part_size` bytes.
Buffer encode(ByteSpan data, int level, std::size_t part_size) {
  const std::size_t count = data.empty() ? 1 : (data.size() - 1) / part_size + 1;
  return encode(count, level, [&](std::size_t i, FlateScratch&) {
    const std::size_t from = i * part_size;
    const std::size_t window = std::min<std::size_t>(from, 32768);
    return FlatePart{data.subspan(from - window, window), data.subspan(from, std::min(part_size, data.size() - from))};
  });
}

}  // namespace flate

Buffer encode_flate(ByteSpan data) {
  // Many small streams repeat the one before (the same icon drawn for
  // thousands of comments): the last one is kept by each thread, and a
  // repeat gets the same bytes without compressing again.
  constexpr std::size_t kRemembered = 4096;
  thread_local Buffer last_plain, last_encoded;
  if (data.size() <= kRemembered && !last_encoded.empty() && std::ranges::equal(data, last_plain)) return last_encoded;
  Buffer encoded = flate::encode(data, 6, std::max<std::size_t>(data.size(), 1));
  if (data.size() <= kRemembered) {
    last_plain.assign(data.begin(), data.end());
    last_encoded = encoded;
  }
  return encoded;
}

Buffer encode_flate(ByteSpan data, int level) {
  return flate::encode(data, std::clamp(level, 1, 9), std::size_t{1} << 19);
}

std::uint8_t* FlateScratch::take(std::size_t size) {
  if (size > size_) {
    bytes_.reset(new std::uint8_t[size]);
    size_ = size;
  }
  return bytes_.get();
}

void limit_flate_threads(std::size_t threads) { flate::thread_limit.store(threads, std::memory_order_relaxed); }

Buffer encode_flate_parts(std::size_t count, int level,
                          const std::function<FlatePart(std::size_t, FlateScratch&)>& make) {
  return flate::encode(count, std::clamp(level, 1, 9), make);
}

Buffer encode_flate_pieces(std::size_t count, int level,
                           const std::function<void(std::size_t, FlateScratch&, FlateWriter&)>& make,
                           std::span<const std::size_t> same_as) {
  return flate::encode(count, std::clamp(level, 1, 9), make, same_as);
}

}  // namespace tavrel::filters
