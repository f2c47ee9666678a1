#include "organize/dedupe.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavrel::organize::dedupe {
namespace {

// A group of objects naming each other in a ring is matched against at
// most this many earlier objects that look alike.
constexpr std::size_t kMaxCycleTries = 8;
// Inline values nest at most this deep here (the parser stops at 128): a
// deeper value is never equal to another and keeps its deeper references.
constexpr std::uint32_t kMaxDepth = 512;

// SipHash-1-3 with an all-zero key: deterministic from run to run.
class Hasher {
 public:
  void bytes(const void* data, std::size_t size) {
    auto p = static_cast<const std::uint8_t*>(data);
    length_ += size;
    while (size > 0 && fill_ != 0) {
      byte(*p++);
      --size;
    }
    for (; size >= 8; p += 8, size -= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
      compress(word);
    }
    while (size-- > 0) byte(*p++);
  }
  void u8(std::uint8_t v) { bytes(&v, 1); }
  void u16(std::uint16_t v) { little(v, 2); }
  void u32(std::uint32_t v) { little(v, 4); }
  void u64(std::uint64_t v) { little(v, 8); }

  std::uint64_t finish() {
    const std::uint64_t last = (length_ << 56) | tail_;
    compress(last);
    v2_ ^= 0xff;
    for (int i = 0; i < 3; ++i) round();
    return v0_ ^ v1_ ^ v2_ ^ v3_;
  }

 private:
  void little(std::uint64_t v, int count) {
    std::uint8_t out[8];
    for (int i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
    bytes(out, static_cast<std::size_t>(count));
  }
  // One byte of a partial word; `length_` already counts it.
  void byte(std::uint8_t b) {
    tail_ |= std::uint64_t{b} << (8 * fill_);
    if (++fill_ == 8) {
      compress(tail_);
      tail_ = 0;
      fill_ = 0;
    }
  }
  void compress(std::uint64_t m) {
    v3_ ^= m;
    round();
    v0_ ^= m;
  }
  void round() {
    v0_ += v1_;
    v1_ = std::rotl(v1_, 13);
    v1_ ^= v0_;
    v0_ = std::rotl(v0_, 32);
    v2_ += v3_;
    v3_ = std::rotl(v3_, 16);
    v3_ ^= v2_;
    v0_ += v3_;
    v3_ = std::rotl(v3_, 21);
    v3_ ^= v0_;
    v2_ += v1_;
    v1_ = std::rotl(v1_, 17);
    v1_ ^= v2_;
    v2_ = std::rotl(v2_, 32);
  }

  std::uint64_t v0_ = 0x736f6d6570736575ULL;
  std::uint64_t v1_ = 0x646f72616e646f6dULL;
  std::uint64_t v2_ = 0x6c7967656e657261ULL;
  std::uint64_t v3_ = 0x7465646279746573ULL;
  std::uint64_t tail_ = 0;
  unsigned fill_ = 0;
  std::uint64_t length_ = 0;
};

bool is_scalar(const cos::Object& object) {
  switch (object.kind()) {
    case cos::Object::Kind::Bool:
    case cos::Object::Kind::Integer:
    case cos::Object::Kind::Real:
    case cos::Object::Kind::String:
    case cos::Object::Kind::Name: return true;
    default: return false;
  }
}

// What a reference stands for in comparisons: the number, boolean, string or
// name it names; none for anything else (it then counts as a reference).
const cos::Object* scalar_target(const cos::Object& object, const cos::Document& doc, const Replacements& map,
                                 cos::SharedObject& holder) {
  const auto ref = object.as_ref();
  if (!ref) return nullptr;
  holder = doc.get(canonical(*ref, map));
  return holder && is_scalar(*holder) ? holder.get() : nullptr;
}

using Positions = std::unordered_map<cos::ObjRef, std::size_t>;

// The objects of a ring of references (a pattern or form whose resources
// name itself or a parent) being matched: references among them are not
// yet known to equal anything, so hashing treats them alike and equality
// assumes each one equal to what the other side names there, checking
// every assumption in turn (`pending`) until all hold or one fails.
struct Ring {
  const std::unordered_set<cos::ObjRef>& members;
  const Positions& positions;
  std::unordered_map<cos::ObjRef, cos::ObjRef> assumed;
  std::vector<cos::ObjRef> pending;

  bool assume(cos::ObjRef member, cos::ObjRef other) {
    if (members.contains(other) || !positions.contains(other)) return false;
    const auto [it, added] = assumed.emplace(member, other);
    if (!added) return it->second == other;
    pending.push_back(member);
    return true;
  }
};

// What hashing and equality see besides the objects.
struct Env {
  const cos::Document& doc;
  const Replacements& map;
  Ring* ring = nullptr;

  bool in_ring(const cos::Object& object) const {
    const auto ref = object.as_ref();
    return ring && ref && ring->members.contains(*ref);
  }
};

void hash_into(const cos::Object& object, const Env& env, Hasher& h, std::uint32_t depth);

std::uint64_t dict_sum(const cos::Dict& dict, const Env& env, std::uint32_t depth) {
  std::uint64_t sum = 0;
  for (const auto& [key, value] : dict) {
    Hasher entry;
    entry.u64(key.size());
    entry.bytes(key.data(), key.size());
    hash_into(value, env, entry, depth + 1);
    sum += entry.finish();
  }
  return sum;
}

void hash_into(const cos::Object& object, const Env& env, Hasher& h, std::uint32_t depth) {
  if (depth > kMaxDepth) {
    h.u8(10);
    return;
  }
  switch (object.kind()) {
    case cos::Object::Kind::Null: h.u8(0); return;
    case cos::Object::Kind::Bool:
      h.u8(1);
      h.u8(*object.as_bool() ? 1 : 0);
      return;
    case cos::Object::Kind::Integer:
      h.u8(2);
      h.u64(static_cast<std::uint64_t>(std::get<std::int64_t>(object.variant())));
      return;
    case cos::Object::Kind::Real:
      h.u8(3);
      h.u64(std::bit_cast<std::uint64_t>(std::get<double>(object.variant())));
      return;
    case cos::Object::Kind::String: {
      const std::string& bytes = object.as_string()->bytes;
      h.u8(4);
      h.u64(bytes.size());
      h.bytes(bytes.data(), bytes.size());
      return;
    }
    case cos::Object::Kind::Name: {
      const std::string_view bytes = *object.as_name();
      h.u8(5);
      h.u64(bytes.size());
      h.bytes(bytes.data(), bytes.size());
      return;
    }
    case cos::Object::Kind::Array:
      h.u8(6);
      h.u64(object.as_array()->size());
      for (const cos::Object& item : *object.as_array()) hash_into(item, env, h, depth + 1);
      return;
    case cos::Object::Kind::Dictionary:
      h.u8(7);
      h.u64(object.as_dict()->size());
      h.u64(dict_sum(*object.as_dict(), env, depth));
      return;
    case cos::Object::Kind::Stream: {
      const cos::Stream& stream = *object.as_stream();
      h.u8(8);
      h.u8(7);
      h.u64(stream.dict.size());
      h.u64(dict_sum(stream.dict, env, depth));
      const auto data = stream.data.span();
      h.u64(data.size());
      h.bytes(data.data(), data.size());
      return;
    }
    case cos::Object::Kind::Reference: {
      if (env.in_ring(object)) {
        h.u8(11);
        return;
      }
      cos::SharedObject holder;
      if (const cos::Object* target = scalar_target(object, env.doc, env.map, holder)) {
        hash_into(*target, env, h, depth + 1);
        return;
      }
      const cos::ObjRef ref = canonical(*object.as_ref(), env.map);
      h.u8(9);
      h.u32(ref.num);
      h.u16(ref.gen);
      return;
    }
  }
}

bool equal(const cos::Object& a, const cos::Object& b, const Env& env, std::uint32_t depth);

bool dict_equal(const cos::Dict& a, const cos::Dict& b, const Env& env, std::uint32_t depth) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    const cos::Object* other = b.get(key);
    if (!other || !equal(value, *other, env, depth + 1)) return false;
  }
  return true;
}

// `a` is the side that may name members of the ring being matched.
bool equal(const cos::Object& a, const cos::Object& b, const Env& env, std::uint32_t depth) {
  if (depth > kMaxDepth) return false;
  if (env.in_ring(a)) {
    const auto other = b.as_ref();
    return other && env.ring->assume(*a.as_ref(), canonical(*other, env.map));
  }
  cos::SharedObject a_holder, b_holder;
  const cos::Object* x = scalar_target(a, env.doc, env.map, a_holder);
  const cos::Object* y = scalar_target(b, env.doc, env.map, b_holder);
  if (!x) x = &a;
  if (!y) y = &b;
  if (x->kind() != y->kind()) return false;
  switch (x->kind()) {
    case cos::Object::Kind::Real:
      return std::bit_cast<std::uint64_t>(std::get<double>(x->variant())) ==
             std::bit_cast<std::uint64_t>(std::get<double>(y->variant()));
    case cos::Object::Kind::String: return x->as_string()->bytes == y->as_string()->bytes;
    case cos::Object::Kind::Array: {
      const cos::Array& xs = *x->as_array();
      const cos::Array& ys = *y->as_array();
      if (xs.size() != ys.size()) return false;
      for (std::size_t i = 0; i < xs.size(); ++i)
        if (!equal(xs[i], ys[i], env, depth + 1)) return false;
      return true;
    }
    case cos::Object::Kind::Dictionary: return dict_equal(*x->as_dict(), *y->as_dict(), env, depth);
    case cos::Object::Kind::Stream: {
      const cos::Stream& s = *x->as_stream();
      const cos::Stream& t = *y->as_stream();
      // Bytes compares one buffer's same range without reading it.
      return s.data == t.data && dict_equal(s.dict, t.dict, env, depth);
    }
    case cos::Object::Kind::Reference: return canonical(*x->as_ref(), env.map) == canonical(*y->as_ref(), env.map);
    default: return *x == *y;
  }
}

bool holds_ref(const cos::Object& object, const Replacements& map, std::uint32_t depth) {
  if (depth > kMaxDepth) return false;
  if (auto ref = object.as_ref()) return map.contains(*ref);
  if (const cos::Array* items = object.as_array()) {
    return std::any_of(items->begin(), items->end(),
                       [&](const cos::Object& item) { return holds_ref(item, map, depth + 1); });
  }
  if (const cos::Dict* dict = object.dict_of()) {
    return std::any_of(dict->begin(), dict->end(),
                       [&](const cos::Dict::Entry& entry) { return holds_ref(entry.second, map, depth + 1); });
  }
  return false;
}

void rewrite_in_place(cos::Object& object, const Replacements& map, std::uint32_t depth) {
  if (depth > kMaxDepth) return;
  if (auto ref = object.as_ref()) {
    object = cos::Object(canonical(*ref, map));
  } else if (cos::Array* items = object.as_array_mut()) {
    for (cos::Object& item : *items) rewrite_in_place(item, map, depth + 1);
  } else if (cos::Dict* dict = object.as_dict_mut()) {
    for (auto& entry : dict->entries_mut()) rewrite_in_place(entry.second, map, depth + 1);
  } else if (cos::Stream* stream = object.as_stream_mut()) {
    for (auto& entry : stream->dict.entries_mut()) rewrite_in_place(entry.second, map, depth + 1);
  }
}

void collect(const cos::Document& doc, const cos::Object& object, std::unordered_set<cos::ObjRef>& out,
             std::uint32_t depth) {
  if (depth > kMaxDepth) return;
  if (const cos::Array* items = object.as_array()) {
    for (const cos::Object& item : *items) collect(doc, item, out, depth + 1);
    return;
  }
  const cos::Dict* dict = object.dict_of();
  if (!dict) return;
  for (const auto& [key, value] : *dict) {
    if (key != "Resources") {
      if (value.as_array() || value.as_dict()) collect(doc, value, out, depth + 1);
      continue;
    }
    if (auto ref = value.as_ref()) out.insert(*ref);
    const cos::SharedObject resources = doc.resolve(value);
    const cos::Dict* categories = resources ? resources->dict_of() : nullptr;
    if (!categories) continue;
    for (std::string_view category : {"ExtGState", "ColorSpace", "Pattern", "Shading", "XObject", "Font"}) {
      const cos::Object* entry = categories->get(category);
      const cos::SharedObject named = entry ? doc.resolve(*entry) : nullptr;
      const cos::Dict* members = named ? named->dict_of() : nullptr;
      if (!members) continue;
      for (const auto& member : *members)
        if (auto ref = member.second.as_ref()) out.insert(*ref);
    }
  }
}

// Whether the object is of a kind that resources are made of.
bool is_resource_kind(const cos::Object& object) {
  if (const cos::Stream* stream = object.as_stream()) {
    const auto type = stream->dict.name("Type");
    return type != "ObjStm" && type != "XRef";
  }
  if (const cos::Dict* dict = object.as_dict()) {
    static constexpr std::array<std::string_view, 7> kTypes = {"Font",     "CMap",      "Pattern",       "Encoding",
                                                               "Halftone", "ExtGState", "FontDescriptor"};
    const auto type = dict->name("Type");
    if (type && std::find(kTypes.begin(), kTypes.end(), *type) != kTypes.end()) return true;
    return dict->contains("ShadingType") || dict->contains("FunctionType");
  }
  if (const cos::Array* items = object.as_array()) {
    static constexpr std::array<std::string_view, 8> kSpaces = {"Lab",     "CalRGB",  "CalGray",  "Indexed",
                                                                "DeviceN", "Pattern", "ICCBased", "Separation"};
    const auto first = items->empty() ? std::nullopt : items->front().as_name();
    return first && std::find(kSpaces.begin(), kSpaces.end(), *first) != kSpaces.end();
  }
  return false;
}

// Whether an object reached from a resource stands for something that is
// one of its kind however alike it looks: a layer (each copy is registered
// on its own), a page, an annotation, a field, a structure element.
bool keeps_identity(const cos::Object& object) {
  const cos::Dict* dict = object.dict_of();
  if (!dict) return false;
  static constexpr std::array<std::string_view, 7> kTypes = {"OCG",   "OCMD",       "Page",   "Pages",
                                                             "Annot", "StructElem", "Catalog"};
  const auto type = dict->name("Type");
  if (type && std::find(kTypes.begin(), kTypes.end(), *type) != kTypes.end()) return true;
  return dict->contains("FT") || dict->contains("Kids");
}

void inline_refs(const cos::Object& object, std::vector<cos::ObjRef>& out, std::uint32_t depth) {
  if (depth > kMaxDepth) return;
  if (auto ref = object.as_ref()) {
    out.push_back(*ref);
  } else if (const cos::Array* items = object.as_array()) {
    for (const cos::Object& item : *items) inline_refs(item, out, depth + 1);
  } else if (const cos::Dict* dict = object.dict_of()) {
    for (const auto& entry : *dict) inline_refs(entry.second, out, depth + 1);
  }
}

// The arrays and dictionaries that resources store as objects of their own
// take part as the resources do: a font's /Widths, /W, /DescendantFonts or
// /Encoding without /Type, a picture's decoding parameters, a form's group
// or information dictionary, the category dictionaries of a resource
// dictionary. A resource that names its own copy of them could never equal
// another. They are added to `named`, following them from every resource
// and every part found, once.
void add_resource_parts(const std::vector<std::pair<cos::ObjRef, cos::SharedObject>>& working,
                        std::unordered_set<cos::ObjRef>& named) {
  std::unordered_map<cos::ObjRef, const cos::Object*> objects;
  std::vector<const cos::Object*> queue;
  for (const auto& [ref, object] : working) {
    objects.emplace(ref, object.get());
    if (is_resource_kind(*object) || named.contains(ref)) queue.push_back(object.get());
  }
  std::unordered_set<cos::ObjRef> seen;
  std::vector<cos::ObjRef> refs;
  while (!queue.empty()) {
    const cos::Object* object = queue.back();
    queue.pop_back();
    refs.clear();
    inline_refs(*object, refs, 0);
    for (cos::ObjRef ref : refs) {
      const auto it = objects.find(ref);
      if (it == objects.end() || !seen.insert(ref).second) continue;
      const cos::Object& part = *it->second;
      if (keeps_identity(part)) continue;
      if (part.as_array() || part.as_dict()) named.insert(ref);
      if (part.as_array() || part.dict_of()) queue.push_back(&part);
    }
  }
}

using Working = std::vector<std::pair<cos::ObjRef, cos::SharedObject>>;

// Calls `visit` with each group of objects that reach one another through
// references (Tarjan's components, walked without recursion), leaves
// first: every object that a group names outside itself came in an earlier
// group. `ring` tells whether the group's references go round: more than
// one object, or one naming itself.
template <class Visit>
void for_each_group(const std::vector<std::vector<std::size_t>>& edges, Visit visit) {
  constexpr std::size_t kUnseen = static_cast<std::size_t>(-1);
  const std::size_t n = edges.size();
  std::vector<std::size_t> index(n, kUnseen), low(n, 0);
  std::vector<bool> stacked(n, false);
  std::vector<std::size_t> stack, group;
  std::vector<std::pair<std::size_t, std::size_t>> frames;  // object, next edge
  std::size_t counter = 0;
  const auto enter = [&](std::size_t v) {
    index[v] = low[v] = counter++;
    stack.push_back(v);
    stacked[v] = true;
    frames.emplace_back(v, 0);
  };
  for (std::size_t root = 0; root < n; ++root) {
    if (index[root] != kUnseen) continue;
    enter(root);
    while (!frames.empty()) {
      const std::size_t v = frames.back().first;
      if (frames.back().second < edges[v].size()) {
        const std::size_t w = edges[v][frames.back().second++];
        if (index[w] == kUnseen) {
          enter(w);
        } else if (stacked[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      frames.pop_back();
      if (!frames.empty()) low[frames.back().first] = std::min(low[frames.back().first], low[v]);
      if (low[v] != index[v]) continue;
      group.clear();
      std::size_t w;
      do {
        w = stack.back();
        stack.pop_back();
        stacked[w] = false;
        group.push_back(w);
      } while (w != v);
      std::reverse(group.begin(), group.end());
      const bool ring = group.size() > 1 || std::find(edges[v].begin(), edges[v].end(), v) != edges[v].end();
      visit(std::span<const std::size_t>(group), ring);
    }
  }
}

// Sorts the working objects into kinds of equal ones, from the leaves up:
// an object is compared once everything it names has been, with each
// reference standing for the first object of its kind, so copies that name
// copies equal their originals however deep they lie. The objects of a
// ring are matched together against an earlier ring that looks alike.
// Gives each object after the first of its kind to that first one.
Replacements find_equal(const cos::Document& doc, const Working& working) {
  Positions positions;
  for (std::size_t i = 0; i < working.size(); ++i)
    if (!is_scalar(*working[i].second)) positions.emplace(working[i].first, i);
  std::vector<std::vector<std::size_t>> edges(working.size());
  std::vector<cos::ObjRef> refs;
  for (std::size_t i = 0; i < working.size(); ++i) {
    refs.clear();
    inline_refs(*working[i].second, refs, 0);
    for (cos::ObjRef ref : refs)
      if (const auto it = positions.find(ref); it != positions.end()) edges[i].push_back(it->second);
  }

  Replacements classes;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> buckets, ring_buckets;
  const auto object_at = [&](cos::ObjRef ref) -> const cos::Object& { return *working[positions.at(ref)].second; };
  for_each_group(edges, [&](std::span<const std::size_t> group, bool ring) {
    if (!ring) {
      const auto& [ref, object] = working[group.front()];
      const Env env{doc, classes};
      std::vector<std::size_t>& bucket = buckets[hash_obj(*object, doc, classes)];
      for (std::size_t j : bucket) {
        if (equal(*object, *working[j].second, env, 0)) {
          classes.emplace(ref, working[j].first);
          return;
        }
      }
      bucket.push_back(group.front());
      return;
    }
    std::unordered_set<cos::ObjRef> members;
    for (std::size_t i : group) members.insert(working[i].first);
    Ring matching{members, positions, {}, {}};
    const Env env{doc, classes, &matching};
    std::vector<std::uint64_t> hashes;
    for (std::size_t i : group) {
      Hasher h;
      hash_into(*working[i].second, env, h, 0);
      hashes.push_back(h.finish());
    }
    // Matching the first object reaches every other one of the ring.
    const auto found = ring_buckets.find(hashes.front());
    const std::size_t tries = found == ring_buckets.end() ? 0 : std::min(found->second.size(), kMaxCycleTries);
    for (std::size_t t = 0; t < tries; ++t) {
      matching.assumed.clear();
      matching.pending.clear();
      bool holds = matching.assume(working[group.front()].first, working[found->second[t]].first);
      while (holds && !matching.pending.empty()) {
        const cos::ObjRef member = matching.pending.back();
        matching.pending.pop_back();
        holds = equal(object_at(member), object_at(matching.assumed.at(member)), env, 0);
      }
      if (holds) {
        classes.insert(matching.assumed.begin(), matching.assumed.end());
        break;
      }
    }
    for (std::size_t k = 0; k < group.size(); ++k)
      if (!classes.contains(working[group[k]].first)) ring_buckets[hashes[k]].push_back(group[k]);
  });
  return classes;
}

}  // namespace

cos::ObjRef canonical(cos::ObjRef ref, const Replacements& map) {
  // Every replacement points at an object earlier in the processing order,
  // so the chain ends.
  for (auto it = map.find(ref); it != map.end(); it = map.find(ref)) ref = it->second;
  return ref;
}

void collect_resource_refs(const cos::Document& doc, const cos::Object& object, std::unordered_set<cos::ObjRef>& out) {
  collect(doc, object, out, 0);
}

std::uint64_t hash_obj(const cos::Object& object, const cos::Document& doc, const Replacements& map) {
  Hasher h;
  hash_into(object, Env{doc, map}, h, 0);
  return h.finish();
}

bool eq_obj(const cos::Object& a, const cos::Object& b, const cos::Document& doc, const Replacements& map) {
  return equal(a, b, Env{doc, map}, 0);
}

bool contains_ref(const cos::Object& object, const Replacements& map) { return holds_ref(object, map, 0); }

cos::Object rewrite(const cos::Object& object, const Replacements& map) {
  cos::Object copy = object;
  rewrite_in_place(copy, map, 0);
  return copy;
}

Replacements merge_duplicates(cos::Document& doc, std::span<const cos::ObjRef> candidates, bool whole_document) {
  Replacements map;
  std::vector<cos::ObjRef> sorted(candidates.begin(), candidates.end());
  std::sort(sorted.begin(), sorted.end(), [](cos::ObjRef a, cos::ObjRef b) { return a.num < b.num; });
  const std::unordered_set<cos::ObjRef> candidate_set(sorted.begin(), sorted.end());
  if (sorted.empty()) return map;

  // The processing order decides which copy survives: the document's own
  // objects first, then the candidates, each by ascending number.
  std::vector<std::pair<cos::ObjRef, cos::SharedObject>> working;
  if (whole_document) {
    std::unordered_set<std::uint32_t> candidate_numbers;
    for (cos::ObjRef ref : sorted) candidate_numbers.insert(ref.num);
    for (std::uint32_t num : doc.object_numbers())
      if (!candidate_numbers.contains(num)) working.emplace_back(cos::ObjRef{num, doc.generation(num)}, doc.get(num));
  }
  for (cos::ObjRef ref : sorted) working.emplace_back(ref, doc.get(ref));
  for (auto& [ref, object] : working)
    if (!object) object = std::make_shared<const cos::Object>();

  std::unordered_set<cos::ObjRef> named;
  for (const auto& [ref, object] : working) collect(doc, *object, named, 0);
  add_resource_parts(working, named);
  std::erase_if(working, [&](const auto& item) {
    const cos::Object& object = *item.second;
    return !is_resource_kind(object) && !(named.contains(item.first) && !object.is_null());
  });

  const Replacements classes = find_equal(doc, working);
  // The earliest object of each kind in the processing order survives; only
  // candidates are merged away.
  std::unordered_map<cos::ObjRef, std::size_t> earliest;
  for (std::size_t i = 0; i < working.size(); ++i) earliest.emplace(canonical(working[i].first, classes), i);
  for (const auto& [ref, object] : working) {
    if (!candidate_set.contains(ref)) continue;
    const cos::ObjRef kept = working[earliest.at(canonical(ref, classes))].first;
    if (kept != ref) map.emplace(ref, kept);
  }
  if (map.empty()) return map;

  for (cos::ObjRef ref : sorted) {
    if (map.contains(ref)) continue;
    const cos::SharedObject object = doc.get(ref);
    if (object && holds_ref(*object, map, 0)) doc.set(ref.num, ref.gen, rewrite(*object, map));
  }
  for (const auto& [duplicate, kept] : map) doc.free(duplicate.num, duplicate.gen);
  return map;
}

std::size_t dedupe_resources(cos::Document& doc, std::span<const cos::ObjRef> candidates, bool whole_document) {
  return merge_duplicates(doc, candidates, whole_document).size();
}

}  // namespace tavrel::organize::dedupe
