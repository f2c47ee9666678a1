/*
 * Stores parsed objects and walks the graph they form, from the trailer through the catalog to the
 * pages and their fonts. References are followed by dereference, on which the dictionary lookups
 * and both walks rest. The walks are bounded by depth, node count or ids already met, so a file
 * whose references form a loop still ends them. Lookups hand out pointers to stored objects, not
 * copies. Failures travel as StructureError values, but the page walk drops what it cannot read
 * and returns the pages it found.
 */
#include "inspect/structure.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "platform/text.h"

namespace tavrel::inspect::structure {

namespace {
// Dictionaries larger than this keep a key index.
constexpr std::size_t kIndexFrom = 32;
}  // namespace

// The index has a single owner, so a copy builds its own instead of sharing it.
Dictionary::Dictionary(const Dictionary& other) : entries_(other.entries_) {
  if (other.index_) rebuild_index();
}

Dictionary& Dictionary::operator=(const Dictionary& other) {
  if (this != &other) {
    entries_ = other.entries_;
    // The old index holds positions in the old entries. It has to go even when `other` has none,
    // or position() would look up stale places.
    index_.reset();
    if (other.index_) rebuild_index();
  }
  return *this;
}

Dictionary::~Dictionary() = default;

// Uses the index if there is one, else scans in order. Both give the first entry of a key.
std::optional<std::size_t> Dictionary::position(std::string_view key) const {
  if (index_) {
    auto it = index_->find(std::string(key));
    if (it == index_->end()) return std::nullopt;
    return it->second;
  }
  // The first byte first: most keys differ there, and a key's bytes then
  // need no further comparison.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::string& k = entries_[i].first;
    // The sizes are equal and the key is not empty by the time k[0] and key[0] are read.
    if (k.size() == key.size() && (key.empty() || (k[0] == key[0] && k.compare(1, k.npos, key.substr(1)) == 0))) {
      return i;
    }
  }
  return std::nullopt;
}

void Dictionary::rebuild_index() {
  index_ = std::make_unique<std::unordered_map<std::string, std::size_t>>();
  index_->reserve(entries_.size());
  // emplace keeps the first position of a repeated key, which is also what the scan in position()
  // finds.
  for (std::size_t i = 0; i < entries_.size(); ++i) index_->emplace(entries_[i].first, i);
}

// The pointer leads into the entry vector, so an insert that makes the vector grow leaves it
// dangling.
const Object* Dictionary::get(std::string_view key) const {
  auto at = position(key);
  return at ? &entries_[*at].second : nullptr;
}

// A known key keeps its place and gets the new value; a new one goes to the end. The 33rd entry is
// the first to bring an index into being.
void Dictionary::insert(std::string key, Object value) {
  if (auto at = position(key)) {
    entries_[*at].second = std::move(value);
    return;
  }
  // The index takes its copy of the key, and the position the entry is about to get, before the
  // key is moved away.
  if (index_) index_->emplace(key, entries_.size());
  entries_.emplace_back(std::move(key), std::move(value));
  if (!index_ && entries_.size() > kIndexFrom) rebuild_index();
}

// Skips the lookup that insert() makes for each key, so the caller must see to it that no key
// occurs twice.
Dictionary Dictionary::from_distinct(std::vector<Entry> entries) {
  Dictionary d;
  d.entries_ = std::move(entries);
  if (d.entries_.size() > kIndexFrom) d.rebuild_index();
  return d;
}

// Order counts: the same pairs in another sequence compare unequal. The index takes no part.
bool operator==(const Dictionary& a, const Dictionary& b) { return a.entries_ == b.entries_; }

Stream::Stream(Dictionary dict, cos::Bytes content) : dict_(std::move(dict)), content_(std::move(content)) {
  // Replaces any Length that came with the dictionary. The size is read from the member because
  // the parameter has been moved from.
  dict_.insert("Length", Object(static_cast<std::int64_t>(content_.size())));
}

bool operator==(const Stream& a, const Stream& b) {
  return a.dict_ == b.dict_ && std::ranges::equal(a.content(), b.content());
}

const Dictionary* Object::dict_of() const {
  if (const auto* d = as_dictionary()) return d;
  if (const auto* s = as_stream()) return &s->dict();
  return nullptr;
}

// An integer above 2^24 may be rounded: 16777217 becomes 16777216.
std::optional<float> Object::as_number() const {
  if (const auto* i = as_integer()) return static_cast<float>(*i);
  if (const auto* r = as_real()) return *r;
  return std::nullopt;
}

std::string_view type_name(Object::Kind kind) {
  switch (kind) {
    case Object::Kind::Null: return "Null";
    case Object::Kind::Boolean: return "Boolean";
    case Object::Kind::Integer: return "Integer";
    case Object::Kind::Real: return "Real";
    case Object::Kind::Name: return "Name";
    case Object::Kind::String: return "String";
    case Object::Kind::Array: return "Array";
    case Object::Kind::Dictionary: return "Dictionary";
    case Object::Kind::Stream: return "Stream";
    case Object::Kind::Reference: return "Reference";
  }
  return "Null";
}

std::string StructureError::display() const {
  switch (kind_) {
    case Kind::ObjectNotFound: return fmt::format("object ID {} {} not found", id_.num, id_.gen);
    case Kind::WrongType:
      return fmt::format("object has wrong type; expected type {} but found type {}", type_name(expected_),
                         type_name(found_));
    case Kind::ReferenceLimit: return "dereferencing object reached limit, may indicate a reference cycle";
    case Kind::NestingLimit:
      return "object graph traversal reached the nesting-depth limit, may indicate a reference cycle";
    case Kind::ReferenceCycle: return fmt::format("reference cycle with object ID {} {}", id_.num, id_.gen);
    // A key can hold arbitrary bytes, so it is made valid UTF-8 before it enters the message.
    case Kind::MissingKey: return fmt::format("missing required dictionary key \"{}\"", platform::utf8_lossy(key_));
  }
  return {};
}

// Gives the value as it stands: a reference is not followed, and a key whose value is Null counts
// as present.
Result<const Object*> required(const Dictionary& dict, std::string_view key) {
  if (const Object* value = dict.get(key)) return value;
  return std::unexpected(StructureError::missing_key(key));
}

Structure::~Structure() = default;

// Keeps the id of the last reference followed, or none for a direct object, in which case the
// result points at the argument itself. A loop such as 5 to 6 to 5 is not recognised as one but
// runs into the chain limit.
Result<Resolved> Structure::dereference(const Object& object) const {
  Resolved at{&object, std::nullopt};
  std::uint32_t followed = 0;
  while (const ObjRef* ref = at.object->as_reference()) {
    if (++followed > kMaxReferenceChain) return std::unexpected(StructureError::reference_limit());
    auto next = get_object(*ref);
    if (!next) return std::unexpected(next.error());
    at = Resolved{*next, *ref};
  }
  return at;
}

Result<const Dictionary*> Structure::get_dictionary(ObjRef id) const {
  auto object = get_object(id);
  if (!object) return std::unexpected(object.error());
  auto resolved = dereference(**object);
  if (!resolved) return std::unexpected(resolved.error());
  // A stream is refused here although it has a dictionary; dict_of() is the call that accepts
  // both.
  if (const Dictionary* dict = resolved->object->as_dictionary()) return dict;
  return std::unexpected(StructureError::wrong_type(Object::Kind::Dictionary, resolved->object->kind()));
}

// get_pages() reads Type, Kids and the presence of Linearized from the node, so these are the keys
// an answer has to carry.
Result<const Dictionary*> Structure::get_page_node(ObjRef id) const { return get_dictionary(id); }

const Dictionary* Structure::brief_annotation(ObjRef) const { return nullptr; }

void Structure::done_with_annotation(ObjRef) const {}

const Dictionary* Structure::brief_field(ObjRef) const { return nullptr; }

void Structure::done_with_field(ObjRef) const {}

// Only a hint about ids that will be asked for soon; doing nothing leaves the result of
// get_pages() unchanged.
void Structure::brief_ahead(std::span<const ObjRef>, Brief) const {}

Result<const Dictionary*> Structure::catalog() const {
  auto root = required(trailer(), "Root");
  if (!root) return std::unexpected(root.error());
  const ObjRef* ref = (*root)->as_reference();
  // Root has to be a reference; a dictionary written directly into the trailer is a wrong type.
  if (!ref) return std::unexpected(StructureError::wrong_type(Object::Kind::Reference, (*root)->kind()));
  return get_dictionary(*ref);
}

// Walks the tree depth first with a stack of its own and numbers the pages from 1. A missing
// catalog or Pages reference gives an empty map.
PageMap Structure::get_pages() const {
  PageMap pages;
  auto cat = catalog();
  if (!cat) return pages;
  const Object* root = (*cat)->get("Pages");
  if (!root || !root->as_reference()) return pages;

  std::vector<std::pair<ObjRef, std::uint32_t>> stack{{*root->as_reference(), 0}};
  // Nodes are walked once (which ends cycles); a page listed in several
  // places is a page at each, and every place counts towards the bound.
  std::unordered_set<ObjRef> visited;
  std::size_t taken = 0;
  while (!stack.empty()) {
    const auto [id, depth] = stack.back();
    stack.pop_back();
    if (depth > kMaxPageTreeDepth || visited.contains(id)) continue;
    if (++taken > kMaxPageTreeNodes) break;
    auto node = get_page_node(id);
    if (!node) {
      visited.insert(id);
      continue;
    }
    // Everything but a page is marked as visited. Pages stay unmarked so that a second listing
    // gets a number too.
    if (const Object* t = (*node)->get("Type"); !t || !t->as_name() || t->as_name()->bytes != "Page")
      visited.insert(id);
    std::string_view type;
    if (const Object* t = (*node)->get("Type"); t && t->as_name()) {
      type = t->as_name()->bytes;
    } else if ((*node)->contains("Linearized")) {
      type = "Linearized";
    } else {
      continue;
    }
    if (type == "Pages") {
      const Object* kids = (*node)->get("Kids");
      if (!kids) continue;
      auto list = dereference(*kids);
      if (!list || !list->object->as_array()) continue;
      const Array& array = *list->object->as_array();
      const std::size_t before = stack.size();
      // Pushed backwards so that the first kid is popped first: for [3 0 R 4 0 R] object 3 becomes
      // page 1 and object 4 page 2.
      for (auto it = array.rbegin(); it != array.rend(); ++it) {
        if (const ObjRef* kid = it->as_reference()) stack.emplace_back(*kid, depth + 1);
      }
      if (stack.size() - before >= kBriefAheadFrom) {
        std::vector<ObjRef> kids;
        kids.reserve(stack.size() - before);
        for (std::size_t i = before; i < stack.size(); ++i) kids.push_back(stack[i].first);
        brief_ahead(kids, Brief::PageNode);
      }
    } else if (type == "Page") {
      // The next number would no longer fit 32 bits and would wrap to 0.
      if (pages.size() == std::numeric_limits<std::uint32_t>::max()) return pages;
      pages.emplace(static_cast<std::uint32_t>(pages.size() + 1), id);
    }
  }
  return pages;
}

// Collects resources from the page up through its Parent references, then reads the fonts in that
// order. An unreadable ancestor fails the whole call, while unreadable resources or fonts are
// merely left out.
Result<FontMap> Structure::get_page_fonts(ObjRef page) const {
  std::vector<const Dictionary*> resources;
  std::unordered_set<ObjRef> visited;
  std::optional<ObjRef> node = page;
  for (bool own = true; node; own = false) {
    if (!visited.insert(*node).second) return std::unexpected(StructureError::reference_cycle(*node));
    if (visited.size() > kMaxParentChain) return std::unexpected(StructureError::nesting_limit());
    auto dict = get_dictionary(*node);
    if (!dict) return std::unexpected(dict.error());
    if (const Object* res = (*dict)->get("Resources")) {
      if (const ObjRef* ref = res->as_reference()) {
        if (auto shared = get_dictionary(*ref)) resources.push_back(*shared);
      } else if (own && res->as_dictionary()) {
        resources.push_back(res->as_dictionary());
      }
    }
    const Object* parent = (*dict)->get("Parent");
    node = parent && parent->as_reference() ? std::optional<ObjRef>(*parent->as_reference()) : std::nullopt;
  }

  FontMap fonts;
  for (const Dictionary* res : resources) {
    const Object* entry = res->get("Font");
    if (!entry) continue;
    auto font_dict = dereference(*entry);
    if (!font_dict || !font_dict->object->as_dictionary()) continue;
    for (const auto& [name, value] : *font_dict->object->as_dictionary()) {
      auto font = dereference(value);
      if (!font || !font->object->as_dictionary()) continue;
      // emplace leaves a name already present as it is, so the page's own F1 wins over an F1 of
      // its parent.
      fonts.emplace(name, font->object->as_dictionary());
    }
  }
  return fonts;
}

}  // namespace tavrel::inspect::structure
