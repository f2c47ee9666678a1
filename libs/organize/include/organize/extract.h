// Extracting pages into a new document and cutting a page count into the
// page ranges of a split. Neither changes the source.
#pragma once

#include <cstddef>
#include <span>
#include <variant>
#include <vector>

#include "cos/document.h"
#include "organize/error.h"

namespace tavrel::organize::import {

// How a document is split.
struct SplitRule {
  // A new part after every `pages` pages; 0 counts as 1.
  struct Every {
    std::size_t pages = 0;
  };
  // 0-based split points: a new part starts at each.
  struct At {
    std::vector<std::size_t> points;
  };
  std::variant<Every, At> rule;
};

// Half-open and 0-based: start <= index < end.
struct PageRange {
  std::size_t start = 0;
  std::size_t end = 0;

  friend bool operator==(const PageRange&, const PageRange&) = default;
};

// A new document holding copies of the source pages at `pages` (in this
// order, repeats copied again), with the source's /Title, /Author,
// /Subject and /Keywords (trimmed; blank ones left out), its print-standard
// identification, and no XObject that the copied pages do not draw.
// NoSuchPage for the first index out of range, NoPageTree without a tree.
OrganizeResult<cos::Document> extract_pages(const cos::Document& source, std::span<const std::size_t> pages);

// The ranges of a split, in page order: every page once, none empty; split
// points at 0 or past the end are dropped. No pages give no range.
std::vector<PageRange> split_ranges(std::size_t count, const SplitRule& rule);

}  // namespace tavrel::organize::import
