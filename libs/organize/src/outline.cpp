/*
 * Reads a document's outline and turns it into listings of bookmarks, each with its path, title,
 * open state and target page. list drives a Visit step by step; after each step bookmark_of takes
 * the path from the Visit and looks up the destination through one Targets, which holds the page
 * numbers and named destinations for the whole call. A Resume carries a copy of the Visit to a
 * later call, so that reading on does not repeat the walk. Visited, which the editing code uses
 * too, ends loops in damaged outlines.
 */
#include <algorithm>
#include <unordered_map>

#include "name_tree_walk.h"
#include "organize/outline.h"
#include "organize/pages.h"
#include "platform/text.h"

namespace tavrel::organize::outline {
namespace {

// Tests by subtraction, so the sum is formed only once it is known not to pass kNoLimit.
std::size_t saturating_add(std::size_t a, std::size_t b) { return a > kNoLimit - b ? kNoLimit : a + b; }

}  // namespace

namespace detail {

// The depth-first walk of a listing; a copy resumes it.
class Visit {
 public:
  struct Item {
    cos::ObjRef ref;
    cos::SharedObject object;
  };

  Visit(const cos::Document& doc, cos::ObjRef root, std::size_t depth_limit) : depth_limit_(depth_limit) {
    // The root counts as met, so an item whose /First or /Next leads back to it ends that level
    // instead of starting the outline over.
    visited_.insert(root);
    const cos::SharedObject node = doc.get(root);
    const cos::Dict* dict = node ? node->dict_of() : nullptr;
    frames_.push_back({dict ? dict->reference("First") : std::nullopt, 0});
  }

  // The next item in depth-first order, each before its children.
  std::optional<Item> step(const cos::Document& doc) {
    // The children of the last item are entered only now, not when it was returned: until this
    // call the frames describe that item, which is what path() reads.
    if (pending_) {
      frames_.push_back({pending_, 0});
      pending_.reset();
    }
    while (!frames_.empty()) {
      Frame& top = frames_.back();
      const std::optional<cos::ObjRef> ref = top.next;
      // Cleared before the reference is examined, so that each `continue` below leaves the level
      // without a next item and the following round pops it.
      top.next.reset();
      if (!ref) {
        frames_.pop_back();
        continue;
      }
      // A repeated or broken item ends its level.
      if (!visited_.insert(*ref)) continue;
      cos::SharedObject object = doc.get(*ref);
      const cos::Dict* dict = object ? object->dict_of() : nullptr;
      if (dict == nullptr) continue;
      top.next = dict->reference("Next");
      top.taken = saturating_add(top.taken, 1);
      // frames_.size() - 1 is the level of this item, 0 at the top. With a limit of 0 no children
      // are entered; with a limit of 1 the top items' children are, but not their grandchildren.
      if (frames_.size() - 1 < depth_limit_) pending_ = dict->reference("First");
      return Item{*ref, std::move(object)};
    }
    return std::nullopt;
  }

  // The path of the item last returned.
  Path path() const {
    Path out;
    out.reserve(frames_.size());
    // taken counts the items returned so far on a level, so the current index is one less: frames
    // with taken 2 and 1 give the path [1, 0].
    for (const Frame& frame : frames_) out.push_back(frame.taken == 0 ? 0 : frame.taken - 1);
    return out;
  }

 private:
  // One level of the walk: the item to read next and how many items of the level have been
  // returned.
  struct Frame {
    std::optional<cos::ObjRef> next;
    std::size_t taken = 0;
  };
  std::size_t depth_limit_;
  std::vector<Frame> frames_;
  Visited visited_;
  // The first child of the item last returned, held back until the next step.
  std::optional<cos::ObjRef> pending_;
};

}  // namespace detail

namespace {

using detail::Visit;

// The catalog: the object of the trailer's /Root reference, when it is a
// dictionary or a stream.
cos::SharedObject catalog_of(const cos::Document& doc) {
  const auto root = doc.root();
  cos::SharedObject catalog = root ? doc.get(*root) : nullptr;
  return catalog && catalog->dict_of() ? catalog : nullptr;
}

// What the destinations of one listing are looked up in.
class Targets {
 public:
  explicit Targets(const cos::Document& doc) : doc_(doc) {
    // When the page walk fails the map stays empty, and then no destination gets a page; the
    // bookmarks are still listed.
    if (auto pages = walk(doc)) {
      pages_.reserve(pages->size());
      // emplace keeps the first index when the same page reference occurs again.
      for (std::size_t i = 0; i < pages->size(); ++i) pages_.emplace((*pages)[i].ref, i);
    }
  }

  std::size_t page_count() const { return pages_.size(); }
  std::optional<std::size_t> page(cos::ObjRef ref) const {
    const auto it = pages_.find(ref);
    return it == pages_.end() ? std::nullopt : std::optional(it->second);
  }

  // The destination stored under a name: the /Dests name tree (read once,
  // on the first call), else the catalog's old-style /Dests dictionary.
  std::optional<cos::Object> named(std::string_view name) {
    if (!names_) read_names();
    if (const auto it = names_->find(std::string(name)); it != names_->end()) return it->second;
    const cos::SharedObject catalog = catalog_of(doc_);
    const cos::Object* dests_value = catalog ? catalog->dict_of()->get("Dests") : nullptr;
    const cos::SharedObject dests = dests_value ? doc_.resolve(*dests_value) : nullptr;
    const cos::Dict* table = dests ? dests->dict_of() : nullptr;
    const cos::Object* value = table ? table->get(name) : nullptr;
    if (value == nullptr) return std::nullopt;
    return *value;
  }

 private:
  void read_names() {
    // Set before the early return below, so that a document without a name tree is also looked at
    // only once.
    names_.emplace();
    const cos::SharedObject catalog = catalog_of(doc_);
    const cos::Object* names_value = catalog ? catalog->dict_of()->get("Names") : nullptr;
    const cos::SharedObject names = names_value ? doc_.resolve(*names_value) : nullptr;
    const cos::Dict* dict = names ? names->dict_of() : nullptr;
    const cos::Object* tree = dict ? dict->get("Dests") : nullptr;
    if (tree == nullptr) return;
    organize::detail::for_each_name_pair(doc_, *tree, 0, true, [&](std::string_view key, const cos::Object& value) {
      // try_emplace keeps the first value of a repeated key, the same pair a walk that stops at
      // the first match would find.
      names_->try_emplace(std::string(key), value);
      return true;
    });
  }

  const cos::Document& doc_;
  std::unordered_map<cos::ObjRef, std::size_t> pages_;
  std::optional<std::unordered_map<std::string, cos::Object>> names_;
};

// The page a destination leads to: an explicit destination's page (a page
// reference, or an integer page index), through names and /D entries at
// most eight steps deep.
std::optional<std::size_t> page_of_dest(const cos::Document& doc, Targets& targets, const cos::Object& value,
                                        unsigned depth) {
  // Ends chains that lead back to themselves, such as a name stored as its own value. A name whose
  // value is a dictionary with an array in /D reaches the array at depth 2.
  if (depth > 8) return std::nullopt;
  const cos::SharedObject dest = doc.resolve(value);
  if (!dest) return std::nullopt;
  std::optional<std::string_view> name = dest->as_name();
  if (const cos::PdfString* text = dest->as_string()) name = text->bytes;
  // A name object and a string are looked up alike, by their bytes.
  if (name) {
    const auto stored = targets.named(*name);
    return stored ? page_of_dest(doc, targets, *stored, depth + 1) : std::nullopt;
  }
  if (const cos::Array* array = dest->as_array()) {
    if (array->empty()) return std::nullopt;
    const cos::Object& first = array->front();
    if (first.kind() == cos::Object::Kind::Integer) {
      const std::int64_t n = *first.as_int();
      // The sign is tested first, because a negative number cast to unsigned would become a huge
      // index.
      if (n < 0 || static_cast<std::uint64_t>(n) >= targets.page_count()) return std::nullopt;
      return static_cast<std::size_t>(n);
    }
    // The reference is matched as it stands, without loading the page object; one that is not in
    // the page list gives no page.
    if (auto ref = first.as_ref()) return targets.page(*ref);
    return std::nullopt;
  }
  if (const cos::Dict* dict = dest->as_dict()) {
    const cos::Object* inner = dict->get("D");
    return inner ? page_of_dest(doc, targets, *inner, depth + 1) : std::nullopt;
  }
  return std::nullopt;
}

std::string title_of(const cos::Document& doc, const cos::Dict& item) {
  const cos::Object* value = item.get("Title");
  const cos::SharedObject title = value ? doc.resolve(*value) : nullptr;
  std::string text;
  if (const cos::PdfString* string = title ? title->as_string() : nullptr)
    text = string->to_text();
  else if (auto name = title ? title->as_name() : std::nullopt)
    text = platform::utf8_lossy(*name);
  // NUL characters at both ends go first, so that white space next to them is then at the edge and
  // can be trimmed: "Intro \0" gives "Intro".
  std::string_view view = text;
  while (!view.empty() && view.front() == '\0') view.remove_prefix(1);
  while (!view.empty() && view.back() == '\0') view.remove_suffix(1);
  return std::string(platform::trim_white_space(view));
}

Bookmark bookmark_of(const cos::Document& doc, Targets& targets, const Visit& visit, const Visit::Item& item) {
  // Needs the item that `visit` returned last: step only returns items that have a dictionary, and
  // path() describes that item only until the next step.
  const cos::Dict& dict = *item.object->dict_of();
  Bookmark out;
  out.path = visit.path();
  out.title = title_of(doc, dict);
  out.open = is_open(dict);
  out.item = item.ref;
  if (const cos::Object* dest = dict.get("Dest")) out.page = page_of_dest(doc, targets, *dest, 0);
  // The action is also tried when /Dest is present but leads to no page.
  if (!out.page) {
    const cos::Object* action_value = dict.get("A");
    const cos::SharedObject action = action_value ? doc.resolve(*action_value) : nullptr;
    const cos::Dict* action_dict = action ? action->dict_of() : nullptr;
    if (const cos::Object* dest = action_dict ? action_dict->get("D") : nullptr)
      out.page = page_of_dest(doc, targets, *dest, 0);
  }
  return out;
}

}  // namespace

bool Visited::insert(cos::ObjRef ref) {
  // Generation 0 numbers below kDense get one bit each; the others go to a hash set, so one very
  // large object number cannot make the bit vector huge.
  if (ref.gen != 0 || ref.num >= kDense) {
    if (!others_.insert(ref).second) return false;
    ++size_;
    return true;
  }
  // Object 130 is bit 2 of word 2, as 130 = 2 * 64 + 2.
  const std::size_t word = ref.num / 64;
  const std::uint64_t bit = std::uint64_t{1} << (ref.num % 64);
  // At least doubles the vector, so rising object numbers do not cause a reallocation for each new
  // word.
  if (word >= bits_.size()) bits_.resize(std::max(word + 1, 2 * bits_.size()));
  if (bits_[word] & bit) return false;
  bits_[word] |= bit;
  ++size_;
  return true;
}

bool Visited::contains(cos::ObjRef ref) const {
  if (ref.gen != 0 || ref.num >= kDense) return others_.contains(ref);
  const std::size_t word = ref.num / 64;
  // A word past the end was never set and is not added here. The shift binds tighter than the &,
  // so the lowest bit is the one tested.
  return word < bits_.size() && (bits_[word] >> (ref.num % 64) & 1);
}

std::optional<cos::ObjRef> outline_root(const cos::Document& doc) {
  const cos::SharedObject catalog = catalog_of(doc);
  return catalog ? catalog->dict_of()->reference("Outlines") : std::nullopt;
}

// The caller owns `visited` and puts `node` in it first, so a /Next that leads back to the parent
// ends the list. With one set for several calls, an item linked from two lists belongs to the list
// read first.
std::vector<cos::ObjRef> children_of(const cos::Document& doc, cos::ObjRef node, Visited& visited) {
  std::vector<cos::ObjRef> out;
  const cos::SharedObject object = doc.get(node);
  const cos::Dict* dict = object ? object->dict_of() : nullptr;
  std::optional<cos::ObjRef> current = dict ? dict->reference("First") : std::nullopt;
  while (current && visited.insert(*current)) {
    const cos::SharedObject item = doc.get(*current);
    const cos::Dict* item_dict = item ? item->dict_of() : nullptr;
    // Without a dictionary there is no /Next to follow, so the list ends before this item.
    if (item_dict == nullptr) break;
    out.push_back(*current);
    current = item_dict->reference("Next");
  }
  return out;
}

bool is_open(const cos::Dict& item) {
  const cos::Object* count = item.get("Count");
  const auto value = count ? count->as_int() : std::nullopt;
  // A missing, non-integer, zero or negative /Count means closed: 2 is open, -2 is not.
  return value && *value >= 1;
}

Listing list(const cos::Document& doc, std::size_t depth_limit, std::size_t offset, std::size_t limit, Resume* resume) {
  const auto root = outline_root(doc);
  if (!root) return {};
  std::optional<Visit> visit;
  // The saved walk stands just before the item at its offset, so it fits only a call with that
  // same offset and depth limit. Any other call steps over the skipped items from the start.
  if (resume && resume->visit_ && resume->offset_ == offset && resume->depth_limit_ == depth_limit) {
    visit = *resume->visit_;
  } else {
    visit.emplace(doc, *root, depth_limit);
    for (std::size_t i = 0; i < offset; ++i)
      if (!visit->step(doc)) return {};
  }

  // Built after the offset is reached, so a call past the end returns without walking the pages.
  Targets targets(doc);
  Listing out;
  while (out.bookmarks.size() < limit) {
    const auto item = visit->step(doc);
    if (!item) return out;
    out.bookmarks.push_back(bookmark_of(doc, targets, *visit, *item));
  }
  // Saved before the extra step below, which would otherwise take one item away from the next
  // call.
  if (resume) {
    resume->visit_ = std::make_shared<const Visit>(*visit);
    resume->offset_ = saturating_add(offset, limit);
    resume->depth_limit_ = depth_limit;
  }
  // One step ahead tells whether more follows: with limit 50, exactly 50 items leave next empty
  // and a 51st sets it to offset + 50.
  if (visit->step(doc)) out.next = saturating_add(offset, limit);
  return out;
}

Listing bookmark_page(const cos::Document& doc, std::size_t offset, std::size_t limit, Resume* resume) {
  // Top items are level 0, so a limit of 32 lists 33 levels.
  return list(doc, 32, offset, limit, resume);
}

std::vector<Bookmark> top_level_bookmarks(const cos::Document& doc) { return list(doc, 0, 0, kNoLimit).bookmarks; }

}  // namespace tavrel::organize::outline
