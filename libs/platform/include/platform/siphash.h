// SipHash (Aumasson and Bernstein) with C compression and D finalisation
// rounds: the stable 64-bit digest of a few bytes that file identifiers,
// staged names and word comparison use.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tavrel::platform {

template <int C, int D>
std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> m) {
  std::uint64_t v0 = k0 ^ 0x736f6d6570736575ULL, v1 = k1 ^ 0x646f72616e646f6dULL;
  std::uint64_t v2 = k0 ^ 0x6c7967656e657261ULL, v3 = k1 ^ 0x7465646279746573ULL;
  auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  auto round = [&] {
    v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
    v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
    v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
    v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
  };
  auto compress = [&](std::uint64_t word) {
    v3 ^= word;
    for (int i = 0; i < C; ++i) round();
    v0 ^= word;
  };
  const std::size_t whole = m.size() / 8 * 8;
  for (std::size_t at = 0; at < whole; at += 8) {
    std::uint64_t word = 0;
    for (int k = 7; k >= 0; --k) word = (word << 8) | m[at + static_cast<std::size_t>(k)];
    compress(word);
  }
  std::uint64_t last = static_cast<std::uint64_t>(m.size() & 0xFF) << 56;
  for (std::size_t k = 0; k < m.size() - whole; ++k) last |= static_cast<std::uint64_t>(m[whole + k]) << (8 * k);
  compress(last);
  v2 ^= 0xFF;
  for (int i = 0; i < D; ++i) round();
  return v0 ^ v1 ^ v2 ^ v3;
}

template <int C, int D>
std::uint64_t siphash(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  return siphash<C, D>(k0, k1, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

}  // namespace tavrel::platform
