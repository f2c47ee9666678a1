/*
 * Moves, rotates and inserts pages. Moving and inserting list all pages with walk, change the list
 * and hand the whole of it to rebuild, which writes the page tree. Rotating leaves the tree's
 * order alone: it picks out the entries it needs in one walk and updates those page dictionaries
 * in place. Page indices count from 0, and they are checked before the document is changed; a
 * destination past the end means the end.
 */
#include <algorithm>

#include "organize/labels.h"
#include "organize/pages.h"

namespace tavrel::organize {
namespace {

// The remainder with the sign of the dividend, made non-negative.
std::int64_t normalised(std::int64_t degrees) {
  const std::int64_t r = degrees % 360;
  return r < 0 ? r + 360 : r;
}

// The page count, and the entries at the given places (in their order; an
// empty entry past the end), from one walk that copies nothing of the
// other pages.
struct Picked {
  std::size_t count = 0;
  std::vector<PageEntry> entries;
};

// Works for places in any order and with duplicates. The places {4, 1, 4} become wanted {1, 4};
// found has one slot for each wanted place, and the last loop reads the slots back as pages 4, 1,
// 4. A place past the end is no error here, so callers compare against count.
OrganizeResult<Picked> pick(const cos::Document& doc, std::span<const std::size_t> places) {
  std::vector<std::size_t> wanted(places.begin(), places.end());
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  std::vector<PageEntry> found(wanted.size());
  std::size_t at = 0;
  auto next = wanted.begin();
  const bool tree = model::walk_pages(doc, [&](cos::ObjRef ref, const cos::Dict&, const cos::Dict& attributes) {
    // One forward step is enough, because wanted is sorted without duplicates and at rises by one
    // with each page. With a duplicate left in, next would stay on it and miss the places that
    // follow.
    if (next != wanted.end() && *next == at) {
      found[static_cast<std::size_t>(next - wanted.begin())] = {ref, attributes};
      ++next;
    }
    ++at;
  });
  if (!tree) return std::unexpected(OrganizeError::no_page_tree());
  Picked picked{at, {}};
  picked.entries.reserve(places.size());
  for (std::size_t place : places) {
    const auto it = std::lower_bound(wanted.begin(), wanted.end(), place);
    picked.entries.push_back(place < at ? found[static_cast<std::size_t>(it - wanted.begin())] : PageEntry{});
  }
  return picked;
}

}  // namespace

// The result is in 0..359; a null pointer or a value that is not an integer counts as 0.
int rotation_value(const cos::Object* value) {
  const auto degrees = value ? value->as_int() : std::nullopt;
  return static_cast<int>(normalised(degrees.value_or(0)));
}

// Reports the first index that is out of range, in the caller's order.
OrganizeResult<> check_indices(std::span<const std::size_t> indices, std::size_t count) {
  for (std::size_t i : indices)
    if (i >= count) return std::unexpected(OrganizeError::no_such_page(i));
  return {};
}

// The index to counts among the pages that stay, not in the old order. Moving {3, 1} to 1 in a
// document of five pages gives block 1, 3 and rest 0, 2, 4, hence the new order 0, 1, 3, 2, 4. The
// moved pages keep their document order whatever the order of the request, and duplicates count
// once.
OrganizeResult<> move_pages(cos::Document& doc, std::span<const std::size_t> pages, std::size_t to) {
  auto list = walk(doc);
  if (!list) return std::unexpected(list.error());
  if (auto checked = check_indices(pages, list->size()); !checked) return checked;

  std::vector<std::size_t> moving(pages.begin(), pages.end());
  std::sort(moving.begin(), moving.end());
  moving.erase(std::unique(moving.begin(), moving.end()), moving.end());

  PageList block, rest;
  block.reserve(moving.size());
  rest.reserve(list->size() - moving.size());
  auto next = moving.begin();
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (next != moving.end() && *next == i) {
      block.push_back(std::move((*list)[i]));
      ++next;
    } else {
      rest.push_back(std::move((*list)[i]));
    }
  }
  const auto at = rest.begin() + static_cast<std::ptrdiff_t>(std::min(to, rest.size()));
  rest.insert(at, std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
  return rebuild(doc, rest);
}

OrganizeResult<> rotate_pages(cos::Document& doc, std::span<const std::size_t> pages, std::int64_t degrees) {
  // Negative turns are allowed: -90 is reduced to 270 below.
  if (degrees % 90 != 0) return std::unexpected(OrganizeError::invalid("rotation must be a multiple of 90 degrees"));
  auto picked = pick(doc, pages);
  if (!picked) return std::unexpected(picked.error());
  if (auto checked = check_indices(pages, picked->count); !checked) return checked;

  // Both parts are reduced first, so that no stored value can overflow the sum.
  const std::int64_t turn = normalised(degrees);
  for (const PageEntry& entry : picked->entries) {
    // The page's own value is read again at each update, so a page listed twice is turned twice.
    auto changed = doc.update_dict(entry.ref.num, entry.ref.gen, [&](cos::Dict& page) {
      const cos::Object* own = page.get("Rotate");
      // Without an integer of its own, the page starts from the value in its attributes. The sum
      // is stored on the page itself, so other pages that inherit the same value keep theirs.
      const int current = own && own->as_int() ? rotation_value(own) : rotation_value(entry.attributes.get("Rotate"));
      // The sum of two values below 360 may pass a full turn: 270 + 180 = 450 is stored as 90.
      page.set("Rotate", cos::Object(normalised(current + turn)));
    });
    if (!changed) return std::unexpected(OrganizeError::from_cos(changed.error()));
  }
  return {};
}

OrganizeResult<int> page_rotation(const cos::Document& doc, std::size_t page) {
  auto list = walk(doc);
  if (!list) return std::unexpected(list.error());
  if (page >= list->size()) return std::unexpected(OrganizeError::no_such_page(page));
  return rotation_value((*list)[page].attributes.get("Rotate"));
}

OrganizeResult<cos::ObjRef> insert_blank_page(cos::Document& doc, std::size_t at, double width, double height) {
  auto list = walk(doc);
  if (!list) return std::unexpected(list.error());
  // Fetched before the page is added, so that a document without a usable root gets no stray page
  // object.
  auto root = pages_root(doc);
  if (!root) return std::unexpected(root.error());

  cos::Array media_box{cos::Object(0), cos::Object(0), cos::Object::real(width), cos::Object::real(height)};
  // The page carries its own MediaBox and an empty Resources, so it inherits neither from the tree
  // above it.
  const cos::ObjRef page{doc.add(cos::Dict{
                             {"Type", cos::Object::name("Page")},
                             {"Parent", cos::Object(*root)},
                             {"MediaBox", cos::Object(std::move(media_box))},
                             {"Resources", cos::Object(cos::Dict{})},
                         }),
                         0};
  const std::size_t index = std::min(at, list->size());
  list->insert(list->begin() + static_cast<std::ptrdiff_t>(index), PageEntry{page, {}});
  if (auto rebuilt = rebuild(doc, *list); !rebuilt) return std::unexpected(rebuilt.error());
  // The labels follow their pages; the new page continues the range before it.
  if (auto shifted = labels::shift_labels_inserted(doc, list->size() - 1, index, 1); !shifted)
    return std::unexpected(shifted.error());
  return page;
}

}  // namespace tavrel::organize
