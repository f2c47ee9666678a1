/*
 * Changes the outline of a document in place: adds, moves, deletes, renames and retargets
 * bookmarks, and builds a whole tree of them from a list of entries. A path is resolved to object
 * references, the parent's children are read into a vector, the vector is edited, and relink
 * writes it back as the linked list the file stores. Edits that change the structure end with
 * recount, which derives the counts from the open states, so the links must be right before it
 * runs. Writes to existing items go through put, which leaves equal values alone.
 */
#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "organize/outline.h"
#include "organize/pages.h"
#include "platform/text.h"

namespace tavrel::organize::outline {
namespace {

// Carries an error of the page functions over into an outline error; `result` must hold an error.
template <class T>
std::unexpected<OutlineError> fail(const OrganizeResult<T>& result) {
  return std::unexpected(OutlineError::organize(result.error()));
}

// The item a non-empty path names and the node it sits under.
struct Resolved {
  cos::ObjRef item;
  cos::ObjRef parent;
};

// Reads one list of children per path element: [1, 0] takes the second top item, then its first
// child. The empty path names no bookmark and fails, so callers that accept the root handle it
// themselves.
OutlineResult<Resolved> resolve_path(const cos::Document& doc, const Path& path) {
  const auto root = outline_root(doc);
  if (!root || path.empty()) return std::unexpected(OutlineError::no_bookmark(path));
  cos::ObjRef parent = *root;
  // One set for all levels, so an item that lists an ancestor among its children cannot lead the
  // path round in a loop.
  Visited visited{*root};
  for (std::size_t level = 0; level < path.size(); ++level) {
    const std::vector<cos::ObjRef> children = children_of(doc, parent, visited);
    if (path[level] >= children.size()) return std::unexpected(OutlineError::no_bookmark(path));
    if (level + 1 == path.size()) return Resolved{children[path[level]], parent};
    parent = children[path[level]];
  }
  return std::unexpected(OutlineError::no_bookmark(path));
}

// The node under which to place items: the item a path names, or the
// outline root for the empty path (made when there is none).
OutlineResult<cos::ObjRef> container(cos::Document& doc, const Path& parent) {
  // An existing parent is only looked up; the document is changed here only for the empty path
  // without an outline.
  if (!parent.empty()) {
    auto resolved = resolve_path(doc, parent);
    if (!resolved) return std::unexpected(resolved.error());
    return resolved->item;
  }
  if (auto root = outline_root(doc)) return *root;
  // The object is added first because the catalog entry needs its reference. It has no /First yet;
  // the caller's relink fills that in.
  const cos::ObjRef root{doc.add(cos::Dict{{"Type", cos::Object::name("Outlines")}}), 0};
  const auto catalog = doc.root();
  if (!catalog) return std::unexpected(OutlineError::organize(OrganizeError::no_page_tree()));
  auto linked =
      doc.update_dict(catalog->num, catalog->gen, [&](cos::Dict& dict) { dict.set("Outlines", cos::Object(root)); });
  if (!linked) return std::unexpected(OutlineError::from_cos(linked.error()));
  return root;
}

// [page /XYZ null null null]: the page, keeping the current position and zoom.
OutlineResult<cos::Object> destination(const cos::Document& doc, std::size_t page) {
  auto pages = walk(doc);
  if (!pages) return fail(pages);
  // Pages count from 0, so a document of three pages accepts 0 to 2.
  if (page >= pages->size()) return std::unexpected(OutlineError::organize(OrganizeError::no_such_page(page)));
  // The nulls stand for left, top and zoom; a viewer keeps its current value for each.
  return cos::Object(cos::Array{cos::Object((*pages)[page].ref), cos::Object::name("XYZ"), cos::Object(), cos::Object(),
                                cos::Object()});
}

// Writes one key (none removes it) only when its value changes, so that an
// edit touches only the objects whose entries really change.
OutlineResult<> put(cos::Document& doc, cos::ObjRef ref, std::string_view key, std::optional<cos::Object> value) {
  const cos::SharedObject object = doc.get(ref);
  const cos::Dict* dict = object ? object->dict_of() : nullptr;
  const cos::Object* current = dict ? dict->get(key) : nullptr;
  // Removing a key that is not there is a success and writes nothing.
  if (!current && !value) return {};
  if (current && value && *current == *value) return {};
  auto changed = doc.update_dict(ref.num, ref.gen, [&](cos::Dict& d) {
    if (value)
      d.set(key, std::move(*value));
    else
      d.remove(key);
  });
  if (!changed) return std::unexpected(OutlineError::from_cos(changed.error()));
  return {};
}

// A reference to `target`, or none to remove the key.
OutlineResult<> put_ref(cos::Document& doc, cos::ObjRef ref, std::string_view key, const cos::ObjRef* target) {
  return put(doc, ref, key, target ? std::optional(cos::Object(*target)) : std::nullopt);
}

// Makes `children` the list of `parent`, in this order.
OutlineResult<> relink(cos::Document& doc, cos::ObjRef parent, const std::vector<cos::ObjRef>& children) {
  // For [a, b, c], a gets /Next b and loses /Prev, b gets both, and c gets /Prev b and loses
  // /Next. Ends are cleared explicitly, since a child may still hold links from its former place.
  for (std::size_t i = 0; i < children.size(); ++i) {
    const cos::ObjRef* prev = i == 0 ? nullptr : &children[i - 1];
    const cos::ObjRef* next = i + 1 == children.size() ? nullptr : &children[i + 1];
    if (auto r = put_ref(doc, children[i], "Parent", &parent); !r) return r;
    if (auto r = put_ref(doc, children[i], "Prev", prev); !r) return r;
    if (auto r = put_ref(doc, children[i], "Next", next); !r) return r;
  }
  // An empty list removes /First and /Last, so the parent no longer points at a child it has lost.
  if (auto r = put_ref(doc, parent, "First", children.empty() ? nullptr : &children.front()); !r) return r;
  return put_ref(doc, parent, "Last", children.empty() ? nullptr : &children.back());
}

bool node_is_open(const cos::Document& doc, cos::ObjRef ref) {
  const cos::SharedObject object = doc.get(ref);
  const cos::Dict* dict = object ? object->dict_of() : nullptr;
  return dict && is_open(*dict);
}

// Needs b >= 0, or the subtraction itself would overflow; recount passes only counts of visible
// items. The upper clamp also keeps the result negatable.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  return a > std::numeric_limits<std::int64_t>::max() - b ? std::numeric_limits<std::int64_t>::max() : a + b;
}

// Makes every /Count consistent with the open states: the root's is the
// number of visible items, an open item's the number of its visible
// descendants, a closed item's minus the number that opening it would show,
// and items without children have none.
OutlineResult<> recount(cos::Document& doc) {
  const auto root = outline_root(doc);
  if (!root) return {};
  // One node of the walk, with its children, the index of the next one to count, and the visible
  // items found below it so far. An explicit stack keeps deep outlines off the call stack.
  struct Counting {
    std::vector<cos::ObjRef> children;
    cos::ObjRef node;
    std::size_t next = 0;
    std::int64_t visible = 0;
    bool is_root = false;
  };
  Visited visited{*root};
  std::vector<Counting> frames;
  frames.push_back({children_of(doc, *root, visited), *root, 0, 0, true});
  while (!frames.empty()) {
    if (Counting& top = frames.back(); top.next < top.children.size()) {
      // Copied out before the push, which may move the frames and leave `top` dangling.
      const cos::ObjRef child = top.children[top.next++];
      frames.push_back({children_of(doc, child, visited), child, 0, 0, false});
      continue;
    }
    // Reached when the children are finished, so a node is written after its descendants and its
    // total is complete.
    const Counting done = std::move(frames.back());
    frames.pop_back();
    std::optional<cos::Object> count;
    if (!done.children.empty()) {
      // The open state is read from the old /Count before it is overwritten; only the sign
      // survives, the number is computed anew. Say A is open with two leaves and B is closed with
      // three: A gets 2, B gets -3, and the root gets (2 + 1) + 1 = 4.
      const bool positive = done.is_root || node_is_open(doc, done.node);
      count = cos::Object(positive ? done.visible : -done.visible);
    }
    if (auto written = put(doc, done.node, "Count", std::move(count)); !written) return written;
    if (done.is_root) continue;
    // Read again after the write: an item that has just lost /Count for lack of children is not
    // open and adds just itself.
    const bool shows_children = node_is_open(doc, done.node);
    frames.back().visible = saturating_add(frames.back().visible, shows_children ? saturating_add(done.visible, 1) : 1);
  }
  return {};
}

bool blank(std::string_view title) { return platform::trim_white_space(title).empty(); }

cos::Object title_string(std::string_view title) { return cos::Object(cos::PdfString::text(title)); }

}  // namespace

std::string OutlineError::display(std::size_t first) const {
  switch (kind_) {
    case Kind::NoBookmark: {
      // `first` is the number shown for index 0: with 1, the path [0, 2] is shown as [1, 3].
      std::vector<std::size_t> shown;
      shown.reserve(path_.size());
      for (std::size_t position : path_) shown.push_back(position + first);
      return fmt::format("there is no bookmark at [{}]", fmt::join(shown, ", "));
    }
    case Kind::IntoItself: return "a bookmark cannot be moved inside itself";
    case Kind::EmptyTitle: return "the title must not be empty";
    case Kind::NoHeadings: return "this document has no tagged headings to make bookmarks from";
    case Kind::Organize: return organize_ ? organize_->display() : std::string();
    case Kind::Cos: return cos_ ? cos_->display() : std::string();
  }
  return {};
}

OutlineResult<Path> add_bookmark(cos::Document& doc, const Path& parent, std::size_t position, std::string_view title,
                                 std::size_t page) {
  // Title and page are checked before container, which may create an outline root, so that bad
  // input adds nothing to the document.
  if (blank(title)) return std::unexpected(OutlineError::empty_title());
  auto dest = destination(doc, page);
  if (!dest) return std::unexpected(dest.error());
  auto node = container(doc, parent);
  if (!node) return std::unexpected(node.error());
  Visited visited{*node};
  std::vector<cos::ObjRef> children = children_of(doc, *node, visited);

  // Starts without /Parent, /Prev and /Next; relink sets them once the place in the list is known.
  const cos::ObjRef item{doc.add(cos::Dict{{"Title", title_string(title)}, {"Dest", std::move(*dest)}}), 0};
  // A position past the end appends: 10 among three children becomes 3, and the returned path ends
  // in 3.
  const std::size_t at = std::min(position, children.size());
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), item);
  if (auto linked = relink(doc, *node, children); !linked) return std::unexpected(linked.error());
  // Shows the new item: the recount turns this into the visible count.
  if (!parent.empty() && !node_is_open(doc, *node))
    if (auto opened = put(doc, *node, "Count", cos::Object(1)); !opened) return std::unexpected(opened.error());
  // Only the direct parent was opened; closed items further up stay closed, and their counts take
  // in the new item as hidden.
  if (auto counted = recount(doc); !counted) return std::unexpected(counted.error());
  Path out = parent;
  out.push_back(at);
  return out;
}

OutlineResult<Path> move_bookmark(cos::Document& doc, const Path& path, const Path& new_parent, std::size_t position) {
  // Refuses the bookmark itself and anything below it: with path [1], both [1] and [1, 0] fail.
  // The empty path begins every path and stops here too, so path.size() - 1 below cannot wrap.
  if (new_parent.size() >= path.size() && std::equal(path.begin(), path.end(), new_parent.begin()))
    return std::unexpected(OutlineError::into_itself());
  auto from = resolve_path(doc, path);
  if (!from) return std::unexpected(from.error());
  // The new parent is found in the outline as the caller saw it, before the
  // bookmark is taken out, so that a parent that does not exist changes
  // nothing.
  cos::ObjRef target = *outline_root(doc);
  // The root exists here, because resolve_path fails without one.
  if (!new_parent.empty()) {
    auto resolved = resolve_path(doc, new_parent);
    if (!resolved) return std::unexpected(resolved.error());
    target = resolved->item;
  }

  // Only the links among the siblings change; the bookmark keeps its /First and /Last, so its
  // descendants move with it.
  Visited old_visited{from->parent};
  std::vector<cos::ObjRef> siblings = children_of(doc, from->parent, old_visited);
  std::erase(siblings, from->item);
  if (auto linked = relink(doc, from->parent, siblings); !linked) return std::unexpected(linked.error());

  // The removal moved the later siblings of the bookmark up by one.
  Path adjusted = new_parent;
  // The index in the path at which the removal shifts positions. Moving [1] into [3, 0] gives d =
  // 0, and as 3 > 1 the parent is now at [2, 0]. A parent in another branch, or before the
  // bookmark, keeps its path.
  const std::size_t d = path.size() - 1;
  if (adjusted.size() > d &&
      std::equal(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(d), adjusted.begin()) &&
      adjusted[d] > path[d])
    --adjusted[d];

  // Read after the removal, so that within one parent `position` counts without the bookmark:
  // moving the first of [A, B, C] to 1 gives [B, A, C].
  Visited visited{target};
  std::vector<cos::ObjRef> children = children_of(doc, target, visited);
  const std::size_t at = std::min(position, children.size());
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(at), from->item);
  if (auto linked = relink(doc, target, children); !linked) return std::unexpected(linked.error());
  // Moving does not open the new parent: one that had no children and no /Count gets a negative
  // count and stays closed.
  if (auto counted = recount(doc); !counted) return std::unexpected(counted.error());
  adjusted.push_back(at);
  return adjusted;
}

OutlineResult<> delete_bookmark(cos::Document& doc, const Path& path) {
  auto resolved = resolve_path(doc, path);
  if (!resolved) return std::unexpected(resolved.error());
  Visited visited{resolved->parent};
  std::vector<cos::ObjRef> siblings = children_of(doc, resolved->parent, visited);
  // The item's descendants are not touched; they leave the outline because nothing in it leads to
  // them any more.
  std::erase(siblings, resolved->item);
  if (auto linked = relink(doc, resolved->parent, siblings); !linked) return linked;
  // A parent that lost its last child also loses its /Count here.
  return recount(doc);
}

OutlineResult<> rename_bookmark(cos::Document& doc, const Path& path, std::string_view title) {
  if (blank(title)) return std::unexpected(OutlineError::empty_title());
  auto resolved = resolve_path(doc, path);
  if (!resolved) return std::unexpected(resolved.error());
  // No relink or recount is needed, as neither links nor counts depend on the title.
  return put(doc, resolved->item, "Title", title_string(title));
}

OutlineResult<> set_bookmark_page(cos::Document& doc, const Path& path, std::size_t page) {
  // Checked first, so that a page out of range leaves the old target in place.
  auto dest = destination(doc, page);
  if (!dest) return std::unexpected(dest.error());
  auto resolved = resolve_path(doc, path);
  if (!resolved) return std::unexpected(resolved.error());
  if (auto written = put(doc, resolved->item, "Dest", std::move(*dest)); !written) return written;
  // /Dest and /A are alternatives in an outline item, so the old action must not stay beside the
  // new destination.
  return put(doc, resolved->item, "A", std::nullopt);
}

OutlineResult<Path> add_bookmark_tree(cos::Document& doc, std::string_view title,
                                      const std::vector<OutlineEntry>& entries) {
  if (entries.empty()) return std::unexpected(OutlineError::no_headings());
  auto pages = walk(doc);
  if (!pages) return fail(pages);
  // All pages are checked before the first object is added, so that one bad entry leaves the
  // document as it was.
  for (const OutlineEntry& entry : entries)
    if (entry.page >= pages->size())
      return std::unexpected(OutlineError::organize(OrganizeError::no_such_page(entry.page)));

  // An item whose children are still being collected; `level` is the level of its entry.
  struct Open {
    cos::ObjRef item;
    unsigned level = 0;
    std::vector<cos::ObjRef> children;
  };
  const cos::ObjRef top{doc.add(cos::Dict{{"Title", title_string(title)}}), 0};
  // The top item is the bottom of the stack and collects the entries that have no shallower entry
  // before them.
  std::vector<Open> stack{{top, 0, {}}};
  std::vector<Open> closed;
  for (const OutlineEntry& entry : entries) {
    cos::Dict dict{
        {"Title", title_string(entry.title)},
        {"Dest", cos::Object(cos::Array{cos::Object((*pages)[entry.page].ref), cos::Object::name("XYZ"), cos::Object(),
                                        cos::Object(), cos::Object()})},
    };
    if (entry.element) dict.set("SE", cos::Object(*entry.element));
    const cos::ObjRef item{doc.add(std::move(dict)), 0};
    // Closes items until a shallower one is on top. Levels 1, 2, 2, 1 put both 2s under the first
    // 1 and the last 1 beside it; 1 followed by 3 nests directly, without an item between. The
    // size test keeps the top item even for an entry of level 0.
    while (stack.size() > 1 && stack.back().level >= entry.level) {
      closed.push_back(std::move(stack.back()));
      stack.pop_back();
    }
    // Recorded with the parent before the push, which makes the new item the top of the stack.
    stack.back().children.push_back(item);
    stack.push_back({item, entry.level, {}});
  }
  // The closed items in the order they were closed, then the open ones from
  // the top item down.
  closed.insert(closed.end(), std::make_move_iterator(stack.begin()), std::make_move_iterator(stack.end()));
  // The links can be written only now, when each list of children is complete.
  for (const Open& open : closed) {
    if (auto linked = relink(doc, open.item, open.children); !linked) return std::unexpected(linked.error());
    // Marks items with children as open; recount later replaces the 1 with the real number. The
    // top item gets its mark after it has been linked under the root.
    if (!open.children.empty() && open.item != top)
      if (auto opened = put(doc, open.item, "Count", cos::Object(1)); !opened) return std::unexpected(opened.error());
  }

  auto root = container(doc, {});
  if (!root) return std::unexpected(root.error());
  Visited visited{*root};
  std::vector<cos::ObjRef> children = children_of(doc, *root, visited);
  // Placed before the existing bookmarks, which is why the returned path is [0].
  children.insert(children.begin(), top);
  if (auto linked = relink(doc, *root, children); !linked) return std::unexpected(linked.error());
  // The top item has at least one child, since `entries` is not empty, so recount keeps its /Count
  // and shows it open.
  if (auto opened = put(doc, top, "Count", cos::Object(1)); !opened) return std::unexpected(opened.error());
  if (auto counted = recount(doc); !counted) return std::unexpected(counted.error());
  return Path{0};
}

}  // namespace tavrel::organize::outline
