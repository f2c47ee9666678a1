// The pictures a page draws: raster images and grouped Form artwork, listed
// from the page's content streams each time they are asked for, and the
// edits of one of them (a new placement, another image, removal) or of
// several at once (a group move). Every edit lists the page afresh, so an
// image index names a picture of the page as it is at the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "content/matrix.h"
#include "content/op.h"
#include "cos/document.h"
#include "edit/error.h"

namespace tavrel::edit::images {

using content::Matrix;

// One picture drawn by a `Do`; coordinates in the page's default user space.
struct PageImage {
  std::string name;  // the resource name, without the slash, as UTF-8
  // x min, y min, x max, y max of the area it covers.
  std::array<double, 4> bounds{};
  // A raster image: the CTM at the Do (the unit square onto the page). Form
  // artwork: its /Matrix then the CTM.
  Matrix matrix;
  // Which content stream (of edit::text::content_streams) holds the Do, and
  // its index in that stream's parsed operations; for reading_images an
  // image inside a form has the form content's operation index.
  std::size_t stream = 0;
  std::size_t op = 0;
  Matrix ctm;  // at the Do, before a form's /Matrix
  std::optional<cos::ObjRef> object;
  std::uint32_t width = 0;  // /Width; 0 for Form artwork
  std::uint32_t height = 0;
  bool form = false;

  friend bool operator==(const PageImage&, const PageImage&) = default;
};

// The pictures the page's own content draws, in drawing order, a Form
// counted as one item and not entered. Each has finite numbers and a box of
// positive width and height.
EditResult<std::vector<PageImage>> page_images(const cos::Document& doc, std::size_t page);
// The raster images the page draws, Form XObjects entered (12 deep, 4096
// in all), for export: no test of area or finiteness; images stored
// directly in a resource dictionary are not listed.
EditResult<std::vector<PageImage>> reading_images(const cos::Document& doc, std::size_t page);

// An image drawn with its own clip: q, any cm, re, W or W*, n, cm, the Do
// at `index`, Q. The index of the re and the matrix of the cm before the Do.
std::optional<std::pair<std::size_t, Matrix>> exclusive_clip(std::span<const content::Op> ops, std::size_t index);
// The matrix to put as a cm just before an exclusive clip's re so that clip
// and image together undergo `transform` (in page space); none when a
// matrix on the way cannot be inverted.
std::optional<Matrix> clip_matrix(const Matrix& ctm, const Matrix& image, const Matrix& transform);

// The change of one picture.
struct ImageChange {
  // The new placement is the old one then `transform` (page space).
  struct Transform {
    Matrix transform;
  };
  // Draw another Image XObject of the document in the same place.
  struct Replace {
    cos::ObjRef image;
  };
  // Remove the Do.
  struct Delete {};
  std::variant<Transform, Replace, Delete> change;
};

// Changes picture `image` of page_images(page).
EditResult<void> change_image(cos::Document& doc, std::size_t page, std::size_t image, const ImageChange& change);
// Moves the pictures at those positions of page_images(page) by (dx, dy)
// in page space, in one rewrite of the page; an empty list does nothing.
EditResult<void> translate_images(cos::Document& doc, std::size_t page, std::span<const std::size_t> images, double dx,
                                  double dy);

// The page-space turn by `quarter_turns` clockwise about the centre of the
// rectangle x0 y0 x1 y1, then the mirror about the same centre.
Matrix turn_about_centre(const std::array<double, 4>& rect, std::uint32_t quarter_turns, bool flip_horizontal,
                         bool flip_vertical);

}  // namespace tavrel::edit::images
