// What every printed sheet holds: which page, where, at what scale and turn,
// with which frames and cut lines, from the page sizes and the print
// settings. Pure computation; lengths in points, y upwards.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "print/error.h"

namespace tavrel::print {

enum class SizeMode : std::uint8_t { Fit, Actual, Shrink, Custom };
enum class PageOrder : std::uint8_t { Horizontal, HorizontalReversed, Vertical, VerticalReversed, CutStack };
enum class BookletSubset : std::uint8_t { Both, Front, Back };
enum class Binding : std::uint8_t { Left, Right };
enum class Orientation : std::uint8_t { Auto, Portrait, Landscape };
enum class Content : std::uint8_t { Document, DocumentAndMarkups, DocumentAndStamps, FormFieldsOnly };

// One page per sheet.
struct Size {
  SizeMode mode = SizeMode::Fit;
  double percent = 100;  // read only for Custom
};
// Several pages per sheet; columns and rows are the grid on a portrait sheet.
struct Multiple {
  PageOrder order = PageOrder::Horizontal;
  bool border = false;
  bool auto_rotate = true;
  unsigned columns = 1;
  unsigned rows = 1;
};
// A saddle-stitched booklet: two pages on each side of a folded sheet.
struct Booklet {
  BookletSubset subset = BookletSubset::Both;
  Binding binding = Binding::Left;
};
// Each page enlarged over several sheets.
struct Poster {
  bool cut_marks = true;
  double percent = 200;
  double overlap = 18;
};

// The arrangement of pages on sheets; the order of the alternatives is part
// of the interface.
struct Layout : std::variant<Size, Multiple, Booklet, Poster> {
  using variant::variant;
  Layout() : variant(Size{}) {}
  // n pages per sheet with the grid for n, in horizontal order, no border,
  // turning pages to fit their cells.
  static Layout multiple(unsigned n);
};

struct Settings {
  // Zero-based page indices in printing order (subset and reverse applied).
  std::vector<std::size_t> pages;
  Layout layout;
  // Only the long and short side matter; `orientation` chooses.
  std::array<double, 2> paper{612, 792};
  Orientation orientation = Orientation::Auto;
  Content content = Content::DocumentAndMarkups;
};

using Box = std::array<double, 4>;      // x0 y0 x1 y1
using Segment = std::array<double, 4>;  // x0 y0 x1 y1
using Affine = std::array<double, 6>;   // a b c d e f

// One page drawn on a sheet: the part of the upright page shown, and the
// matrix from page coordinates onto the sheet.
struct Placement {
  Box clip{};
  Affine matrix{1, 0, 0, 1, 0, 0};
  std::size_t page = 0;

  friend bool operator==(const Placement&, const Placement&) = default;
};

// One printed side of paper.
struct Sheet {
  std::vector<Placement> placements;
  std::vector<Box> borders;
  std::vector<Segment> marks;
  std::array<double, 2> size{};
};

// `sizes` holds every page's displayed (width, height), by page index.
PrintResult<std::vector<Sheet>> layout(std::span<const std::pair<double, double>> sizes, const Settings& settings);

}  // namespace tavrel::print
