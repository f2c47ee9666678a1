#include "adler.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tavrel::filters::detail {
namespace {

constexpr std::uint32_t kBase = 65521;
// The most bytes whose sums fit in 32 bits before they are reduced:
// 255·n(n+1)/2 + (n+1)(kBase−1) ≤ 2^32 − 1.
constexpr std::size_t kBlock = 5552;

void scalar(std::uint32_t& s1, std::uint32_t& s2, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    const std::size_t len = std::min(n, kBlock);
    for (std::size_t i = 0; i < len; ++i) {
      s1 += p[i];
      s2 += s1;
    }
    s1 %= kBase;
    s2 %= kBase;
    p += len;
    n -= len;
  }
}

#if defined(__x86_64__)
[[gnu::target("ssse3")]] std::uint32_t sum_lanes(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
}

// Whole 16-byte chunks, a block's worth at a time. Over a block, s2 grows by
// 16·s1 for each chunk (s1 as it stood before the chunk) plus each byte
// weighted by its distance from the chunk's end, 16 to 1.
[[gnu::target("ssse3")]] void chunks(std::uint32_t& s1, std::uint32_t& s2, const std::uint8_t* p, std::size_t count) {
  const __m128i weights = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i zero = _mm_setzero_si128();
  while (count > 0) {
    const std::size_t n = std::min(count, kBlock / 16);
    count -= n;
    // The sums of the chunks before each one, and the initial s1 once for
    // every chunk.
    __m128i before = _mm_cvtsi32_si128(static_cast<int>(s1 * n));
    __m128i bytes_sum = zero;
    __m128i weighted = _mm_cvtsi32_si128(static_cast<int>(s2));
    for (std::size_t i = 0; i < n; ++i, p += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      before = _mm_add_epi32(before, bytes_sum);
      bytes_sum = _mm_add_epi32(bytes_sum, _mm_sad_epu8(bytes, zero));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_maddubs_epi16(bytes, weights), ones));
    }
    weighted = _mm_add_epi32(weighted, _mm_slli_epi32(before, 4));
    s1 = (s1 + sum_lanes(bytes_sum)) % kBase;
    s2 = sum_lanes(weighted) % kBase;
  }
}
#endif

}  // namespace

std::uint32_t adler32(std::uint32_t adler, ByteSpan data) {
  std::uint32_t s1 = adler & 0xffff;
  std::uint32_t s2 = adler >> 16;
  const std::uint8_t* p = data.data();
  std::size_t n = data.size();
#if defined(__x86_64__)
  static const bool vector = __builtin_cpu_supports("ssse3");
  if (vector && n >= 16) {
    chunks(s1, s2, p, n / 16);
    p += n / 16 * 16;
    n %= 16;
  }
#endif
  scalar(s1, s2, p, n);
  return s2 << 16 | s1;
}

}  // namespace tavrel::filters::detail
