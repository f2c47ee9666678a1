// What a Fill & Sign click on a page adds: the edit of a mark (text, check,
// cross, dot, line, date) in its look, and the saved signature or initials
// placed at the click point, turned with the page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "annot/model.h"
#include "engine/edit.h"
#include "engine/overview.h"
#include "fill_sign/records.h"

namespace tavrel::desktop::fill_sign {

// The add-annotation edit of a Fill & Sign shape: black, opaque, 1.5 wide
// for marks and drawn ink, 0 for text and typed signatures, no fill.
engine::Edit mark_edit(std::size_t page, annot::Shape shape, std::string contents, std::string_view author);
// Typewriter text of size 10 whose box's top-left corner is `point`.
engine::Edit typed(std::size_t page, std::array<double, 2> point, std::string_view text, std::string_view author);
// Drawn strokes as ink starting at `point` along the page's reading
// direction and centred on it across: 150 page units a pad width. None
// without a point.
std::optional<engine::Edit> signature_at(std::size_t page, std::array<double, 2> point, const Strokes& strokes,
                                         int rotation, std::string_view author);
// The height of a typed signature whose outline box is `width` × `height`:
// 150 units wide unless that makes it taller than 32 (24 for initials).
double typed_height(double width, double height, bool initials);
// A saved signature or initials placed at `point`; none when it has
// nothing to draw there.
std::optional<engine::Edit> place(std::size_t page_index, const engine::PageInfo& page, std::array<double, 2> point,
                                  const SavedSig& saved, bool initials, std::string_view author);

// The text box being typed on a page: its text, page and anchor (the click
// moved 6 units up); the editor takes the focus once while `focus` is set.
struct TypeBox {
  std::string text;
  std::size_t page = 0;
  std::array<double, 2> at{};
  bool focus = true;
};

// What a click of a Fill & Sign tool asks for.
struct PageOutcome {
  enum class Kind : std::uint8_t { Nothing, Queue, QueueAndSelect, PadSignature, PadInitials, Error };
  Kind kind = Kind::Nothing;
  std::optional<engine::Edit> edit;
  std::string message;
};

// The tools in the order of their choice: text, check, cross, dot, line,
// date, signature, initials.
enum class FillTool : std::uint8_t { Text, Check, Cross, Dot, Line, Date, Signature, Initials };

// A click of `tool` at the page point `point` (page space): a text click
// starts a new box and turns a box with text into its mark; a mark is
// queued; a date needs today's text (its error is the outcome); a
// signature or initials is placed and selected, or the pad asked for when
// none is saved.
PageOutcome page_click(std::size_t page_index, const engine::PageInfo& page, std::array<double, 2> point, FillTool tool,
                       std::optional<TypeBox>& box, const std::optional<SavedSig>& signature,
                       const std::optional<SavedSig>& initials, const std::expected<std::string, std::string>& today,
                       std::string_view author);
// A finished box's mark: none when its text is blank.
std::optional<engine::Edit> box_mark(const TypeBox& box, std::string_view author);

}  // namespace tavrel::desktop::fill_sign
