// The page list of a document and the flat page tree that every page
// operation leaves behind, and the operations that need nothing but the page
// tree: moving, rotating and inserting pages.
//
// Every operation works on one document that the caller holds exclusively.
// Page indices are 0-based positions in the list that `walk` gives. All
// given indices are checked before anything changes; a failure after the
// first write (an object that is not a dictionary) leaves the earlier writes
// in the document, so callers that need all-or-nothing work on a clone.
//
// The pattern of every page operation: walk, decide on a new list of
// entries (a new page enters with empty attributes), rebuild with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cos/document.h"
#include "model/page.h"
#include "organize/error.h"

namespace tavrel::organize {

// One page as the walk finds it.
struct PageEntry {
  cos::ObjRef ref;
  // Its effective /Resources, /MediaBox, /CropBox and /Rotate (its own
  // value, else the nearest ancestor's), copied as stored: an indirect value
  // stays a reference. Only the keys that the page or an ancestor defines,
  // in the order in which they first appear going down from the root.
  cos::Dict attributes;

  friend bool operator==(const PageEntry&, const PageEntry&) = default;
};
using PageList = std::vector<PageEntry>;

// The page-tree root named by the catalog's /Pages, or NoPageTree.
OrganizeResult<cos::ObjRef> pages_root(const cos::Document& doc);

// The pages in reading order, a page object listed in several places once
// for each place; malformed parts of the tree are passed over, and at most
// `max_nodes` nodes are examined. Fails only with NoPageTree.
OrganizeResult<PageList> walk(const cos::Document& doc, std::size_t max_nodes = model::kMaxPageTreeNodes);

// Gives each place after the first of a page object that the tree lists
// more than once a page object of its own, a shallow copy (contents,
// resources and annotations shared), and then leaves the tree flat, so that
// an edit of one page number leaves the others alone. True when it changed
// anything; a document without repeated pages is left as it is.
OrganizeResult<bool> separate_repeated_pages(cos::Document& doc);

// What one walk of the page tree found, kept so that a later state of the
// document can tell, from the objects changed since, whether its page list
// may differ: the walk's result depends only on the catalog, the
// intermediate nodes and their /Kids arrays, on listed objects that were
// missing or not pages, and on no page becoming an intermediate node.
struct PageTreeShape {
  // Some page object is listed in more than one place.
  bool repeated = false;
  // The walk may have stopped at its node bound, so objects past it were
  // never looked at: the shape holds for this state only.
  bool bounded = false;
  // The trailer's /Root as the walk met it.
  std::optional<cos::ObjRef> catalog;
  // Ascending, each once: the catalog, the root, every intermediate node,
  // each /Kids array stored as an object of its own, and every listed object
  // that was not a page.
  std::vector<std::uint32_t> watched;
};

// One walk of the page tree, keeping no page's attributes. Fails only with
// NoPageTree.
OrganizeResult<PageTreeShape> page_tree_shape(const cos::Document& doc);

// True when `after`, a changed copy of `before` (sharing its file), surely
// lists the same page objects as `shape`, the shape of `before`, says: no
// watched object changed, no changed object became an intermediate node,
// and the catalog is the same. False whenever in doubt.
bool same_page_tree(const PageTreeShape& shape, const cos::Document& before, const cos::Document& after);

// The length of the page list (a whole walk on every call).
OrganizeResult<std::size_t> page_count(const cos::Document& doc);

// Makes the page tree one level holding exactly `pages` in this order: each
// page gets the attributes of its entry that it lacks and /Parent the root;
// the root keeps its number and other entries, gets /Type /Pages, /Kids and
// /Count, and loses the inheritable attributes and /Parent. Former
// intermediate nodes are left as they are, unreachable.
OrganizeResult<> rebuild(cos::Document& doc, const PageList& pages);

// NoSuchPage for the first index, in the given order, that is not below `count`.
OrganizeResult<> check_indices(std::span<const std::size_t> indices, std::size_t count);

// Moves the pages (taken ascending, repeats once) as one block to `to`,
// counted among the pages that are not moved and clamped to their number,
// and leaves the tree flat. An empty list only flattens the tree.
OrganizeResult<> move_pages(cos::Document& doc, std::span<const std::size_t> pages, std::size_t to);

// Turns each listed page (in the given order; a repeated index turns again)
// by `degrees`, a multiple of 90 (else Invalid "rotation must be a multiple
// of 90 degrees", before the document is read), storing its own /Rotate
// between 0 and 359. The tree keeps its shape.
OrganizeResult<> rotate_pages(cos::Document& doc, std::span<const std::size_t> pages, std::int64_t degrees);

// The page's effective rotation, 0 to 359 (a stored 45 stays 45).
OrganizeResult<int> page_rotation(const cos::Document& doc, std::size_t page);

// Inserts an empty page of `width` by `height` (no content, empty
// resources) at `at`, clamped to the page count, and leaves the tree flat.
OrganizeResult<cos::ObjRef> insert_blank_page(cos::Document& doc, std::size_t at, double width, double height);

// A /Rotate value as a rotation: an Integer, or a finite Real without a
// fraction; anything else (a reference too) reads as 0. Normalised to 0..359.
int rotation_value(const cos::Object* value);

}  // namespace tavrel::organize
