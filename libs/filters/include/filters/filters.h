// The byte-level codecs of PDF stream filters, each held to an output bound so
// that hostile data can never make us allocate more than the caller allows.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrel::filters {

using Buffer = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

inline ByteSpan as_bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// The largest bound any stream operation applies: 1 GiB.
inline constexpr std::uint64_t kMaxBound = 1073741824;

// The kind of one filter.
class Filter {
 public:
  // In this order; the order is part of the interface.
  enum class Kind : std::uint8_t {
    Flate,
    LZW,
    ASCIIHex,
    ASCII85,
    RunLength,
    DCT,
    JPX,
    JBIG2,
    CCITTFax,
    Crypt,
    Unknown
  };

  Filter() = default;
  explicit Filter(Kind kind) : kind_(kind) {}
  static Filter unknown(std::string name) {
    Filter f(Kind::Unknown);
    f.unknown_ = std::move(name);
    return f;
  }
  // A PDF name (one leading slash allowed), full or abbreviated, case-sensitive.
  static Filter from_name(std::string_view name);

  Kind kind() const { return kind_; }
  // The canonical name; for an unknown filter the name as written.
  std::string_view name() const;
  // Whether this module decodes the filter.
  bool decoded_here() const { return kind_ <= Kind::RunLength; }

  friend bool operator==(const Filter&, const Filter&) = default;

 private:
  Kind kind_ = Kind::Flate;
  std::string unknown_;
};

// The decode parameters of one filter.
struct Params {
  std::int64_t predictor = 1;
  std::int64_t colors = 1;
  std::int64_t bits_per_component = 8;
  std::int64_t columns = 1;
  std::int64_t early_change = 1;

  friend bool operator==(const Params&, const Params&) = default;
};

// Filters in the order they are applied to the stored bytes.
using Chain = std::vector<std::pair<Filter, Params>>;

class FilterError {
 public:
  enum class Kind : std::uint8_t { Corrupt, TooLarge, Unsupported };

  static FilterError corrupt(std::string_view filter, std::string message) {
    FilterError e(Kind::Corrupt);
    e.name_ = std::string(filter);
    e.message_ = std::move(message);
    return e;
  }
  static FilterError too_large(std::uint64_t bound) {
    FilterError e(Kind::TooLarge);
    e.bound_ = bound;
    return e;
  }
  static FilterError unsupported(std::string_view filter) {
    FilterError e(Kind::Unsupported);
    e.name_ = std::string(filter);
    return e;
  }

  Kind kind() const { return kind_; }
  // Corrupt, Unsupported: the filter's name.
  const std::string& filter() const { return name_; }
  // Corrupt: what was wrong.
  const std::string& message() const { return message_; }
  // TooLarge: the bound in bytes.
  std::uint64_t bound() const { return bound_; }

  std::string display() const;

  friend bool operator==(const FilterError&, const FilterError&) = default;

 private:
  explicit FilterError(Kind kind) : kind_(kind) {}
  Kind kind_;
  std::string name_;
  std::string message_;
  std::uint64_t bound_ = 0;
};

// A step that failed: what it had produced before it stopped, and why.
struct Failure {
  Buffer partial;
  FilterError error;
};

using StepResult = std::expected<Buffer, Failure>;

// The result of a chain: the bytes, and whether a damaged step's partial
// output was used (tolerant mode only).
struct Decoded {
  Buffer data;
  bool damaged = false;
};

// Runs the chain; every step's output is held to `bound`. Strict mode fails
// at the first damaged step; tolerant mode hands its partial output on.
// `expect`, when not 0, is the size the caller expects the chain to give
// (an image's samples): only a sizing hint, so a large last Flate step is
// inflated once into memory of about that size instead of counted first.
std::expected<Decoded, FilterError> run(const Chain& chain, ByteSpan data, std::uint64_t bound, bool strict,
                                        std::uint64_t expect = 0);
std::expected<Buffer, FilterError> decode(const Chain& chain, ByteSpan data, std::uint64_t bound);
std::expected<Decoded, FilterError> decode_tolerant(const Chain& chain, ByteSpan data, std::uint64_t bound,
                                                    std::uint64_t expect = 0);

// zlib-format Flate bytes at level 6.
Buffer encode_flate(ByteSpan data);
// zlib-format Flate bytes at `level` (1 fastest to 9 smallest). Data above
// half a mebibyte is compressed in parts on several threads, each part primed
// with the input before it; still one stream, and the same bytes whatever
// the number of threads.
Buffer encode_flate(ByteSpan data, int level);

// One part of a stream compressed in parts: its bytes, and the input just
// before them in the stream (at most 32 KiB of it), which the part may refer
// back to.
struct FlatePart {
  ByteSpan window;
  ByteSpan data;
};
// Memory in which a part's maker may keep the part's bytes: one of each
// compressing thread, reused from part to part, never cleared.
class FlateScratch {
 public:
  // At least `size` bytes, of unspecified content.
  std::uint8_t* take(std::size_t size);

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_ = 0;
};
// zlib-format Flate bytes at `level` of a stream that is made in `count`
// parts, each by `make(i, scratch)` when it is compressed, on one of several
// threads. The same bytes as encode_flate of the whole stream cut into those
// parts, whatever the number of threads.
Buffer encode_flate_parts(std::size_t count, int level,
                          const std::function<FlatePart(std::size_t, FlateScratch&)>& make);

// What the maker of one part hands its bytes to, a piece at a time, so that
// the part is never held whole: first the input just before the part (at
// most its last 32 KiB are used) when it is wanted, then the part's own
// bytes in order. It is not wanted when the same compressor has just
// compressed the part before.
class FlateWriter {
 public:
  virtual bool wants_window() const = 0;
  virtual void window(ByteSpan before) = 0;
  virtual void write(ByteSpan data) = 0;

 protected:
  ~FlateWriter() = default;
};
// As encode_flate_parts, each part written by `make(i, scratch, writer)`;
// how the part is cut into pieces does not change the bytes. `same_as[i]`,
// when below i, names an earlier part whose window (the 32 KiB before it)
// and bytes the caller knows to equal part i's: part i is not made and
// takes that part's compressed bytes (the last part is always made).
Buffer encode_flate_pieces(std::size_t count, int level,
                           const std::function<void(std::size_t, FlateScratch&, FlateWriter&)>& make,
                           std::span<const std::size_t> same_as = {});

// The most threads that compressing in parts may use from now on, for the
// whole process; 0 (the default) means one for each processor. A one-shot
// command sets a small number: threads it would start cost more processor
// time than they save. The bytes are the same either way.
void limit_flate_threads(std::size_t threads);

// Applies the predictor of `params` to a step's output, or to its partial
// output when the step failed.
StepResult with_predictor(StepResult step, const Params& params, std::string_view filter);

namespace predictor {
StepResult decode(const Params& params, Buffer data, std::string_view filter);
}

namespace flate {
// Raw Deflate data, output held to `bound`; `expect` as for `run`.
StepResult inflate_raw(ByteSpan data, std::uint64_t bound, std::uint64_t expect = 0);
// Raw or zlib-wrapped Deflate data (without the predictor).
StepResult inflate(ByteSpan data, std::uint64_t bound, std::uint64_t expect = 0);
Buffer encode(ByteSpan data);
}  // namespace flate

namespace lzw {
StepResult decode(ByteSpan data, bool early_change, std::uint64_t bound);
}
namespace ascii_hex {
StepResult decode(ByteSpan data, std::uint64_t bound);
}
namespace ascii85 {
StepResult decode(ByteSpan data, std::uint64_t bound);
}
namespace run_length {
StepResult decode(ByteSpan data, std::uint64_t bound);
}

}  // namespace tavrel::filters
