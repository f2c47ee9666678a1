// Standard Base64 (the "+/" alphabet with "=" padding), the one encoder and
// decoder of the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::platform {

// The bytes in Base64, padded with "=" to a multiple of four characters.
std::string base64_encode(std::string_view bytes);

// The bytes that Base64 text stands for. Strict about characters: only the
// 64 letters, then at most two "=" that complete the last group of four; no
// white space (callers drop it first). Missing padding is accepted. None for
// any other character, "=" anywhere else, or a last group of one letter.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace tavrel::platform
