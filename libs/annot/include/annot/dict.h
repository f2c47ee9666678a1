// The dictionary functions every comment operation shares: the page list,
// annotation dictionaries read and written, PDF values of numbers and
// colours, and the number text of content streams.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "annot/error.h"
#include "annot/kinds.h"
#include "annot/model.h"
#include "cos/document.h"
#include "model/follow.h"
#include "platform/number_text.h"

namespace tavrel::annot {

// Every page's reference in page order (the page model's walk), or
// NoPageTree. Pages are addressed by their index in this list.
AnnotResult<std::vector<cos::ObjRef>> page_refs(const cos::Document& doc);

// Every reading and every change of a page's annotation list and of its
// entries follows chains of references so (model/follow.h), so that what is
// listed can be edited.
using model::follow;
using model::Followed;
using model::kMaxReferenceChain;

// A copy of the dictionary of object `number` (a stream's dictionary for a
// stream); empty for a missing object or any other value.
cos::Dict annot_dict(const cos::Document& doc, std::uint32_t number);

// A new annotation dictionary: /Type /Annot, /Subtype, /Rect (four reals as
// given), /Contents, /T (unless the author is empty), /M and /CreationDate
// (when the meta has a date), /NM (unless empty), /P, /F 4.
cos::Dict base_dict(std::string_view subtype, const Rect& rect, cos::ObjRef page_ref, std::string_view contents,
                    std::string_view author, const Meta& meta);

// Stores a page's annotation list: into the array object when /Annots leads
// to an array through references (even when the list is empty), else as a direct
// /Annots of the page (removed when the list is empty). A page that is no
// dictionary gives Cos.
AnnotResult<> set_annots(cos::Document& doc, cos::ObjRef page_ref, cos::Array list);

// An array of reals, each brought into the drawing range
// (platform::drawing_value).
cos::Object num_array(std::span<const double> numbers);
// An array of three reals, each clamped to 0..1 (not a number gives 0).
cos::Object rgb(const Rgb& color);
// An array of the two ending names.
cos::Object ending_pair(LineEnding start, LineEnding end);

// The number text of content streams and DA strings (three decimals at
// most; see platform::content_number).
inline std::string n(double x) { return platform::content_number(x); }

// The numbers of a direct array, its elements not resolved and the others
// skipped; empty when `key` is no direct array.
std::vector<double> direct_numbers(const cos::Dict& dict, std::string_view key);

// The points of the first `key` entry, which must be an array: its numbers
// in pairs (other elements skipped); none for fewer than four numbers, an
// odd count or a number that is not finite.
std::optional<std::vector<Point>> pair_points(const cos::Dict& dict, std::string_view key);

// The smallest box [x0, y0, x1, y1] holding every point, none without
// points; a coordinate that is not a number never replaces one found.
std::optional<Rect> bounds(std::span<const Point> points);
std::optional<Rect> bounds(std::span<const Stroke> strokes);

}  // namespace tavrel::annot
