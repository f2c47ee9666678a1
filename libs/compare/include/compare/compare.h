// What changed between an older and a newer version of a document: their
// word lists diffed into inserted, deleted and replaced passages with the
// line boxes of both sides, the plain-text report of such a comparison, and
// the regions where two page pictures look different. Pure functions: no
// files, no threads, no state between calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::compare {

// x0, y0, x1, y1.
using Rect = std::array<double, 4>;

struct Word {
  std::string text;  // UTF-8
  std::size_t page = 0;
  Rect rect{};
  friend bool operator==(const Word&, const Word&) = default;
};

// One step of an edit script.
enum class Op : std::uint8_t { Equal = 0, Delete = 1, Insert = 2 };

// One side of a change.
struct Side {
  // The side's words joined by single spaces; empty without words.
  std::string text;
  // The line boxes covering the words, in word order.
  std::vector<Rect> rects;
  // The first word's page; without words the anchor's, or 0 without one.
  std::size_t page = 0;
  // Without words, the anchor word's rectangle: where on this side
  // something was inserted or deleted.
  std::optional<Rect> at;
  friend bool operator==(const Side&, const Side&) = default;
};

enum class Kind : std::uint8_t { Inserted = 0, Deleted = 1, Replaced = 2 };

// "Inserted", "Deleted" or "Replaced".
std::string_view kind_name(Kind kind);

struct Change {
  Side older;
  Side newer;
  Kind kind = Kind::Replaced;
  friend bool operator==(const Change&, const Change&) = default;
};

struct Comparison {
  std::vector<Change> changes;  // in document order
  std::size_t old_words = 0;
  std::size_t new_words = 0;

  std::size_t count(Kind kind) const;
};

// The 64-bit hash two words are compared by: SipHash-1-3 under the zero key
// over the UTF-8 bytes and one byte 0xFF. Case and every other difference
// count.
std::uint64_t hash(std::string_view text);

// Appends the edit script that turns `a` into `b`; the top-level call
// passes depth 0. Parts of more than 3,000 elements between common prefix
// and suffix are cut at elements unique on both sides, at most 9 levels
// deep; the rest is diffed exactly (ties go to the deletion).
void diff(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b, std::vector<Op>& ops, int depth);

// The side of consecutive words of one list; `anchor` places a side without
// words.
Side side(std::span<const Word> words, const Word* anchor);

// The changes from `older` to `newer`.
Comparison compare(std::span<const Word> older, std::span<const Word> newer);

// The report text; the names are printed unchanged.
std::string report(const Comparison& comparison, std::string_view old_name, std::string_view new_name);

// A page picture: RGBA pixels, 4 bytes each, rows from the top. The buffer
// may hold fewer bytes than the size says: pixels it does not hold are
// never compared.
struct Bitmap {
  std::span<const std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// x0, y0, x1, y1 in pixels of the first bitmap.
using Region = std::array<std::uint32_t, 4>;

// The regions where `b`, sampled at `a`'s scale, differs from `a` by more
// than `tolerance` in red, green or blue, in 8 × 8 cells joined across at
// most one clear cell; in the order their first cell is met.
std::vector<Region> visual_regions(const Bitmap& a, const Bitmap& b, std::uint8_t tolerance);

}  // namespace tavrel::compare
