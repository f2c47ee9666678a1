// Copying chosen pages of one document into another, each with its content,
// resources and the rest of its dictionary, its inherited attributes made
// its own, its annotations (links pointed at the copied pages), and the form
// fields and layers they reach, registered in the target. Combining,
// extracting, duplicating, replacing and inserting pages build on it.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "cos/document.h"
#include "organize/copier.h"
#include "organize/error.h"

namespace tavrel::organize::import {

struct ImportedPages {
  // One target page per index, in the order of the indices.
  std::vector<cos::ObjRef> new_pages;
  // Each distinct source page to its first copy.
  RefMap page_map;
  // Each source object that the import copied, to its copy.
  RefMap object_map;
};

// Copies the source pages at `indices` (0-based, any order, repeats allowed:
// a repeated page shares its contents and resources with the first copy and
// has annotations of its own) into the target before the page at `position`
// (at or past the end: appended), and leaves the target's page tree flat.
// The source may be a clone of the target. Fails before any change when a
// page tree is missing (NoPageTree) or an index is out of range
// (NoSuchPage); later failures leave what was added in the target.
OrganizeResult<ImportedPages> import_pages_mapped(cos::Document& target, const cos::Document& source,
                                                  std::span<const std::size_t> indices, std::size_t position);

// As import_pages_mapped, then merges the duplicate resources that the
// import brought (among themselves and onto the target's older objects).
OrganizeResult<std::vector<cos::ObjRef>> import_pages(cos::Document& target, const cos::Document& source,
                                                      std::span<const std::size_t> indices, std::size_t position);

}  // namespace tavrel::organize::import
