// The deep copier of PDF values from one document (the source) into another
// (the target). Every indirect object of the source that a copy reaches gets
// exactly one new number in the target, so shared objects stay shared and
// reference cycles end; new numbers are handed out depth first, each object's
// number before those of the objects it refers to. The copier notes what its
// caller has to link into the target afterwards: the annotations, root form
// fields and optional-content groups it copied.
//
// Pages never travel as ordinary objects: a reference to a page or page-tree
// node becomes a reference to the page's copy when `pages` holds it, and null
// otherwise, so that copying a value never drags a source page (and through
// its /Parent every other page) along.
//
// The walk keeps its own stack on the heap: a chain of references of any
// length copies without deep native recursion. The source is only read; the
// target changes through its add and set operations only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cos/document.h"

namespace tavrel::organize::import {

using RefMap = std::unordered_map<cos::ObjRef, cos::ObjRef>;

// What a copier does with the /A and /Dest of an annotation that it copies as
// an indirect object (and so lists in `annots`).
enum class Links : std::uint8_t {
  // Pointed at the pages of `pages` while copying; a destination that leads
  // elsewhere is dropped.
  Map,
  // Kept as they stand in the source, for the caller to map once every page
  // is known (page import). Annotations that are direct values, which no
  // caller sees, are mapped all the same.
  Leave,
};

class Copier {
 public:
  // The source must outlive the copier and must not be the target object
  // itself (a clone of it is fine).
  explicit Copier(const cos::Document& source, Links links = Links::Map);
  // A copier over the same source that copies every object afresh but maps
  // pages as `other` does (reading its `pages`, which must outlive it).
  static Copier with_pages_of(const Copier& other, Links links);

  // Target references of the annotations copied as indirect objects, in the
  // order their copies were completed (a pop-up before its markup).
  std::vector<cos::ObjRef> annots;
  // Target references of the copied root fields (no /Parent), in completion order.
  std::vector<cos::ObjRef> fields;
  // (source, target) of the copied objects whose /Type is /OCG, in the order
  // their copies were begun.
  std::vector<std::pair<cos::ObjRef, cos::ObjRef>> layers;
  // Source indirect object to its copy (generation 0).
  RefMap objects;
  // Source page to target page, filled by the caller.
  RefMap pages;

  const cos::Document& source() const { return *source_; }
  Links links() const { return links_; }

  // The copy of a source value in the target's numbering. `self` is the
  // reference under which a dictionary being copied will be stored; it
  // registers annotations and root fields. Never fails: an unreadable source
  // object is copied as null.
  cos::Object copy_value(cos::Document& target, const cos::Object& value,
                         std::optional<cos::ObjRef> self = std::nullopt);
  // The target reference of the source object's copy, made now if not yet
  // made; none for a page-tree node that `pages` does not hold.
  std::optional<cos::ObjRef> copy_ref(cos::Document& target, cos::ObjRef ref);
  // A dictionary's copy. An annotation (/Type /Annot, or /Subtype and /Rect
  // without /Type) loses /P and /StructParent, and its /A and /Dest are
  // mapped or left as `links` says.
  cos::Dict copy_dict(cos::Document& target, const cos::Dict& dict, std::optional<cos::ObjRef> self = std::nullopt);

  // The explicit destination in the target's numbering that a destination of
  // the source leads to (a name through the source's named destinations, a
  // dictionary's /D, a reference; at most four such steps), when its page is
  // among `pages`. Callers pass depth 0.
  std::optional<cos::Object> map_dest_depth(const cos::Object& dest, std::uint8_t depth) const;

  // Maps the /Dest and /A of an annotation copied with Links::Leave, as they
  // stand in `annotation` (source numbers): a destination or GoTo action is
  // pointed at the copied page or removed; another action dictionary is
  // copied by a further copier that shares this one's maps but records
  // nothing; an /A that is no dictionary is removed.
  void link_annotation(cos::Document& target, cos::Dict& annotation) const;

 private:
  struct Frame;

  std::optional<cos::ObjRef> begin_object(cos::Document& target, cos::ObjRef ref, std::vector<Frame>& stack);
  void visit(cos::Document& target, std::vector<Frame>& stack, const cos::Object& value, std::string_view key);
  void visit_link(cos::Document& target, std::vector<Frame>& stack, const cos::Object& value, std::string_view key);
  std::optional<cos::Object> run(cos::Document& target, std::vector<Frame>& stack);
  std::optional<cos::ObjRef> find_object(cos::ObjRef ref) const;
  std::optional<cos::ObjRef> find_page(cos::ObjRef ref) const;

  const cos::Document* source_;
  Links links_;
  // Copiers whose maps are read after this one's own (a further copier
  // reads those of the copier that made it, and records only in its own).
  const Copier* objects_base_ = nullptr;
  const Copier* pages_base_ = nullptr;
  // Page-tree nodes met that `pages` does not hold: they copy as null.
  std::unordered_set<cos::ObjRef> dropped_;
};

}  // namespace tavrel::organize::import
