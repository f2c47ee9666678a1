/*
 * Builds one new document from pages of several sources. Each source goes through take, which
 * appends its pages and gathers what has to wait for the end: bookmarks, attachments and the print
 * standard. finish then writes these and gives up the document, which uses up the combiner.
 * Sources are added one after another, or as a list whose entries are grouped by source, copied
 * group by group and then put back into the order of the list.
 */
#include "organize/combine.h"

#include <numeric>

#include "organize/dedupe.h"
#include "organize/import.h"
#include "organize/pages.h"
#include "organize/registries.h"

namespace tavrel::organize::import {
namespace {

// The selection of a source with `count` pages: the given indices, checked
// in order, or every page.
OrganizeResult<std::vector<std::size_t>> selection(std::size_t count,
                                                   std::optional<std::span<const std::size_t>> pages) {
  // Only an absent list stands for every page; an empty one goes through the check like any other.
  if (!pages) {
    std::vector<std::size_t> all(count);
    std::iota(all.begin(), all.end(), 0);
    return all;
  }
  if (auto checked = check_indices(*pages, count); !checked) return std::unexpected(checked.error());
  return std::vector<std::size_t>(pages->begin(), pages->end());
}

// Copies the checked selection of `source` to the end of the combiner's
// document and records its bookmark, attachments and print standard.
OrganizeResult<std::vector<cos::ObjRef>> take(Combiner& combiner, std::string_view name, const cos::Document& source,
                                              std::span<const std::size_t> pages) {
  // The page count serves as the insertion position, which puts the new pages after all those
  // taken before.
  const auto count = page_count(combiner.document);
  if (!count) return std::unexpected(count.error());
  auto imported = import_pages_mapped(combiner.document, source, pages, *count);
  if (!imported) return std::unexpected(imported.error());
  // A bookmark needs a first page to lead to, so a selection that yields no pages gets none; its
  // attachments are still collected.
  if (!imported->new_pages.empty())
    combiner.marks.push_back(
        {std::string(name), source_outline(source, std::move(imported->page_map)), imported->new_pages.front()});
  collect_attachments(combiner.document, source, combiner.attachments);

  pdfx::PrintStandard print = pdfx::PrintStandard::of(source);
  // The first source sets the standard and later ones are only compared with it. One mismatch
  // leaves consistent false for good, and finish then carries no standard over.
  if (!combiner.standard) {
    Standard& kept = combiner.standard.emplace();
    // finish needs the source again, but the reference isn't held beyond this call, so a clone is
    // kept, and only when there are output intents.
    if (print.output_intents) kept.source.emplace(source.clone());
    kept.print = std::move(print);
    kept.objects = std::move(imported->object_map);
  } else {
    combiner.consistent = combiner.consistent && combiner.standard->print.same_as(print);
  }
  return std::move(imported->new_pages);
}

}  // namespace

Combiner::Combiner() : document(cos::Document::new_empty()) {}

OrganizeResult<> Combiner::add(std::string_view name, const cos::Document& source,
                               std::optional<std::span<const std::size_t>> pages) {
  const auto count = page_count(source);
  if (!count) return std::unexpected(count.error());
  // Checked before anything is copied, so a bad index leaves the combiner as it was.
  const auto chosen = selection(*count, pages);
  if (!chosen) return std::unexpected(chosen.error());
  if (auto taken = take(*this, name, source, *chosen); !taken) return std::unexpected(taken.error());
  return {};
}

OrganizeResult<cos::Document> Combiner::finish() && {
  if (standard && consistent) {
    const cos::Document* source = standard->source ? &*standard->source : nullptr;
    if (auto carried = pdfx::carry(document, source, standard->print, std::move(standard->objects)); !carried)
      return std::unexpected(carried.error());
  }
  // Sources often share fonts and images: each is kept once.
  std::vector<cos::ObjRef> candidates;
  for (std::uint32_t num : document.object_numbers()) candidates.push_back({num, document.generation(num)});
  dedupe::dedupe_resources(document, candidates, false);
  if (auto written = add_outline(document, marks); !written) return std::unexpected(written.error());
  if (auto written = set_attachments(document, std::move(attachments)); !written)
    return std::unexpected(written.error());
  return std::move(document);
}

// Entries with an equal source share one group and one bookmark, named after the first of them.
// For A pages 0 and 1, B page 0, then A page 2, group A copies 0, 1, 2 and group B copies 0; the
// runs (A, 0, 2), (B, 0, 1), (A, 2, 1) then give the order A0 A1 B0 A2.
OrganizeResult<cos::Document> combine_grouped(std::span<const CombineEntry> entries) {
  struct Group {
    const CombineEntry* first;
    std::vector<std::size_t> pages;
    std::vector<cos::ObjRef> copies;
  };
  // One entry's stretch of its group's copies. It relies on take returning one copy for each
  // selected index, in the same order.
  struct Run {
    std::size_t group, offset, length;
  };
  std::vector<Group> groups;
  std::vector<Run> runs;
  for (const CombineEntry& entry : entries) {
    std::size_t g = 0;
    while (g < groups.size() && groups[g].first->source != entry.source) ++g;
    if (g == groups.size()) groups.push_back({&entry, {}, {}});
    // The group's first entry supplies the document for all its entries; the document pointer of a
    // later one isn't consulted.
    const cos::Document* document = groups[g].first->document.get();
    if (!document) return std::unexpected(OrganizeError::no_page_tree());
    const auto count = page_count(*document);
    if (!count) return std::unexpected(count.error());
    auto chosen = entry.pages ? selection(*count, std::span<const std::size_t>(*entry.pages)) : selection(*count, {});
    if (!chosen) return std::unexpected(chosen.error());
    // The offset is the group's page count before this entry's pages go in, so the run has to be
    // recorded ahead of the insertion.
    runs.push_back({g, groups[g].pages.size(), chosen->size()});
    groups[g].pages.insert(groups[g].pages.end(), chosen->begin(), chosen->end());
  }

  Combiner combiner;
  for (Group& group : groups) {
    auto copies = take(combiner, group.first->name, *group.first->document, group.pages);
    if (!copies) return std::unexpected(copies.error());
    group.copies = std::move(*copies);
  }
  PageList order;
  for (const Run& run : runs)
    for (std::size_t i = 0; i < run.length; ++i) order.push_back({groups[run.group].copies[run.offset + i], {}});
  if (auto rebuilt = rebuild(combiner.document, order); !rebuilt) return std::unexpected(rebuilt.error());
  return std::move(combiner).finish();
}

OrganizeResult<cos::Document> combine(std::span<const Titled> entries) {
  std::vector<Selected> all;
  all.reserve(entries.size());
  for (const Titled& entry : entries) all.push_back({entry.name, entry.document, std::nullopt});
  return combine_selected(all);
}

OrganizeResult<cos::Document> combine_selected(std::span<const Selected> entries) {
  Combiner combiner;
  for (const Selected& entry : entries) {
    // The first entry that fails ends the whole combination, and the pages copied so far are
    // discarded with the combiner.
    if (!entry.document) return std::unexpected(OrganizeError::no_page_tree());
    auto added = entry.pages ? combiner.add(entry.name, *entry.document, std::span<const std::size_t>(*entry.pages))
                             : combiner.add(entry.name, *entry.document);
    if (!added) return std::unexpected(added.error());
  }
  return std::move(combiner).finish();
}

}  // namespace tavrel::organize::import
