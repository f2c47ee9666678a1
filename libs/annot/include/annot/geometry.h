// Changing where a comment is: a new rectangle with its geometry fitted
// into it, a shift of the comment and its pop-up, and the ink an eraser
// rubs out of a drawing. Each refuses a locked comment and stamps /M.
#pragma once

#include <cstdint>
#include <span>

#include "annot/error.h"
#include "annot/kinds.h"
#include "annot/model.h"
#include "cos/document.h"

namespace tavrel::annot {

// The most points of a drawing that can be erased: beyond them it is refused
// whole ("the drawing is too large to erase") before anything is hit,
// whatever its shape and the eraser's radius.
inline constexpr std::uint64_t kMaxErasePoints = 10'000;

// A drawing's strokes scaled into the rectangle (two opposite corners) with
// the margins between frame and ink kept, a stamp's /Rect replaced (its
// appearance kept), a text box, rectangle or oval refitted through
// apply_text_box; other kinds: "{} comments can't be resized".
AnnotResult<> set_rect(cos::Document& doc, std::uint64_t page, std::uint64_t index, const Rect& rect, const Meta& meta);

// Shifts the direct arrays /Rect, /QuadPoints, /L, /CL, /Vertices and
// /InkList and the pop-up's /Rect by (dx, dy); "invalid offset" for an
// offset not finite or of 10,000,000 or more, before the comment is looked
// up. The appearance moves with /Rect.
AnnotResult<> move_annotation(cos::Document& doc, std::uint64_t page, std::uint64_t index, double dx, double dy,
                              const Meta& meta);

// Removes the ink within `radius` of the eraser path from a drawing,
// splitting its strokes; strokes it does not touch keep their points. True
// when ink was removed (a drawing left without strokes is deleted with its
// pop-up and replies), false when the path touched nothing and the
// document is unchanged.
AnnotResult<bool> erase_ink(cos::Document& doc, std::uint64_t page, std::uint64_t index, std::span<const Point> path,
                            double radius, const Meta& meta);

}  // namespace tavrel::annot
