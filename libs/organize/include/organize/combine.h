// Combining documents: one new document made of the pages of several
// sources, in order, with one bookmark per source over that source's own
// outline, the copied form fields and layers, every source's attachments
// under names of their own, the PDF/X identification when all sources share
// it, and structurally equal resources kept once. Sources are only read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document.h"
#include "organize/copier.h"
#include "organize/error.h"
#include "organize/name_tree.h"
#include "organize/pdfx.h"

namespace tavrel::organize::import {

// A source outline is read this many levels deep (the top level is depth 0)
// and up to this many items, in reading order.
inline constexpr std::uint8_t kMaxOutlineDepth = 32;
inline constexpr std::size_t kMaxOutlineItems = 10000;

// One copied outline item.
struct OutlineNode {
  std::vector<OutlineNode> children;
  // /Title, /C and /F, resolved.
  std::optional<cos::Object> title;
  std::optional<cos::Object> color;
  std::optional<cos::Object> flags;
  // An explicit destination to a copied page, in the target's numbering.
  std::optional<cos::Object> dest;
  bool open = false;
};

// One bookmark per source that gave pages.
struct Mark {
  std::string name;
  std::vector<OutlineNode> outline;
  // The copy of the first page taken from the source.
  cos::ObjRef first_page;
};

// What a combine keeps of its first source's print standard.
struct Standard {
  pdfx::PrintStandard print;
  // A clone of the first source, kept when its output intents are to be
  // copied from it at the end.
  std::optional<cos::Document> source;
  // The first source's objects to their copies.
  RefMap objects;
};

// The source's outline with its destinations pointed at the copied pages
// (`pages`: source page to copy). Never fails.
std::vector<OutlineNode> source_outline(const cos::Document& source, RefMap pages);
// One sibling chain starting at `start`, `depth` levels down, spending
// `budget` one item at a time; a repeat in the chain ends it.
std::vector<OutlineNode> outline_level(const Copier& copier, std::optional<cos::ObjRef> start, std::uint8_t depth,
                                       std::size_t& budget);

// Writes a fresh outline, one closed bookmark per mark (titled with its
// name, going to [first page /Fit]) over its copied outline, and sets
// /PageMode /UseOutlines. Nothing is written for no marks.
OrganizeResult<> add_outline(cos::Document& document, std::span<const Mark> marks);

struct WrittenLevel {
  std::optional<cos::ObjRef> first;
  std::optional<cos::ObjRef> last;
  std::size_t count = 0;
};
// Writes one level of items under `parent`, their children below them.
OrganizeResult<WrittenLevel> write_outline_level(cos::Document& document, cos::ObjRef parent,
                                                 std::span<const OutlineNode> nodes);

// Builds a combined document one source at a time.
class Combiner {
 public:
  Combiner();

  // Copies the chosen pages (all without a selection; 0-based, repeats and
  // order kept) of `source` after those added before. Checks the indices
  // first (NoSuchPage), so a failed check changes nothing.
  OrganizeResult<> add(std::string_view name, const cos::Document& source,
                       std::optional<std::span<const std::size_t>> pages = std::nullopt);
  // The combined document; the combiner is spent.
  OrganizeResult<cos::Document> finish() &&;

  cos::Document document;
  std::vector<Mark> marks;
  std::vector<NameTreeEntry> attachments;
  std::optional<Standard> standard;
  bool consistent = true;
};

// One source of a grouped combine.
struct CombineEntry {
  std::string name;
  std::shared_ptr<const cos::Document> document;
  // Entries with equal keys are the same source, copied once.
  std::size_t source = 0;
  // 0-based indices in the order wanted; none for every page.
  std::optional<std::vector<std::size_t>> pages;
};

// Combines the entries in order, each distinct source copied once however
// many entries name it. Every entry is checked before anything is copied.
OrganizeResult<cos::Document> combine_grouped(std::span<const CombineEntry> entries);

// One whole source of `combine`: its bookmark title and the document.
struct Titled {
  std::string name;
  const cos::Document* document = nullptr;
};

// One source of `combine_selected`: as Titled, with the 0-based pages in the
// order wanted (none for every page).
struct Selected {
  std::string name;
  const cos::Document* document = nullptr;
  std::optional<std::vector<std::size_t>> pages;
};

// Combines every page of each source, in order: combine_selected without
// selections.
OrganizeResult<cos::Document> combine(std::span<const Titled> entries);
// Adds each entry to one Combiner in order, a source named twice copied
// twice; the first failure drops the half-built document.
OrganizeResult<cos::Document> combine_selected(std::span<const Selected> entries);

}  // namespace tavrel::organize::import
