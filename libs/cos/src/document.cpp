/*
 * Looks an object number up in the edits first, then in a cache under a lock, then in the source
 * bytes, where its cross-reference entry tells whether to parse at an offset or out of a decoded
 * object stream. If the offset leads to some other object, a header index, built by one pass over
 * the source on first need, is searched instead. Edits sit in an overlay that hides the file's own
 * objects and leaves the source alone. Loads re-enter themselves through indirect lengths and
 * object streams, so thread-local state limits the nesting. Readers and scans work on a clone and
 * trim its caches after a load.
 */
#include "cos/document.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "cos/parser.h"
#include "cos/security.h"
#include "cos/value_reader.h"
#include "document_internals.h"
#include "platform/thread.h"

namespace tavrel::cos {
namespace {

// Counts objects being loaded inside one another on one thread, not values nested inside one
// object; with 32 in progress the next load is refused as a syntax error.
constexpr std::size_t kMaxLoadDepth = 32;

// Loads in progress on this thread (innermost last), and the indirect
// /Length values resolved while the outermost of them runs.
thread_local std::vector<std::uint32_t> t_loading;
// An empty optional is an answer too: the length could not be read or is no integer, and it is not
// tried again during the same outermost load.
thread_local std::unordered_map<std::uint32_t, std::optional<std::int64_t>> t_lengths;

// One level of t_loading; the last one out forgets the /Length values.
class LoadGuard {
 public:
  explicit LoadGuard(std::uint32_t num) { t_loading.push_back(num); }
  ~LoadGuard() {
    t_loading.pop_back();
    // The map is keyed by object number alone, so values left behind could answer for another
    // document, or for this one after an edit.
    if (t_loading.empty()) t_lengths.clear();
  }
  // A copy would pop a level it had not pushed.
  LoadGuard(const LoadGuard&) = delete;
  LoadGuard& operator=(const LoadGuard&) = delete;
};

// Stays at the maximum instead of wrapping, so a huge sum remains above a limit and a huge offset
// remains beyond the data: max - 5 plus 10 gives max.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Inserts under the lock; a failure there poisons the cache.
template <class Cache, class Value>
CosResult<void> insert_locked(Cache& cache, std::uint32_t num, Value value) {
  auto lock = cache.lock();
  if (lock.poisoned()) return std::unexpected(CosError::lock_poisoned());
  try {
    (*lock)[num] = std::move(value);
  } catch (...) {
    // The exception may have interrupted a change to the map. The mark makes later users, who test
    // it first, leave the map alone.
    lock.mark_poisoned();
    throw;
  }
  return {};
}

// An integer value of a dictionary entry (Integer, or finite whole Real);
// anything else, a reference included, gives 0.
std::int64_t int_or_zero(const Dict& d, std::string_view key) { return d.integer(key).value_or(0); }

bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

}  // namespace

// Every "N G obj" position of the source, by number then position; built on
// the first search that needs it and shared by all clones.
struct Document::HeaderIndex {
  std::once_flag once;
  // Sorted by number, then by offset; read_by_header relies on both for its binary search and for
  // taking the last header first.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> positions;
};

// Tries each place where a number can start and records it if a second number and "obj" follow.
// "12 0 obj" at byte 100 gives number 12, generation 0, offset 100.
std::vector<ObjectHeader> scan_object_headers(std::span<const std::uint8_t> data) {
  std::vector<ObjectHeader> found;
  const std::size_t n = data.size();
  std::size_t p = 0;
  while (p < n) {
    // A header begins at the start of the data, after white space or after '>'. The "2" in "12 0
    // obj" is therefore not taken for object 2, while the header in ">>12 0 obj" is found.
    if (!is_digit(data[p]) || (p > 0 && !parser::is_white(data[p - 1]) && data[p - 1] != '>')) {
      ++p;
      continue;
    }
    parser::Lexer lx(data, p);
    const std::string_view num = lx.token();
    lx.skip_ws();
    const std::string_view gen = lx.token();
    auto digits_only = [](std::string_view s) {
      return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits_only(num) || !digits_only(gen) || !lx.eat_keyword("obj")) {
      // One byte on, not past the tokens just read: in "5 12 0 obj" the try at 5 fails at the "0",
      // and the header starting at 12 must still be met.
      ++p;
      continue;
    }
    std::uint32_t number = 0;
    const auto [np, nec] = std::from_chars(num.data(), num.data() + num.size(), number);
    std::uint16_t generation = 0;
    const auto [gp, gec] = std::from_chars(gen.data(), gen.data() + gen.size(), generation);
    // A generation above 65535 counts as 0 and the header is kept; a number that does not fit 32
    // bits drops the header.
    if (gec != std::errc()) generation = 0;
    if (nec == std::errc()) found.push_back({number, generation, p});
    // Goes on right behind "obj", not behind the whole object, so header-like text inside strings
    // or stream data is listed as well. read_by_header parses a position before it accepts it.
    p = lx.pos();
  }
  return found;
}

// Where a number occurs more than once, the item nearest the front wins: (5, a), (3, b), (5, c)
// becomes (3, b), (5, a). Callers must put the entries that take precedence first.
XrefIndex XrefIndex::from_priority_list(std::vector<Item> items) {
  // A single table lists its numbers in ascending order, each once: it is
  // the index as it stands, neither sorted nor copied again.
  const bool ascending = std::adjacent_find(items.begin(), items.end(), [](const Item& a, const Item& b) {
                           // Equal neighbours count as out of order, so a list with a repeated
                           // number goes through the sort and loses its duplicates there.
                           return a.first >= b.first;
                         }) == items.end();
  if (!ascending) {
    // Stability keeps items of one number in priority order; std::unique below then keeps the
    // first of them.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.first < b.first; });
    items.erase(
        std::unique(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.first == b.first; }),
        items.end());
  }
  // Asks for the spare room back when under three quarters is used: with a capacity of 1000, fewer
  // than 750 items.
  if (items.size() < items.capacity() / 4 * 3) items.shrink_to_fit();
  XrefIndex index;
  index.items_ = std::move(items);
  return index;
}

const XrefEntry* XrefIndex::find(std::uint32_t num) const {
  // Most tables number their objects without a gap: the entry is then at
  // its number's place, and no search is needed.
  if (!items_.empty() && num >= items_.front().first) {
    const std::size_t at = num - items_.front().first;
    // The number is compared because a gap shifts the places. With 1, 2, 4 the guess for 4 is
    // place 3, past the end, and the search below finds it at place 2.
    if (at < items_.size() && items_[at].first == num) return &items_[at].second;
  }
  auto it = std::lower_bound(items_.begin(), items_.end(), num,
                             [](const Item& item, std::uint32_t n) { return item.first < n; });
  return it != items_.end() && it->first == num ? &it->second : nullptr;
}

namespace document {

// Estimates the memory an object keeps alive by adding up its string bytes and stream data.
// Numbers, names and the containers themselves count as nothing, so an array of two 10-byte
// strings gives 20.
std::uint64_t owned_bytes(const Object& object, const SharedBuffer& source, std::uint32_t depth) {
  // Values five levels down count as 0, which bounds the walk at the price of a low estimate for
  // deep objects.
  if (depth >= 5) return 0;
  std::uint64_t sum = 0;
  auto add_dict = [&](const Dict& d) {
    for (const auto& [key, value] : d) sum = sat_add(sum, owned_bytes(value, source, depth + 1));
  };
  switch (object.kind()) {
    case Object::Kind::String: return object.as_string()->bytes.size();
    case Object::Kind::Array:
      for (const Object& e : *object.as_array()) sum = sat_add(sum, owned_bytes(e, source, depth + 1));
      return sum;
    case Object::Kind::Dictionary: add_dict(*object.as_dict()); return sum;
    case Object::Kind::Stream: {
      const Stream& s = *object.as_stream();
      // Data that is a view of the source costs nothing extra, as the document holds those bytes
      // anyway.
      if (s.data.buffer != source) sum = s.data.size();
      add_dict(s.dict);
      return sum;
    }
    default: return 0;
  }
}

}  // namespace document

// The shared members all point at empty values from the start, so code here can dereference the
// index and the caches without a null test.
Document::Document()
    : source_(std::make_shared<const Buffer>()),
      identity_(std::make_shared<const Identity>()),
      xref_(std::make_shared<const XrefIndex>()),
      revisions_(std::make_shared<const std::vector<Revision>>()),
      repair_notes_(std::make_shared<const std::vector<std::string>>()),
      object_cache_(std::make_shared<ObjectCache>()),
      objstm_cache_(std::make_shared<ObjStmCache>()),
      header_index_(std::make_shared<HeaderIndex>()) {}

Document::Document(const Document&) = default;
Document::~Document() = default;

Document Document::new_empty() {
  Document d;
  // The references below are written out as 1 and 2, so the page tree has to be added first and
  // the catalog second.
  d.add(Dict{{"Type", Object::name("Pages")}, {"Kids", Object(Array{})}, {"Count", Object(0)}});
  d.add(Dict{{"Type", Object::name("Catalog")}, {"Pages", Object(ObjRef{1, 0})}});
  d.trailer_.set("Root", Object(ObjRef{2, 0}));
  return d;
}

Document Document::from_index(SharedBuffer source, XrefIndex xref, Dict trailer, std::uint64_t header_offset) {
  Document d;
  if (source) d.source_ = std::move(source);
  // Read before the index is moved from two lines down.
  const std::uint32_t highest = xref.highest();
  // One above the highest number in use, except that 4294967295 stays as it is instead of wrapping
  // to 0.
  d.next_number_ = highest == std::numeric_limits<std::uint32_t>::max() ? highest : highest + 1;
  d.xref_ = std::make_shared<const XrefIndex>(std::move(xref));
  d.trailer_ = std::move(trailer);
  d.header_offset_ = header_offset;
  return d;
}

// An empty optional means that neither the overlay nor the cache has the number and the caller
// must load it. A poisoned cache is an engaged optional holding an error, so it does not lead to a
// load.
std::optional<CosResult<SharedObject>> Document::held(std::uint32_t num) const {
  // The overlay goes first because the cache may still hold the file's version of a number that
  // was edited later. A freed number answers with an empty object instead of falling through to
  // the file.
  if (auto it = overlay_.find(num); it != overlay_.end()) {
    if (it->second.is_live()) return it->second.object;
    return std::make_shared<const Object>();
  }
  auto lock = object_cache_->lock();
  if (lock.poisoned()) return std::unexpected(CosError::lock_poisoned());
  if (auto it = lock->find(num); it != lock->end()) return it->second;
  return std::nullopt;
}

// Edits in the overlay stay, and objects handed out earlier live on through their own shared
// pointers. A poisoned cache is left as it is.
void Document::forget_loaded() const {
  // Taken out under the locks, released after them.
  std::unordered_map<std::uint32_t, SharedObject> objects;
  std::unordered_map<std::uint32_t, std::shared_ptr<const ObjStm>> streams;
  if (auto lock = object_cache_->lock(); !lock.poisoned()) objects.swap(*lock);
  if (auto lock = objstm_cache_->lock(); !lock.poisoned()) streams.swap(*lock);
}

CosResult<SharedObject> Document::try_get(std::uint32_t num) const {
  if (auto object = held(num)) return std::move(*object);
  return load_from_file(num);
}

// Returns the caller's own copy and does not put a freshly loaded object into the object cache. An
// object stream decoded on the way is still cached.
CosResult<Object> Document::read_uncached(std::uint32_t num) const {
  if (auto object = held(num)) {
    if (!*object) return std::unexpected(std::move(object->error()));
    return ***object;
  }
  return load_object(num);
}

std::optional<Document::StoredAt> Document::stored_at(std::uint32_t num) const {
  // With encryption the stored bytes are not the values, and for an edited number they are out of
  // date; in both cases the caller has to load the object the ordinary way.
  if (handlers_[0] || !source_ || is_edited(num)) return std::nullopt;
  const XrefEntry* entry = xref_->find(num);
  if (!entry) return std::nullopt;
  if (entry->kind == XrefEntry::Kind::InUse) return StoredAt{source_, entry->offset, false};
  if (entry->kind != XrefEntry::Kind::Compressed) return std::nullopt;
  auto at = compressed_at(num, *entry);
  if (!at || !at->first->data) return std::nullopt;
  return StoredAt{at->first->data, at->second, true};
}

std::optional<Object> Document::stored_entries(std::uint32_t num, bool (*keep)(std::string_view)) const {
  // An object already parsed or edited gains nothing from a look at its bytes. A poisoned cache
  // also ends here, since held answers it with an error.
  if (held(num)) return std::nullopt;
  const auto at = stored_at(num);
  if (!at) return std::nullopt;
  // The files this program saves keep their dictionaries in object streams.
  if (at->in_stream)
    return parser::plain_dict_entries<parser::CosModel>(*at->bytes, at->offset, parser::kMaxDepth, keep);
  return parser::plain_indirect_entries<parser::CosModel>(*at->bytes, at->offset, num, parser::kMaxDepth, keep);
}

std::optional<CountedEntries> Document::stored_item_counts(std::uint32_t num, std::string_view key) const {
  // Number 0 is turned away because the call below passes 0 to mean an object inside an object
  // stream.
  if (num == 0 || held(num)) return std::nullopt;
  const auto at = stored_at(num);
  if (!at) return std::nullopt;
  return parser::stored_item_counts(*at->bytes, at->offset, at->in_stream ? 0 : num, parser::kMaxDepth, key);
}

CosResult<Object> Document::load_object(std::uint32_t num) const {
  // An object 5 whose /Length is "5 0 R" comes back here through resolve_length while 5 is still
  // in the list. The error makes that length unknown instead of recursing without end.
  if (t_loading.size() >= kMaxLoadDepth || std::find(t_loading.begin(), t_loading.end(), num) != t_loading.end())
    return std::unexpected(CosError::syntax(0, fmt::format("reference cycle while loading object {}", num)));
  LoadGuard guard(num);

  if (const XrefEntry* entry = xref_->find(num)) {
    if (entry->kind == XrefEntry::Kind::InUse) return read_in_use(num, entry->offset);
    if (entry->kind == XrefEntry::Kind::Compressed) return read_compressed(num, *entry);
    return Object();
  }
  // A number within the file's own range that its cross-reference data
  // leaves out (an entry written with offset 0, the rows a damaged stream
  // lost) while the file holds the object: it is read from its header, as
  // readers that repair the file show it, and a save keeps it. A freed
  // number stays freed.
  if (num < next_number_) {
    if (auto found = read_by_header(num)) {
      // read_by_header returns the object as stored, so its callers decrypt it.
      decrypt_loaded(found->object, found->num, found->gen);
      return std::move(found->object);
    }
  }
  return Object();
}

// No lock is held while parsing, because a load may re-enter the cache for a length or an object
// stream. Two threads can therefore load the same number; the later insertion replaces the
// earlier, and both results stay valid for their holders.
CosResult<SharedObject> Document::load_from_file(std::uint32_t num) const {
  CosResult<Object> loaded = load_object(num);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  auto shared = std::make_shared<const Object>(std::move(*loaded));
  if (auto r = insert_locked(*object_cache_, num, shared); !r) return std::unexpected(std::move(r.error()));
  return shared;
}

void Document::read_ahead(std::vector<std::uint32_t> numbers, std::size_t threads) const {
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::erase_if(numbers, [this](std::uint32_t num) { return overlay_.contains(num); });
  {
    auto lock = object_cache_->lock();
    if (lock.poisoned()) return;
    std::erase_if(numbers, [&](std::uint32_t num) { return lock->contains(num); });
  }
  if (numbers.empty()) return;
  // Each thread keeps what it read and all go into the cache under one
  // lock: taken for every object, the lock (and the cache growing under
  // it) kept the threads waiting on each other.
  constexpr std::size_t kTake = 512;
  // At most one thread for each started block of 512: 1300 numbers give (1300 + 511) / 512 = 3.
  threads = std::clamp<std::size_t>(threads, 1, (numbers.size() + kTake - 1) / kTake);
  std::vector<std::vector<std::pair<std::uint32_t, SharedObject>>> read(threads);
  std::atomic<std::size_t> next{0};
  platform::run_parallel(threads, threads, [&](std::size_t task) {
    auto& mine = read[task];
    // Each fetch_add claims the next block (0, 512, 1024 and so on), so no two tasks read the same
    // number, and a task ends when its block starts past the list.
    for (std::size_t at; (at = next.fetch_add(kTake)) < numbers.size();) {
      for (std::size_t i = at; i < std::min(numbers.size(), at + kTake); ++i) {
        // A failed load is left out without a word; a later try_get loads the number again and
        // reports the error.
        if (CosResult<Object> loaded = load_object(numbers[i]))
          mine.emplace_back(numbers[i], std::make_shared<const Object>(std::move(*loaded)));
      }
    }
  });
  auto lock = object_cache_->lock();
  if (lock.poisoned()) return;
  try {
    lock->reserve(lock->size() + numbers.size());
    // try_emplace keeps an object that another thread cached in the meantime, so those who look it
    // up go on sharing one instance.
    for (auto& part : read)
      for (auto& [num, object] : part) lock->try_emplace(num, std::move(object));
  } catch (...) {
    lock.mark_poisoned();
    throw;
  }
}

void Document::let_go(std::span<const std::uint32_t> numbers) const {
  // Released after the lock.
  std::vector<SharedObject> taken;
  // With the room made beforehand, push_back under the lock neither allocates nor throws between
  // the move and the erase.
  taken.reserve(numbers.size());
  auto lock = object_cache_->lock();
  if (lock.poisoned()) return;
  for (const std::uint32_t num : numbers) {
    if (auto it = lock->find(num); it != lock->end()) {
      taken.push_back(std::move(it->second));
      lock->erase(it);
    }
  }
}

std::optional<std::uint64_t> Document::resolve_length(std::uint32_t num) const {
  std::optional<std::int64_t> answer;
  if (auto it = t_lengths.find(num); it != t_lengths.end()) {
    answer = it->second;
  } else {
    if (auto obj = try_get(num)) answer = (*obj)->as_int();
    // Stored by key after the nested load, which may itself have added lengths to the map and so
    // invalidated iterators.
    t_lengths[num] = answer;
  }
  // A negative length becomes a value the parser never trusts.
  if (!answer) return std::nullopt;
  // A length of -1 turns into 18446744073709551615.
  return static_cast<std::uint64_t>(*answer);
}

// Tries the entry's offset, then that offset plus the header's (100 becomes 120 when "%PDF-"
// stands at byte 20), then the header index. An attempt counts when the number parsed there is the
// one asked for; the generation is not compared.
CosResult<Object> Document::read_in_use(std::uint32_t num, std::uint64_t offset) const {
  const std::span<const std::uint8_t> data(*source_);
  const parser::LengthResolver resolver = [this](std::uint32_t m, std::uint16_t) { return resolve_length(m); };
  auto attempt = [&](std::uint64_t at, const parser::LengthResolver& lengths) {
    return parser::parse_indirect_in(data, &source_, at, lengths);
  };
  auto is_it = [num](const CosResult<parser::Indirect>& r) { return r && r->num == num; };
  std::uint64_t at = offset;
  auto found = attempt(at, resolver);
  // Files with bytes before "%PDF-" whose offsets count from the header.
  if (!is_it(found) && header_offset_ != 0) found = attempt(at = sat_add(offset, header_offset_), resolver);
  if (!is_it(found)) {
    // The object is elsewhere.
    auto elsewhere = read_by_header(num);
    if (!elsewhere) return std::unexpected(CosError::missing(num));
    found = std::move(*elsewhere);
    // The search does not tell where the object starts, so start and end are made equal and the
    // release below is skipped.
    at = found->end;
  }
  // Decryption gets the number and generation written in the object's header, not those of the
  // cross-reference entry.
  decrypt_loaded(found->object, found->num, found->gen);
  // What the file's pages held is in memory now: a long list (a drawing's
  // thousands of vertices) need not keep them resident as well.
  if (found->end > at) source_->release(at, found->end);
  return std::move(found->object);
}

std::optional<parser::Indirect> Document::read_by_header(std::uint32_t num) const {
  // Every header of the number, the last in the file first.
  const std::span<const std::uint8_t> data(*source_);
  const auto& positions = header_positions();
  // The comparison looks at the number alone; the 0 merely completes the pair.
  auto range = std::equal_range(positions.begin(), positions.end(), std::pair<std::uint32_t, std::uint64_t>{num, 0},
                                [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto it = range.second; it != range.first;) {
    --it;
    // With an empty resolver an indirect /Length is not looked up, so this search starts no
    // further loads.
    auto found = parser::parse_indirect_in(data, &source_, it->second, {});
    if (found && found->num == num) return std::move(*found);
  }
  return std::nullopt;
}

namespace {

std::vector<std::pair<std::uint32_t, std::uint64_t>> positions_of(const std::vector<ObjectHeader>& headers) {
  std::vector<std::pair<std::uint32_t, std::uint64_t>> positions;
  positions.reserve(headers.size());
  for (const auto& h : headers) positions.emplace_back(h.num, h.offset);
  std::sort(positions.begin(), positions.end());
  return positions;
}

}  // namespace

const std::vector<std::pair<std::uint32_t, std::uint64_t>>& Document::header_positions() const {
  HeaderIndex& index = *header_index_;
  // Threads arriving together wait for one scan of the whole source. If the scan throws, the flag
  // stays unset and the next call tries again.
  std::call_once(index.once, [&] { index.positions = positions_of(scan_object_headers(*source_)); });
  return index.positions;
}

// Spares the scan when the caller already has the headers, which must come from this same source.
// It has no effect once the index exists.
void Document::seed_header_index(const std::vector<ObjectHeader>& headers) {
  HeaderIndex& index = *header_index_;
  std::call_once(index.once, [&] { index.positions = positions_of(headers); });
}

void Document::decrypt_loaded(Object& object, std::uint32_t num, std::uint16_t gen) const {
  // The /Encrypt dictionary itself is stored in the clear.
  if (!handlers_[0] || encrypt_numbers_[0] == num) return;
  object = security::walk(object, *handlers_[0], num, gen, true);
}

CosResult<std::pair<std::shared_ptr<const ObjStm>, std::uint64_t>> Document::compressed_at(
    std::uint32_t num, const XrefEntry& entry) const {
  auto stm = objstm(entry.stream);
  if (!stm) return std::unexpected(std::move(stm.error()));
  const auto& entries = (*stm)->entries;
  // The entry's index is a hint, checked against the number in the stream's own table. If they
  // disagree, the first slot carrying the number is used.
  if (entry.index < entries.size() && entries[entry.index].first == num)
    return std::pair{std::move(*stm), entries[entry.index].second};
  for (const auto& [n, off] : entries)
    if (n == num) return std::pair{std::move(*stm), off};
  return std::unexpected(CosError::missing(num));
}

// Nothing is decrypted here: the object stream came through try_get, which decrypted it as a whole
// before it was decoded.
CosResult<Object> Document::read_compressed(std::uint32_t num, const XrefEntry& entry) const {
  auto at = compressed_at(num, entry);
  if (!at) return std::unexpected(std::move(at.error()));
  parser::Lexer lx(*at->first->data, at->second);
  return lx.object_depth(0);
}

CosResult<std::shared_ptr<const ObjStm>> Document::objstm(std::uint32_t num) const {
  {
    // The lock is given up before the stream is loaded, since loading and decoding can take long
    // and may come back to this cache.
    auto lock = objstm_cache_->lock();
    if (lock.poisoned()) return std::unexpected(CosError::lock_poisoned());
    if (auto it = lock->find(num); it != lock->end()) return it->second;
  }
  auto obj = try_get(num);
  if (!obj) return std::unexpected(std::move(obj.error()));
  const Stream* stream = (*obj)->as_stream();
  if (!stream) return std::unexpected(CosError::missing(num));
  // The count comes from the file and sets the loop's length, so it is held between 0 and
  // 1,000,000.
  const std::int64_t count = std::clamp<std::int64_t>(int_or_zero(stream->dict, "N"), 0, 1'000'000);
  const std::int64_t first = std::max<std::int64_t>(int_or_zero(stream->dict, "First"), 0);
  auto decoded = stream->decoded_within(stream_limit_);
  if (!decoded) return std::unexpected(std::move(decoded.error()));

  auto stm = std::make_shared<ObjStm>();
  // The count as claimed, which may exceed the entries parsed below; ObjectReader::trim charges 16
  // bytes for each.
  stm->slots = static_cast<std::uint64_t>(count);
  stm->data = std::make_shared<const Buffer>(std::move(*decoded));
  parser::Lexer lx(*stm->data, 0);
  // Stops at the first pair that is not two integers and keeps the entries read so far, so a
  // damaged table still serves its beginning.
  for (std::int64_t i = 0; i < count; ++i) {
    auto a = lx.object_depth(0);
    if (!a || a->kind() != Object::Kind::Integer) break;
    auto b = lx.object_depth(0);
    if (!b || b->kind() != Object::Kind::Integer) break;
    const std::int64_t number = *a->as_int();
    const std::int64_t rel = *b->as_int();
    // Offsets count from /First: 200 and 35 give 235. The sum stops at the maximum instead of
    // overflowing, and a negative result becomes 0 below.
    const std::int64_t off =
        rel > std::numeric_limits<std::int64_t>::max() - first ? std::numeric_limits<std::int64_t>::max() : first + rel;
    stm->entries.emplace_back(number < 0 ? 0 : static_cast<std::uint32_t>(number),
                              off < 0 ? 0 : static_cast<std::uint64_t>(off));
  }
  std::shared_ptr<const ObjStm> result = std::move(stm);
  if (auto r = insert_locked(*objstm_cache_, num, result); !r) return std::unexpected(std::move(r.error()));
  return result;
}

// Turns a failed load into an empty object, so callers that must tell an error from an absent
// object need try_get. The generation is ignored.
SharedObject Document::get(std::uint32_t num, std::uint16_t) const {
  auto r = try_get(num);
  if (r) return std::move(*r);
  return std::make_shared<const Object>();
}

SharedObject Document::resolve(const Object& value) const {
  if (auto ref = value.as_ref()) return get(*ref);
  return std::make_shared<const Object>(value);
}

std::optional<ObjRef> Document::root() const { return trailer_.reference("Root"); }

// An edit decides first. A compressed entry has no generation of its own and counts as 0.
std::uint16_t Document::generation(std::uint32_t num) const {
  if (auto it = overlay_.find(num); it != overlay_.end()) return it->second.gen;
  if (const XrefEntry* e = xref_->find(num); e && e->kind != XrefEntry::Kind::Compressed) return e->gen;
  return 0;
}

std::optional<XrefEntry> Document::xref_entry(std::uint32_t num) const {
  if (const XrefEntry* e = xref_->find(num)) return *e;
  return std::nullopt;
}

// Freed numbers are listed along with the changed and added ones.
std::vector<std::uint32_t> Document::modified_objects() const {
  std::vector<std::uint32_t> out;
  out.reserve(overlay_.size());
  for (const auto& [num, slot] : overlay_) out.push_back(num);
  return out;
}

// Merges two ascending sequences, the index and the overlay, into one without duplicates. With 1,
// 2, 3 in the file, 2 freed and 7 added, the result is 1, 3, 7.
std::vector<std::uint32_t> Document::object_numbers() const {
  std::vector<std::uint32_t> out;
  out.reserve(xref_->size() + overlay_.size());
  auto x = xref_->begin();
  auto o = overlay_.begin();
  while (x != xref_->end() || o != overlay_.end()) {
    if (o == overlay_.end() || (x != xref_->end() && x->first < o->first)) {
      if (x->second.kind != XrefEntry::Kind::Free) out.push_back(x->first);
      ++x;
    } else {
      // The overlay's slot replaces the file's entry for the same number, so the entry is passed
      // over and the slot alone decides.
      if (x != xref_->end() && x->first == o->first) ++x;
      if (o->second.is_live()) out.push_back(o->first);
      ++o;
    }
  }
  return out;
}

void Document::set(std::uint32_t num, std::uint16_t gen, Object object) {
  // The caches need no update, because held asks the overlay before them. This also brings a freed
  // number back to life.
  overlay_.insert_or_assign(num, Slot::live(gen, std::make_shared<const Object>(adopt(std::move(object)))));
  if (num >= next_number_) {
    next_number_ = num == std::numeric_limits<std::uint32_t>::max() ? num : num + 1;
  }
}

std::uint32_t Document::add(Object object) {
  const std::uint32_t num = next_number_;
  set(num, 0, std::move(object));
  return num;
}

void Document::free(std::uint32_t num, std::uint16_t gen) {
  // Keeps the generation for the number's next use, one higher; 65535 stays, since adding 1 would
  // wrap it to 0.
  overlay_.insert_or_assign(num, Slot::freed(gen == 65535 ? gen : static_cast<std::uint16_t>(gen + 1)));
}

// Copies stream data that is a part of some other buffer, so that storing a 2 KB piece does not
// keep a 50 MB buffer alive. Views of this document's source, and views as long as their whole
// buffer, are kept as they are.
Object Document::adopt(Object object) const {
  Stream* s = object.as_stream_mut();
  if (!s || !s->data.buffer || s->data.buffer == source_) return object;
  // A range whose end lies before its start counts as empty instead of wrapping to a huge length.
  const std::uint64_t length = s->data.end >= s->data.start ? s->data.end - s->data.start : 0;
  if (length >= s->data.buffer->size()) return object;
  s->data = Bytes::owned(s->data.to_vector());
  return object;
}

// Works on a clone, since the stored object may be shared with the cache and other holders. The
// clone is stored after the change returns, so a change that throws leaves the document as it was.
// A stream offers its dictionary; an object that fails to load ends as "not a dictionary".
CosResult<void> Document::update_dict(std::uint32_t num, std::uint16_t gen, const std::function<void(Dict&)>& change) {
  Object copy = get(num, gen)->clone();
  Dict* dict = copy.as_dict_mut();
  if (!dict) {
    if (Stream* s = copy.as_stream_mut()) dict = &s->dict;
  }
  if (!dict) return std::unexpected(CosError::not_dictionary(ObjRef{num, gen}));
  // A change mostly sets one key: room for it now keeps the stored copy from
  // doubling its entries to take it.
  dict->entries_mut().reserve(dict->size() + 1);
  change(*dict);
  set(num, gen, std::move(copy));
  return {};
}

ObjectReader Document::object_reader() const {
  Document copy = clone();
  // The reader trims its caches, which must not empty those of this document; the family's object
  // cache is passed along for lookups.
  DocumentInternals::fresh_caches(copy);
  return ObjectReader(std::move(copy), object_cache_);
}

ObjectScan Document::scan_objects_subset(std::vector<std::uint32_t> numbers) const {
  return ObjectScan(object_reader(), std::move(numbers));
}

ObjectScan Document::scan_objects_checked() const { return scan_objects_subset(object_numbers()); }

ObjectScan Document::scan_original_objects_subset(std::vector<std::uint32_t> numbers) const {
  ObjectReader reader = object_reader();
  // Clears the overlay of the reader's private copy, so edited and freed numbers show their state
  // in the file. The family's cache still fits, as the loads above fill it with objects read from
  // the file.
  reader.doc.overlay_.clear();
  return ObjectScan(std::move(reader), std::move(numbers));
}

CosResult<SharedObject> ObjectReader::try_get(std::uint32_t num) {
  // The same file read the same way: what the family holds already is not
  // parsed a second time.
  if (loaded_ && !doc.is_edited(num)) {
    auto lock = loaded_->lock();
    // A poisoned family cache is passed over, and the reader loads the object itself.
    if (!lock.poisoned())
      if (auto it = lock->find(num); it != lock->end()) return it->second;
  }
  auto r = doc.try_get(num);
  // The result holds its own shared pointer, so it survives even when trimming empties the cache.
  trim(num, r);
  return r;
}

SharedObject ObjectReader::get(std::uint32_t num) {
  auto r = try_get(num);
  if (r) return std::move(*r);
  return std::make_shared<const Object>();
}

// Keeps each of the reader's two caches within 127 entries and an estimated 8 MiB, so a scan over
// a large file does not gather all of it in memory.
void ObjectReader::trim(std::uint32_t num, const CosResult<SharedObject>& loaded) {
  constexpr std::size_t kMaxCached = 127;
  constexpr std::uint64_t kMaxBytes = 8 * 1024 * 1024;
  {
    auto lock = DocumentInternals::objstm_cache(doc)->lock();
    // The sum is taken again only when the number of cached streams has changed since the last
    // look.
    if (!lock.poisoned() && lock->size() != objstm_mark) {
      std::uint64_t sum = 0;
      for (const auto& [n, stm] : *lock)
        sum = sat_add(sat_add(sum, stm->slots * 16), stm->data ? stm->data->size() : 0);
      if (lock->size() > kMaxCached || sum > kMaxBytes) {
        std::optional<std::uint32_t> keep;
        if (const XrefEntry* e = doc.xref().find(num); e && e->kind == XrefEntry::Kind::Compressed) keep = e->stream;
        // Keeps the object stream that num came from, as the next numbers often lie in it too. For
        // an object outside any stream, keep is empty, equals no number, and all streams go.
        std::erase_if(*lock, [&](const auto& item) { return item.first != keep; });
      }
      objstm_mark = lock->size();
    }
  }
  auto lock = DocumentInternals::object_cache(doc)->lock();
  if (lock.poisoned()) return;
  const auto forget = [&] {
    lock->clear();
    cache_mark_ = 0;
    cached_bytes_ = 0;
  };
  if (lock->size() > kMaxCached) return forget();
  // Exactly one new entry, the object just loaded, so its size is added without a walk over the
  // cache. If a length or an object stream was loaded along with it, the count grew by more and
  // everything is summed again.
  if (lock->size() == cache_mark_ + 1 && loaded && lock->contains(num)) {
    cached_bytes_ = sat_add(cached_bytes_, document::owned_bytes(**loaded, doc.source()));
  } else if (lock->size() != cache_mark_) {
    cached_bytes_ = 0;
    for (const auto& [n, obj] : *lock)
      cached_bytes_ = sat_add(cached_bytes_, document::owned_bytes(*obj, doc.source()));
  }
  cache_mark_ = lock->size();
  if (cached_bytes_ > kMaxBytes) forget();
}

// A failed load is handed out as that item's error and does not end the scan; the position has
// already moved on.
std::optional<ScanItem> ObjectScan::next() {
  if (at_ >= numbers_.size()) return std::nullopt;
  const std::uint32_t num = numbers_[at_++];
  ScanItem item{num, reader_.doc.generation(num), reader_.try_get(num)};
  return item;
}

}  // namespace tavrel::cos
