// Cleaning up what still leads to pages that were deleted: the form widgets
// that sat on them leave the field tree, and named destinations, bookmark
// and link targets and the open action that lead to them are removed. The
// bookmarks, links and annotations themselves stay; only their target goes.
#pragma once

#include <span>
#include <unordered_set>

#include "cos/document.h"
#include "organize/error.h"
#include "organize/pages.h"

namespace tavrel::organize {

using RefSet = std::unordered_set<cos::ObjRef>;

// Whether the destination in `object` (an explicit array, or a dictionary or
// stream whose /D holds it; one reference followed each) starts with a
// reference to one of `targets`. Destinations given by name are false.
bool goes_to(const cos::Document& doc, const cos::Object& object, const RefSet& targets);

// Takes the widgets of the deleted pages out of their parents' /Kids (a
// parent left without kids in turn) or out of the form's /Fields. Widgets
// and emptied fields are left unreferenced, not freed.
OrganizeResult<> drop_widgets(cos::Document& doc, std::span<const cos::ObjRef> deleted);

// Removes the named destinations that lead to `targets` (from the catalog's
// /Dests and the /Dests name tree, each node once), then the /Dest or GoTo
// /A of every bookmark and of every link on the `remaining` pages that leads
// to a target or to a removed name, and an open action that does. Stops at
// the first object that has to be written and is no dictionary (Cos); what
// was changed before stays.
OrganizeResult<> drop_destinations_to(cos::Document& doc, const RefSet& targets, const PageList& remaining);

}  // namespace tavrel::organize
