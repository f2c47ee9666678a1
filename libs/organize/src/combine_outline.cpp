// The outline of a combined document: each source's outline read with its
// destinations mapped onto the copied pages, and one bookmark per source
// written over it.
#include <cmath>

#include "catalog_store.h"
#include "organize/combine.h"
#include "organize/outline.h"
#include "organize/view.h"

namespace tavrel::organize::import {
namespace {

// Searches nested arrays and dictionaries but doesn't follow the references it finds, so it ends
// even where objects refer to each other.
bool holds_reference(const cos::Object& value) {
  if (value.as_ref()) return true;
  if (const cos::Array* array = value.as_array()) {
    for (const cos::Object& element : *array)
      if (holds_reference(element)) return true;
  } else if (const cos::Dict* dict = value.dict_of()) {
    for (const auto& [key, element] : *dict)
      if (holds_reference(element)) return true;
  }
  return false;
}

// An entry resolved, as a value that stands on its own in the target: one
// that still names source objects (no title, colour or flags does) is left
// out rather than pointing at unrelated objects of the target.
std::optional<cos::Object> own_value(const cos::Document& source, const cos::Dict& item, std::string_view key) {
  const cos::Object* value = item.get(key);
  const cos::SharedObject resolved = value ? source.resolve(*value) : nullptr;
  if (!resolved || holds_reference(*resolved)) return std::nullopt;
  return resolved->clone();
}

// The sign of Count tells whether an item is shown open. A real number counts if it is whole: 3
// and 3.0 are open, while -3, 2.5 and a missing Count are not.
bool is_open(const cos::Dict& item) {
  const cos::Object* count = item.get("Count");
  if (!count) return false;
  if (auto n = count->as_int(); n && count->kind() == cos::Object::Kind::Integer) return *n > 0;
  if (count->kind() != cos::Object::Kind::Real) return false;
  const double value = *count->as_f64();
  return std::isfinite(value) && value == std::trunc(value) && value > 0;
}

cos::Object ref_to(cos::ObjRef ref) { return cos::Object(ref); }

}  // namespace

// A source without bookmarks is no error: any gap on the way from the catalog over /Outlines to
// /First gives an empty list. The page map is all that is needed to lead destinations to the
// copies.
std::vector<OutlineNode> source_outline(const cos::Document& source, RefMap pages) {
  const auto catalog = view::catalog(source);
  if (!catalog) return {};
  const cos::Object* outlines = catalog->second.get("Outlines");
  const cos::SharedObject root = outlines ? source.resolve(*outlines) : nullptr;
  const cos::Dict* root_dict = root ? root->dict_of() : nullptr;
  const auto first = root_dict ? root_dict->reference("First") : std::nullopt;
  if (!first) return {};
  Copier copier(source);
  copier.pages = std::move(pages);
  // One budget is passed by reference through all levels, so it bounds the items of the whole
  // outline, not those of each level.
  std::size_t budget = kMaxOutlineItems;
  return outline_level(copier, first, 0, budget);
}

// Follows the Next chain of one level and recurses through First. A missing item or an exhausted
// limit ends the level, and the nodes read up to there are kept.
std::vector<OutlineNode> outline_level(const Copier& copier, std::optional<cos::ObjRef> start, std::uint8_t depth,
                                       std::size_t& budget) {
  std::vector<OutlineNode> nodes;
  if (depth > kMaxOutlineDepth) return nodes;
  const cos::Document& source = copier.source();
  // Kept for each call, so it ends a sibling loop such as A, B, A after two nodes. An item that is
  // its own descendant isn't noticed here; the depth limit and the budget end that.
  outline::Visited visited;
  for (std::optional<cos::ObjRef> current = start; current;) {
    if (!visited.insert(*current) || budget == 0) break;
    --budget;
    const cos::SharedObject object = source.get(*current);
    const cos::Dict* item = object ? object->dict_of() : nullptr;
    if (!item) break;
    const std::optional<cos::ObjRef> next = item->reference("Next");

    OutlineNode node;
    node.title = own_value(source, *item, "Title");
    node.color = own_value(source, *item, "C");
    node.flags = own_value(source, *item, "F");
    // A is looked at only when there is no Dest at all, even if that Dest leads to no copied page.
    // A node without a mapped destination is still kept, with its title and children.
    if (const cos::Object* dest = item->get("Dest")) {
      node.dest = copier.map_dest_depth(*dest, 0);
    } else if (const cos::Object* action = item->get("A")) {
      const cos::SharedObject resolved = source.resolve(*action);
      const cos::Dict* dict = resolved ? resolved->dict_of() : nullptr;
      const cos::Object* d = dict && dict->name("S") == "GoTo" ? dict->get("D") : nullptr;
      if (d) node.dest = copier.map_dest_depth(*d, 0);
    }
    node.open = is_open(*item);
    if (auto first = item->reference("First"))
      node.children = outline_level(copier, first, static_cast<std::uint8_t>(depth + 1), budget);
    nodes.push_back(std::move(node));
    current = next;
  }
  return nodes;
}

OrganizeResult<> add_outline(cos::Document& document, std::span<const Mark> marks) {
  if (marks.empty()) return {};
  // The root and the items are added as null objects first, because they refer to each other in
  // both directions (Parent and First, Prev and Next) and need their numbers before any of them
  // can be written.
  const cos::ObjRef root{document.add(cos::Object()), 0};
  std::vector<cos::ObjRef> items;
  items.reserve(marks.size());
  for (std::size_t k = 0; k < marks.size(); ++k) items.push_back({document.add(cos::Object()), 0});

  for (std::size_t k = 0; k < marks.size(); ++k) {
    cos::Dict item{{"Title", cos::Object(cos::PdfString::text(marks[k].name))},
                   {"Parent", ref_to(root)},
                   {"Dest", cos::Object(cos::Array{ref_to(marks[k].first_page), cos::Object::name("Fit")})}};
    if (k > 0) item.set("Prev", ref_to(items[k - 1]));
    if (k + 1 < marks.size()) item.set("Next", ref_to(items[k + 1]));
    auto level = write_outline_level(document, items[k], marks[k].outline);
    if (!level) return std::unexpected(level.error());
    if (level->count > 0) {
      item.set("First", ref_to(*level->first));
      item.set("Last", ref_to(*level->last));
      // Negative, so that each source's bookmark starts closed: three top-level bookmarks under it
      // give -3.
      item.set("Count", cos::Object(-static_cast<std::int64_t>(level->count)));
    }
    document.set(items[k].num, items[k].gen, cos::Object(std::move(item)));
  }
  document.set(root.num, root.gen,
               cos::Object(cos::Dict{{"Type", cos::Object::name("Outlines")},
                                     {"First", ref_to(items.front())},
                                     {"Last", ref_to(items.back())},
                                     {"Count", cos::Object(static_cast<std::int64_t>(marks.size()))}}));

  const cos::Object* root_entry = document.trailer().get("Root");
  const auto catalog = root_entry ? root_entry->as_ref() : std::nullopt;
  if (!catalog) return std::unexpected(OrganizeError::no_page_tree());
  // Any /Outlines the catalog had is replaced, and UseOutlines asks viewers to open with the
  // bookmarks panel showing.
  return detail::store_catalog(document, *catalog, [&](cos::Dict& d) {
    d.set("Outlines", ref_to(root));
    d.set("PageMode", cos::Object::name("UseOutlines"));
  });
}

// An item is given its number before its children are written, because they name it as their
// Parent, and is stored after them, because its First, Last and Count come from them. An empty
// level returns a count of zero and no first or last item, which callers have to test before using
// those.
OrganizeResult<WrittenLevel> write_outline_level(cos::Document& document, cos::ObjRef parent,
                                                 std::span<const OutlineNode> nodes) {
  WrittenLevel written;
  for (const OutlineNode& node : nodes) {
    const cos::ObjRef item_ref{document.add(cos::Object()), 0};
    cos::Dict item;
    if (node.title) item.set("Title", *node.title);
    if (node.color) item.set("C", *node.color);
    if (node.flags) item.set("F", *node.flags);
    if (node.dest) item.set("Dest", *node.dest);
    item.set("Parent", ref_to(parent));
    if (written.last) {
      item.set("Prev", ref_to(*written.last));
      // The previous item was stored in the last turn, when its successor had no number yet, so
      // Next is added to the stored dictionary now.
      auto linked = document.update_dict(written.last->num, written.last->gen,
                                         [&](cos::Dict& previous) { previous.set("Next", ref_to(item_ref)); });
      if (!linked) return std::unexpected(OrganizeError::from_cos(linked.error()));
    }
    auto children = write_outline_level(document, item_ref, node.children);
    if (!children) return children;
    if (children->count > 0) {
      const auto count = static_cast<std::int64_t>(children->count);
      item.set("First", ref_to(*children->first));
      item.set("Last", ref_to(*children->last));
      // The source's open state becomes the sign: two children give 2 for an open item and -2 for
      // a closed one. An item without children gets no Count, whatever the source had.
      item.set("Count", cos::Object(node.open ? count : -count));
    }
    document.set(item_ref.num, item_ref.gen, cos::Object(std::move(item)));
    if (!written.first) written.first = item_ref;
    written.last = item_ref;
    ++written.count;
  }
  return written;
}

}  // namespace tavrel::organize::import
