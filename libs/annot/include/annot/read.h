// Finding and reading existing annotations: a page's /Annots, an entry as
// object references, flags, text entries, which kinds count as comments,
// and the rich text of text boxes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "annot/error.h"
#include "cos/document.h"

namespace tavrel::annot {

// A copy of the page's /Annots array (references stay references); empty
// when the page, the entry or the array is missing.
cos::Array annots(const cos::Document& doc, cos::ObjRef page_ref);

// The page's reference and the annotation's for entry `index` of page
// `page` (both zero-based): PageMissing, NoComment (also for an entry that
// names no dictionary or stream), or the errors of page_refs. An inline
// annotation dictionary is first made an object of its own, and the page's
// /Annots then refers to it.
AnnotResult<std::pair<cos::ObjRef, cos::ObjRef>> annot_ref(cos::Document& doc, std::uint64_t page, std::uint64_t index);

// The /F flags: an integer, or a whole finite real (saturated); else 0.
std::int64_t flags(const cos::Document& doc, cos::ObjRef annot_ref);
// The same of an annotation's dictionary.
std::int64_t dict_flags(const cos::Document& doc, const cos::Dict& dict);

// The text of the first `key` entry (a string, or a name read as UTF-8),
// with NULs and then white space trimmed from both ends; none when empty
// or of another type.
std::optional<std::string> text_value(const cos::Document& doc, const cos::Dict& entries, std::string_view key);

// Whether annotations of this /Subtype are comments: every name but 3D,
// Link, Popup, Movie, Widget, Screen, TrapNet, RichMedia, Watermark and
// PrinterMark (exact bytes).
bool is_comment_subtype(std::string_view name);

// Writes a text box's /DS and /RC from its /Contents, /DA and /Q.
void rich_text(cos::Dict& dict);

}  // namespace tavrel::annot
