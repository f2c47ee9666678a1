// The pages of a document in order, each with the attributes it inherits
// copied into its own dictionary, and the geometry every caller asks about.
// Nothing here fails: a damaged tree gives fewer pages, a damaged attribute
// its default.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "content/matrix.h"
#include "cos/document.h"

namespace tavrel::model {

using content::Matrix;
using content::Rect;

struct Size {
  double width = 0;
  double height = 0;

  friend bool operator==(const Size&, const Size&) = default;
};

struct Page {
  // A copy of the page object's dictionary (of the stream's dictionary, for
  // a stream) with /Resources, /MediaBox, /CropBox and /Rotate added from
  // its ancestors where it lacks them.
  cos::Dict dict;
  // The reference through which the page was reached in its parent's /Kids.
  cos::ObjRef id;

  // The crop box clipped to the media box (612 by 792 by default).
  Rect crop(const cos::Document& doc) const;
  // 0, 90, 180 or 270.
  int rotation(const cos::Document& doc) const;
  // Between 1 and 75000.
  double user_unit(const cos::Document& doc) const;
  // Width and height as displayed: crop box times the user unit, turned.
  Size display_size(const cos::Document& doc) const;
  // From the displayed page (display units from its lower-left corner) into
  // page user space.
  Matrix view_matrix(const cos::Document& doc) const;
};

// The walk stops taking nodes after this many (the root, every other node
// and every place of a page counted).
inline constexpr std::size_t kMaxPageTreeNodes = 1'000'000;

// The page-tree root: the trailer's /Root, when a reference, names a catalog
// (a dictionary, or a stream's) whose /Pages is a reference. None otherwise.
std::optional<cos::ObjRef> page_tree_root(const cos::Document& doc);

// One page as the walk meets it: its reference, its own dictionary (a
// stream's, for a stream) and the inheritable attributes in effect for it
// (/Resources, /MediaBox, /CropBox, /Rotate: its own value, else the nearest
// ancestor's, copied as stored), in the order each key first appears going
// down from the root.
using PageVisit = std::function<void(cos::ObjRef ref, const cos::Dict& page, const cos::Dict& attributes)>;

// The one page-tree walk that every page list is built from: depth first,
// each node's /Kids in order, iterative, each intermediate node taken once
// (so cycles and shared subtrees end), a page at every place that lists it,
// at most `max_nodes` nodes.
// Nodes that are missing or not dictionaries and /Kids elements that are not
// references are passed over. A node of /Type /Pages, or with /Kids and a
// /Type other than /Page, is intermediate; every other node is a page.
// False when the document has no page tree (see page_tree_root).
bool walk_pages(const cos::Document& doc, const PageVisit& visit, std::size_t max_nodes = kMaxPageTreeNodes);

// The same walk for a visit that reads only the page entries `keep` takes
// (it must take /Type and /Kids, as page_tree_entry does) and no inherited
// attributes (the visit is given an empty dictionary for them): nodes not in
// memory already are read with those entries alone and not kept, so that a
// walk over a million pages leaves none of them held.
bool walk_pages_brief(const cos::Document& doc, bool (*keep)(std::string_view), const PageVisit& visit);
// /Type and /Kids, what the walk reads of every node.
bool page_tree_entry(std::string_view key);

// The walk's rule: a dictionary of /Type /Pages, or with /Kids and a /Type
// other than /Page, is an intermediate node; any other is a page.
bool is_page_tree_node(const cos::Dict& dict);

// An intermediate node as the walk meets it, with its /Kids array (resolved).
using NodeVisit = std::function<void(cos::ObjRef ref, const cos::Array& kids)>;
// The same walk, telling `nodes` of each intermediate node that has an array
// of kids as well.
bool walk_pages(const cos::Document& doc, const PageVisit& visit, const NodeVisit& nodes,
                std::size_t max_nodes = kMaxPageTreeNodes);

// The pages in document order; empty without a usable page tree. Built
// afresh on every call.
std::vector<Page> pages(const cos::Document& doc);
// The page objects in document order, and the indices of those whose own
// dictionary holds `key`: a caller that needs, say, only the pages with
// comments then looks again at those alone.
struct PageRefs {
  std::vector<cos::ObjRef> refs;
  std::vector<std::size_t> with_key;
};
PageRefs page_refs_with(const cos::Document& doc, std::string_view key);
// The page at a zero-based index of that list, without building the rest of
// it; none past its end.
std::optional<Page> page_at(const cos::Document& doc, std::size_t index);

// Lays the pages of the list under one new page-tree node, in order, so that
// every reader finds the pages the walk finds: each a dictionary of /Type
// /Page with the attributes it inherits and that node as /Parent. A page
// reached through an object that serves as something else as well (a
// stream, a dictionary of another /Type, the /Encrypt dictionary) gets a
// copy of its own, and the object stays what it was. False, with nothing
// changed, without a catalog or a page.
bool lay_pages_flat(cos::Document& doc);

// Four finite numbers (after following one reference for the array and one
// for each element), normalised so that x0 <= x1 and y0 <= y1; other
// elements are passed over.
std::optional<Rect> rect(const cos::Document& doc, const cos::Object* value);

}  // namespace tavrel::model
