// Content streams cut into operations, each with its operands and the exact
// bytes it occupies, so that edits can be spliced into the original text; and
// operations written back as bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cos/object.h"

namespace tavrel::content {

using ByteSpan = std::span<const std::uint8_t>;

// Offsets into the parsed bytes: [start, end).
struct Range {
  std::size_t start = 0;
  std::size_t end = 0;

  friend bool operator==(const Range&, const Range&) = default;
};

// An inline image: its dictionary as written (abbreviations not expanded)
// and its data bytes.
struct InlineImage {
  cos::Dict dict;
  cos::Buffer data;

  friend bool operator==(const InlineImage&, const InlineImage&) = default;
};

struct Op {
  // The operator as written ("Tj", "cm", "BI", or any other run of regular
  // bytes).
  std::string operator_name;
  // The operands that preceded it, in stream order; empty for an inline image.
  std::vector<cos::Object> operands;
  std::optional<InlineImage> inline_image;
  // From the first byte of the first operand (of the operator when there is
  // none) to just after the operator, or for an inline image to just after
  // its EI.
  Range range;

  Op() = default;
  // An operation made by a caller: no inline image, range 0 to 0.
  Op(std::string_view name, std::vector<cos::Object> args) : operator_name(name), operands(std::move(args)) {}

  // The last N operands as floats, when there are at least N and each of the
  // last N is an Integer or a Real.
  template <std::size_t N>
  std::optional<std::array<double, N>> nums() const {
    if (operands.size() < N) return std::nullopt;
    std::array<double, N> out;
    const std::size_t first = operands.size() - N;
    for (std::size_t i = 0; i < N; ++i) {
      auto v = operands[first + i].as_f64();
      if (!v) return std::nullopt;
      out[i] = *v;
    }
    return out;
  }

  friend bool operator==(const Op&, const Op&) = default;
};

struct Parsed {
  std::vector<Op> ops;
  // Bytes skipped as unreadable, plus operands left over at the end.
  std::uint64_t skipped = 0;
  // The bytes held more operations than the parse was allowed to read; the
  // list holds the first ones, and nothing is counted as skipped.
  bool cut = false;
};

// Cuts content-stream bytes into operations, at most `max_ops` of them.
// Never fails: damage becomes skipped bytes, counted in the result.
Parsed parse(ByteSpan bytes, std::size_t max_ops = SIZE_MAX);
inline Parsed parse(std::string_view text) {
  return parse(ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

struct InlineImageRead {
  InlineImage image;
  // Just after the closing EI, or the end of the bytes when there is none.
  std::size_t end = 0;
};
// Reads an inline image whose dictionary starts at `pos` (just after BI).
InlineImageRead inline_image(ByteSpan bytes, std::size_t pos);

// Appends the operation's bytes: each operand followed by a space, then the
// operator and a line feed; an inline image as BI, its entries, ID, its data
// and EI.
void write_op(const Op& op, cos::Buffer& out);
cos::Buffer serialize_ops(std::span<const Op> ops);

}  // namespace tavrel::content
