/*
 * Undoes the row prediction applied to samples before compression, so that stored differences
 * become values again. The parameters are checked first, since the row length and pixel distance
 * derived from them drive all the indexing. TIFF rows are then summed in place, while PNG rows,
 * each led by a tag byte, are rebuilt into a new buffer with the previous row kept beside it. The
 * wrapper at the end applies this to a decompressor's result, including the partial bytes of a
 * failed one.
 */
#include <cstdlib>

#include <fmt/format.h>

#include "bounded.h"

namespace tavrel::filters {
namespace predictor {
namespace {

void tiff(Buffer& data, std::uint64_t bpc, std::uint64_t colors, std::uint64_t columns, std::uint64_t row_len) {
  const std::uint64_t samples_per_row = columns * colors;
  const std::uint64_t mask = (std::uint64_t{1} << bpc) - 1;
  // row_len is at least 1, so the loop advances. The last row may be short, and only the whole
  // samples present in it are changed.
  for (std::uint64_t row = 0; row < data.size(); row += row_len) {
    std::uint8_t* p = data.data() + row;
    const std::uint64_t bytes = std::min<std::uint64_t>(row_len, data.size() - row);
    const std::uint64_t samples = std::min(samples_per_row, bytes * 8 / bpc);
    if (bpc == 8) {
      // Going left to right matters: the sample one pixel back must already hold its final value.
      // The first pixel of a row is stored as it is.
      for (std::uint64_t s = colors; s < samples; ++s) p[s] = static_cast<std::uint8_t>(p[s] + p[s - colors]);
    } else if (bpc == 16) {
      for (std::uint64_t s = colors; s < samples; ++s) {
        const unsigned v = ((p[2 * s] << 8) | p[2 * s + 1]) + ((p[2 * (s - colors)] << 8) | p[2 * (s - colors) + 1]);
        p[2 * s] = static_cast<std::uint8_t>(v >> 8);
        p[2 * s + 1] = static_cast<std::uint8_t>(v);
      }
    } else {
      // Samples of 1, 2 or 4 bits, packed from the most significant bit.
      auto get = [&](std::uint64_t s) -> std::uint64_t {
        // With 2-bit samples, s = 5 starts at bit 10, so it is in byte 1, shifted right by 4.
        const std::uint64_t bit = s * bpc;
        return (p[bit / 8] >> (8 - bpc - bit % 8)) & mask;
      };
      auto put = [&](std::uint64_t s, std::uint64_t v) {
        const std::uint64_t bit = s * bpc;
        const unsigned shift = static_cast<unsigned>(8 - bpc - bit % 8);
        p[bit / 8] = static_cast<std::uint8_t>((p[bit / 8] & ~(mask << shift)) | ((v & mask) << shift));
      };
      // The sum wraps to the sample width: for 4 bits, 9 + 10 = 19 is stored as 3.
      for (std::uint64_t s = colors; s < samples; ++s) put(s, get(s) + get(s - colors));
    }
  }
}

// Picks the neighbour nearest to left + up - upper_left, with ties going to left, then up. For 11,
// 8, 10 the estimate is 9 and the distances are 2, 1, 1, so up wins.
std::uint8_t paeth(int left, int up, int upper_left) {
  const int p = left + up - upper_left;
  const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upper_left);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(left);
  if (pb <= pc) return static_cast<std::uint8_t>(up);
  return static_cast<std::uint8_t>(upper_left);
}

StepResult png(const Buffer& data, std::uint64_t bpp, std::uint64_t row_len, std::string_view filter) {
  Buffer out;
  out.reserve(data.size());
  // Zeros stand in for the row above the first one. Capping by the input size keeps a huge Columns
  // value from forcing a huge allocation.
  Buffer above(static_cast<std::size_t>(std::min<std::uint64_t>(row_len, data.size())), 0);
  for (std::uint64_t at = 0; at < data.size(); at += row_len + 1) {
    const std::uint8_t type = data[at];
    if (type > 4)
      return std::unexpected(detail::corrupt(filter, fmt::format("invalid PNG filter type {}", type), std::move(out)));
    const std::uint64_t n = std::min<std::uint64_t>(row_len, data.size() - at - 1);
    const std::uint8_t* in = data.data() + at + 1;
    const std::size_t base = out.size();
    for (std::uint64_t i = 0; i < n; ++i) {
      const int left = i >= bpp ? out[base + i - bpp] : 0;
      const int up = above[i];
      const int upper_left = i >= bpp ? above[i - bpp] : 0;
      int v = in[i];
      switch (type) {
        case 1: v += left; break;
        case 2: v += up; break;
        // The sum is taken in int, so 200 and 100 average to 150 without wrapping first.
        case 3: v += (left + up) / 2; break;
        case 4: v += paeth(left, up, upper_left); break;
        default: break;
      }
      out.push_back(static_cast<std::uint8_t>(v));
    }
    std::copy(out.begin() + base, out.end(), above.begin());
  }
  return out;
}

}  // namespace

StepResult decode(const Params& params, Buffer data, std::string_view filter) {
  // Without a predictor the other parameters are not looked at, so bad values there do no harm.
  if (params.predictor == 1) return data;
  const bool is_tiff = params.predictor == 2;
  if (!is_tiff && (params.predictor < 10 || params.predictor > 15))
    return std::unexpected(detail::corrupt(filter, fmt::format("invalid Predictor {}", params.predictor)));
  const std::int64_t bpc = params.bits_per_component;
  if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16)
    return std::unexpected(detail::corrupt(filter, fmt::format("invalid BitsPerComponent {}", bpc)));
  if (params.colors < 1 || params.colors > 255)
    return std::unexpected(detail::corrupt(filter, fmt::format("invalid Colors {}", params.colors)));
  if (params.columns < 1)
    return std::unexpected(detail::corrupt(filter, fmt::format("invalid Columns {}", params.columns)));
  const auto colors = static_cast<std::uint64_t>(params.colors);
  const auto columns = static_cast<std::uint64_t>(params.columns);
  const auto bits = static_cast<std::uint64_t>(bpc);
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Dividing instead of multiplying tests the products without overflow; row_bits below relies on
  // this.
  if (columns > kMax / colors || columns * colors > kMax / bits)
    return std::unexpected(detail::corrupt(filter, fmt::format("Columns {} too large", params.columns)));
  // Rounded up, so pixels smaller than a byte use the byte before: 3 colors of 4 bits give 2.
  const std::uint64_t bpp = (bits * colors + 7) / 8;
  const std::uint64_t row_bits = bits * colors * columns;
  // Adding 7 before dividing could overflow near the 64-bit limit, so the remainder is tested
  // instead.
  const std::uint64_t row_len = row_bits / 8 + (row_bits % 8 != 0);
  if (is_tiff) {
    tiff(data, bits, colors, columns, row_len);
    return data;
  }
  return png(data, bpp, row_len, filter);
}

}  // namespace predictor

StepResult with_predictor(StepResult step, const Params& params, std::string_view filter) {
  if (step) return predictor::decode(params, std::move(*step), filter);
  Failure failure = std::move(step.error());
  auto partial = predictor::decode(params, std::move(failure.partial), filter);
  // The decompressor's error is the one reported. If the predictor fails as well, its error is
  // dropped but the rows it finished are kept.
  failure.partial = partial ? std::move(*partial) : std::move(partial.error().partial);
  return std::unexpected(std::move(failure));
}

}  // namespace tavrel::filters
