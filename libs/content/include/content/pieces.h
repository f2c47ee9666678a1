// The content streams of one page joined into one text, so that the page is
// parsed as one stream, and edited text split back into one byte vector per
// stream, so that each stream object can be rewritten in place.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "content/op.h"

namespace tavrel::content {

struct Pieces {
  // A replacement of a byte range of the joined text.
  struct Edit {
    std::size_t start = 0;
    std::size_t end = 0;
    cos::Buffer replacement;
  };

  // Every stream's bytes in order, each followed by one line feed.
  cos::Buffer bytes;
  // For each stream, the offset just after its line feed.
  std::vector<std::size_t> ends;

  static Pieces join(std::span<const ByteSpan> streams);
  static Pieces join(std::span<const cos::Buffer> streams);

  // content::parse over the joined bytes.
  Parsed parse(std::size_t max_ops = SIZE_MAX) const { return content::parse(ByteSpan(bytes), max_ops); }
  // Stream i's bytes (without its line feed); past the last stream, the
  // empty range at the end.
  Range range(std::size_t index) const;
  // The stream in which an offset lies; the line feed after a stream counts
  // to it, and an offset beyond every stream to the last one.
  std::size_t piece_of(std::size_t offset) const;
  // The streams holding the operation's first and last byte.
  std::pair<std::size_t, std::size_t> pieces_of(const Op& op) const;
  // One byte vector per stream after the edits, given in ascending order of
  // start. An edit that begins inside an earlier one begins where that one
  // ended; a replacement goes whole to the stream in which its edit begins.
  std::vector<cos::Buffer> splice(std::span<const Edit> edits) const;
};

}  // namespace tavrel::content
