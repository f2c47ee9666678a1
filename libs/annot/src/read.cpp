/*
 * Finds a page's annotation list and the entries in it, reads flags and text from their
 * dictionaries, and writes the rich-text form of a comment. The readers are lenient: a missing or
 * wrongly typed value comes out as an empty list, 0 or no value. annot_ref is the function here
 * that changes the document, because it turns a direct entry into an object of its own so that
 * callers have a reference to update. rich_text works on a dictionary in hand and derives its
 * strings from entries that must be set beforehand.
 */
#include "annot/read.h"

#include <algorithm>
#include <cmath>

#include "annot/appearance.h"
#include "annot/dict.h"
#include "platform/markup.h"
#include "platform/text.h"

namespace tavrel::annot {

// The result is a copy, so a caller that edits it has to store it again with set_annots.
cos::Array annots(const cos::Document& doc, cos::ObjRef page_ref) {
  const cos::SharedObject page = doc.get(page_ref);
  const cos::Dict* dict = page ? page->dict_of() : nullptr;
  const cos::Object* entry = dict ? dict->get("Annots") : nullptr;
  if (!entry) return {};
  const cos::SharedObject list = follow(doc, *entry).object;
  const cos::Array* items = list ? list->as_array() : nullptr;
  return items ? *items : cos::Array();
}

// The pair holds the page first and the annotation second. A direct dictionary is moved to a new
// object and the list is stored with a reference in its place, so a second call finds that
// reference and adds nothing.
AnnotResult<std::pair<cos::ObjRef, cos::ObjRef>> annot_ref(cos::Document& doc, std::uint64_t page,
                                                           std::uint64_t index) {
  auto pages = page_refs(doc);
  if (!pages) return std::unexpected(pages.error());
  if (page >= pages->size()) return std::unexpected(AnnotError::page_missing(page));
  const cos::ObjRef page_ref = (*pages)[page];
  cos::Array list = annots(doc, page_ref);
  if (index >= list.size()) return std::unexpected(AnnotError::no_comment(index, page));
  cos::Object& entry = list[index];
  if (entry.as_ref()) {
    const Followed target = follow(doc, entry);
    if (!target.object || !target.object->dict_of()) return std::unexpected(AnnotError::no_comment(index, page));
    // This is the reference that following ended at, which need not be the one written in the
    // list.
    return std::pair{page_ref, *target.ref};
  }
  if (!entry.as_dict()) return std::unexpected(AnnotError::no_comment(index, page));
  // The dictionary is moved out before its slot is overwritten with the new reference; the reverse
  // order would lose it.
  const cos::ObjRef made{doc.add(std::move(entry)), 0};
  entry = cos::Object(made);
  if (auto stored = set_annots(doc, page_ref, std::move(list)); !stored) return std::unexpected(stored.error());
  return std::pair{page_ref, made};
}

std::int64_t flags(const cos::Document& doc, cos::ObjRef annot_ref) {
  const cos::SharedObject object = doc.get(annot_ref);
  const cos::Dict* dict = object ? object->dict_of() : nullptr;
  return dict ? dict_flags(doc, *dict) : 0;
}

// /F may be a reference, so it is resolved first. A missing or non-integer value reads as no flags
// set.
std::int64_t dict_flags(const cos::Document& doc, const cos::Dict& dict) {
  const cos::Object* entry = dict.get("F");
  if (!entry) return 0;
  const cos::SharedObject value = doc.resolve(*entry);
  return value ? value->as_int().value_or(0) : 0;
}

// Accepts a string or a name. Text made up only of white space and NULs counts as absent, so
// name_if_unnamed treats a blank /NM as no name.
std::optional<std::string> text_value(const cos::Document& doc, const cos::Dict& entries, std::string_view key) {
  const cos::Object* entry = entries.get(key);
  if (!entry) return std::nullopt;
  const cos::SharedObject value = doc.resolve(*entry);
  if (!value) return std::nullopt;
  std::string text;
  if (const cos::PdfString* s = value->as_string()) {
    text = s->to_text();
  } else if (const auto name = value->as_name()) {
    text = platform::utf8_lossy(*name);
  } else {
    return std::nullopt;
  }
  const std::string_view view = platform::trim_nuls_and_white_space(text);
  if (view.empty()) return std::nullopt;
  return std::string(view);
}

// The list names what is excluded, so an unknown subtype counts as a comment. The comparison is
// case-sensitive.
bool is_comment_subtype(std::string_view name) {
  static constexpr std::string_view kNotComments[] = {"3D",     "Link",    "Popup",     "Movie",     "Widget",
                                                      "Screen", "TrapNet", "RichMedia", "Watermark", "PrinterMark"};
  return std::find(std::begin(kNotComments), std::end(kNotComments), name) == std::end(kNotComments);
}

// /Contents, /Q and the default appearance must be final before this call, since later changes to
// them do not reach /DS and /RC.
void rich_text(cos::Dict& dict) {
  std::string text;
  if (const cos::Object* contents = dict.get("Contents")) {
    if (const cos::PdfString* s = contents->as_string()) text = s->to_text();
  }

  const appearance::DefaultAppearance da = appearance::parse_da(dict);
  std::string color = "#";
  for (const double c : {da.red, da.green, da.blue}) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Clamping keeps the byte within 0 to 255, so both hex digits index inside the table. For
    // example 0.5 gives 127.5, rounds to 128 and is written as "80".
    const auto byte = static_cast<unsigned>(std::round(std::clamp(c, 0.0, 1.0) * 255));
    color += kHex[byte >> 4];
    color += kHex[byte & 15];
  }

  std::string_view align = "left";
  if (const cos::Object* q = dict.get("Q")) {
    // Values other than 1 and 2, or a non-integer, keep the left alignment.
    const auto v = q->as_int();
    if (v == 1) align = "center";
    if (v == 2) align = "right";
  }

  std::string paragraphs;
  std::string_view rest = text;
  // Each line feed ends a paragraph and carriage returns before it are dropped: "a\r\nb" gives "a"
  // and "b". Empty text still gives one empty paragraph, and a final line feed adds one.
  while (true) {
    const std::size_t lf = rest.find('\n');
    std::string_view piece = rest.substr(0, lf);
    while (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    paragraphs += "<p dir=\"ltr\">";
    platform::append_markup_escaped(paragraphs, piece);
    paragraphs += "</p>";
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }

  const std::string size = n(da.font_size);
  const std::string style = "font-size:" + size + "pt;text-align:" + std::string(align) + ";color:" + color +
                            ";font-weight:normal;font-style:normal;font-family:Helvetica;font-stretch:normal";
  const std::string rc =
      "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\" "
      "xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" xfa:spec=\"2.0.2\" style=\"" +
      style + "\">" + paragraphs + "</body>";
  const std::string ds = "font: Helvetica " + size + "pt; text-align:" + std::string(align) + "; color:" + color;
  dict.set("DS", cos::PdfString::text(ds));
  dict.set("RC", cos::PdfString::text(rc));
}

}  // namespace tavrel::annot
