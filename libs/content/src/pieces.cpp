/*
 * Joins a page's streams into one text and maps offsets, ranges and edits of that text back to the
 * streams. The offsets in ends carry the mapping: range and piece_of read them, and splice uses
 * both to put kept bytes and replacements where they belong.
 */
#include "content/pieces.h"

#include <algorithm>

namespace tavrel::content {
namespace {

// Without the line feed the last token of one stream would run into the first of the next: "q" and
// "Q" would read as "qQ".
template <class Streams>
Pieces join_all(const Streams& streams) {
  Pieces out;
  std::size_t total = 0;
  for (const auto& s : streams) total += s.size() + 1;
  out.bytes.reserve(total);
  out.ends.reserve(streams.size());
  for (const auto& s : streams) {
    out.bytes.insert(out.bytes.end(), s.begin(), s.end());
    out.bytes.push_back('\n');
    out.ends.push_back(out.bytes.size());
  }
  return out;
}

}  // namespace

Pieces Pieces::join(std::span<const ByteSpan> streams) { return join_all(streams); }
Pieces Pieces::join(std::span<const cos::Buffer> streams) { return join_all(streams); }

Range Pieces::range(std::size_t index) const {
  const std::size_t len = bytes.size();
  const std::size_t count = ends.size();
  const std::size_t start = index == 0 ? 0 : (index - 1 < count ? ends[index - 1] : len);
  std::size_t end = index < count ? (ends[index] == 0 ? 0 : ends[index] - 1) : len;
  return {start, std::max(start, end)};
}

std::size_t Pieces::piece_of(std::size_t offset) const {
  // This finds the first end greater than the offset: with ends 2 and 4, offset 1 gives stream 0
  // and offset 2 gives stream 1.
  const auto it = std::upper_bound(ends.begin(), ends.end(), offset);
  if (it == ends.end()) return ends.empty() ? 0 : ends.size() - 1;
  return static_cast<std::size_t>(it - ends.begin());
}

std::pair<std::size_t, std::size_t> Pieces::pieces_of(const Op& op) const {
  // The range's end is exclusive, so the last byte lies one before it.
  return {piece_of(op.range.start), piece_of(op.range.end == 0 ? 0 : op.range.end - 1)};
}

std::vector<cos::Buffer> Pieces::splice(std::span<const Edit> edits) const {
  const std::size_t len = bytes.size();
  std::vector<cos::Buffer> out(ends.size());
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const Range r = range(i);
    out[i].reserve(r.end - r.start);
  }

  // Copies [from, to) of the joined bytes into the streams they belong to,
  // leaving out the joining line feeds.
  auto copy = [&](std::size_t from, std::size_t to) {
    std::size_t i = from < len ? piece_of(from) : ends.size();
    while (from < to && i < ends.size()) {
      const Range r = range(i);
      const std::size_t a = std::max(from, r.start);
      const std::size_t b = std::min(to, r.end);
      if (a < b) out[i].insert(out[i].end(), bytes.begin() + a, bytes.begin() + b);
      from = std::max(from, ends[i]);
      ++i;
    }
  };

  std::size_t cursor = 0;
  for (const Edit& edit : edits) {
    // The cursor never moves back: after an edit of 0 to 3, one of 1 to 2 starts at 3 and removes
    // nothing.
    const std::size_t s = std::min(std::max(edit.start, cursor), len);
    copy(cursor, s);
    // Without streams piece_of still answers 0, which would index an empty vector.
    if (!edit.replacement.empty() && !out.empty()) {
      cos::Buffer& target = out[piece_of(s)];
      target.insert(target.end(), edit.replacement.begin(), edit.replacement.end());
    }
    cursor = std::min(std::max(edit.end, s), len);
  }
  copy(cursor, len);
  return out;
}

}  // namespace tavrel::content
