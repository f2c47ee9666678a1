// Deleting, replacing and duplicating pages. Deleting cleans up what led to
// the removed pages; replacing and duplicating copy pages through page
// import. The page labels of the pages that stay keep their texts.
//
// Every index is checked before anything changes; a failure after the first
// write leaves the earlier writes in the document, so callers that need
// all-or-nothing work on a clone.
#pragma once

#include <cstddef>
#include <span>

#include "cos/document.h"
#include "organize/error.h"

namespace tavrel::organize {

// Removes the listed pages (a set: repeats count once), their form widgets
// from the form and every destination that leads to them, and frees the page
// objects. KeepOnePage, before any change, when no page would remain.
OrganizeResult<> delete_pages(cos::Document& doc, std::span<const std::size_t> pages);

// Gives the n-th listed page the content, resources, boxes and rotation of
// the n-th listed page of `source`; the page object keeps its number and
// every other entry (comments, links, bookmarks to it stay). Invalid "{} pages
// can't replace {}" (source count, target count) unless both lists are as
// long and not empty. A target listed twice is replaced twice.
OrganizeResult<> replace_pages(cos::Document& doc, std::span<const std::size_t> pages, const cos::Document& source,
                               std::span<const std::size_t> source_pages);

// Inserts copies of the listed pages (ascending, repeats once) after the
// highest of them. An empty list changes nothing.
OrganizeResult<> duplicate_pages(cos::Document& doc, std::span<const std::size_t> pages);

}  // namespace tavrel::organize
