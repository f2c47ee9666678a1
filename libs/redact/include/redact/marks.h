// Redaction marks: the Redact annotations of a document read into one form
// that every redaction step shares, removed again without being applied, and
// the small readers the rest of the library builds on (a page's content
// streams, rectangles, a page's annotation list).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "content/budget.h"
#include "cos/document.h"
#include "redact/error.h"

namespace tavrel::redact {

// x0, y0, x1, y1 in the page's default user space, x0 <= x1 and y0 <= y1.
using Rect = std::array<double, 4>;
// Red, green and blue, as read (not clamped).
using Rgb = std::array<double, 3>;

// The standard font families of the overlay text, in this order.
enum class OverlayFont : std::uint8_t { Helvetica, Times, Courier };

// One redaction mark, read from one Redact annotation.
struct Mark {
  // The zero-based index of the page whose /Annots names it.
  std::size_t page = 0;
  // The reference by which /Annots names it, as written there.
  cos::ObjRef annot;
  // The marked areas; never empty.
  std::vector<Rect> rects;
  // From /IC; none when absent or unusable.
  std::optional<Rgb> fill;
  // From /OverlayText.
  std::string overlay_text;
  // From /DA: family, size (0 when none; never negative) and colour.
  OverlayFont font = OverlayFont::Helvetica;
  double font_size = 0;
  Rgb text_colour{1, 0, 0};
  // From /Q: 0 left, 1 centred, 2 right.
  std::uint8_t align = 1;
  // From /Repeat: the overlay text repeats to fill the area.
  bool repeat = false;

  friend bool operator==(const Mark&, const Mark&) = default;
};

// What the content streams of a page may decode to, all together: the
// bytes of the budget every page reader keeps to.
inline constexpr std::uint64_t kPageContentBudget = content::PageBudget::kBytes;

// Every redaction mark of the document, page by page and in /Annots order.
// Only annotations that /Annots names by reference are marks; what cannot be
// read is not a mark. Never fails.
std::vector<Mark> marks(const cos::Document& doc);

// Removes the marks on the listed zero-based pages (every page when none are
// listed) without applying them: the marks and their pop-ups leave the
// pages' /Annots, each page rewritten with a direct array; the annotation
// objects themselves stay as they were. A Redact dictionary written directly
// into /Annots on those pages is first made an object of its own, so that it
// is removed like the others. Returns how many marks were removed; NoMarks
// (nothing changed) when there are none, or Cos for a page that is no
// dictionary.
RedactResult<std::size_t> clear_marks(cos::Document& doc,
                                      const std::optional<std::vector<std::size_t>>& pages = std::nullopt);

// Gives every Redact dictionary written directly into the /Annots of the
// listed pages (every page when none are listed) that reads as a mark an
// object of its own, named by reference in its place, so that it is a mark
// like the others. False when there was none; Cos for a page that is no
// dictionary.
RedactResult<bool> reference_direct_marks(cos::Document& doc,
                                          const std::optional<std::vector<std::size_t>>& pages = std::nullopt);

// A page's content streams as its /Contents names them (references stay
// references) and the decoded bytes of each, in the same order.
struct PageStreams {
  cos::Array streams;
  std::vector<cos::Buffer> bytes;
};

// The content of the page at zero-based `index`. A missing object reads as
// empty content; anything else that is no stream, a stream that cannot be
// decoded, or content decoding to more than `budget` bytes all together,
// gives Unreadable for the page.
RedactResult<PageStreams> page_streams(const cos::Document& doc, const cos::Dict& page, std::size_t index,
                                       std::uint64_t budget = kPageContentBudget);

// The rectangle of a /Rect-like value: exactly four finite numbers (after
// resolving the array and each element), normalised; none otherwise.
std::optional<Rect> rect_of(const cos::Document& doc, const cos::Object* value);

// The entries of the page's /Annots array as written; empty when there is
// none.
cos::Array annots_of(const cos::Document& doc, const cos::Dict& page);

}  // namespace tavrel::redact
