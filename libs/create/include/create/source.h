// What a file the user opens is, told before any PDF parsing, and the text of
// a plain-text file in whatever encoding it came.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrel::create {

// In this order; the order is part of the interface.
enum class SourceKind : std::uint8_t { Pdf, Image, Text };

// By the first 1024 bytes ("%PDF-" wholly inside them, then an image
// signature), else by the name (".txt" or ".text" in any ASCII case); none
// when nothing holds.
std::optional<SourceKind> source_kind(std::string_view name, std::span<const std::uint8_t> bytes);

// UTF-8 text: by byte-order mark UTF-8, UTF-16LE or UTF-16BE (damage becomes
// U+FFFD), else valid UTF-8 as it is, else windows-1254 or windows-1252.
std::string decode_text(std::span<const std::uint8_t> bytes);

}  // namespace tavrel::create
