// Page marks: content the program adds to pages in tagged streams of their
// own (headers and footers, watermarks, backgrounds), so that they can be
// found, replaced and removed without parsing the page's own content.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/matrix.h"
#include "cos/document.h"
#include "edit/error.h"
#include "model/page.h"

namespace tavrel::edit {

// The kinds of page mark, in this order; the names are the stream tags.
enum class MarkKind : std::uint8_t { HeaderFooter, Watermark, Background };
std::string_view kind_name(MarkKind kind);

using Rgb = std::array<double, 3>;

// --- Tagged streams ---

// The name value of the `LVMark` key of a stream's (or a dictionary's)
// dictionary; none for any other object or value.
std::optional<std::string> stream_tag(const cos::Document& doc, const cos::Object& object);
// A dictionary holding only `LVMark` = the tag.
cos::Dict tagged(std::string_view tag);
// The page's content streams as references (a direct stream is stored as a
// new object first; the page itself is not changed). Never fails.
std::vector<cos::Object> contents(cos::Document& doc, std::uint32_t page);
// Stores the bytes as a new tagged stream behind the page's content (first)
// or in front of it (last; the page's own content is wrapped in q/Q once).
EditResult<void> place_tagged(cos::Document& doc, std::uint32_t page, std::uint16_t gen, std::string_view tag,
                              std::string_view content, bool behind);
// The artifact header of a page mark: "q", the marked-content start and the
// matrix into displayed-page coordinates.
std::string begin(MarkKind kind, std::string_view subtype, const content::Matrix& matrix);
// Registers LVHelv (LVTimes and LVCour too when the content names them) and
// the opacity state on the page's own copy of its resources.
EditResult<void> add_resources(cos::Document& doc, const model::Page& page, std::optional<double> opacity,
                               std::optional<std::string_view> content);
// The resource name of an opacity: "LVGS" and the rounded percentage.
std::string opacity_name(double opacity);
// Every operand of page marks: three decimals at most, no trailing zeros,
// "0" for tiny and non-finite values.
std::string n(double v);
// A fill colour: each component clamped to 0..1, then " rg".
std::string rgb(const Rgb& colour);
// Places prepared content in front of one page with the fonts it names.
EditResult<void> stamp(cos::Document& doc, std::size_t page, std::string_view tag, std::string_view content);
// Removes the marks of one kind from the listed pages (every index checked
// first), and the wrap once nothing tagged is left in front; the count of
// marks removed.
EditResult<std::size_t> remove_marks(cos::Document& doc, const std::vector<std::size_t>& pages, MarkKind kind);
// The kinds of mark in the document, in order of first appearance.
std::vector<MarkKind> marks_present(const cos::Document& doc);
// The error for a character the standard fonts can't draw.
EditError undrawable(char32_t c);

// --- Headers and footers ---

struct Date {
  std::int64_t year = 1970;
  std::uint32_t month = 1;
  std::uint32_t day = 1;
};

struct HeaderFooter {
  std::string header_left;
  std::string header_center;
  std::string header_right;
  std::string footer_left;
  std::string footer_center;
  std::string footer_right;
  double font_size = 8;
  Rgb color{0, 0, 0};
  // Top, bottom, left, right.
  std::array<double, 4> margins{36, 36, 72, 72};
  std::uint32_t start_number = 1;
  bool underline = false;
};

// The page-number, date and Bates tokens of a text expanded.
std::string expand(std::string_view text, std::uint32_t page_number, std::uint64_t page_count, std::uint64_t bates,
                   const Date& date);
// One line of text at (x, y), its own text matrix, in WinAnsi bytes.
std::string text_op(double x, double y, std::string_view line);
EditResult<void> add_header_footer(cos::Document& doc, const std::vector<std::size_t>& pages,
                                   const HeaderFooter& settings, bool replace, const Date& date);

// --- Watermarks and backgrounds ---

// A picture object already stored in the document, with its natural size.
struct MarkPicture {
  std::uint32_t num = 0;
  std::uint16_t gen = 0;
  double width = 0;
  double height = 0;
  // An image (drawn by scaling its unit square), else a form of that size.
  bool is_image = true;
};

struct WatermarkSettings {
  std::string text;
  std::optional<MarkPicture> picture;
  double scale = 0.5;
  double font_size = 0;
  Rgb color{0.6, 0.6, 0.6};
  double opacity = 0.5;
  double rotation = 45;
  double offset_x = 0;
  double offset_y = 0;
  bool behind = false;
};

struct BackgroundSettings {
  Rgb color{1, 1, 1};
  double opacity = 1;
  double scale = 1;
  std::optional<MarkPicture> picture;
};

// The drawing operators of a picture fitted to a W×H page, scaled, turned
// about the page centre and moved by the offsets.
std::string picture(const MarkPicture& picture, double width, double height, double scale, double rotation,
                    double offset_x, double offset_y);
EditResult<void> add_picture_resource(cos::Document& doc, std::uint32_t page, std::uint16_t gen,
                                      const MarkPicture& picture);
EditResult<void> add_watermark(cos::Document& doc, const std::vector<std::size_t>& pages,
                               const WatermarkSettings& settings, bool replace);
EditResult<void> add_background(cos::Document& doc, const std::vector<std::size_t>& pages,
                                const BackgroundSettings& settings, bool replace);

}  // namespace tavrel::edit
