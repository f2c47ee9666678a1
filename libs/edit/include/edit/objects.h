// The objects of one page that can be selected and moved together: the
// added items, the paragraphs of the page's own text and the pictures it
// draws, each with a reference that names it for as long as the page is
// unchanged. The group move checks a selection against a fresh inventory,
// moves the three families one after the other on a copy of the document
// and puts the copy in place only when the page still lists cleanly: all or
// nothing. Group selection is bounded per page (streams, bytes, operations,
// nesting, objects) so that neither the inventory nor a move can run away.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "content/matrix.h"
#include "content/pieces.h"
#include "cos/document.h"
#include "edit/error.h"
#include "edit/text/interpret.h"

namespace tavrel::edit::objects {

using content::Matrix;

// In this order; targets compare by kind first.
enum class ObjectKind : std::uint8_t { Added, Text, Image };

// A selectable object: its family and its position in that family's list
// (added items of the page, paragraphs of text_blocks, pictures of
// page_images), counting from 0.
struct ObjectTarget {
  ObjectKind kind = ObjectKind::Added;
  std::size_t index = 0;

  friend auto operator<=>(const ObjectTarget&, const ObjectTarget&) = default;
};

struct EditableObject {
  // A paragraph's or an added text box's text; none for pictures.
  std::optional<std::string> text;
  ObjectTarget target;
  // "text", "image" or "form".
  std::string label;
  // x min, y min, x max, y max in default user space: finite, at most 1e9
  // in magnitude, of positive width and height.
  std::array<double, 4> bounds{};

  friend bool operator==(const EditableObject&, const EditableObject&) = default;
};

// One /Contents entry as written (not resolved) and its decoded bytes.
using CheckedStream = text::ContentStream;

// The placement of one added item as its tagged stream draws it: q, then
// the placement cm, under the CTM in effect before the q.
struct AddedGeometry {
  cos::Dict params;  // a copy of the item's LVAdded
  std::array<double, 4> bounds{};
  std::array<double, 4> rect{};  // Rect, in the origin space
  Matrix origin;                 // MoveOrigin, else the placement
  Matrix outer;                  // the CTM before the item's q
  Matrix placement;              // the operands of the item's cm
  std::size_t stream = 0;        // into the checked stream list
  std::size_t op = 0;            // the cm, in the joined content's operations
};

// The limits of group selection, each inclusive.
inline constexpr std::size_t kMaxStreams = 10'000;
inline constexpr std::uint64_t kMaxStreamBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kMaxPageBytes = std::uint64_t{128} << 20;
inline constexpr std::size_t kMaxOperations = 100'000;
inline constexpr std::size_t kMaxDepth = 1'024;
inline constexpr std::size_t kMaxObjects = 10'000;
inline constexpr std::size_t kMaxSelection = 1'000;

// The page's content streams decoded, refused when they break a limit of
// group selection.
EditResult<std::vector<CheckedStream>> checked_streams(const cos::Document& doc, std::size_t page);

struct Placements {
  content::Pieces joined;            // the checked streams joined
  std::vector<AddedGeometry> items;  // one per added item of the page, in order
};
// Where each added item of the page is placed; empty without items.
EditResult<Placements> added_geometry(const cos::Document& doc, std::size_t page);

// The added items, then the paragraphs, then the pictures; text and pictures
// drawn inside an added item belong to it and are left out.
EditResult<std::vector<EditableObject>> editable_objects(const cos::Document& doc, std::size_t page);

// Moves the selected objects by (dx, dy) in default user space, all or
// nothing.
EditResult<void> move_objects(cos::Document& doc, std::size_t page, std::span<const ObjectTarget> selection, double dx,
                              double dy);

// Moves those added items of the page (positions among its items): their
// cm and their Rect, keeping MoveOrigin at the first placement.
EditResult<void> translate_added(cos::Document& doc, std::size_t page, std::span<const std::size_t> items, double dx,
                                 double dy);

}  // namespace tavrel::edit::objects
