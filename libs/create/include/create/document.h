// New documents made in memory: blank pages of one size, one page per image,
// and plain text set in Helvetica. Each result has never been saved; writing
// it out is the caller's business.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cos/document.h"
#include "create/error.h"
#include "create/image.h"

namespace tavrel::create {

// Largest page side and page count of a new document.
inline constexpr double kMaxSide = 14400;
inline constexpr std::size_t kMaxPages = 10000;

// An image file: the name it is shown under and its bytes (the caller's).
struct ImageFile {
  std::string name;
  ByteView bytes;
};

// `count` pages of width × height points (sides 3 to 14400, count 1 to
// 10000, else "invalid page size or count"), no content, no Info.
CreateResult<cos::Document> blank(double width, double height, std::size_t count);

// One page per image (a multi-page TIFF gives one per page), each the
// image's size at its own resolution, or at `dpi` (1 to 1200) when given.
// Every file is read before the first page is written.
CreateResult<cos::Document> from_images_with_resolution(std::span<const ImageFile> files, std::optional<double> dpi);
CreateResult<cos::Document> from_images(std::span<const ImageFile> files);

// The text set in Helvetica at `size` points (4 to 72; 11 for anything not
// above 0) with 72-point margins, broken at form feeds into pages. A
// character without a WinAnsiEncoding byte (other than tab, line feed, form
// feed and carriage return) is refused with the message that names it.
CreateResult<cos::Document> from_text(std::string_view title, std::string_view text, double width, double height,
                                      double size);

// Appends a page to the one flat page tree of a document made by
// `cos::Document::new_empty`; content bytes become a Flate stream.
CreateResult<cos::ObjRef> add_page(cos::Document& doc, double width, double height, cos::Dict resources,
                                   std::optional<std::string_view> content);

// An Info dictionary with the title and Producer "Tavrel".
void set_title(cos::Document& doc, std::string_view title);

// A file name up to its last ".", or the whole name when it has none:
// "scan.001.png" gives "scan.001", ".png" gives "".
std::string_view title_of(std::string_view name);

}  // namespace tavrel::create
