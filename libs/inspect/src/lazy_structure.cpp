#include "inspect/lazy_structure.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>
#include <tuple>

#include "cos/value_reader.h"
#include "platform/process.h"

namespace tavrel::inspect::structure {

Result<Object> convert(cos::Object&& object, std::uint32_t depth) {
  if (depth > kMaxConversionDepth) return std::unexpected(StructureError::nesting_limit());
  switch (object.kind()) {
    case cos::Object::Kind::Null: return Object();
    case cos::Object::Kind::Bool: return Object(*object.as_bool());
    case cos::Object::Kind::Integer: return Object(std::get<std::int64_t>(object.variant()));
    case cos::Object::Kind::Real:
      // IEEE rounding: values beyond the single-precision range become infinite.
      return Object(static_cast<float>(std::get<double>(object.variant())));
    case cos::Object::Kind::String: {
      cos::PdfString& s = *object.as_string_mut();
      return Object(String{std::move(s.bytes), s.hex ? String::Form::Hexadecimal : String::Form::Literal});
    }
    case cos::Object::Kind::Name: return Object(Name{std::move(std::get<cos::Name>(object.variant_mut()).bytes)});
    case cos::Object::Kind::Array: {
      cos::Array& items = *object.as_array_mut();
      Array out;
      out.reserve(items.size());
      for (cos::Object& item : items) {
        auto converted = convert(std::move(item), depth + 1);
        if (!converted) return std::unexpected(converted.error());
        out.push_back(std::move(*converted));
      }
      return Object(std::move(out));
    }
    case cos::Object::Kind::Dictionary: {
      auto dict = convert_dict(std::move(*object.as_dict_mut()), depth + 1);
      if (!dict) return std::unexpected(dict.error());
      return Object(std::move(*dict));
    }
    case cos::Object::Kind::Stream: {
      cos::Stream& s = *object.as_stream_mut();
      auto dict = convert_dict(std::move(s.dict), depth + 1);
      if (!dict) return std::unexpected(dict.error());
      return Object(Stream(std::move(*dict), s.data.valid() ? std::move(s.data) : cos::Bytes()));
    }
    case cos::Object::Kind::Reference: return Object(*object.as_ref());
  }
  return Object();
}

Result<Dictionary> convert_dict(cos::Dict&& dict, std::uint32_t depth) {
  if (depth > kMaxConversionDepth) return std::unexpected(StructureError::nesting_limit());
  // Parsed dictionaries never repeat a key: no key need be looked up.
  if (dict.keys_distinct()) {
    std::vector<Dictionary::Entry> entries;
    entries.reserve(dict.size());
    for (auto& [key, value] : dict.entries_mut()) {
      auto converted = convert(std::move(value), depth + 1);
      if (!converted) return std::unexpected(converted.error());
      entries.emplace_back(std::move(key), std::move(*converted));
    }
    return Dictionary::from_distinct(std::move(entries));
  }
  // A key given twice keeps its first position and its last value.
  Dictionary out;
  out.reserve(dict.size());
  for (auto& [key, value] : dict.entries_mut()) {
    auto converted = convert(std::move(value), depth + 1);
    if (!converted) return std::unexpected(converted.error());
    out.insert(std::move(key), std::move(*converted));
  }
  return out;
}

Result<Object> convert(const cos::Object& object, std::uint32_t depth) { return convert(cos::Object(object), depth); }

Result<Dictionary> convert_dict(const cos::Dict& dict, std::uint32_t depth) {
  return convert_dict(cos::Dict(dict), depth);
}

Result<LazyStructure> LazyStructure::create(cos::Document doc) {
  auto trailer = convert_dict(doc.trailer(), 0);
  if (!trailer) return std::unexpected(trailer.error());
  return LazyStructure(std::move(doc), std::move(*trailer));
}

namespace {
// Marks a number without a live object in the table of positions.
constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();
// More objects are read on demand, so that objects a walk never needs are
// not all held at once.
constexpr std::size_t kPrefetchUpTo = 1'000'000;
// Objects read by one task of a prefetch.
constexpr std::size_t kPrefetchChunk = 128;

// A dictionary of type /Annot, or, without a type, one with the /Subtype
// and /Rect that every annotation has.
bool reads_as_annotation(const Object& object) {
  const Dictionary* dict = object.as_dictionary();
  if (!dict) return false;
  const Object* type = dict->get("Type");
  if (const Name* name = type ? type->as_name() : nullptr) return name->bytes == "Annot";
  return dict->contains("Subtype") && dict->contains("Rect");
}

// Items past which a list read ahead is let go: long lists, such as the
// vertices of thousands of drawings, are what a walk does not ask for.
constexpr std::size_t kLongestHeld = 1024;

bool long_list(const Object& object) {
  const Array* items = object.as_array();
  return items && items->size() > kLongestHeld;
}

// A form XObject: mostly the appearances of annotations, which a walk that
// reads annotations in brief never asks for (a file of a few hundred
// thousand comments holds as many); a page's own forms are read when asked.
bool reads_as_form(const Object& object) {
  const Stream* stream = object.as_stream();
  const Object* subtype = stream ? stream->dict().get("Subtype") : nullptr;
  const Name* name = subtype ? subtype->as_name() : nullptr;
  return name && name->bytes == "Form";
}
}  // namespace

LazyStructure::LazyStructure(cos::Document doc, Dictionary trailer)
    : doc_(std::move(doc)), trailer_(std::move(trailer)) {
  const std::vector<std::uint32_t> numbers = doc_.object_numbers();
  slots_.resize(numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) slots_[i].num = numbers[i];
  // A table of positions while it stays within a few times the slots.
  if (!numbers.empty() && numbers.back() / 4 < numbers.size() + 1024) {
    positions_.assign(static_cast<std::size_t>(numbers.back()) + 1, kNoSlot);
    for (std::size_t i = 0; i < numbers.size(); ++i) positions_[numbers[i]] = static_cast<std::uint32_t>(i);
  }
}

LazyStructure::Slot* LazyStructure::slot(std::uint32_t num) const {
  if (!positions_.empty()) {
    if (num >= positions_.size() || positions_[num] == kNoSlot) return nullptr;
    return &slots_[positions_[num]];
  }
  auto at = std::ranges::lower_bound(slots_, num, {}, &Slot::num);
  return at == slots_.end() || at->num != num ? nullptr : &*at;
}

std::uint16_t LazyStructure::generation(Slot& slot) const {
  if (!slot.gen_known) {
    slot.gen = doc_.generation(slot.num);
    slot.gen_known = true;
  }
  return slot.gen;
}

namespace {

// The inspector's values as the object layer's reader builds them.
struct Model {
  using Object = structure::Object;
  using Array = structure::Array;
  using Dict = structure::Dictionary;
  using Name = structure::Name;
  using String = structure::String;
  // IEEE rounding: values beyond the single-precision range become infinite.
  using Real = float;
  using Null = structure::Null;

  static Name name(std::string_view bytes) { return Name{std::string(bytes)}; }
  static String string(cos::PdfString&& s) {
    return String{std::move(s.bytes), s.hex ? String::Form::Hexadecimal : String::Form::Literal};
  }
  static Array array(std::span<Object> items) {
    return Array(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  }
  static Dict dict(std::span<cos::parser::PendingEntry<Object>> entries) {
    std::vector<Dictionary::Entry> out;
    out.reserve(entries.size());
    // Each key made in its place, not made and then moved there.
    for (auto& e : entries)
      out.emplace_back(std::piecewise_construct, std::forward_as_tuple(e.key),
                       std::forward_as_tuple(std::move(e.value)));
    return Dictionary::from_distinct(std::move(out));
  }
  static bool is_dict(const Object& object) { return object.as_dictionary() != nullptr; }
};

// Values at most this many containers deep always convert: each level adds
// at most 2 to the conversion's depth.
constexpr std::uint32_t kPlainDepth = kMaxConversionDepth / 2 - 1;

// An object stored in the file as it stands (unencrypted, unchanged, not in
// an object stream), read straight into the inspector's values: it is what
// reading it through the object layer and converting it gives, without the
// object layer's values in between. Nothing for any other object, and for
// one whose reading needs more than that (a stream, a wrong offset, damage),
// which is then read the general way.
std::optional<Object> read_plain(const cos::Document& doc, std::uint32_t num) {
  if (doc.handlers()[0] || doc.is_edited(num) || !doc.source()) return std::nullopt;
  const auto entry = doc.xref_entry(num);
  if (!entry || entry->kind != cos::XrefEntry::Kind::InUse) return std::nullopt;
  std::uint64_t end = 0;
  auto read = cos::parser::plain_indirect<Model>(*doc.source(), entry->offset, num, kPlainDepth, &end);
  // Its value is in memory now: the file's pages of a long one need not
  // stay resident too.
  if (read && end > entry->offset) doc.source()->release(entry->offset, end);
  return read;
}

// Whether `key` is one of `keys`, told by its length and first byte before
// its bytes: every key of every node and annotation is asked about.
template <std::size_t N>
bool one_of(std::string_view key, const std::string_view (&keys)[N]) {
  for (const std::string_view k : keys)
    if (k.size() == key.size() && k[0] == key[0] && k == key) return true;
  return false;
}

// The entries that the walks of the page tree read.
bool page_tree_key(std::string_view key) {
  static constexpr std::string_view kKeys[] = {"Type", "Kids", "Count", "Parent", "Annots", "Linearized"};
  return !key.empty() && one_of(key, kKeys);
}

// All but the entries that no reading of a page's annotations takes.
bool annotation_key(std::string_view key) {
  static constexpr std::string_view kKeys[] = {"Type", "Border", "BS", "AP", "P", "Popup", "StructParent"};
  return key.empty() || !one_of(key, kKeys);
}

// The entries that the overview reads of a field and of its first widget,
// and the parent that an orphan widget climbs to.
bool field_key(std::string_view key) {
  static constexpr std::string_view kKeys[] = {"T", "FT", "Ff", "Kids", "V", "Rect", "P", "AA", "A", "TU", "Parent"};
  return !key.empty() && one_of(key, kKeys);
}

constexpr auto kPageNode = static_cast<std::uint8_t>(Structure::Brief::PageNode);
constexpr auto kAnnotation = static_cast<std::uint8_t>(Structure::Brief::Annotation);
constexpr auto kField = static_cast<std::uint8_t>(Structure::Brief::Field);

bool (*keep_for(Structure::Brief as))(std::string_view) {
  switch (as) {
    case Structure::Brief::PageNode: return page_tree_key;
    case Structure::Brief::Annotation: return annotation_key;
    case Structure::Brief::Field: return field_key;
  }
  return annotation_key;
}

// Objects that each thread reading ahead reads at least, and in one task.
// A brief reading takes a few microseconds: a helper pays for its start,
// its stack and its own heap's first pages in processor time only over
// some thousands of them (fewer made a summary of a file of 1,500 pages
// take a third more processor time on an idle machine than on one thread).
constexpr std::size_t kBriefPerReader = 2048;
constexpr std::size_t kBriefChunk = 32;

}  // namespace

void LazyStructure::read_brief(Slot& s, std::uint8_t kind, bool (*keep)(std::string_view)) const {
  s.brief_as = kind;
  // As read_plain reads objects, with the entries `keep` takes; an object
  // in an object stream (as every file this program saves keeps its
  // annotations) from the stream's decoded data.
  const auto at = doc_.stored_at(s.num);
  if (!at) return;
  auto read = at->in_stream
                  ? cos::parser::plain_dict_entries<Model>(*at->bytes, at->offset, kPlainDepth, keep)
                  : cos::parser::plain_indirect_entries<Model>(*at->bytes, at->offset, s.num, kPlainDepth, keep);
  if (read) s.brief = std::make_unique<const Object>(std::move(*read));
}

const Dictionary* LazyStructure::brief(ObjRef id, std::uint8_t kind, bool (*keep)(std::string_view)) const {
  Slot* found = (kind == kPageNode ? brief_ : brief_annotations_) ? slot(id.num) : nullptr;
  if (!found || found->read || (found->brief_as && found->brief_as != kind) || generation(*found) != id.gen)
    return nullptr;
  if (!found->brief_as) read_brief(*found, kind, keep);
  return found->brief ? found->brief->as_dictionary() : nullptr;
}

void LazyStructure::brief_ahead(std::span<const ObjRef> ids, Brief as) const {
  if (!(as == Brief::PageNode ? brief_ : brief_annotations_) || ids.size() < kBriefAheadFrom || doc_.handlers()[0])
    return;
  // Too few for two readers however idle the machine: its load is not asked.
  if (!ahead_readers_ && std::min(kPrefetchThreads, ids.size() / kBriefPerReader) < 2) return;
  const std::size_t idle =
      ahead_readers_ ? 0 : platform::idle_processors().value_or(std::thread::hardware_concurrency());
  const auto readers_for = [&](std::size_t slots) {
    return ahead_readers_ ? *ahead_readers_
                          : std::min<std::size_t>({idle + 1, kPrefetchThreads, slots / kBriefPerReader});
  };
  // On a busy machine no helper would read: the list is then not gathered
  // and sorted for them either.
  if (readers_for(ids.size()) < 2) return;
  std::vector<Slot*> todo;
  todo.reserve(ids.size());
  for (const ObjRef& id : ids) {
    Slot* s = slot(id.num);
    if (s && !s->read && !s->brief_as && generation(*s) == id.gen) todo.push_back(s);
  }
  // One reader for each slot, however often it is listed.
  std::ranges::sort(todo);
  todo.erase(std::ranges::unique(todo).begin(), todo.end());
  const std::size_t readers = readers_for(todo.size());
  if (readers < 2) return;
  const auto kind = static_cast<std::uint8_t>(as);
  bool (*keep)(std::string_view) = keep_for(as);
  const std::size_t chunks = (todo.size() + kBriefChunk - 1) / kBriefChunk;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t chunk; (chunk = next.fetch_add(1)) < chunks;) {
      const std::size_t end = std::min(todo.size(), (chunk + 1) * kBriefChunk);
      for (std::size_t i = chunk * kBriefChunk; i < end; ++i) {
        Slot& s = *todo[i];
        try {
          read_brief(s, kind, keep);
        } catch (...) {
          s.brief.reset();
          s.brief_as = 0;
        }
      }
    }
  };
  std::vector<std::jthread> pool;
  try {
    pool.reserve(readers - 1);
    for (std::size_t t = 0; t + 1 < readers; ++t) pool.emplace_back(work);
  } catch (...) {
    // Fewer helpers, or none: this thread reads the rest.
  }
  work();
}

Result<const Dictionary*> LazyStructure::get_page_node(ObjRef id) const {
  // What cannot be read in brief is read in full, where a fault counts.
  if (const Dictionary* node = brief(id, kPageNode, page_tree_key)) return node;
  return get_dictionary(id);
}

const Dictionary* LazyStructure::brief_annotation(ObjRef id) const { return brief(id, kAnnotation, annotation_key); }

void LazyStructure::done_with_annotation(ObjRef id) const { let_go(id, kAnnotation); }

const Dictionary* LazyStructure::brief_field(ObjRef id) const { return brief(id, kField, field_key); }

void LazyStructure::done_with_field(ObjRef id) const { let_go(id, kField); }

void LazyStructure::let_go(ObjRef id, std::uint8_t kind) const {
  Slot* found = brief_annotations_ ? slot(id.num) : nullptr;
  if (!found || found->brief_as != kind || generation(*found) != id.gen) return;
  found->brief.reset();
  found->brief_as = 0;
}

std::vector<bool> LazyStructure::named_annotations() const {
  std::vector<bool> named(slots_.size());
  for (const auto& [number, page] : get_pages()) {
    auto node = get_page_node(page);
    const Object* annots = node ? (*node)->get("Annots") : nullptr;
    // A list stored apart is looked up as the walk will, but without
    // counting it as damage here: the walk counts that.
    if (const ObjRef* ref = annots ? annots->as_reference() : nullptr) {
      auto stored = find(*ref);
      annots = stored ? *stored : nullptr;
    }
    const Array* list = annots ? annots->as_array() : nullptr;
    if (!list) continue;
    for (const Object& item : *list)
      if (const ObjRef* ref = item.as_reference())
        if (const Slot* s = slot(ref->num)) named[static_cast<std::size_t>(s - slots_.data())] = true;
  }
  return named;
}

void LazyStructure::read(const cos::Document& doc, Slot& slot) {
  std::unique_ptr<const Object> object;
  if (auto plain = read_plain(doc, slot.num)) {
    object = std::make_unique<const Object>(std::move(*plain));
  } else if (auto loaded = doc.read_uncached(slot.num)) {
    if (auto converted = convert(std::move(*loaded), 0)) object = std::make_unique<const Object>(std::move(*converted));
  }
  slot.object = std::move(object);
  slot.read = true;
}

Result<const Object*> LazyStructure::find(ObjRef id) const {
  Slot* found = slot(id.num);
  if (!found || generation(*found) != id.gen) return std::unexpected(StructureError::object_not_found(id));
  if (!found->read) read(doc_, *found);
  if (!found->object) return std::unexpected(StructureError::object_not_found(id));
  return found->object.get();
}

Result<const Object*> LazyStructure::get_object(ObjRef id) const {
  auto found = find(id);
  if (!found) {
    // Damage is an object that exists and cannot be read (find has read it).
    const Slot* s = slot(id.num);
    if (s && s->gen == id.gen && !s->object) damaged_ = true;
  }
  return found;
}

void LazyStructure::prefetch(std::optional<std::size_t> readers) {
  if (slots_.size() < kPrefetchFrom || slots_.size() > kPrefetchUpTo || doc_.handlers()[0]) return;
  const std::size_t chunks = (slots_.size() + kPrefetchChunk - 1) / kPrefetchChunk;
  if (!readers) {
    // On a busy machine helpers would take turns with this thread for the
    // same time slices and only add the cost of their own copies.
    const std::size_t idle = platform::idle_processors().value_or(std::thread::hardware_concurrency());
    readers = std::min<std::size_t>({idle + 1, kPrefetchThreads, slots_.size() / kPrefetchPerReader});
  }
  if (*readers < 2) return;
  const std::size_t helpers = std::min(*readers, chunks) - 1;
  const std::vector<bool> passed_over = brief_annotations_ ? named_annotations() : std::vector<bool>();
  // Each reader takes chunks of slots in turn, this thread too; the walk
  // starts after all have ended.
  std::atomic<std::size_t> next{0};
  const auto work = [this, &next, &passed_over, chunks] {
    try {
      // Objects stored in the file's body are read through a copy with caches
      // of its own: the threads would otherwise take turns at the shared
      // cache's lock for every object, and for every /Length that is an object
      // of its own. Objects in object streams are read through the view's
      // document, so that each stream is decoded once.
      const cos::Document own = std::move(doc_.object_reader().doc);
      for (std::size_t chunk; (chunk = next.fetch_add(1)) < chunks;) {
        const std::size_t end = std::min(slots_.size(), (chunk + 1) * kPrefetchChunk);
        for (std::size_t i = chunk * kPrefetchChunk; i < end; ++i) {
          Slot& s = slots_[i];
          if (s.read || s.brief_as || (!passed_over.empty() && passed_over[i])) continue;
          try {
            (void)generation(s);
            const auto entry = doc_.xref_entry(s.num);
            read(entry && entry->kind == cos::XrefEntry::Kind::Compressed ? doc_ : own, s);
            // An annotation no page names is left to be read when asked
            // for, as the named ones are: after an incremental save that
            // took a few hundred thousand marks off their pages, the file
            // still holds every one of them, and the walk asks for none;
            // nor, mostly, for their appearances or long lists.
            if (brief_annotations_ && s.object &&
                (reads_as_annotation(*s.object) || reads_as_form(*s.object) || long_list(*s.object))) {
              s.object.reset();
              s.read = false;
            }
          } catch (...) {
            // Left to be read when asked for, where a failure is handled as
            // every reading's is.
            s.object.reset();
            s.read = false;
          }
        }
      }
    } catch (...) {
      // What this reader did not read is read on demand.
    }
  };
  std::vector<std::jthread> pool;
  try {
    pool.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) pool.emplace_back(work);
  } catch (...) {
    // Fewer helpers, or none: what they do not read is read here or on demand.
  }
  work();
}

bool LazyStructure::encrypted() const { return doc_.handlers()[0] != nullptr || trailer_.contains("Encrypt"); }

}  // namespace tavrel::inspect::structure
