// Hexadecimal text for test vectors.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "crypt/security.h"

namespace tavrel::crypt::testing {

// Writes two lower-case digits per byte, high half first: 0xAB becomes "ab".
template <class Bytes>
std::string hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// Reads digits in pairs, so "4F" gives 4 * 16 + 15 = 79. Upper-case letters are folded by the 0x20
// bit, and an odd last digit is dropped.
inline ByteVector unhex(std::string_view text) {
  auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  ByteVector out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(value(text[i]) * 16 + value(text[i + 1])));
  return out;
}

}  // namespace tavrel::crypt::testing
