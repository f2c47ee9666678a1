/*
 * Builds a new document out of chosen pages of another, and computes the page ranges into which a
 * document is split. The two are independent: the ranges are plain index pairs and touch no
 * document.
 */
#include "organize/extract.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "organize/import.h"
#include "organize/info.h"
#include "organize/pdfx.h"
#include "organize/prune.h"

namespace tavrel::organize::import {

OrganizeResult<cos::Document> extract_pages(const cos::Document& source, std::span<const std::size_t> pages) {
  cos::Document document = cos::Document::new_empty();
  auto imported = import_pages_mapped(document, source, pages, 0);
  if (!imported) return std::unexpected(imported.error());

  for (std::string_view key : std::array<std::string_view, 4>{"Title", "Author", "Subject", "Keywords"}) {
    // set_info trims and leaves a blank text out.
    if (auto text = info(source, key))
      if (auto set = set_info(document, key, *text); !set) return std::unexpected(set.error());
  }
  const pdfx::PrintStandard standard = pdfx::PrintStandard::of(source);
  // The object map tells which copy belongs to which source object; it is moved, so imported must
  // not be used for it afterwards. Pruning comes last because the steps before it still add
  // objects.
  if (auto carried = pdfx::carry(document, &source, standard, std::move(imported->object_map)); !carried)
    return std::unexpected(carried.error());
  if (auto pruned = prune::prune_unused(document); !pruned) return std::unexpected(pruned.error());
  return document;
}

// Each range is half open. Ten pages cut every 4 give cuts 4 and 8, so 0 to 4, 4 to 8 and 8 to 10.
// No pages give no ranges.
std::vector<PageRange> split_ranges(std::size_t count, const SplitRule& rule) {
  std::vector<std::size_t> cuts;
  if (const auto* every = std::get_if<SplitRule::Every>(&rule.rule)) {
    // A step of 0 would never advance, so it counts as 1.
    const std::size_t step = std::max<std::size_t>(every->pages, 1);
    for (std::size_t at = step; at < count; at += step) {
      cuts.push_back(at);
      if (count - at <= step) break;  // the next point would pass the end (or wrap)
    }
  } else {
    // Points at 0 or at the end would make empty ranges: of 7, 3, 3, 0 for ten pages, the cuts 3
    // and 7 remain.
    for (std::size_t point : std::get<SplitRule::At>(rule.rule).points)
      if (point > 0 && point < count) cuts.push_back(point);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  }
  std::vector<PageRange> ranges;
  std::size_t start = 0;
  for (std::size_t cut : cuts) {
    if (cut > start) ranges.push_back({start, cut});
    start = cut;
  }
  if (count > start) ranges.push_back({start, count});
  return ranges;
}

}  // namespace tavrel::organize::import
