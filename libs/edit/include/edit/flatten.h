// Flattening: comments, Fill & Sign marks and form-field widgets drawn into
// the page as Form XObjects fitted into their rectangles, then taken off the
// page (with their pop-ups and replies; flattened widgets leave the field
// tree too). What is drawn goes into one stream per page tagged "Flattened".
//
// The annotations and forms libraries sit above this one, so what flattening
// needs of them (building a comment's appearance, recognising Fill & Sign
// marks, redrawing a field) comes in as `Helpers`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cos/document.h"
#include "edit/error.h"

namespace tavrel::edit::flatten {

// Either the two flags, or Fill & Sign marks only.
struct FlattenSelection {
  bool comments = true;
  bool fields = true;
  bool fill_sign_only = false;

  static FlattenSelection fill_sign() { return {false, false, true}; }
};

struct Helpers {
  // Builds the normal appearance of the annotation under that reference,
  // which is about to leave its page: the stream added, its reference given
  // (the annotation is not stored again); none when it cannot be drawn.
  std::function<std::optional<cos::ObjRef>(cos::Document&, cos::ObjRef)> build_appearance;
  // Whether an annotation dictionary is one of the program's Fill & Sign
  // marks; without it no annotation is.
  std::function<bool(const cos::Document&, const cos::Dict&)> is_fill_sign;
  // Redraws the widgets of the field of that full name; the forms library's
  // text on failure. Without it fields are drawn as they were written.
  std::function<std::expected<void, std::string>(cos::Document&, const std::string&)> redraw_field;
};

// Flattens what the selection names on the listed pages (zero-based, every
// index checked before anything changes) and prunes the field tree; the
// number of appearances drawn.
EditResult<std::size_t> flatten_which(cos::Document& doc, const std::vector<std::size_t>& pages,
                                      const FlattenSelection& selection, const Helpers& helpers);
EditResult<std::size_t> flatten(cos::Document& doc, const std::vector<std::size_t>& pages, bool comments, bool fields,
                                const Helpers& helpers);
EditResult<std::size_t> flatten_fill_sign(cos::Document& doc, const std::vector<std::size_t>& pages,
                                          const Helpers& helpers);

// The annotation's normal appearance stream (by reference; a direct stream
// is never used), for its /AS state when /N holds states.
std::optional<cos::ObjRef> appearance(const cos::Document& doc, const cos::Dict& annot);
// An array of numbers (references followed), as reals; none for anything
// else or when one element is not a number.
std::optional<std::vector<double>> nums(const cos::Document& doc, const cos::Object* value);
// A scale factor as content text: six significant digits, never an exponent,
// so that a tiny scale does not become 0.
std::string scale_number(double v);

namespace prune_fields {

// The answers already given, by field reference; none while a field is
// still being examined (a loop or a shared kid), which is then kept.
using Memo = std::map<cos::ObjRef, std::optional<bool>>;

// Whether the field stays in the field tree; rewrites the /Kids of fields it
// keeps that lost kids.
bool keep(cos::Document& doc, cos::ObjRef field, const std::set<cos::ObjRef>& removed, unsigned depth);
bool keep(cos::Document& doc, cos::ObjRef field, const std::set<cos::ObjRef>& removed, unsigned depth, Memo& memo);

}  // namespace prune_fields

}  // namespace tavrel::edit::flatten
