// What the interface and the automation tools read of an open document
// besides its derived data: the records of the document queries (the
// queries themselves are members of `engine::Document`), and the ink shape
// of a typed signature.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/edit.h"
#include "engine/overview.h"

namespace tavrel::engine {

// The encryption in force.
struct SecuritySummary {
  // "RC4, 40-bit", "RC4, 128-bit", "AES, 128-bit", "AES, 256-bit" or
  // "Attachments only".
  std::string method;
  // /P of the security handler in force.
  std::int32_t permissions = -1;
  // /R of the security handler in force: revision 2 defines fewer bits.
  std::int64_t revision = 0;
  // /P read as the revision defines it (see permissions_in_effect).
  std::uint32_t in_effect() const;
  // Access is not restricted and the encryption in force is the file's own.
  bool owner = false;
  // The same flag again, kept for the readers that ask for it by this name.
  bool unrestricted = false;
  // The encryption in force was set by a protection not yet saved.
  bool changed = false;
  friend bool operator==(const SecuritySummary&, const SecuritySummary&) = default;
};

// The permission bits of /P as revision `revision` of the standard security
// handler defines them. Revision 2 has no bits 9 to 12 (they read as set
// whatever the author chose); each is given the bit of revision 2 that
// covers it: form filling that of commenting (6), copying for accessibility
// that of copying (5), assembly that of changing (4) and printing at full
// quality that of printing (3).
std::uint32_t permissions_in_effect(std::int32_t p, std::int64_t revision);

// An ink comment: its rectangle (lower-left and upper-right corners in page
// space) and strokes whose points are given in the rectangle's unit square.
struct InkShape {
  Rect4 rect{};
  std::vector<std::vector<std::array<double, 2>>> strokes;
};

// A typed name as ink in the handwriting script: anchored at the middle of
// the left edge of the writing (turned with the page's rotation), `height`
// points high. None for text without drawable glyphs or a size or anchor
// that is not a finite positive number.
std::optional<InkShape> typed_signature_shape(std::array<double, 2> anchor, std::string_view text, double height,
                                              std::uint16_t rotation);

// One bookmark of a listing.
struct BookmarkRow {
  // The 0-based page it goes to; none without a page target.
  std::optional<std::size_t> page;
  // Its 0-based position among its siblings at each level, from the top
  // level down; the length minus one is its depth.
  std::vector<std::size_t> path;
  std::string title;
  // Shown expanded.
  bool open = false;
  friend bool operator==(const BookmarkRow&, const BookmarkRow&) = default;
};

// One batch of the bookmark listing.
struct BookmarkPage {
  // Where the following batch starts; none when this one reaches the end.
  std::optional<std::size_t> next;
  // In outline order, parents before their children.
  std::vector<BookmarkRow> rows;
  // The outline that was read is known to be incomplete.
  bool truncated = false;
};

// Which pages a page filter keeps by their number counted from 1: all, the
// even ones (odd 0-based indices) or the odd ones.
enum class PageParity : std::uint8_t { Both, Even, Odd };
// Which pages it keeps by their displayed shape: any, landscape (wider than
// high) or portrait (at least as high as wide, so a square page too).
enum class PageOrientation : std::uint8_t { Any, Landscape, Portrait };

// The indices, in the given order with repeats, that are below the
// overview's page count and pass both choices; possibly none.
Pages filter_pages(const DocInfo& overview, const Pages& indices, PageParity parity, PageOrientation orientation);

}  // namespace tavrel::engine
