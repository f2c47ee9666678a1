// Field detection on flat pages: the rules and boxes a page's content draws,
// the blanks they and the page's words make, each proposed as a text field
// or a check box named from its label. Nothing here changes the document.
//
// Coordinates are the page's user space as its content draws it; a
// rectangle is left, bottom, right, top.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document.h"

namespace tavrel::forms::detect {

using Rect = std::array<double, 4>;

// What a page draws: boxes (rectangles that are not thin) and horizontal
// rules, each rule a rectangle whose bottom equals its top.
struct Shapes {
  std::vector<Rect> boxes;
  std::vector<Rect> lines;

  bool operator==(const Shapes&) const = default;
};

// A word of the page text with its rectangle, in reading order.
struct Word {
  std::string text;
  Rect rect{};

  bool operator==(const Word&) const = default;
};

inline constexpr std::uint8_t kText = 0;
inline constexpr std::uint8_t kCheckBox = 1;

struct Candidate {
  std::string name;
  Rect rect{};
  // kText or kCheckBox.
  std::uint8_t kind = kText;

  bool operator==(const Candidate&) const = default;
};

// The shapes of the page's content streams; none for a page index past the
// last page. Form XObjects are not entered.
Shapes page_shapes(const cos::Document& doc, std::size_t page);
// The page's shapes, and whether the page may show any text at all: false
// only when its content was read whole and undamaged, holds no operator that
// shows text or draws an XObject, and the page has no annotations. A reader
// of the page's text can then pass it over.
struct PageRead {
  Shapes shapes;
  bool may_show_text = true;
};
PageRead read_page(const cos::Document& doc, std::size_t page);
// The shapes that content-stream bytes draw.
Shapes content_shapes(std::span<const std::uint8_t> content);

// The candidates of one page in reading order (rows top to bottom, left to
// right within a row), each with a name not among `used`.
std::vector<Candidate> detect(std::span<const Word> words, const Shapes& shapes, std::span<const Rect> widgets,
                              std::span<const std::string> used);

// The cleaned label of a candidate rectangle from the label words: a check
// box's words to its right, a text field's to its left, else above it.
std::string label_for(std::span<const Word> labels, const Rect& rect, bool check_box);

// Letters, digits, "-" and "/" kept, every other character a space, white
// space runs made one, cut to 40 characters and trimmed.
std::string clean(std::string_view text);

// Whether two rectangles share more than one point in both directions.
bool overlaps(const Rect& a, const Rect& b);

// The collision filter: a candidate is accepted when it overlaps none of the
// page's widgets and none of the candidates accepted before it. The
// rectangles are indexed, so a page of many shapes stays fast; the answers
// are those of comparing with every rectangle.
class Filter {
 public:
  explicit Filter(std::span<const Rect> widgets);

  // Appends the candidate to `accepted` and gives true, or drops it; every
  // call must pass the same list.
  bool accept(Candidate candidate, std::vector<Candidate>& accepted);

 private:
  // Rectangles by size class: in class k the cells are 32 × 2^k points and
  // each rectangle lies in at most two cells each way.
  struct Grid {
    std::vector<Rect> rects;
    std::map<int, std::map<double, std::map<double, std::vector<std::uint32_t>>>> levels;
    // Rectangles with an infinite coordinate or too large for any class,
    // compared one by one; those with a NaN coordinate collide with nothing.
    std::vector<std::uint32_t> rest;
    void add(const Rect& r);
    bool hits(const Rect& r) const;
  };
  Grid widgets_;
  Grid accepted_;
};

}  // namespace tavrel::forms::detect
