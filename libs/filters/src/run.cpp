/*
 * Maps filter names to kinds and runs a chain of filters over a block of data, feeding the output
 * of each step to the next. The chain is checked for support first, then each step gets the same
 * output bound, and Flate and LZW results also pass through the predictor. A strict run stops at
 * the first failure, while a tolerant one carries on from the partial output of a corrupt step and
 * marks the result as damaged.
 */
#include <array>
#include <atomic>

#include <fmt/format.h>

#include "bounded.h"
#include "filters/count.h"
#include "platform/text.h"

namespace tavrel::filters {
namespace {

// Shared by all threads as a plain tally; it orders no other memory, so relaxed access is enough.
std::atomic<std::uint64_t> g_chains_decoded{0};

struct Known {
  Filter::Kind kind;
  std::string_view name;
  std::string_view abbreviation;
};

// Filter::name indexes this by the value of the kind, so the rows must keep the order of the
// enumerators. An empty abbreviation means there is none, and from_name skips it so that an empty
// name cannot match.
constexpr std::array<Known, 10> kKnown{{
    {Filter::Kind::Flate, "FlateDecode", "Fl"},
    {Filter::Kind::LZW, "LZWDecode", "LZW"},
    {Filter::Kind::ASCIIHex, "ASCIIHexDecode", "AHx"},
    {Filter::Kind::ASCII85, "ASCII85Decode", "A85"},
    {Filter::Kind::RunLength, "RunLengthDecode", "RL"},
    {Filter::Kind::DCT, "DCTDecode", "DCT"},
    {Filter::Kind::JPX, "JPXDecode", ""},
    {Filter::Kind::JBIG2, "JBIG2Decode", ""},
    {Filter::Kind::CCITTFax, "CCITTFaxDecode", "CCF"},
    {Filter::Kind::Crypt, "Crypt", ""},
}};

// The size of a predictor's input that gives `expect` bytes: a PNG
// predictor's rows each carry a tag byte. 0 (no hint) when the parameters
// are ones the predictor refuses.
std::uint64_t before_predictor(const Params& params, std::uint64_t expect) {
  if (expect == 0 || params.predictor < 10) return expect;
  if (params.predictor > 15 || params.colors < 1 || params.colors > 255 || params.columns < 1 ||
      params.columns > (1 << 24) || params.bits_per_component < 1 || params.bits_per_component > 16)
    return 0;
  // The limits above keep this product below 2^36 and the row at least one byte. With 3 colors, 8
  // bits and 100 columns a row is 300 bytes, so an expected 3000 bytes need 10 rows, or 3010 bytes
  // of input.
  const auto row_bits = static_cast<std::uint64_t>(params.colors * params.bits_per_component * params.columns);
  const std::uint64_t row = (row_bits + 7) / 8;
  const std::uint64_t rows = expect / row + (expect % row != 0);
  return detail::sat_mul(rows, row + 1);
}

// Only Flate makes use of the size hint. The default case has no partial output to give.
StepResult step(const Filter& filter, const Params& params, ByteSpan data, std::uint64_t bound, std::uint64_t expect) {
  switch (filter.kind()) {
    case Filter::Kind::Flate:
      return with_predictor(flate::inflate(data, bound, before_predictor(params, expect)), params, filter.name());
    case Filter::Kind::LZW:
      return with_predictor(lzw::decode(data, params.early_change != 0, bound), params, filter.name());
    case Filter::Kind::ASCIIHex: return ascii_hex::decode(data, bound);
    case Filter::Kind::ASCII85: return ascii85::decode(data, bound);
    case Filter::Kind::RunLength: return run_length::decode(data, bound);
    default: return std::unexpected(Failure{{}, FilterError::unsupported(filter.name())});
  }
}

}  // namespace

Filter Filter::from_name(std::string_view name) {
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  for (const auto& k : kKnown)
    if (name == k.name || (!k.abbreviation.empty() && name == k.abbreviation)) return Filter(k.kind);
  // The name is kept, without its slash, so that errors can still show it.
  return unknown(platform::utf8_lossy(name));
}

std::string_view Filter::name() const {
  if (kind_ == Kind::Unknown) return unknown_;
  return kKnown[static_cast<std::size_t>(kind_)].name;
}

std::string FilterError::display() const {
  switch (kind_) {
    case Kind::Corrupt: return fmt::format("{}: corrupt data: {}", name_, message_);
    case Kind::TooLarge: return fmt::format("decoded output exceeds the limit of {} bytes", bound_);
    case Kind::Unsupported: return fmt::format("unsupported filter: {}", name_);
  }
  return {};
}

std::expected<Decoded, FilterError> run(const Chain& chain, ByteSpan data, std::uint64_t bound, bool strict,
                                        std::uint64_t expect) {
  Decoded result;
  if (chain.empty()) {
    result.data.assign(data.begin(), data.end());
    return result;
  }
  // Counted before the support check, so a refused chain is included; an empty chain has already
  // returned.
  g_chains_decoded.fetch_add(1, std::memory_order_relaxed);
  // Refuse the whole chain before any work when one filter is not ours.
  for (const auto& [filter, params] : chain)
    if (!filter.decoded_here()) return std::unexpected(FilterError::unsupported(filter.name()));
  Buffer current;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const auto& [filter, params] = chain[i];
    // Only the last step gives what the caller expects.
    auto out = step(filter, params, i == 0 ? data : ByteSpan(current), bound, i + 1 == chain.size() ? expect : 0);
    if (out) {
      // The step has finished reading by now, so the buffer its input view pointed into can be
      // replaced.
      current = std::move(*out);
      continue;
    }
    // Even a tolerant run ends on an exceeded bound or an unsupported filter; only corrupt data
    // lets the next filter work on what was recovered.
    if (strict || out.error().error.kind() != FilterError::Kind::Corrupt)
      return std::unexpected(std::move(out.error().error));
    result.damaged = true;
    current = std::move(out.error().partial);
  }
  result.data = std::move(current);
  return result;
}

std::uint64_t chains_decoded() { return g_chains_decoded.load(std::memory_order_relaxed); }

// A strict run returns no damaged result, so the flag can be dropped here.
std::expected<Buffer, FilterError> decode(const Chain& chain, ByteSpan data, std::uint64_t bound) {
  auto r = run(chain, data, bound, true);
  if (!r) return std::unexpected(std::move(r.error()));
  return std::move(r->data);
}

// Success may still mean incomplete data, so callers need to look at the damaged flag.
std::expected<Decoded, FilterError> decode_tolerant(const Chain& chain, ByteSpan data, std::uint64_t bound,
                                                    std::uint64_t expect) {
  return run(chain, data, bound, false, expect);
}

}  // namespace tavrel::filters
