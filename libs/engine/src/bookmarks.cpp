#include <limits>

#include "engine/session.h"
#include "organize/outline.h"

namespace tavrel::engine {

std::optional<BookmarkPage> Session::bookmark_page(DocId id, std::size_t offset, std::size_t limit) const {
  const Document* doc = get(id);
  if (doc == nullptr) return std::nullopt;
  BookmarkPage out;
  if (doc->editor) {
    // A client pages through an outline batch by batch: each batch goes on
    // where the one before stopped, while the document stays as it was.
    if (!doc->bookmark_resume || doc->bookmark_revision != doc->revision) {
      doc->bookmark_resume = std::make_shared<organize::outline::Resume>();
      doc->bookmark_revision = doc->revision;
    }
    auto* resume = static_cast<organize::outline::Resume*>(doc->bookmark_resume.get());
    organize::outline::Listing listing = organize::outline::bookmark_page(doc->editor->graph, offset, limit, resume);
    out.next = listing.next;
    out.rows.reserve(listing.bookmarks.size());
    for (organize::outline::Bookmark& b : listing.bookmarks)
      out.rows.push_back({b.page, std::move(b.path), std::move(b.title), b.open});
    return out;
  }

  // A document without an object graph: the overview's outline, which the
  // overview has already bounded.
  struct Level {
    const std::vector<inspect::OutlineItem>* items;
    std::size_t next = 0;
  };
  std::vector<Level> stack{{&doc->info.outline, 0}};
  std::size_t index = 0;
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.next >= top.items->size()) {
      stack.pop_back();
      continue;
    }
    const inspect::OutlineItem& item = (*top.items)[top.next++];
    if (index >= offset && index - offset < limit) {
      BookmarkRow row;
      for (const Level& level : stack) row.path.push_back(level.next - 1);
      if (item.dest) row.page = static_cast<std::size_t>(item.dest->page);
      row.title = item.title;
      row.open = item.open;
      out.rows.push_back(std::move(row));
    }
    ++index;
    if (!item.children.empty()) stack.push_back({&item.children, 0});
  }
  const std::size_t end = offset > std::numeric_limits<std::size_t>::max() - limit
                              ? std::numeric_limits<std::size_t>::max()
                              : offset + limit;
  if (end < index) out.next = end;
  out.truncated = doc->info.outline_more;
  return out;
}

}  // namespace tavrel::engine
