// Bringing a data file into an open document: the kind of file recognised
// from its content, its comments read and placed on their pages with pop-up
// notes and reply threads, and its values written into the form.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cos/document.h"
#include "xfdf/data.h"
#include "xml/xml.h"

namespace tavrel::xfdf {

// Reads FDF, XFDF, XML form data, CSV or tab text (told apart by their
// bytes, never by a name) into the document, changed in place: comments
// first, replies and pop-up notes linked after them, field values last.
// NoMatch when nothing was added, set or refused. The document may be left
// half changed on an error: the caller works on a copy.
DataResult<Report> import(cos::Document& doc, std::span<const std::uint8_t> bytes);

// Stores an imported comment as a new object and appends it to the page's
// /Annots (made a direct array) with a fresh appearance. It replaces the
// unlocked comments of the 17 kinds on that page whose /NM string equals
// its own, with their pop-up notes; when a locked one (/F bit 128) has that
// name the newcomer is not added at all (none), so a lock holds. A page
// object that is not a dictionary fails, the new object left unreferenced.
DataResult<std::optional<cos::ObjRef>> place(cos::Document& doc, cos::ObjRef page, cos::Dict annot);

// Places many comments as `place` places one, each page's list kept and
// indexed by /NM between them: a comment looks only at its namesakes, so
// that placing n comments on one page is not quadratic. The pages' /Annots
// are written by finish(), before which no page lists what was placed.
class Placer {
 public:
  explicit Placer(cos::Document& doc);
  DataResult<std::optional<cos::ObjRef>> place(cos::ObjRef page, cos::Dict annot);
  // Appends an object already stored (a pop-up note) to the page's list.
  void hang(cos::ObjRef page, cos::ObjRef note);
  DataResult<> finish();

 private:
  struct Page {
    cos::ObjRef ref;
    bool is_dictionary = false;
    bool changed = false;
    cos::Array list;
    std::vector<bool> dropped;
    // Positions in `list` by /NM text, and of pop-up notes by their parent.
    std::unordered_map<std::string, std::vector<std::size_t>> named;
    std::unordered_map<cos::ObjRef, std::vector<std::size_t>> popups;
  };
  Page& page_of(cos::ObjRef page);
  void index_entry(Page& page, std::size_t at);
  void append(Page& page, cos::ObjRef entry);

  cos::Document& doc_;
  std::vector<Page> pages_;
  std::unordered_map<cos::ObjRef, std::size_t> index_;
};

// The first comment, in page order and among those the pages list by
// reference, whose /NM is the name.
std::optional<cos::ObjRef> find_by_name(const cos::Document& doc, std::string_view name);

// The text of a dictionary's /NM (a string, or a name); none otherwise.
std::optional<std::string> text_of(const cos::Document& doc, const cos::Dict& dict);

// A new annotation dictionary of that subtype on that page from an XFDF
// comment element; none without a `rect` of four numbers.
std::optional<cos::Dict> annot_from_xml(xml::Node element, std::string_view subtype, cos::ObjRef page);

// The numbers of a list cut at commas, semicolons and blanks; pieces that
// are not decimal numbers are skipped.
std::vector<double> csv(std::string_view text);

// "#RRGGBB" (any number of leading "#", either case, white space around) as
// three components in 0..1; none for anything else.
std::optional<std::array<double, 3>> parse_hex(std::string_view text);

}  // namespace tavrel::xfdf
