// Merging duplicate resources: objects that are structurally equal (fonts,
// descriptors, font files, encodings, CMaps, images and form XObjects,
// patterns, shadings, functions, halftones, graphics states, colour spaces,
// whatever a resource dictionary names, and the arrays and dictionaries that
// these store as objects of their own, short of layers, pages, annotations,
// fields and structure elements) are kept once, every reference
// among the candidates is pointed at the kept copy, and the others are freed.
// The document changes in memory only; the next save writes it.
//
// Objects are compared from the leaves up: an object is compared once the
// objects it names have been, its references standing for the first object
// of their kind, so two structures are equal once their parts are, however
// deep; objects naming each other in a ring (a pattern or form whose
// resources name itself or a parent) are matched together against a ring
// that looks alike. Stream data are compared as stored, never decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "cos/document.h"

namespace tavrel::organize::dedupe {

// A merged duplicate to the copy it was merged into (follow the chain: a
// kept copy may be a key too where a caller joins the results of calls).
using Replacements = std::unordered_map<cos::ObjRef, cos::ObjRef>;

// Merges duplicates among the candidates (distinct objects, each with its
// current generation) and, with `whole_document`, onto the document's other
// objects, which are never freed or rewritten (so none of them may refer to
// a candidate). Among equal objects the earliest survives: with
// `whole_document` an object outside the list, else the lowest number.
// Returns the number of objects freed.
std::size_t dedupe_resources(cos::Document& doc, std::span<const cos::ObjRef> candidates, bool whole_document);

// As dedupe_resources, returning what was merged into what.
Replacements merge_duplicates(cos::Document& doc, std::span<const cos::ObjRef> candidates, bool whole_document);

// The end of a reference's replacement chain.
cos::ObjRef canonical(cos::ObjRef ref, const Replacements& map);

// Adds the references that the /Resources dictionaries within `object`
// (inline, or the one a /Resources reference names) give in their
// ExtGState, ColorSpace, Pattern, Shading, XObject and Font categories, and
// the /Resources references themselves.
void collect_resource_refs(const cos::Document& doc, const cos::Object& object, std::unordered_set<cos::ObjRef>& out);

// A deterministic 64-bit hash of the object's structure, consistent with
// eq_obj: dictionary key order does not count; a reference counts as the
// value it names when that is a number, boolean, string or name, else as
// its canonical reference.
std::uint64_t hash_obj(const cos::Object& object, const cos::Document& doc, const Replacements& map);

// Structural equality under the replacements: reals by their bit patterns
// (0.0 is not -0.0), strings by bytes (hexadecimal form or not), streams by
// stored bytes and dictionary.
bool eq_obj(const cos::Object& a, const cos::Object& b, const cos::Document& doc, const Replacements& map);

// Whether the object holds, inline, a reference that the map replaces.
bool contains_ref(const cos::Object& object, const Replacements& map);

// The object with every reference made canonical (stream data shared).
cos::Object rewrite(const cos::Object& object, const Replacements& map);

}  // namespace tavrel::organize::dedupe
