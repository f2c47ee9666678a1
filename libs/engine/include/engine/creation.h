// New files made from open documents or from source files: the records of
// creating, converting, splitting, extracting and combining (the Session
// operations themselves are in session.h) and the source checks of
// combining.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cos/bytes.h"
#include "create/source.h"
#include "engine/sources.h"
#include "organize/extract.h"

namespace tavrel::engine {

// Every N pages (0 counts as 1), or at split points (zero-based indices of
// the pages that begin a part).
using SplitRule = organize::import::SplitRule;

// One part of a split: its pages (one-based, inclusive) and the file.
struct SplitPart {
  std::size_t first = 0;
  std::size_t last = 0;
  cos::SharedBuffer bytes;
};

// A top-level bookmark where a split may begin.
struct BookmarkSplit {
  std::size_t page = 0;  // zero-based
  std::string title;
  friend bool operator==(const BookmarkSplit&, const BookmarkSplit&) = default;
};

// One source of a combined file; `pages` in the syntax of print page ranges,
// all pages when absent or blank.
struct CombineEntry {
  std::string name;
  cos::SharedBuffer bytes;
  std::optional<std::string> pages;
};

// A source file turned into PDF, with the kind it was.
struct Converted {
  create::SourceKind kind = create::SourceKind::Pdf;
  cos::SharedBuffer bytes;
};

// open_source_with without a password.
EditResult<cos::Document> open_source(std::string_view name, const cos::SharedBuffer& bytes);
// Why the source cannot be combined; none when it can.
std::optional<SourceProblem> combine_source_check(const cos::SharedBuffer& bytes,
                                                  const std::optional<std::string>& password);
// The source's page count; none when it cannot be read.
std::optional<std::size_t> source_page_count(const cos::SharedBuffer& bytes,
                                             const std::optional<std::string>& password);

}  // namespace tavrel::engine
