// Added items: text boxes and pictures that the program puts on pages and
// that stay editable after saving. Each item is one content stream of the
// page's /Contents, tagged "Added", whose dictionary carries the item's
// parameters under `LVAdded`; listing reads only those dictionaries. Text
// that holds Arabic is ordered by the bidirectional algorithm, shaped with
// the built-in Arabic face and drawn through Type 3 fonts generated for the
// box, which stay searchable through their ToUnicode maps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cos/document.h"
#include "edit/error.h"
#include "edit/family.h"
#include "edit/marks.h"
#include "fonts/outline.h"
#include "fonts/shaping.h"

namespace tavrel::edit::added {

// Two corners x0, y0, x1, y1 in the displayed page's coordinates (origin at
// the lower left corner of the page as shown, user units times the page's
// user unit), in either order.
using Rect4 = std::array<double, 4>;

// A text box.
struct TextBox {
  // A line feed starts a new paragraph.
  std::string text;
  Rect4 rect{};
  double size = 12;
  Rgb color{0, 0, 0};
  bool bold = false;
  bool italic = false;
  Family family = Family::Helvetica;
  // 0 left, 1 centre, 2 right, 3 justify.
  std::uint8_t align = 0;
  friend bool operator==(const TextBox&, const TextBox&) = default;
};

// A picture.
struct Picture {
  Rect4 rect{};
  // Fractions cut away at the left, bottom, right and top edge.
  std::array<double, 4> crop{};
  // The image XObject, an object of the document already.
  cos::ObjRef image;
  // Turns of 90 degrees counter-clockwise inside the box, 0 to 3.
  std::uint8_t quarter_turns = 0;
  bool flip_h = false;
  bool flip_v = false;
  friend bool operator==(const Picture&, const Picture&) = default;
};

// The picture with another crop (fractions of the image's own sides, as
// `Picture::crop`): its box trimmed, or grown back, so that what stays
// shown keeps its place and size on the page.
Picture recropped(const Picture& picture, const std::array<double, 4>& crop);

// What an item shows.
struct Content {
  using Text = TextBox;
  using Image = Picture;

  std::variant<Text, Image> item;

  const Text* text() const { return std::get_if<Text>(&item); }
  const Image* image() const { return std::get_if<Image>(&item); }
  const Rect4& rect() const;
  // A copy with the box replaced; every other field kept.
  Content with_rect(const Rect4& rect) const;

  friend bool operator==(const Content&, const Content&) = default;
};

// One item as read back from a document.
struct Added {
  // Its box in the displayed coordinates of the page as it is now.
  Content content;
  // Zero-based index in the page list.
  std::size_t page = 0;
  // The item's content stream, as it stands in the page's /Contents.
  cos::ObjRef stream;
  friend bool operator==(const Added&, const Added&) = default;
};

// --- Listing ---

// The numbers of an array (resolved once); elements that are not integers
// or reals are passed over. Empty for anything else.
std::vector<double> nums(const cos::Document& doc, const cos::Object* value);
// Every item of every page, in page order and /Contents order. Reads stream
// dictionaries only; never fails.
std::vector<Added> list_added(const cos::Document& doc);
// The item at that position among the page's items; "page {} has no added
// item {}" (one-based) otherwise.
EditResult<Added> find(const cos::Document& doc, std::size_t page, std::size_t item);

// --- The Arabic face ---

// What the Arabic path needs of a face: whether it maps a character, the
// shaping of a text in one direction and the outline of a glyph. Passed in
// so that a build without the face can be tested beside one with it.
struct ArabicFace {
  std::function<bool(char32_t)> has;
  std::function<std::expected<std::vector<fonts::ShapedCluster>, fonts::GlyphError>(std::string_view, bool)> shape;
  std::function<std::expected<fonts::GlyphOutline, fonts::GlyphError>(std::uint32_t)> glyph;

  // The face built into the program (none in a build without it).
  static const ArabicFace& built_in();
};

// --- Writing ---

// Writes a new item on the page, in front of its content; the item's index
// among the page's items.
EditResult<std::size_t> add_content(cos::Document& doc, std::size_t page, const Content& content,
                                    const ArabicFace& face = ArabicFace::built_in());
// Replaces an item in place by content of the same kind.
EditResult<void> update_content(cos::Document& doc, std::size_t page, std::size_t item, const Content& content,
                                const ArabicFace& face = ArabicFace::built_in());
// Removes the item from the page (and the Arabic fonts only it used).
EditResult<void> delete_content(cos::Document& doc, std::size_t page, std::size_t item);
// Checks and writes one item, replacing the stream under `replace` when
// given; the reference of the item's stream.
EditResult<cos::ObjRef> write(cos::Document& doc, std::size_t page, const Content& content,
                              std::optional<cos::ObjRef> replace, const ArabicFace& face = ArabicFace::built_in());
// The first character of a text box's text that can't be added: an Arabic
// letter the face lacks, else the first character, line by line, that is
// neither a tab nor one the standard fonts draw.
std::optional<char32_t> first_undrawable(const Content::Text& text, const ArabicFace& face = ArabicFace::built_in());
// The Arabic font resource names ("LVAr…") that the stream under that
// number uses, in order of appearance, repeats kept.
std::vector<std::string> own_fonts(const cos::Document& doc, cos::ObjRef stream);
// Removes those names from the /Font dictionary of the resources.
void drop_fonts(const cos::Document& doc, cos::Dict& resources, const std::vector<std::string>& names);

// --- Lines and layout ---

// U+0600–U+06FF, U+0750–U+077F, U+0870–U+08FF, U+FB50–U+FDFF, U+FE70–U+FEFC.
bool in_arabic_range(char32_t c);
// The width of a text in the box's standard face at its size: the face's
// own AFM widths, as it is drawn.
double western_width(const Content::Text& box, std::string_view text);

struct Line {
  std::string text;
  // The paragraph's base direction.
  bool rtl = false;
  friend bool operator==(const Line&, const Line&) = default;
};
// The lines of a text box: paragraphs at line feeds, words at spaces,
// broken greedily at the box's width (at least the size); never empty.
std::vector<Line> wrapped(const Content::Text& box, const ArabicFace& face = ArabicFace::built_in());
std::vector<std::string> lines(const Content::Text& box, const ArabicFace& face = ArabicFace::built_in());

// One piece of a laid-out line: text in display order for the standard
// font, or shaped clusters of the Arabic face, left to right.
struct Piece {
  struct Latin {
    std::string text;
  };
  struct Arabic {
    std::vector<fonts::ShapedCluster> clusters;
  };
  std::variant<Latin, Arabic> part;
};

struct Layout {
  std::vector<Piece> pieces;
  // In the units of the size.
  double width = 0;
};
// One line put into display order (the paragraph level given, no guessing)
// and cut into pieces.
EditResult<Layout> arabic_layout(const Content::Text& box, std::string_view text, bool rtl,
                                 const ArabicFace& face = ArabicFace::built_in());

struct LaidLine {
  std::string text;
  bool rtl = false;
  std::vector<Piece> pieces;
  double width = 0;
};

// Wraps, lays out and draws a box holding Arabic: the fonts go into the
// document and `fonts` (names never among `existing`), the text object is
// appended to `content`. Nothing is changed on failure.
EditResult<void> draw_arabic(cos::Document& doc, const Content::Text& box, const cos::Dict& existing, cos::Dict& fonts,
                             std::string& content, const ArabicFace& face = ArabicFace::built_in());
EditResult<void> draw_laid_arabic(cos::Document& doc, const Content::Text& box, const std::vector<LaidLine>& laid,
                                  const cos::Dict& existing, cos::Dict& fonts, std::string& content,
                                  const ArabicFace& face = ArabicFace::built_in());

// Glyphs to one generated Arabic font: codes 1 to 240.
inline constexpr std::size_t kArabicGlyphs = 240;

}  // namespace tavrel::edit::added
